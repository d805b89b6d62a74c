// The settings file beside the program as documents read and write it in the running
// editor: the bytes, the values a new document takes, the current directory, and the
// failures that must neither lose the old file nor keep a document from closing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/file_faults.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

namespace {

// Unlike the folder paths of the fixture this has no trailing "/", so tests either add one or
// compare with FolderPath().
std::string CurrentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Every "$" in text replaced by the folder (given without its trailing "/").
std::string WithFolder(std::string text, const std::string& folder)
{
    // The search goes on behind the inserted folder, so a "$" inside the folder's own name is not
    // replaced again. With "/tmp/a", the "$" at offset 7 of "1\r\npl\r\n$/\r\n" is replaced and
    // the search resumes at 13, on the "/".
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

// A document reads the file when it is made and writes it when it closes. Tests therefore put the
// file in place before NewDocument(), and set a document's fields before CloseActive().
class SettingsFile : public EditorTest {
protected:
    std::string SettingsPath() const { return programDir.file("Tavixpad.CFG"); }
    CString Settings() const { return ReadFileBytes(SettingsPath()); }
    // File New: a document that reads the settings file as it is made.
    CTavixDoc* NewDocument()
    {
        Command(ID_FILE_NEW);
        return ActiveDocument();
    }
    void CloseActive() { Command(ID_FILE_CLOSE); }
    // Drops the final "/" to match what getcwd reports.
    std::string FolderPath() const { return folder.path().substr(0, folder.path().size() - 1); }
    // The names in the program folder that a replacement left behind.
    std::vector<std::string> TemporaryFiles() const
    {
        // Leftovers are told by a leading dot, which the settings file's own name lacks.
        std::vector<std::string> leftovers;
        for (const std::string& name : FolderEntries(programDir.path()))
            if (name.front() == '.')
                leftovers.push_back(name);
        return leftovers;
    }

    // A third folder beside the program and work folders, so a start folder read from the file
    // cannot be mistaken for the default or for the directory the test began in.
    TempDir folder;
};

TEST_F(SettingsFile, WithoutTheFileADocumentHasTheDefaultsAndLeavesTheCurrentDirectory)
{
    CTavixDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_strStartFolder, programDir.path());
    EXPECT_EQ(document->m_strFilePath, "");
    EXPECT_EQ(document->m_strExtension, "pl");
    EXPECT_EQ(document->m_bUnixMode, TRUE);
    // With no file to read, the default start folder is stored but not entered.
    EXPECT_EQ(CurrentFolder() + "/", workDir.path());
}

struct ReadCase {
    const char* name;
    std::string bytes;          // "$" stands for the folder
    std::string extension;
    const char* startFolder;    // "$" for the folder; null: the program directory stays
    bool folderBecomesCurrent;
};

const ReadCase kReads[] = {
    {"as written", "1\r\npl\r\n$/\r\n", "pl", "$/", true},
    {"LF line ends", "1\ncgi\n$/\n", "cgi", "$/", true},
    {"no line end after line 3", "1\r\ncgi\r\n$", "cgi", "$", true},
    {"marker 0 skips line 3", "0\r\ncgi\r\n$/\r\n", "cgi", nullptr, false},
    {"marker 00", "00\r\ntxt\r\n$/\r\n", "txt", "$/", true},
    {"marker blank and 0", " 0\r\ntxt\r\n$/\r\n", "txt", "$/", true},
    {"marker 0 and blank", "0 \r\ntxt\r\n$/\r\n", "txt", "$/", true},
    {"marker 2", "2\r\ntxt\r\n$/\r\n", "txt", "$/", true},
    {"empty marker", "\r\ntxt\r\n$/\r\n", "txt", "$/", true},
    {"empty file", "", "", "", false},
    {"only the marker", "1\n", "", "", false},
    {"two lines", "1\r\npl\r\n", "pl", "", false},
    {"300-byte extension", "1\r\n" + std::string(300, 'e') + "\r\n$/\r\n", std::string(300, 'e'), "$/", true},
    {"0x1A in line 2", "1\r\np\x1al\r\n$/\r\n", "p", "", false},
    {"nothing trimmed", "1\r\n .pl\t \r\n$/\r\n", " .pl\t ", "$/", true},
    {"lone CR stays", "1\r\np\rl\r\n$/\r\n", "p\rl", "$/", true},
    {"start folder that does not exist", "1\r\npl\r\n/no/such/folder/\r\n", "pl", "/no/such/folder/", false},
};

TEST_F(SettingsFile, NewDocumentTakesItsValuesFromTheFile)
{
    for (const ReadCase& expected : kReads) {
        SCOPED_TRACE(expected.name);
        // Also overwrites what closing the previous round's document wrote.
        WriteFileBytes(SettingsPath(), WithFolder(expected.bytes, FolderPath()));
        ::chdir(workDir.path().c_str());
        CTavixDoc* document = NewDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->m_strExtension, expected.extension);
        EXPECT_EQ(document->m_strStartFolder,
                  expected.startFolder ? WithFolder(expected.startFolder, FolderPath()) : programDir.path());
        // An empty or nonexistent start folder cannot be entered, so the work folder set at the
        // top of the round stays current.
        EXPECT_EQ(CurrentFolder(), expected.folderBecomesCurrent ? FolderPath() : workDir.path().substr(0, workDir.path().size() - 1));
        EXPECT_EQ(document->m_bUnixMode, TRUE);
        CloseActive();
    }
    // Short files and start folders that cannot be entered are accepted silently.
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(SettingsFile, ClosingWritesTheThreeLinesByteForByte)
{
    CTavixDoc* document = ActiveDocument();
    document->m_strExtension = "pl";
    document->m_strStartFolder = "/srv/cgi/";
    CloseActive();
    EXPECT_EQ(Settings(), "1\r\npl\r\n/srv/cgi/\r\n");
    // 3 bytes for the marker line, 4 for "pl" and 11 for the folder, line ends included.
    EXPECT_EQ(Settings().size(), 18u);
    EXPECT_TRUE(Documents().empty());
}

TEST_F(SettingsFile, WrittenValuesReadBackUnchanged)
{
    // The folder appears with and without its final "/", as neither form may be turned into the
    // other.
    const std::pair<std::string, std::string> values[] = {
        {"", ""},
        {" .cgi ", FolderPath()},
        {std::string(300, 'x'), folder.path()},
        {"\x95\x5c", "/srv/\x95\x5c/"},  // 表: a trail byte that is a backslash
    };
    for (const auto& [extension, startFolder] : values) {
        SCOPED_TRACE(extension);
        CTavixDoc* writer = NewDocument();
        writer->m_strExtension = extension;
        writer->m_strStartFolder = startFolder;
        // The writer has to close before the reader is made, because the reader takes its values
        // only then.
        CloseActive();
        EXPECT_EQ(Settings(), "1\r\n" + extension + "\r\n" + startFolder + "\r\n");
        CTavixDoc* reader = NewDocument();
        EXPECT_EQ(reader->m_strExtension, extension);
        EXPECT_EQ(reader->m_strStartFolder, startFolder);
        CloseActive();
    }
}

TEST_F(SettingsFile, WritingMakesTheStartFolderCurrent)
{
    CTavixDoc* document = ActiveDocument();
    document->m_strStartFolder = folder.path();
    ::chdir(workDir.path().c_str());
    // A direct write and a close are tried in turn, with the work folder made current before each
    // so that each has to change it.
    document->WriteSettings();
    EXPECT_EQ(CurrentFolder(), FolderPath());

    ::chdir(workDir.path().c_str());
    CloseActive();
    EXPECT_EQ(CurrentFolder(), FolderPath());
}

TEST_F(SettingsFile, EachDocumentKeepsItsOwnCopyAndTheLastWriteWins)
{
    CTavixDoc* older = ActiveDocument();
    CTavixDoc* newer = NewDocument();
    older->m_strExtension = "cgi";
    older->WriteSettings();
    EXPECT_EQ(Settings(), "1\r\ncgi\r\n" + programDir.path() + "\r\n");
    // The newer document read its values when it was made; a later write by another does not reach
    // it.
    EXPECT_EQ(newer->m_strExtension, "pl");

    CTavixDoc* newest = NewDocument();
    EXPECT_EQ(newest->m_strExtension, "cgi");

    // Called on the document itself because File Close would close the active one, which is now
    // the newest. Its old "pl" replaces the "cgi" written since.
    newer->OnCloseDocument();
    EXPECT_EQ(Settings(), "1\r\npl\r\n" + programDir.path() + "\r\n");

    // At exit the documents close oldest first, so the newest one writes last.
    newest->m_strExtension = "txt";
    app->CloseAllDocuments();
    ProcessEvents();
    // The older document writes "cgi" first, then the newest writes "txt" over it.
    EXPECT_EQ(Settings(), "1\r\ntxt\r\n" + programDir.path() + "\r\n");
}

TEST_F(SettingsFile, ReadOnlyFileIsReportedWithItsPathAndTheDocumentStillCloses)
{
    const std::string old = "1\r\nold\r\n/old/\r\n";
    WriteFileBytes(SettingsPath(), old);
    ::chmod(SettingsPath().c_str(), 0444);
    // This folder exists and could be entered, so staying in the work folder below shows that a
    // failed write changes no directory.
    ActiveDocument()->m_strStartFolder = folder.path();
    ::chdir(workDir.path().c_str());
    modal.messageAnswers = {IDOK};
    CloseActive();
    ASSERT_EQ(modal.calls.size(), 1u);
    EXPECT_EQ(modal.calls[0].text, SettingsPath() + " へのｱｸｾｽは拒否されました。");
    EXPECT_EQ(modal.calls[0].caption, "Tavix");
    EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
    // The error is reported, but it does not veto the close.
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Settings(), old);
    EXPECT_EQ(CurrentFolder() + "/", workDir.path());
}

