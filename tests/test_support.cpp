/*
 * Runs a whole editor inside a test process, with its folders redirected to temporary ones and its
 * modal questions logged and answered from queues. EditorTest joins the pieces: SetUp redirects
 * the folders and installs the scripted modal object before the application starts, and TearDown
 * takes the application down before that object is withdrawn. In between, a test fills the answer
 * queues, drives the editor by keys or command ids, then inspects documents and recorded calls.
 * The environment variables, working folder and modal pointer belong to the process, so two
 * fixtures cannot be live at once.
 */
#include "tests/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTextCursor>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/splash_wnd.h"
#include "app/tavix_app.h"
#include "doc/tavix_doc.h"
#include "platform/dialog.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "platform/document.h"
#include "settings/program_dir.h"

int ScriptedModalUi::MessageBox(const CString& text, const CString& caption, UINT type)
{
    calls.push_back({ModalCall::Kind::MessageBox, text, caption, type, {}, 0});
    if (messageAnswers.empty()) {
        ADD_FAILURE() << "unexpected message box: " << text;
        // The mask drops the icon bits. A box with just an OK button cannot be cancelled, so it
        // gets IDOK; a Yes/No box gets IDCANCEL, though it has no such button.
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

bool ScriptedModalUi::FileDialog(const FileDialogRequest& request, CString& path)
{
    calls.push_back({ModalCall::Kind::FileDialog, request.title, {}, 0, request, 0});
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog";
        return false;
    }
    // An empty queue means the test did not expect the dialog, while a queued nullopt is a
    // scripted cancel and no failure. Either way the caller's path stays untouched.
    std::optional<CString> answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}

bool ScriptedModalUi::FontDialog(QFont& font)
{
    calls.push_back({ModalCall::Kind::FontDialog, {}, {}, 0, {}, 0});
    if (fontAnswers.empty()) {
        ADD_FAILURE() << "unexpected font dialog";
        return false;
    }
    std::optional<QFont> answer = fontAnswers.front();
    fontAnswers.pop_front();
    if (!answer)
        return false;
    font = *answer;
    return true;
}

bool ScriptedModalUi::BrowseForFolder(const CString& title, CString& path)
{
    calls.push_back({ModalCall::Kind::BrowseForFolder, title, {}, 0, {}, 0});
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder browser";
        return false;
    }
    std::optional<CString> answer = folderAnswers.front();
    folderAnswers.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}

bool ScriptedModalUi::PrintDialog(QPrinter&)
{
    calls.push_back({ModalCall::Kind::PrintDialog, {}, {}, 0, {}, 0});
    if (printAnswers.empty()) {
        ADD_FAILURE() << "unexpected print dialog";
        return false;
    }
    // PrintSetupDialog draws on this same queue, so answers must be queued in the order the two
    // dialogs open: with {true, false}, setup followed by print accepts the setup and cancels the
    // print.
    bool answer = printAnswers.front();
    printAnswers.pop_front();
    return answer;
}

bool ScriptedModalUi::PrintSetupDialog(QPrinter&)
{
    calls.push_back({ModalCall::Kind::PrintSetupDialog, {}, {}, 0, {}, 0});
    if (printAnswers.empty()) {
        ADD_FAILURE() << "unexpected print setup dialog";
        return false;
    }
    bool answer = printAnswers.front();
    printAnswers.pop_front();
    return answer;
}

// The callback that would show the dialog is not called; the queued function works on the dialog
// object instead, and what it returns is the dialog's result.
int ScriptedModalUi::RunDialog(CDialog& dialog, const std::function<int()>&)
{
    calls.push_back({ModalCall::Kind::Dialog, {}, {}, 0, {}, dialog.m_nIDTemplate});
    if (dialogAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.m_nIDTemplate;
        return IDCANCEL;
    }
    auto answer = dialogAnswers.front();
    // Taken off before it runs, so a dialog opened from within the answer finds the next entry at
    // the front.
    dialogAnswers.pop_front();
    return answer(dialog);
}

std::vector<ModalCall> ScriptedModalUi::MessageBoxes() const
{
    std::vector<ModalCall> boxes;
    for (const ModalCall& call : calls)
        if (call.kind == ModalCall::Kind::MessageBox)
            boxes.push_back(call);
    return boxes;
}

//--------------------------------------------------------------------------------------

TempDir::TempDir()
{
    // A writable array, because mkdtemp puts the chosen name over the X's in place.
    char pattern[] = "/tmp/tavix-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    // With symbolic links resolved, paths built from this one still match those the program gets
    // back from the system when /tmp is itself a link.
    char* resolved = ::realpath(made, nullptr);
    m_path = std::string(resolved) + "/";
    ::free(resolved);
}

