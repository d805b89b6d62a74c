// The journal of in-place writes: a kill at any write of the save leaves a journal that puts
// the old bytes back at the next start; a journal that cannot be written stops the save
// before any old byte is touched; a file that someone else changed since is left alone.
#include "files/write_journal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/file.h"
#include "files/file_faults.h"
#include "tests/support/files.h"

namespace {

using write_journal::Outcome;

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * seed + i / 509) & 0xFF);
    return bytes;
}

void Save(const std::string& path, const std::string& bytes)
{
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.WriteAll([&bytes](const std::function<bool(std::string_view)>& take) {
        // In pieces that do not meet the file layer's buffers.
        for (size_t at = 0; at < bytes.size(); at += 40000)
            if (!take(std::string_view(bytes).substr(at, 40000)))
                return;
    });
    file.Close();
}

int SaveCause(const std::string& path, const std::string& bytes)
{
    try {
        Save(path, bytes);
    } catch (const CFileException& error) {
        return error.m_cause;
    }
    return 0;
}

class WriteJournal : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1); }
    void TearDown() override { ClearFileFaults(); }

    std::string Journals() const { return stateHome.file("Tavix/recovery"); }

    // The file with a second hard link, so that it is written in place.
    void Plant(const std::string& bytes)
    {
        std::filesystem::remove(link);
        WriteFileBytes(path, bytes);
        std::filesystem::create_hard_link(path, link);
    }

    // Saves in a child killed (kill -9) at its n-th write; false when it finished first.
    bool SaveKilledAtWrite(int number, const std::string& bytes)
    {
        const pid_t child = fork();
        if (child == 0) {
            SetFileFaults({.killAtWriteNumber = number});
            Save(path, bytes);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    TempDir stateHome;
    TempDir folder;
    const std::string path = folder.file("doc.pl");
    const std::string link = folder.file("link.pl");
};

// Killed at every write in turn (the journal's, the growth's, each overwrite), the replay
// always leaves the old file; once no write is left to kill at, the save is whole.
TEST_F(WriteJournal, AKillAtAnyWriteOfAnInPlaceSaveIsUndoneAtTheNextStart)
{
    const struct {
        const char* name;
        size_t oldSize;
        size_t newSize;
    } cases[] = {
        {"grows", 300 * 1024, 450 * 1024 + 3},
        {"shrinks", 2 * 1024 * 1024 + 5, 600 * 1024},
        {"same size", 256 * 1024, 256 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oldBytes = Pattern(c.oldSize, 7);
        const std::string newBytes = Pattern(c.newSize, 13);
        int halfWritten = 0;
        int number = 1;
        for (;; ++number) {
            Plant(oldBytes);
            if (!SaveKilledAtWrite(number, newBytes))
                break;
            SCOPED_TRACE("killed at write " + std::to_string(number));
            const std::string left = ReadFileBytes(path);
            halfWritten += left != oldBytes && left != newBytes;
            const std::vector<Outcome> outcomes = write_journal::ReplayJournals();
            EXPECT_LE(outcomes.size(), 1u);
            EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
            EXPECT_TRUE(ReadFileBytes(link) == oldBytes);
            EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
        }
        EXPECT_GT(number, 5);
        // Some kills stopped it between overwrites: the replay had a half-written file to mend.
        EXPECT_GE(halfWritten, 2);
        EXPECT_TRUE(ReadFileBytes(path) == newBytes);
        EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
        EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"doc.pl", "link.pl"}));
    }
}

// A journal that cannot be written, at its start or its last byte, stops the save before
// anything of the file is touched, as the full disk it is.
TEST_F(WriteJournal, AJournalThatCannotBeWrittenStopsTheSaveAsAFullDisk)
{
    const std::string oldBytes = Pattern(200 * 1024, 7);
    // The journal's writes: its head, four pieces of old bytes, its check.
    for (int number : {1, 3, 6}) {
        SCOPED_TRACE(number);
        Plant(oldBytes);
        SetFileFaults({.failWriteNumber = number, .writeErrno = ENOSPC});
        EXPECT_EQ(SaveCause(path, Pattern(300 * 1024, 13)), CFileException::diskFull);
        EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
        EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
    }
    // With nowhere to keep a journal at all, nothing is written either.
    ClearFileFaults();
    std::filesystem::remove_all(stateHome.file("Tavix"));
    WriteFileBytes(stateHome.file("Tavix"), "not a folder");
    EXPECT_NE(SaveCause(path, "new"), 0);
    EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
}