TEST_F(SettingsFile, ReadOnlyFileDoesNotStopTheQuit)
{
    // With the document open from the start this makes two, hence two failed writes and two
    // answers queued.
    NewDocument();
    WriteFileBytes(SettingsPath(), "1\r\nold\r\n/old/\r\n");
    ::chmod(SettingsPath().c_str(), 0444);
    modal.messageAnswers = {IDOK, IDOK};
    Command(ID_APP_EXIT);
    EXPECT_EQ(modal.MessageBoxes().size(), 2u) << "one report per closing document";
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Settings(), "1\r\nold\r\n/old/\r\n");
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldBytesAndLeavesNoTemporaryFile)
{
    // One fault hits the first write, the other only the close, when the data has already been
    // handed over. Both must end in the same disk-full message.
    const FileFaults faults[] = {
        {.failWriteNumber = 1, .writeErrno = ENOSPC},
        {.failClose = true, .closeErrno = ENOSPC},
    };
    const std::string old = "1\r\nold\r\n/old/\r\n";
    for (const FileFaults& fault : faults) {
        SCOPED_TRACE(fault.failClose ? "close" : "write");
        WriteFileBytes(SettingsPath(), old);
        CTavixDoc* document = NewDocument();
        document->m_strExtension = "new";
        modal.calls.clear();
        modal.messageAnswers = {IDOK};
        // Set only around the close, so that preparing the file, reading it and checking it
        // afterwards are not hit.
        SetFileFaults(fault);
        CloseActive();
        ClearFileFaults();
        ASSERT_EQ(modal.calls.size(), 1u);
        EXPECT_EQ(modal.calls[0].text, SettingsPath() + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
        EXPECT_EQ(Settings(), old);
        EXPECT_TRUE(TemporaryFiles().empty());
    }
    // The one left is the document open from the start; each round closed the one it made.
    EXPECT_EQ(Documents().size(), 1u) << "both documents closed";
}

TEST_F(SettingsFile, FileLockedByAnotherCopyGivesDefaultsThenASharingViolationOnClose)
{
    const std::string theirs = "1\r\ncgi\r\n$/\r\n";
    WriteFileBytes(SettingsPath(), WithFolder(theirs, FolderPath()));
    // Lives until the end of the test, so the read by the new document and the write on closing
    // both meet the lock.
    LockHeldElsewhere lock(SettingsPath());
    ::chdir(workDir.path().c_str());
    CTavixDoc* document = NewDocument();
    // The file says "cgi", so "pl" shows that it was not read.
    EXPECT_EQ(document->m_strExtension, "pl");
    EXPECT_EQ(document->m_strStartFolder, programDir.path());
    EXPECT_EQ(CurrentFolder() + "/", workDir.path());
    // A read that fails is silent; only the write reports the lock.
    EXPECT_TRUE(modal.calls.empty());

    modal.messageAnswers = {IDOK};
    CloseActive();
    ASSERT_EQ(modal.calls.size(), 1u);
    EXPECT_EQ(modal.calls[0].text, SettingsPath() + " へのｱｸｾｽ中に共有違反が発生しました。");
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Settings(), WithFolder(theirs, FolderPath()));
}

}  // namespace
