#pragma once
// Shared pieces of the GUI tests: a scripted modal seam that records what was asked and
// answers from a queue, temporary folders, and a fixture with a whole editor in it.

#include <gtest/gtest.h>

#include <QFont>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/modal.h"

class CDialog;
class CTavixApp;
class CTavixDoc;
class CMainFrame;

struct ModalCall {
    enum class Kind { MessageBox, FileDialog, FontDialog, BrowseForFolder, PrintDialog, PrintSetupDialog, Dialog };
    Kind kind;
    CString text;       // message text, or the dialog's title
    CString caption;
    UINT type = 0;      // message-box buttons and icon
    FileDialogRequest request;
    UINT dialogId = 0;
};

class ScriptedModalUi : public CModalUi {
public:
    std::vector<ModalCall> calls;
    // Answers, taken in order. A call with no answer left fails the test and cancels.
    std::deque<int> messageAnswers;
    std::deque<std::optional<CString>> fileAnswers;       // nullopt: cancelled
    std::deque<std::optional<QFont>> fontAnswers;
    std::deque<std::optional<CString>> folderAnswers;
    std::deque<bool> printAnswers;
    std::deque<std::function<int(CDialog&)>> dialogAnswers;

    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    bool FileDialog(const FileDialogRequest& request, CString& path) override;
    bool FontDialog(QFont& font) override;
    bool BrowseForFolder(const CString& title, CString& path) override;
    bool PrintDialog(QPrinter& printer) override;
    bool PrintSetupDialog(QPrinter& printer) override;
    int RunDialog(CDialog& dialog, const std::function<int()>& showOnScreen) override;

    std::vector<ModalCall> MessageBoxes() const;
};

// A folder made for one test and removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // The folder's path, ending with "/".
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

// Holds a lock on a file (created when missing) from a second process for its lifetime, as
// another running copy of the editor would: exclusive as a writer's, or shared as a reader's.
class LockHeldElsewhere {
public:
    enum class Kind { Exclusive, Shared };
    explicit LockHeldElsewhere(const std::string& path, Kind kind = Kind::Exclusive);
    ~LockHeldElsewhere();
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

// Sends the key presses and releases that type text: one key per character (a surrogate pair
// is one), Return for '\n' and Tab for '\t'.
void TypeKeys(QWidget* target, const QString& text);

// A whole editor started without arguments: the program folder (settings and font files),
// the profile folder and the working folder are temporary; the modal seam is scripted.
class EditorTest : public ::testing::Test {
protected:
    EditorTest();
    ~EditorTest() override;
    void SetUp() override;
    void TearDown() override;

    // The documents of the template, oldest first.
    std::vector<CTavixDoc*> Documents() const;
    CTavixDoc* ActiveDocument() const;
    CTavixDoc* Doc() const { return ActiveDocument(); }
    // The active document's text, as its bytes.
    CString Text() const;
    // Types at the end of the active window's text, key by key, as the user would.
    void Type(const char* text);
    CMainFrame* MainFrame() const;
    // Runs a command as a menu item would: only when it is enabled.
    void Command(UINT id);
    // The state of a command's items: enabled and check mark.
    struct CommandState { bool enabled; int check; };
    CommandState State(UINT id) const;
    // Lets deferred deletions and posted events run.
    static void ProcessEvents();

    TempDir programDir;
    TempDir configDir;
    TempDir workDir;
    TempDir runtimeDir;
    ScriptedModalUi modal;
    std::unique_ptr<CTavixApp> app;
    // Arguments of the start, after the program name.
    std::vector<std::string> arguments;
    bool startApp = true;
    // Leaves the start-up splash showing; otherwise it is ended, as it would swallow the
    // test's first key press or click.
    bool keepSplash = false;
    // What InitInstance returned.
    BOOL started = FALSE;
};
