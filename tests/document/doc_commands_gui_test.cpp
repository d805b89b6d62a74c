// The document's file commands as the user runs them: what the Open and Save As dialogs are
// asked for and in which folder they start, the question about unsaved changes, and the
// platform's save when a modified document closes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/file_faults.h"
#include "platform/recent_file_list.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"

namespace {

// The trailing slash gives the result the same form as TempDir::path(), which the tests compare it
// with. A failing getcwd gives an empty string, which matches no expected folder.
std::string CurrentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" : std::string();
}

// The scripted seam, also noting the current directory at the moment each file dialog opens.
class FolderRecordingUi : public ScriptedModalUi {
public:
    // Holds one folder for each file dialog, in the order they opened. It is separate from calls,
    // so a test that forgets earlier dialogs has to clear both.
    std::vector<std::string> dialogFolders;
    bool FileDialog(const FileDialogRequest& request, CString& path) override
    {
        // The folder is noted before the scripted answer is given, so it is the directory the
        // command had set up for the dialog.
        dialogFolders.push_back(CurrentFolder());
        return ScriptedModalUi::FileDialog(request, path);
    }
};

class FileCommands : public EditorTest {
protected:
    // The base fixture is set up first, and only then does ui take over the dialogs and message
    // boxes. From here on a test scripts its answers before it runs a command.
    void SetUp() override
    {
        EditorTest::SetUp();
        UseModalUi(ui);
    }

    // A file loaded and changed, with what it asked on the way forgotten.
    std::string LoadChanged(const std::string& name, const std::string& bytes)
    {
        // The qualified name is needed because this two-argument overload hides the base class's
        // three-argument one.
        std::string path = EditorTest::LoadChanged(files, name, bytes);
        ui.calls.clear();
        ui.dialogFolders.clear();
        return path;
    }
    // Picks the file dialogs out of all recorded calls, keeping their order, so a test can count
    // them apart from the message boxes. It returns copies, so a result kept across a command does
    // not grow with it.
    std::vector<ModalCall> FileDialogs() const
    {
        std::vector<ModalCall> dialogs;
        for (const ModalCall& call : ui.calls)
            if (call.kind == ModalCall::Kind::FileDialog)
                dialogs.push_back(call);
        return dialogs;
    }
    // A reference to the live list, so each use sees the entries as they are at that moment. The
    // newest entry is at the front.
    const std::vector<std::string>& RecentFiles() const { return app->GetRecentFileList()->Entries(); }
    // The name in the question is the document's title, so a loaded file appears without its
    // folder.
    CString SaveQuestion(const CString& name) const { return name + " への変更を保存しますか？"; }

    FolderRecordingUi ui;
    TempDir files;
    // A folder apart from both workDir and files, so a dialog that opens here can only have got
    // there through m_strStartFolder.
    TempDir startFolder;
};

// What both dialogs should be asked for when the document has this extension. The two filters are
// kept apart because the txt row differs: its open filter begins with a blank and its save filter
// does not.
struct FilterCase {
    const char* extension;
    const char* openName;
    const char* openFilter;
    const char* saveFilter;
};

// The pl, CGI and txt rows put the matching known type first, whatever the case of the letters.
// Any other extension gets an entry of its own, spelled as given, ahead of the three known types.
// The dot is added without looking at the extension: an empty one gives "*." and ".pl" gives
// "*..pl".
const FilterCase kFilters[] = {
    {"pl", "*.pl;*.cgi;*.txt",
     "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||",
     "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||"},
    {"pL", "*.pl;*.cgi;*.txt",
     "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||",
     "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||"},
    {"CGI", "*.cgi;*.pl;*.txt",
     "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||",
     "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||"},
    {"txt", "*.txt;*.cgi;*.pl",
     " Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||",
     "Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||"},
    {"Htm", "*.Htm",
     "File(*.Htm) | *.Htm|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||",
     "File(*.Htm) | *.Htm|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||"},
    {"", "*.",
     "File(*.) | *.|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||",
     "File(*.) | *.|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||"},
    {".pl", "*..pl",
     "File(*..pl) | *..pl|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||",
     "File(*..pl) | *..pl|CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||"},
};

