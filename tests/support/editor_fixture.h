#pragma once
// A whole editor for a GUI test, its folders temporary and its modal seam scripted, and the
// key presses that type into it.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scripted_modal.h"

class CTavixApp;
class CTavixDoc;
class CMainFrame;
class QMenu;
class QWidget;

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
    // Presses a key combination on the main window through Qt's shortcut map, as the desktop
    // delivers it; TRUE when a shortcut took it.
    bool PressKey(const QKeySequence& keys) const;
    // A key as the desktop delivers it to the focus widget: the shortcut map first, then the
    // press itself when no shortcut took it; the events it leads to are handled.
    static void PressAtFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    // Opens the menu bar's popup of that title, as a click on it would; its items are updated.
    QMenu* OpenPopup(const QString& title) const;

    // Puts another scripted seam in place of `modal`; the file helpers below answer from it.
    void UseModalUi(ScriptedModalUi& ui);
    // The Open and Save As commands with the file chosen in their dialog.
    void Open(const std::string& path);
    void SaveAs(const std::string& path);
    // A file of those bytes written in the folder, opened, then changed by typing; its path.
    std::string LoadChanged(const TempDir& folder, const std::string& name, const std::string& bytes);
    // The journals of in-place writes left in the state folder (the editor's lock and its
    // recovery files are not journals).
    std::vector<std::string> JournalsLeft() const;

    TempDir programDir;
    TempDir configDir;
    TempDir workDir;
    TempDir runtimeDir;
    TempDir stateDir;   // XDG_STATE_HOME: journals and recovery files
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

private:
    ScriptedModalUi* answering_ = &modal;
};
