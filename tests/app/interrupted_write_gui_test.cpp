// A start after a kill in the middle of an in-place save: the file is whole again (its old
// bytes) before the command line opens it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/file_faults.h"
#include "tests/support/editor_fixture.h"

namespace {

class InterruptedWrite : public EditorTest {
protected:
    void SetUp() override
    {
        startApp = false;
        EditorTest::SetUp();
    }
    void Start(std::vector<std::string> args)
    {
        arguments = std::move(args);
        startApp = true;
        EditorTest::SetUp();
    }
};

TEST_F(InterruptedWrite, TheNextStartPutsTheOldBytesBackBeforeOpeningTheFile)
{
    const std::string path = workDir.file("shared.pl");
    std::string oldBytes;
    for (int line = 0; oldBytes.size() < 300 * 1024; ++line)
        oldBytes += "print \"old " + std::to_string(line) + "\";\n";
    WriteFileBytes(path, oldBytes);
    std::filesystem::create_hard_link(path, workDir.file("other-name.pl"));
    const std::string newBytes(oldBytes.size(), 'x');

    const pid_t child = fork();
    if (child == 0) {
        // Killed after the journal (its head, five pieces, its check) and two overwrites.
        SetFileFaults({.killAtWriteNumber = 1 + 5 + 1 + 3});
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write(newBytes.data(), static_cast<UINT>(newBytes.size()));
        file.Close();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(ReadFileBytes(path).substr(0, 128 * 1024), newBytes.substr(0, 128 * 1024));

    Start({path});
    ASSERT_TRUE(started);
    EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
    EXPECT_TRUE(ReadFileBytes(workDir.file("other-name.pl")) == oldBytes);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Text().substr(0, 14), "print \"old 0\";");
    EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
}

}  // namespace
