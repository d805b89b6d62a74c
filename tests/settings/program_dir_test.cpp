#include "settings/program_dir.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/support/files.h"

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

TEST(GetProgramFolder, IsTheFolderHoldingTheRunningProgram)
{
    const CString dir = GetProgramFolder();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(access((dir + "settings_program_dir_test").c_str(), X_OK), 0) << dir;
    SetProgramFolderForTesting("/tmp/tavix-test");
    EXPECT_EQ(GetProgramFolder(), "/tmp/tavix-test/");
    SetProgramFolderForTesting("");
    EXPECT_EQ(GetProgramFolder(), dir);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs the rule in a child process as a user who is not root (nobody, when the test runs as
// root), with that user's home and configuration home, and with the program's folder set to
// a folder the user cannot write. The child's answers come back one a line.
class ProgramDirectoryAsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
        }
    }

    // The program's folder, the program directory and the default start folder as the child
    // sees them.
    std::vector<std::string> Ask(const std::function<void()>& environment)
    {
        // Read-only for its owner as well, which holds for a user who is not root.
        ::chmod(program.c_str(), 0555);
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(2);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            environment();
            SetProgramFolderForTesting(program);
            const std::string answer =
                GetProgramFolder() + "\n" + GetProgramDirectory() + "\n" + GetDefaultStartFolder() + "\n";
            const bool sent = ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
            ::_exit(sent ? 0 : 3);
        }
        ::close(pipe[1]);
        std::string answer;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<size_t>(got));
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::chmod(program.c_str(), 0755);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = answer.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(answer.substr(start, end - start));
        return lines;
    }

    TempDir root;
    const std::string program = root.file("opt/");
    const std::string home = root.file("home/");
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(ProgramDirectoryAsUser, AnUnwritableFolderSendsTheSettingsToTheConfigHomeAndStartsAtHome)
{
    const std::string config = root.file("config/");
    ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
    if (uid != 0)
        ASSERT_EQ(::chown(config.c_str(), uid, gid), 0);
    const std::vector<std::string> seen = Ask([&] { ::setenv("XDG_CONFIG_HOME", root.file("config").c_str(), 1); });
    EXPECT_EQ(seen, (std::vector<std::string>{program, config + "Tavix/", home}));
    EXPECT_EQ(ModeOf(config + "Tavix"), 0700u);
    EXPECT_TRUE(FolderEntries(program).empty());
}

TEST_F(ProgramDirectoryAsUser, WithoutAConfigHomeItIsTheHomesDotConfig)
{
    // Neither ~/.config nor its Tavix folder exists yet; a relative XDG_CONFIG_HOME is not one.
    const std::vector<std::string> seen = Ask([] { ::setenv("XDG_CONFIG_HOME", "relative/config", 1); });
    EXPECT_EQ(seen, (std::vector<std::string>{program, home + ".config/Tavix/", home}));
    EXPECT_EQ(ModeOf(home + ".config"), 0700u);
    EXPECT_EQ(ModeOf(home + ".config/Tavix"), 0700u);
}

TEST_F(ProgramDirectoryAsUser, FilesLeftBesideTheProgramAreTheFirstSettingsButNeverReplaceTheUsers)
{
    WriteFileBytes(program + "Tavixpad.CFG", "1\r\ncgi\r\n/srv/cgi/\r\n");
    WriteFileBytes(program + "Tavixpad.fn", std::string(60, '\x01'));
    Ask([] {});
    const std::string mine = home + ".config/Tavix/";
    EXPECT_EQ(ReadFileBytes(mine + "Tavixpad.CFG"), "1\r\ncgi\r\n/srv/cgi/\r\n");
    EXPECT_EQ(ReadFileBytes(mine + "Tavixpad.fn"), std::string(60, '\x01'));
    EXPECT_EQ(FolderEntries(mine).size(), 2u) << "no temporary copy left";

    // The user's own, changed since, stay the user's.
    WriteFileBytes(mine + "Tavixpad.CFG", "1\r\ntxt\r\n/home/\r\n");
    ::unlink((mine + "Tavixpad.fn").c_str());
    WriteFileBytes(program + "Tavixpad.CFG", "1\r\nhtml\r\n/\r\n");
    Ask([] {});
    EXPECT_EQ(ReadFileBytes(mine + "Tavixpad.CFG"), "1\r\ntxt\r\n/home/\r\n");
    EXPECT_EQ(ReadFileBytes(mine + "Tavixpad.fn"), std::string(60, '\x01')) << "a missing one comes again";
}

TEST(GetProgramDirectory, AWritableOrMissingFolderKeepsEverythingBesideTheProgramUnlessItIsInstalled)
{
    TempDir root;
    ::setenv("HOME", root.file("home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", root.file("config").c_str(), 1);
    ASSERT_EQ(::mkdir(root.file("bin").c_str(), 0755), 0);
    SetProgramFolderForTesting(root.file("bin"));
    EXPECT_EQ(GetProgramDirectory(), root.file("bin/"));
    EXPECT_EQ(GetDefaultStartFolder(), root.file("bin/"));
    EXPECT_FALSE(FileExists(root.file("config")));
    // A folder that is gone is no refusal: the settings are not sent elsewhere, and their
    // writes fail there as they would have.
    SetProgramFolderForTesting(root.file("gone"));
    EXPECT_EQ(GetProgramDirectory(), root.file("gone/"));
    EXPECT_FALSE(FileExists(root.file("config")));
    SetProgramFolderForTesting(root.file("bin"));

    // An installed program's folder is not for settings, even for a user (root) who may write
    // there.
    ASSERT_EQ(::mkdir(root.file("share").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.file("share/applications").c_str(), 0755), 0);
    WriteFileBytes(root.file("share/applications/Tavix.desktop"), "");
    EXPECT_EQ(GetProgramDirectory(), root.file("config/Tavix/"));
    EXPECT_EQ(GetDefaultStartFolder(), root.file("home/"));
    SetProgramFolderForTesting("");
}

}  // namespace
