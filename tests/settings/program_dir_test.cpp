#include "settings/program_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ProgramDirectoryOf, IsTheFolderPartEndingWithSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/local/bin/Tavix", "/usr/local/bin/"},
        {"/Tavix", "/"},
        {"/opt/tavix/", "/opt/tavix/"},
        {"/opt//Tavix", "/opt//"},
        {"/opt/tavix.d/Tavix", "/opt/tavix.d/"},
        // A folder whose last character's trail byte is 0x5C stays whole.
        {"/home/\x95\x5C/Tavix", "/home/\x95\x5C/"},
        {"Tavix", "/"},
        {"", "/"},
    };
    for (const auto& [path, dir] : cases)
        EXPECT_EQ(ProgramDirectoryOf(path), dir) << path;
}

TEST(GetProgramDirectory, IsTheFolderHoldingTheRunningProgram)
{
    const CString dir = GetProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(access((dir + "settings_program_dir_test").c_str(), X_OK), 0) << dir;
}

TEST(GetProgramDirectory, TestFolderOverridesAndEmptyRestores)
{
    const CString real = GetProgramDirectory();
    SetProgramDirectoryForTesting("/tmp/tavix-test/");
    EXPECT_EQ(GetProgramDirectory(), "/tmp/tavix-test/");
    SetProgramDirectoryForTesting("/tmp/tavix-test");
    EXPECT_EQ(GetProgramDirectory(), "/tmp/tavix-test/");
    SetProgramDirectoryForTesting("");
    EXPECT_EQ(GetProgramDirectory(), real);
}

} // namespace
