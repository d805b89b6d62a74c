// The extension and start-folder commands of a document: what the dialogs show, what OK
// stores and writes to the settings file, what Cancel and the folder browser leave alone.
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/dialog.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "settings/settings_file.h"
#include "tests/support/editor_fixture.h"

namespace {

// The added "/" makes the result comparable with programDir.path() and workDir.path(), which end
// in one. A failed getcwd gives an empty string, which matches no folder expected here.
std::string CurrentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" : std::string();
}

// Both dialogs keep their text under the same control id, so one helper serves both commands. The
// cast gives null if that control is not a line edit.
QLineEdit* Edit(CDialog& dialog)
{
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_EDIT_VALUE));
}

// Returns void because ASSERT_NE can only leave a void function; a failure here ends the helper,
// not the calling test. click() runs the button's handler before it returns, so a caller can read
// the browsed text straight afterwards.
void ClickBrowse(CDialog& dialog)
{
    auto* browse = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDC_BROWSE));
    ASSERT_NE(browse, nullptr);
    browse->click();
}

// Answers must be queued before Command() is called, since the dialog runs inside that call.
// Unless a test changes them, the document holds extension "pl" and the program folder as its
// start folder.
class SettingsDialogsTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as it opens the document checked next. A fatal failure
        // in SetUp keeps the test body from running, so the tests use ActiveDocument() without
        // checking it again.
        EditorTest::SetUp();
        ASSERT_NE(ActiveDocument(), nullptr);
        // The start wrote nothing; each test sees only what its command writes.
        ::unlink(SettingsFilePath().c_str());
        ::chdir(workDir.path().c_str());
    }

    // Queues one run of a dialog: the user types text into the edit and presses the button.
    void AnswerTyping(const QString& text, int button)
    {
        // Captured by value: the lambda runs later, when the dialog opens, and by then the
        // parameters are gone.
        modal.dialogAnswers.push_back([text, button](CDialog& dialog) {
            Edit(dialog)->setText(text);
            return button;
        });
    }

    std::string SettingsBytes() const { return ReadFileBytes(SettingsFilePath()); }
    bool SettingsWritten() const { return FileExists(SettingsFilePath()); }
};

TEST_F(SettingsDialogsTest, ExtensionDialogShowsTheDocumentsExtension)
{
    // Differs from the starting "pl", so a dialog showing a fixed default would fail.
    ActiveDocument()->m_strExtension = "cgi";
    QString shown;
    modal.dialogAnswers.push_back([&](CDialog& dialog) {
        shown = Edit(dialog)->text();
        return IDCANCEL;
    });
    Command(ID_TOOLS_EXTENSION);
    EXPECT_EQ(shown, "cgi");
    // Fatal, because the next line indexes the first call.
    ASSERT_EQ(modal.calls.size(), 1u);
    EXPECT_EQ(modal.calls[0].dialogId, IDD_EXTENSION);
}

TEST_F(SettingsDialogsTest, ExtensionOkStoresTheTextAsTypedAndWritesTheFile)
{
    // Nothing is validated: empty, a leading dot, spaces and non-Latin text are kept.
    for (const char* typed : {"cgi", "", ".pl", " t x t ", "日本"}) {
        SCOPED_TRACE(typed);
        AnswerTyping(QString::fromUtf8(typed), IDOK);
        Command(ID_TOOLS_EXTENSION);
        EXPECT_EQ(ActiveDocument()->m_strExtension, typed);
        EXPECT_EQ(SettingsBytes(), std::string("1\r\n") + typed + "\r\n" + programDir.path() + "\r\n");
    }
}

TEST_F(SettingsDialogsTest, OkWithTheTextUnchangedStillWritesAndEntersTheStartFolder)
{
    for (UINT command : {ID_TOOLS_EXTENSION, ID_TOOLS_START_FOLDER}) {
        // File and current folder are put back in each round; otherwise what the first command
        // left would pass for the work of the second.
        SCOPED_TRACE(command);
        ::unlink(SettingsFilePath().c_str());
        ::chdir(workDir.path().c_str());
        modal.dialogAnswers.push_back([](CDialog&) { return IDOK; });
        Command(command);
        EXPECT_EQ(ActiveDocument()->m_strExtension, "pl");
        EXPECT_EQ(SettingsBytes(), "1\r\npl\r\n" + programDir.path() + "\r\n");
        // Entering the start folder is part of writing the settings, so the extension command
        // moves there too.
        EXPECT_EQ(CurrentFolder(), programDir.path());
    }
}

TEST_F(SettingsDialogsTest, CancelChangesAndWritesNothing)
{
    for (UINT command : {ID_TOOLS_EXTENSION, ID_TOOLS_START_FOLDER}) {
        SCOPED_TRACE(command);
        // The typed text is an existing folder different from the stored one, so taking it by
        // mistake would show in either field.
        AnswerTyping(QString::fromStdString(workDir.path()), IDCANCEL);
        Command(command);
        EXPECT_EQ(ActiveDocument()->m_strExtension, "pl");
        EXPECT_EQ(ActiveDocument()->m_strStartFolder, programDir.path());
        EXPECT_FALSE(SettingsWritten());
        // A write would have moved from the work folder to the program folder, so this also shows
        // that none was tried.
        EXPECT_EQ(CurrentFolder(), workDir.path());
    }
}

