/*
 * Runs a CTavixApp inside the test process: SetUp points the environment at temporary folders,
 * installs the scripted modal seam and calls InitInstance, and TearDown closes the editor before
 * it takes the seam away. In between, a test drives the editor with Qt key events or with command
 * ids sent through the main frame. A dialog that comes through the seam is answered from queues,
 * so its answer has to be queued before the command that raises it. The window and document
 * helpers look up the active child afresh on each call and keep no pointer to it.
 */
#include "tests/support/editor_fixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/splash_wnd.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "platform/stdids.h"
#include "settings/program_dir.h"

// Qt's own hook for delivering a key press through the shortcut map, as the platform does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key,
                                               Qt::KeyboardModifiers modifiers, const QString& text,
                                               bool autoRepeat, ushort count);

EditorTest::EditorTest() = default;
EditorTest::~EditorTest() = default;

// Everything above the startApp check runs without an editor too, so a derived fixture can call
// this with startApp false, write its configuration, then call it again to start. The environment
// is complete before the app is constructed, so start-up already reads the temporary folders.
void EditorTest::SetUp()
{
    SetProgramFolderForTesting(programDir.path());
    ::setenv("XDG_CONFIG_HOME", configDir.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", configDir.file("data").c_str(), 1);
    // The desktop entries and the request service stay in the test's own folders.
    ::setenv("HOME", configDir.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
    ::setenv("XDG_STATE_HOME", stateDir.path().c_str(), 1);
    ::chdir(workDir.path().c_str());
    // Installed before the app exists, so that a question asked during InitInstance already finds
    // the scripted answers.
    AfxSetModalUi(&modal);
    if (!startApp)
        return;
    app = std::make_unique<CTavixApp>();
    std::vector<std::string> args{programDir.file("Tavix")};
    args.insert(args.end(), arguments.begin(), arguments.end());
    app->SetArguments(args);
    started = app->InitInstance();
    if (!keepSplash && CSplashWnd::s_pSplashWnd)
        CSplashWnd::s_pSplashWnd->HideSplashScreen();
    ProcessEvents();
}

void EditorTest::TearDown()
{
    if (app) {
        // Leave without questions: drop the modified flags, then close everything.
        for (CTavixDoc* document : Documents())
            document->SetModifiedFlag(FALSE);
        // Answers the test left unused must not be spent here: with `modal` installed, a message
        // box raised while closing finds an empty queue and fails the test.
        modal.messageAnswers.clear();
        app->CloseAllDocuments();
        ProcessEvents();
        if (app->m_pMainWnd) {
            delete app->m_pMainWnd;
            // MainFrame() reads this pointer; cleared, it gives null instead of a deleted frame.
            app->m_pMainWnd = nullptr;
        }
        app.reset();
        // Deletions deferred while the app was torn down run now, with the seam still in place.
        ProcessEvents();
    }
    AfxSetModalUi(nullptr);
    SetProgramFolderForTesting("");
    ::chdir("/");
}

std::vector<CTavixDoc*> EditorTest::Documents() const
{
    std::vector<CTavixDoc*> documents;
    if (app && app->GetFirstDocTemplate())
        for (CDocument* document : app->GetFirstDocTemplate()->GetDocuments())
            documents.push_back(static_cast<CTavixDoc*>(document));
    return documents;
}

// Null when there is no editor, no child window or no view in it.
CTavixDoc* EditorTest::ActiveDocument() const
{
    CMDIChildWnd* child = MainFrame() ? MainFrame()->MDIGetActive() : nullptr;
    if (!child || !child->GetActiveView())
        return nullptr;
    return static_cast<CTavixDoc*>(child->GetActiveView()->GetDocument());
}

// Needs an active document; Doc() is not checked here.
CString EditorTest::Text() const
{
    return Doc()->GetView()->GetWindowText();
}

void EditorTest::Type(const char* text)
{
    CMDIChildWnd* child = MainFrame()->MDIGetActive();
    ASSERT_TRUE(child && child->GetActiveView());
    CEditControl* edit = static_cast<CEditView*>(child->GetActiveView())->GetEditCtrl();
    // An empty selection at the end: the typed text is appended and replaces nothing that was
    // selected.
    edit->SetSelection(edit->Buffer().Length(), edit->Buffer().Length());
    TypeKeys(edit, QString::fromUtf8(text));
}

void TypeKeys(QWidget* target, const QString& text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        QString typed = text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1);
        // Steps over the second half of a surrogate pair. In a text of 'a', a pair and 'b', the
        // pair is taken at 1, `at` becomes 2, and the loop goes on with 'b' at 3.
        at += typed.size() - 1;
        int key = Qt::Key_unknown;
        if (typed == QLatin1String("\n")) {
            key = Qt::Key_Return;
            typed = QStringLiteral("\r");
        } else if (typed == QLatin1String("\t")) {
            key = Qt::Key_Tab;
        } else if (typed.at(0).unicode() < 0x80) {
            // Qt's key codes for ASCII letters are those of the capitals: 'a' and 'A' both give
            // 0x41 and differ only in the event's text. Beyond ASCII the key stays unknown and the
            // text alone carries the character.
            key = typed.at(0).toUpper().unicode();
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(target, &release);
    }
}

CMainFrame* EditorTest::MainFrame() const
{
    return app ? static_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

void EditorTest::Command(UINT id)
{
    ASSERT_NE(MainFrame(), nullptr);
    MainFrame()->OnCommand(id);
    ProcessEvents();
}

// Sends a fresh CCmdUI through the frame's own update and reads back what that left in it; the
// command itself is not run. Needs a main frame.
EditorTest::CommandState EditorTest::State(UINT id) const
{
    CCmdUI ui(id);
    MainFrame()->UpdateCommandUI(ui);
    return {ui.m_bEnabled, ui.m_nCheck};
}

void EditorTest::ProcessEvents()
{
    // processEvents alone does not deliver deferred deletions outside a running event loop, so
    // they are sent by hand. One round can post work for the next; the fixed count keeps events
    // that repost themselves from holding the test forever.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

std::vector<std::string> EditorTest::JournalsLeft() const
{
    std::vector<std::string> journals;
    for (const std::string& name : FolderEntries(stateDir.file("Tavix/recovery")))
        if (name.ends_with(".journal"))
            journals.push_back(name);
    return journals;
}

bool EditorTest::PressKey(const QKeySequence& keys) const
{
    // Only the first combination of a sequence is sent. A press that no shortcut takes goes no
    // further; PressAtFocus is the one that then delivers it to a widget.
    const QKeyCombination combination = keys[0];
    return qt_sendShortcutOverrideEvent(MainFrame()->GetMainWindow(), 0, combination.key(),
                                        combination.keyboardModifiers(), QString(), false, 1);
}

void EditorTest::PressAtFocus(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // A press taken by a shortcut must not reach the widget as well, or the key would act twice.
    // No release follows, unlike in TypeKeys.
    if (!qt_sendShortcutOverrideEvent(focus, 0, key, modifiers, text, false, 1)) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(focus, &press);
    }
    ProcessEvents();
}

QMenu* EditorTest::OpenPopup(const QString& title) const
{
    for (QAction* top : MainFrame()->GetMenuBar()->actions()) {
        // The title has to match the action's text exactly, including any '&' that marks its
        // mnemonic.
        if (top->text() == title) {
            MainFrame()->GetMenuBar()->setActiveAction(top);
            ProcessEvents();
            return top->menu();
        }
    }
    ADD_FAILURE() << "no popup " << title.toStdString();
    return nullptr;
}

// The installed seam and answering_ change together, so that Open and SaveAs queue their answers
// where the dialog will look. Only the address is kept: the seam must outlive the editor's use of
// it.
void EditorTest::UseModalUi(ScriptedModalUi& ui)
{
    AfxSetModalUi(&ui);
    answering_ = &ui;
}

void EditorTest::Open(const std::string& path)
{
    // Queued first, because the dialog asks while Command is still running. If the command opens
    // no dialog, the answer stays queued for the next one.
    answering_->fileAnswers.push_back(CString(path));
    Command(ID_FILE_OPEN);
}

void EditorTest::SaveAs(const std::string& path)
{
    answering_->fileAnswers.push_back(CString(path));
    Command(ID_FILE_SAVE_AS);
}

std::string EditorTest::LoadChanged(const TempDir& folder, const std::string& name, const std::string& bytes)
{
    std::string path = folder.file(name);
    WriteFileBytes(path, bytes);
    Open(path);
    // Goes in at the end of the text, and nothing is saved: a file of "abc" shows as "abctyped"
    // while the disk still holds "abc".
    Type("typed");
    return path;
}