TempDir::~TempDir()
{
    // Give back write permission first, so read-only fixtures go too.
    ::nftw(m_path.c_str(), [](const char* path, const struct stat*, int type, struct FTW*) {
        // Removing an entry needs write permission on its folder, not on the entry, so files are
        // left as they are.
        if (type == FTW_D)
            ::chmod(path, 0755);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(m_path.c_str(), [](const char* path, const struct stat*, int, struct FTW*) {
        // FTW_DEPTH visits a folder after its contents, as remove takes only empty folders;
        // FTW_PHYS removes a link rather than following it.
        return ::remove(path);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// A file that cannot be opened reads as an empty string; FileExists tells a missing file from an
// empty one.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    // lstat looks at the link itself, so a link with no target counts as existing, and so does a
    // folder.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir gives no particular order, so sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

LockHeldElsewhere::LockHeldElsewhere(const std::string& path, Kind kind)
{
    // The child reports over this pipe whether it got the lock; closing the write end of m_release
    // later tells it to finish.
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
        throw std::runtime_error("pipe failed");
    m_child = ::fork();
    if (m_child == 0) {
        // Only the parent may hold the release pipe's write end, or the read below never ends.
        ::close(m_release[1]);
        ::close(ready[0]);
        ::alarm(30);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        // Zero start and length cover the whole file, and open-file-description locks require the
        // zero l_pid.
        struct flock lock {};
        lock.l_type = kind == Kind::Shared ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_OFD_SETLK does not wait, so a conflicting lock gives 'n' at once.
        char locked = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)::write(ready[1], &locked, 1);
        char ignored;
        (void)::read(m_release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(m_release[0]);
    // Stays 'n' if the child dies before writing, since the read then ends without data. The
    // constructor thus returns only once the outcome is known.
    char locked = 'n';
    (void)::read(ready[0], &locked, 1);
    ::close(ready[0]);
    m_locked = locked == 'y';
    if (!m_locked)
        ADD_FAILURE() << "the second process could not lock " << path;
}

// Closing the pipe ends the child's read and the child exits, dropping its lock; waiting for it
// means the lock is gone when the destructor returns.
LockHeldElsewhere::~LockHeldElsewhere()
{
    ::close(m_release[1]);
    ::waitpid(m_child, nullptr, 0);
}

//--------------------------------------------------------------------------------------

EditorTest::EditorTest() = default;
// Defined here because the header only forward-declares CTavixApp, and unique_ptr needs the
// complete type to delete it.
EditorTest::~EditorTest() = default;

void EditorTest::SetUp()
{
    SetProgramDirectoryForTesting(programDir.path());
    ::setenv("XDG_CONFIG_HOME", configDir.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", configDir.file("data").c_str(), 1);
    // The desktop entries and the request service stay in the test's own folders.
    ::setenv("HOME", configDir.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
    ::chdir(workDir.path().c_str());
    // Installed before InitInstance, so questions asked during start-up are recorded too.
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
        // Leftover answers must not hide a question asked while closing; with the queue empty,
        // such a box fails the test.
        modal.messageAnswers.clear();
        app->CloseAllDocuments();
        ProcessEvents();
        // Checked after the events have run, and deleted while the application object still
        // exists.
        if (app->m_pMainWnd) {
            delete app->m_pMainWnd;
            app->m_pMainWnd = nullptr;
        }
        app.reset();
        ProcessEvents();
    }
    AfxSetModalUi(nullptr);
    SetProgramDirectoryForTesting("");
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

CTavixDoc* EditorTest::ActiveDocument() const
{
    CMDIChildWnd* child = MainFrame() ? MainFrame()->MDIGetActive() : nullptr;
    if (!child || !child->GetActiveView())
        return nullptr;
    return static_cast<CTavixDoc*>(child->GetActiveView()->GetDocument());
}

// Needs an active document, as Doc() is used without a null check.
CString EditorTest::Text() const
{
    return Doc()->GetView()->GetWindowText();
}

void EditorTest::Type(const char* text)
{
    CMDIChildWnd* child = MainFrame()->MDIGetActive();
    ASSERT_TRUE(child && child->GetActiveView());
    CEditControl* edit = static_cast<CEditView*>(child->GetActiveView())->GetEditCtrl();
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    TypeKeys(edit, QString::fromUtf8(text));
}

void TypeKeys(QWidget* target, const QString& text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        QString typed = text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1);
        // Steps over the second half of a surrogate pair: for "a", a pair and "b" (four units),
        // characters start at 0, 1 and 3.
        at += typed.size() - 1;
        int key = Qt::Key_unknown;
        if (typed == QLatin1String("\n")) {
            key = Qt::Key_Return;
            typed = QStringLiteral("\r");
        } else if (typed == QLatin1String("\t")) {
            key = Qt::Key_Tab;
        } else if (typed.at(0).unicode() < 0x80) {
            // Qt's key codes for letters are the capitals' ASCII codes, so 'a' gives 0x41, Key_A.
            // Non-ASCII characters keep Key_unknown and are carried by the event's text.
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

EditorTest::CommandState EditorTest::State(UINT id) const
{
    CCmdUI ui(id);
    MainFrame()->UpdateCommandUI(ui);
    return {ui.m_bEnabled, ui.m_nCheck};
}

void EditorTest::ProcessEvents()
{
    // processEvents alone may leave deferred deletions waiting, so they are sent explicitly.
    // Repeating lets work posted by one round's handlers run in the next.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}
