/*
 * Points XDG_STATE_HOME or HOME at a temporary directory, calls RecoveryFolder() and checks the
 * path it returns, trailing slash included, and the modes of the folders made on the way. The
 * variables outlive a test, so each test sets or unsets the ones it depends on.
 */
#include "files/state_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/files.h"

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, leaving 0700 for a private directory.
    return info.st_mode & 0777;
}

TEST(RecoveryFolder, IsMadeForTheUserAloneUnderTheStateHome)
{
    TempDir dir;
    ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    EXPECT_EQ(RecoveryFolder(), dir.file("state/Tavix/recovery/"));
    EXPECT_EQ(ModeOf(dir.file("state/Tavix")), 0700u);
    EXPECT_EQ(ModeOf(dir.file("state/Tavix/recovery")), 0700u);
}

TEST(RecoveryFolder, DefaultsToTheHomesLocalState)
{
    TempDir dir;
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_EQ(::mkdir(dir.file("home").c_str(), 0700), 0);
    ::setenv("HOME", dir.file("home").c_str(), 1);
    EXPECT_EQ(RecoveryFolder(), dir.file("home/.local/state/Tavix/recovery/"));
}

TEST(RecoveryFolder, RefusesAFolderOthersCanEnter)
{
    TempDir dir;
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    ASSERT_EQ(::mkdir(dir.file("Tavix").c_str(), 0755), 0);
    EXPECT_EQ(RecoveryFolder(), "");
}

}  // namespace