TEST_F(FileCommands, DialogsAskForTheExtensionsFiltersInTheStartFolder)
{
    Doc()->m_strStartFolder = startFolder.path();
    for (const FilterCase& expected : kFilters) {
        SCOPED_TRACE(std::string("extension \"") + expected.extension + "\"");
        Doc()->m_strExtension = expected.extension;
        ui.calls.clear();
        ui.dialogFolders.clear();
        // Both dialogs are cancelled, so no row loads or writes anything and the same empty
        // document serves the whole table.
        ui.fileAnswers = {std::nullopt, std::nullopt};
        ::chdir(workDir.path().c_str());
        // The directory is set back to workDir before each command. Without that, Save As could
        // pass merely because Open had already moved to the start folder.
        Command(ID_FILE_OPEN);
        ::chdir(workDir.path().c_str());
        Command(ID_FILE_SAVE_AS);

        // Exactly one dialog for each command and no message box, which also makes the two indexes
        // below valid.
        ASSERT_EQ(ui.calls.size(), 2u);
        const FileDialogRequest& open = ui.calls[0].request;
        EXPECT_TRUE(open.open);
        EXPECT_EQ(open.initialName, expected.openName);
        EXPECT_EQ(open.filter, expected.openFilter);
        EXPECT_TRUE(open.defaultExtension.empty());
        // The dialog lets a missing name through, and the document itself reports it afterwards,
        // as OpenOfATypedMissingNameReportsItAndKeepsTheWindow checks.
        EXPECT_FALSE(open.fileMustExist);
        const FileDialogRequest& save = ui.calls[1].request;
        EXPECT_FALSE(save.open);
        // The document has no file yet, so Save As has no name to propose.
        EXPECT_EQ(save.initialName, "");
        EXPECT_EQ(save.filter, expected.saveFilter);
        EXPECT_TRUE(save.defaultExtension.empty());
        EXPECT_EQ(ui.dialogFolders, (std::vector<std::string>{startFolder.path(), startFolder.path()}));
    }
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(Doc()->IsModified());
}

// A start folder that does not exist is passed over without a message: both dialogs still open, in
// the directory that was current before. The setting keeps its value and is not reset.
TEST_F(FileCommands, StartFolderThatCannotBeEnteredLeavesTheCurrentDirectory)
{
    Doc()->m_strStartFolder = "/no/such/folder/";
    ui.fileAnswers = {std::nullopt, std::nullopt};
    Command(ID_FILE_OPEN);
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(ui.dialogFolders, (std::vector<std::string>{workDir.path(), workDir.path()}));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(Doc()->m_strStartFolder, "/no/such/folder/");
}

TEST_F(FileCommands, OpenOfATypedMissingNameReportsItAndKeepsTheWindow)
{
    const CString title = Doc()->GetTitle();
    ui.messageAnswers = {IDOK};
    // Nothing has created this file, so the name passes the dialog and the load is what fails.
    Open(files.file("typed-name.pl"));
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, files.file("typed-name.pl") + " が見つかりません。");
    // A failed open must leave no trace: the title, the empty path and the recent list are as they
    // were.
    EXPECT_EQ(Doc()->GetTitle(), title);
    EXPECT_TRUE(Doc()->m_strFilePath.empty());
    EXPECT_TRUE(RecentFiles().empty());
}

TEST_F(FileCommands, OpenSetsTitleAndRecentListAndKeepsTheDocumentsSettings)
{
    std::string path = files.file("script.cgi");
    WriteFileBytes(path, "print;\n");
    Doc()->m_strExtension = "cgi";
    Doc()->m_strStartFolder = startFolder.path();
    // The mode is set to Windows while the file has bare \n line ends, so the check of m_bUnixMode
    // below shows that loading does not take the mode from the file.
    Command(ID_MODE_WINDOWS);
    Open(path);
    // The editor's text has \r\n line ends even though the file has \n.
    EXPECT_EQ(Text(), "print;\r\n");
    EXPECT_EQ(Doc()->GetTitle(), "script.cgi");
    EXPECT_EQ(Doc()->GetPathName(), path);
    ASSERT_FALSE(RecentFiles().empty());
    EXPECT_EQ(RecentFiles().front(), path);
    EXPECT_EQ(Doc()->m_strExtension, "cgi");
    EXPECT_EQ(Doc()->m_strStartFolder, startFolder.path());
    EXPECT_EQ(Doc()->m_bUnixMode, FALSE);
}