// The replay touches only a file still in the state the journal's write left.
TEST_F(WriteJournal, TheReplayLeavesAFileAloneThatIsNoLongerHalfWritten)
{
    const std::string oldBytes = Pattern(300 * 1024, 7);
    const std::string newBytes = Pattern(300 * 1024, 13);
    struct Case {
        const char* name;
        std::function<void()> afterKill;
        Outcome outcome;
        std::function<std::string()> expected;
    };
    const std::string other = "someone else's text\n";
    const std::vector<Case> cases = {
        {"written over by another program since", [&] { WriteFileBytes(path, other); }, Outcome::Unrelated,
         [&] { return other; }},
        {"replaced by a new file of that name", [&] {
             std::filesystem::remove(path);
             WriteFileBytes(path, other);
         }, Outcome::Unrelated, [&] { return other; }},
        {"gone", [&] { std::filesystem::remove(path); }, Outcome::Unrelated, [] { return std::string(); }},
        {"completed since (by a later save)", [&] { WriteFileBytes(path, newBytes); }, Outcome::Complete,
         [&] { return newBytes; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant(oldBytes);
        // The journal's writes, then two overwrites done.
        ASSERT_TRUE(SaveKilledAtWrite(1 + 5 + 1 + 3, newBytes));
        ASSERT_EQ(FolderEntries(Journals()).size(), 1u);
        c.afterKill();
        EXPECT_EQ(write_journal::ReplayJournals(), std::vector<Outcome>{c.outcome});
        EXPECT_TRUE(ReadFileBytes(path) == c.expected());
        EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
    }
}

TEST_F(WriteJournal, AJournalCutShortOrAFileInUseIsNotReplayed)
{
    const std::string oldBytes = Pattern(300 * 1024, 7);
    Plant(oldBytes);
    ASSERT_TRUE(SaveKilledAtWrite(1 + 5 + 1 + 2, Pattern(300 * 1024, 13)));
    const std::string halfWritten = ReadFileBytes(path);
    ASSERT_NE(halfWritten, oldBytes);
    const std::vector<std::string> journals = FolderEntries(Journals());
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = Journals() + "/" + journals[0];
    {
        // Another running editor holds the file: its journal waits for a later start.
        LockHeldElsewhere other(path);
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(write_journal::ReplayJournals(), std::vector<Outcome>{Outcome::Kept});
        EXPECT_TRUE(ReadFileBytes(path) == halfWritten);
        EXPECT_TRUE(FileExists(journal));
    }
    // A journal cut short was never complete, so the file was never overwritten from it.
    const std::string whole = ReadFileBytes(journal);
    WriteFileBytes(journal, whole.substr(0, whole.size() - 1));
    EXPECT_EQ(write_journal::ReplayJournals(), std::vector<Outcome>{Outcome::Damaged});
    EXPECT_FALSE(FileExists(journal));
    EXPECT_TRUE(ReadFileBytes(path) == halfWritten);
}

// A failure part way through the overwrite puts the old bytes back at once.
TEST_F(WriteJournal, AFailedOverwriteIsRolledBackAtOnce)
{
    const std::string oldBytes = Pattern(300 * 1024, 7);
    for (int number : {1 + 5 + 1 + 2, 1 + 5 + 1 + 4}) {
        SCOPED_TRACE(number);
        Plant(oldBytes);
        SetFileFaults({.failWriteNumber = number, .writeErrno = EIO});
        EXPECT_EQ(SaveCause(path, Pattern(320 * 1024, 13)), CFileException::hardIO);
        EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
        EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
    }
    // And a failure of the last sync as well.
    ClearFileFaults();
    Plant(oldBytes);
    SetFileFaults({.failClose = true, .closeErrno = EIO});
    EXPECT_EQ(SaveCause(path, Pattern(100 * 1024, 13)), CFileException::hardIO);
    EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
    EXPECT_EQ(FolderEntries(Journals()), std::vector<std::string>{});
}

}  // namespace
