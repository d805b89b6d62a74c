// The parts of a path as the file layer and the documents name files.
#include <gtest/gtest.h>

#include <utility>

#include "files/file_path.h"

namespace {

// Only '/' separates on this platform; a backslash or colon is part of the name.
TEST(FileNameOf, IsWhatFollowsTheLastSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/cgi/form.pl", "form.pl"},
        {"form.pl", "form.pl"},
        {"/srv/cgi/", ""},
        {"", ""},
        {"/a.b/c", "c"},
        {"dir/back\\slash.pl", "back\\slash.pl"},
        {"C:name.pl", "C:name.pl"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileNameOf(path), name) << path;
}

}  // namespace