// With no path to write to, Save turns into Save As. The empty title tells this dialog from the
// one shown on closing a new document, which has a title of its own.
TEST_F(FileCommands, SaveOnANewDocumentRunsTheDocumentsSaveAsWithAnEmptyName)
{
    Type("new");
    std::string path = files.file("first.pl");
    ui.fileAnswers.push_back(CString(path));
    Command(ID_FILE_SAVE);
    ASSERT_EQ(FileDialogs().size(), 1u);
    EXPECT_FALSE(FileDialogs()[0].request.open);
    EXPECT_EQ(FileDialogs()[0].request.initialName, "");
    EXPECT_EQ(FileDialogs()[0].request.title, "") << "the document's own dialog, not the platform's";
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Doc()->m_strFilePath, path);
    EXPECT_EQ(Doc()->GetTitle(), "first.pl");
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(FileCommands, SaveAsProposesTheFileNameInTheStartFolderThenSaveWritesTheNewFile)
{
    ::mkdir(files.file("sub").c_str(), 0755);
    // The file lies in a subfolder, so its folder, the start folder and the target folder all
    // differ. The dialog must propose the bare file name and open in the start folder, not beside
    // the loaded file.
    std::string loaded = files.file("sub/loaded.pl");
    WriteFileBytes(loaded, "old\n");
    Open(loaded);
    Doc()->m_strStartFolder = startFolder.path();
    // Forgets the dialog that opened the file, so the counts below begin with Save As.
    ui.calls.clear();
    ui.dialogFolders.clear();

    std::string renamed = files.file("renamed.pl");
    SaveAs(renamed);
    ASSERT_EQ(FileDialogs().size(), 1u);
    EXPECT_EQ(FileDialogs()[0].request.initialName, "loaded.pl");
    EXPECT_EQ(ui.dialogFolders, std::vector<std::string>{startFolder.path()});
    EXPECT_EQ(ReadFileBytes(renamed), "old\n");
    EXPECT_EQ(Doc()->m_strFilePath, renamed);
    EXPECT_EQ(Doc()->GetPathName(), renamed);
    EXPECT_EQ(Doc()->GetTitle(), "renamed.pl");
    EXPECT_EQ(RecentFiles().front(), renamed);

    Type("more");
    // The document now belongs to the renamed file: Save writes there without asking, the dialog
    // count stays at one, and the first file keeps its old bytes.
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(renamed), "old\nmore");
    EXPECT_EQ(ReadFileBytes(loaded), "old\n");
    EXPECT_EQ(FileDialogs().size(), 1u);
}

TEST_F(FileCommands, ExistingFileChosenInSaveAsIsReplacedWithoutAQuestion)
{
    std::string existing = files.file("existing.pl");
    WriteFileBytes(existing, "old contents\n");
    Type("replacement");
    SaveAs(existing);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(ReadFileBytes(existing), "replacement");
}

TEST_F(FileCommands, ReadOnlyFileChosenInSaveAsAsksAgainAndKeepsItsName)
{
    std::string readOnly = files.file("locked-down.pl");
    WriteFileBytes(readOnly, "theirs\n");
    ::chmod(readOnly.c_str(), 0444);
    Type("mine");
    ui.messageAnswers = {IDOK};
    // The first dialog picks the read-only file, the message box follows, and the second dialog is
    // cancelled, which ends the command.
    ui.fileAnswers = {CString(readOnly), std::nullopt};
    Command(ID_FILE_SAVE_AS);
    ASSERT_EQ(FileDialogs().size(), 2u);
    EXPECT_EQ(FileDialogs()[1].request.initialName, "") << "the second dialog starts from the old name";
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, readOnly + " はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.");
    EXPECT_EQ(ReadFileBytes(readOnly), "theirs\n");
    EXPECT_TRUE(Doc()->IsModified());
    // The path and title name the chosen file although nothing was written to it. The modified
    // flag stays set, so the text still counts as unsaved.
    EXPECT_EQ(Doc()->m_strFilePath, readOnly);
    EXPECT_EQ(Doc()->GetTitle(), "locked-down.pl");
}

// One answer to the question about unsaved changes, and what must follow from it for both files.
struct OpenOnModifiedCase {
    int answer;
    const char* bytesAfter;   // the modified document's file after the answer
    bool loadsTheOtherFile;
};