TEST_F(SettingsDialogsTest, StartFolderOkStoresWritesAndEntersTheFolder)
{
    const std::string folder = workDir.file("cgi");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    AnswerTyping(QString::fromStdString(folder), IDOK);
    Command(ID_TOOLS_START_FOLDER);
    EXPECT_EQ(ActiveDocument()->m_strStartFolder, folder);
    EXPECT_EQ(SettingsBytes(), "1\r\npl\r\n" + folder + "\r\n");
    EXPECT_EQ(CurrentFolder(), folder + "/");
}

TEST_F(SettingsDialogsTest, FolderThatDoesNotExistIsStoredAndTheCurrentFolderStays)
{
    // Storing and writing do not depend on the folder being there; only the change of directory
    // fails, leaving the work folder current.
    const std::string missing = workDir.file("no such folder/");
    AnswerTyping(QString::fromStdString(missing), IDOK);
    Command(ID_TOOLS_START_FOLDER);
    EXPECT_EQ(ActiveDocument()->m_strStartFolder, missing);
    EXPECT_EQ(SettingsBytes(), "1\r\npl\r\n" + missing + "\r\n");
    EXPECT_EQ(CurrentFolder(), workDir.path());
}

TEST_F(SettingsDialogsTest, BrowsedFolderReplacesTheTypedTextAndCancelledBrowserKeepsIt)
{
    struct Case {
        // nullopt plays the user cancelling the folder browser.
        std::optional<CString> browsed;
        CString stored;
    };
    for (const Case& c : {Case{CString("/srv/www/cgi-bin"), "/srv/www/cgi-bin"}, Case{std::nullopt, "/typed"}}) {
        SCOPED_TRACE(c.stored);
        // Calls pile up across rounds, and the count and index below hold only from an empty list.
        modal.calls.clear();
        modal.folderAnswers.push_back(c.browsed);
        QString shownAfterBrowse;
        modal.dialogAnswers.push_back([&](CDialog& dialog) {
            Edit(dialog)->setText("/typed");
            ClickBrowse(dialog);
            shownAfterBrowse = Edit(dialog)->text();
            return IDOK;
        });
        Command(ID_TOOLS_START_FOLDER);
        EXPECT_EQ(shownAfterBrowse.toStdString(), c.stored);
        EXPECT_EQ(ActiveDocument()->m_strStartFolder, c.stored);
        ASSERT_EQ(modal.calls.size(), 2u);
        // The browser opens while the dialog is still running, so the dialog is call 0 and the
        // browser call 1.
        EXPECT_EQ(modal.calls[1].kind, ModalCall::Kind::BrowseForFolder);
        EXPECT_EQ(modal.calls[1].text, "最初に開くフォルダを指定してください.");
    }
}

TEST_F(SettingsDialogsTest, BrowsingThenCancellingTheDialogStoresNothing)
{
    // The browser's answer reaches only the edit; the document takes the edit's text on OK, so
    // Cancel drops "/srv" as well.
    modal.folderAnswers.push_back(CString("/srv"));
    modal.dialogAnswers.push_back([](CDialog& dialog) {
        ClickBrowse(dialog);
        return IDCANCEL;
    });
    Command(ID_TOOLS_START_FOLDER);
    EXPECT_EQ(ActiveDocument()->m_strStartFolder, programDir.path());
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(SettingsDialogsTest, OnlyTheActiveDocumentChanges)
{
    CTavixDoc* first = ActiveDocument();
    // SetUp removed the settings file, so the second document also starts with "pl", and the
    // difference seen below comes from the command alone.
    Command(ID_FILE_NEW);
    CTavixDoc* second = ActiveDocument();
    ASSERT_NE(first, second);
    AnswerTyping("cgi", IDOK);
    Command(ID_TOOLS_EXTENSION);
    EXPECT_EQ(second->m_strExtension, "cgi");
    EXPECT_EQ(first->m_strExtension, "pl");
}

TEST_F(SettingsDialogsTest, UnwritableSettingsFileIsReportedAndTheValueIsKept)
{
    // The folder "/" is not the document's own, so even a rewrite with the old extension would
    // change these bytes.
    WriteFileBytes(SettingsFilePath(), "1\r\npl\r\n/\r\n");
    ASSERT_EQ(::chmod(SettingsFilePath().c_str(), 0444), 0);
    AnswerTyping("cgi", IDOK);
    modal.messageAnswers.push_back(IDOK);
    Command(ID_TOOLS_EXTENSION);
    // The field is set even though the write fails, and the failure does not roll it back.
    EXPECT_EQ(ActiveDocument()->m_strExtension, "cgi");
    EXPECT_EQ(SettingsBytes(), "1\r\npl\r\n/\r\n");
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.MessageBoxes()[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_NE(modal.MessageBoxes()[0].text.find("Tavixpad.CFG"), std::string::npos);
    ::chmod(SettingsFilePath().c_str(), 0644);
}

TEST_F(SettingsDialogsTest, CommandsNeedAnOpenDocument)
{
    EXPECT_TRUE(State(ID_TOOLS_EXTENSION).enabled);
    EXPECT_TRUE(State(ID_TOOLS_START_FOLDER).enabled);
    app->CloseAllDocuments();
    // Lets pending events run before the command states are read again.
    ProcessEvents();
    EXPECT_FALSE(State(ID_TOOLS_EXTENSION).enabled);
    EXPECT_FALSE(State(ID_TOOLS_START_FOLDER).enabled);
}

}  // namespace