TEST_F(FileCommands, OpenOnAModifiedDocumentAsksYesNoCancel)
{
    const OpenOnModifiedCase cases[] = {
        {IDCANCEL, "on disk\n", false},
        {IDNO, "on disk\n", true},
        {IDYES, "on disk\ntyped", true},
    };
    for (const OpenOnModifiedCase& expected : cases) {
        SCOPED_TRACE(expected.answer);
        // A window and files of its own for each answer.
        Command(ID_FILE_NEW);
        // Keeps the files of the cases apart: an answer of 2 gives changed2.pl and other2.pl.
        const std::string suffix = std::to_string(expected.answer) + ".pl";
        const std::string path = LoadChanged("changed" + suffix, "on disk\n");
        const std::string other = files.file("other" + suffix);
        WriteFileBytes(other, "other\n");
        ui.messageAnswers = {expected.answer};
        Open(other);
        ASSERT_EQ(ui.MessageBoxes().size(), 1u);
        EXPECT_EQ(ui.calls[0].text, SaveQuestion("changed" + suffix));
        EXPECT_EQ(ui.calls[0].caption, "Tavix");
        // The type may also carry icon and default button bits, so only the button set is
        // compared.
        EXPECT_EQ(ui.calls[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        // Cancel ends the command before the Open dialog appears. Yes saves to the known path
        // without a dialog, so the single dialog is the one for opening.
        EXPECT_EQ(FileDialogs().size(), expected.loadsTheOtherFile ? 1u : 0u);
        EXPECT_EQ(ReadFileBytes(path), expected.bytesAfter);
        if (expected.loadsTheOtherFile) {
            EXPECT_EQ(Text(), "other\r\n");
            EXPECT_EQ(Doc()->GetTitle(), "other" + suffix);
            EXPECT_FALSE(Doc()->IsModified());
        } else {
            EXPECT_EQ(Text(), "on disk\r\ntyped");
            EXPECT_EQ(Doc()->GetTitle(), "changed" + suffix);
            EXPECT_TRUE(Doc()->IsModified());
            // No Open dialog took the scripted answer, and it must not stay queued for the next
            // case. The flag is cleared as well, so this document raises no further question.
            ui.fileAnswers.clear();
            Doc()->SetModifiedFlag(FALSE);
        }
    }
}

TEST_F(FileCommands, OpenOnAModifiedNewDocumentYesWithSaveAsCancelledLoadsNothing)
{
    Type("unsaved");
    const CString title = Doc()->GetTitle();
    ui.messageAnswers = {IDYES};
    // Only one file answer is scripted, for Save As. Cancelling it counts as not saved, so the
    // Open command stops there.
    ui.fileAnswers = {std::nullopt};
    Command(ID_FILE_OPEN);
    ASSERT_EQ(ui.calls.size(), 2u);
    EXPECT_EQ(ui.calls[0].text, SaveQuestion(title));
    EXPECT_FALSE(ui.calls[1].request.open) << "the Save As dialog, and no Open dialog after it";
    EXPECT_EQ(Text(), "unsaved");
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(FileCommands, OpenOnAModifiedDocumentWhoseSaveFailsLoadsNothing)
{
    std::string path = LoadChanged("changed.pl", "on disk\n");
    WriteFileBytes(files.file("other.pl"), "other\n");
    // The faults are set once both files are on disk, so the first write to fail is the one made
    // by the save. The answers are Yes to the question and OK to the disk-full message.
    SetFileFaults({.failWriteNumber = 1, .writeErrno = ENOSPC});
    ui.messageAnswers = {IDYES, IDOK};
    Command(ID_FILE_OPEN);
    // Cleared before the first ASSERT, which would leave the test early on failure and let the
    // faults reach later tests.
    ClearFileFaults();
    ASSERT_EQ(ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(ui.MessageBoxes()[1].text, path + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
    EXPECT_TRUE(FileDialogs().empty());
    EXPECT_EQ(Text(), "on disk\r\ntyped");
    EXPECT_TRUE(Doc()->IsModified());
    // The failed save must not cost the user the old contents: the file still has its earlier
    // bytes.
    EXPECT_EQ(ReadFileBytes(path), "on disk\n");
}

struct CloseCase {
    int answer;
    bool staysOpen;
    const char* bytesAfter;
};

TEST_F(FileCommands, ClosingAModifiedDocumentAsksYesNoCancel)
{
    const CloseCase cases[] = {
        {IDCANCEL, true, "on disk\n"},
        {IDNO, false, "on disk\n"},
        {IDYES, false, "on disk\ntyped"},
    };
    for (const CloseCase& expected : cases) {
        SCOPED_TRACE(expected.answer);
        Command(ID_FILE_NEW);
        // Taken before the load, which reuses this window's document. The pointer is used again
        // only in the case that stays open, since the other answers close the document.
        CTavixDoc* document = Doc();
        std::string path = LoadChanged("closing.pl", "on disk\n");
        // Counted after the new window is made, so a close that goes through leaves one document
        // fewer.
        size_t before = Documents().size();
        ui.messageAnswers = {expected.answer};
        Command(ID_FILE_CLOSE);
        // The question is the only call, even for Yes: a file with a known, writable path is saved
        // without a dialog.
        ASSERT_EQ(ui.calls.size(), 1u);
        EXPECT_EQ(ui.calls[0].text, SaveQuestion("closing.pl"));
        EXPECT_EQ(ui.calls[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(ReadFileBytes(path), expected.bytesAfter);
        EXPECT_EQ(Documents().size(), expected.staysOpen ? before : before - 1);
        if (expected.staysOpen) {
            EXPECT_EQ(Doc(), document);
            EXPECT_TRUE(document->IsModified());
            // With the flag cleared, this second close asks nothing, and the next case does not
            // inherit the window.
            document->SetModifiedFlag(FALSE);
            Command(ID_FILE_CLOSE);
        }
    }
}

TEST_F(FileCommands, ClosingAModifiedNewDocumentWithYesUsesThePlatformsSaveDialog)
{
    Type("fresh");
    const CString title = Doc()->GetTitle();
    // The answers cover two closes: Yes with the dialog cancelled, then Yes with a name given.
    ui.messageAnswers = {IDYES, IDYES};
    ui.fileAnswers = {std::nullopt, CString(files.file("fresh.pl"))};
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(FileDialogs().size(), 1u);
    EXPECT_EQ(ui.calls[0].text, SaveQuestion(title));
    EXPECT_EQ(FileDialogs()[0].request.title, "名前を付けて保存");
    EXPECT_FALSE(FileDialogs()[0].request.open);
    EXPECT_EQ(Documents().size(), 1u) << "cancelling the dialog keeps the document open";
    EXPECT_TRUE(Doc()->IsModified());

    Command(ID_FILE_CLOSE);
    EXPECT_EQ(ReadFileBytes(files.file("fresh.pl")), "fresh");
    EXPECT_TRUE(Documents().empty());
}

// A refused save has to stop the close, or the typed text would be lost. The document therefore
// stays open, still modified, and the file keeps its bytes.
TEST_F(FileCommands, ReadOnlyFileMetOnClosingWithSaveAsCancelledKeepsTheDocument)
{
    std::string path = LoadChanged("read-only.pl", "old\n");
    ::chmod(path.c_str(), 0444);
    // Yes to the question, the read-only file itself in the platform's dialog, OK to the
    // read-only message, then the document's Save As cancelled.
    ui.messageAnswers = {IDYES, IDOK};
    ui.fileAnswers = {CString(path), std::nullopt};
    Command(ID_FILE_CLOSE);
    std::vector<ModalCall> boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, path + " はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.");
    EXPECT_EQ(FileDialogs().size(), 2u);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(ReadFileBytes(path), "old\n");
}

TEST_F(FileCommands, ReadOnlyFileMetOnQuittingWithSaveAsCancelledStopsTheQuit)
{
    std::string path = LoadChanged("read-only.pl", "old\n");
    ::chmod(path.c_str(), 0444);
    ui.messageAnswers = {IDYES, IDOK};
    ui.fileAnswers = {CString(path), std::nullopt};
    Command(ID_APP_EXIT);
    // The quit was stopped, so the main window must still exist. This is asserted first because
    // the next line goes through it.
    ASSERT_NE(app->m_pMainWnd, nullptr);
    EXPECT_TRUE(MainFrame()->GetMainWindow()->isVisible());
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(ReadFileBytes(path), "old\n");
}

}  // namespace
