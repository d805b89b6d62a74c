// The desktop's requests through the editor's local service, the launcher that sends them,
// and files dropped on the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>
#include <fcntl.h>
#include <functional>
#include <future>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/request_channel.h"
#include "app/shell_command.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/dialog.h"
#include "platform/editview.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

// Drives the editor from outside, as a desktop would, and checks its documents, windows and
// messages. The editor's event loop runs in the test's own thread, so whatever needs the editor's
// answer runs in another thread or process and is polled through WaitFor; a blocking wait here
// would keep the service from answering. Send and Launch are built on this. The fixtures derived
// from Requests differ in when and with which arguments the editor starts, and Drops passes by the
// socket and sends drop events straight to a widget.
extern char** environ;

namespace {

// Printer, driver and port are filled in for every verb, but the text of open and print carries
// the file name alone.
std::string Request(ShellVerb verb, const std::string& file, const std::string& printer = "P")
{
    return FormatShellCommand({verb, file, printer, "D", "O"});
}

// Runs the event loop until the condition holds; false when it did not within 20 s.
template <typename Condition>
bool WaitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before any event is handled, so one that already holds returns at
    // once. Each round handles events for at most 10 ms and then asks again, because things
    // outside Qt, such as the end of a child process, raise no event here.
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A socket at path, listening (live) or closed without removing its file (stale).
int BindSocket(const std::string& path, bool listening)
{
    // The zeroed struct and a copy one byte short of the array keep sun_path terminated.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes a connect to a listening socket even though nothing here calls accept,
    // and that makes the service look live. The caller owns the descriptor. After a mere close the
    // file stays, because only unlink removes it, and a connect to it is refused.
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

// Gives a connected descriptor that the caller closes, or -1. A connect to a Unix socket is
// complete as soon as it is queued at the listener, so this also works in the editor's own thread,
// before the service has accepted.
int ConnectTo(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the peer has closed the connection (reads give end of file).
bool PeerClosed(int fd)
{
    char buffer[64];
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    // An error other than "nothing to read yet" counts as closed as well: a service that closes
    // with bytes still unread gives the peer a reset, not a plain end of file. Bytes that do
    // arrive are dropped and mean that the connection is open.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class Requests : public EditorTest {
protected:
    void SetUp() override
    {
        // No print server: a direct print says it cannot start, which shows it was tried.
        ::setenv("CUPS_SERVER", workDir.file("no-cups-here").c_str(), 1);
        // Comes after the variable is set, because this call may already start the editor.
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        ::unsetenv("CUPS_SERVER");
    }

    std::string SocketPath() const { return request_channel::ServiceSocketPath(runtimeDir.path(), "Tavix"); }

    // Sends one request from another thread while the editor's loop runs; the reason of a
    // failure, or empty once it was acknowledged and carried out.
    std::string Send(const std::string& text)
    {
        // The service answers from this thread's event loop, so a direct call here would wait for
        // itself. The text is copied into the task, which then does not depend on the caller's
        // string.
        auto reply = std::async(std::launch::async, [this, text] {
            return request_channel::SendRequest(SocketPath(), text, 10000);
        });
        // A wait of zero seconds only asks whether the result is there, which leaves the time to
        // the event loop.
        EXPECT_TRUE(WaitFor([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        std::string failure = reply.get();
        // Handles what the request left in the queue, so that the caller's checks see the finished
        // state.
        ProcessEvents();
        return failure;
    }
    std::string Open(const std::string& path) { return Send(Request(ShellVerb::Open, path)); }

    // In the order of the open documents. An untitled document has an empty path, which is why
    // many expected lists begin with "".
    std::vector<CString> Paths() const
    {
        std::vector<CString> paths;
        for (CTavixDoc* document : Documents())
            paths.push_back(document->GetPathName());
        return paths;
    }

    QMainWindow* Window() const { return MainFrame()->GetMainWindow(); }
};

// The editor as a desktop starts it to serve a request: hidden, with no document, waiting on the
// socket. The arguments and the file must be in place before Requests::SetUp, which starts the
// program.
class StartedForRequests : public Requests {
protected:
    void SetUp() override
    {
        arguments = {"/dde"};
        WriteFileBytes(workDir.file("a.pl"), "print 1;\n");
        Requests::SetUp();
    }
};

TEST_F(StartedForRequests, WaitsHiddenThenOpenShowsTheWindowAndGivesItToTheUser)
{
    ASSERT_TRUE(started);
    EXPECT_TRUE(app->IsShellOpenEnabled());
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(Documents().empty());

    EXPECT_EQ(Open(workDir.file("a.pl")), "");
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Paths(), std::vector<CString>{workDir.file("a.pl")});
    // An open request hands the hidden program over to the user. A print request does not, and the
    // next tests show that the program then ends by itself.
    EXPECT_TRUE(app->m_bUnderUserControl);

    // Later: the window is restored when minimized; an open file only gets its window back.
    Command(ID_FILE_NEW);
    Window()->showMinimized();
    EXPECT_EQ(Open(workDir.file("a.pl")), "");
    EXPECT_FALSE(Window()->isMinimized());
    // These are a.pl and the new document; opening a.pl a second time would have made three. a.pl
    // was opened first, so it is Documents()[0], and it is active again although the new document
    // had come in front of it.
    EXPECT_EQ(Documents().size(), 2u);
    EXPECT_EQ(ActiveDocument(), Documents()[0]);
}

TEST_F(StartedForRequests, APrintEndsTheProgramThatWasStartedForIt)
{
    modal.messageAnswers = {IDOK};
    EXPECT_EQ(Send(Request(ShellVerb::Print, workDir.file("a.pl"))), "");
    // The request is answered before the program has to be gone, so the end of the main window is
    // waited for on its own.
    ASSERT_TRUE(WaitFor([&] { return !MainFrame()->IsWindow(); }));
    EXPECT_EQ(modal.MessageBoxes().size(), 1u);   // the print was tried
    EXPECT_TRUE(Documents().empty());
    // The socket's file goes with the program, which leaves the place free for the next start.
    EXPECT_FALSE(FileExists(SocketPath()));
}

TEST_F(StartedForRequests, APrintOfAFileThatCannotBeOpenedEndsItToo)
{
    modal.messageAnswers = {IDOK};
    // The sender gets no failure although the file is missing: the trouble is told to the user in
    // a message box and not sent back.
    EXPECT_EQ(Send(Request(ShellVerb::PrintTo, workDir.file("missing.pl"))), "");
    ASSERT_TRUE(WaitFor([&] { return !MainFrame()->IsWindow(); }));
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_NE(modal.MessageBoxes()[0].text.find("missing.pl"), std::string::npos);
}

// An ordinary visible editor that begins with one untitled document. The files are written before
// the start, so each test can request them at once.
class RunningEditor : public Requests {
protected:
    void SetUp() override
    {
        WriteFileBytes(workDir.file("a.pl"), "print 1;\n");
        WriteFileBytes(workDir.file("b.pl"), "print 2;\n");
        WriteFileBytes(workDir.file("c.pl"), "print 3;\n");
        Requests::SetUp();
    }
};

TEST_F(RunningEditor, APrintClosesOnlyWhatItOpenedAndLeavesTheEditorRunning)
{
    ASSERT_EQ(Open(workDir.file("a.pl")), "");
    // Leaves a.pl changed but not saved, so a print that closed the document or loaded it again
    // would lose the typed text.
    Type("changed ");
    modal.messageAnswers = {IDOK, IDOK};
    EXPECT_EQ(Send(Request(ShellVerb::Print, workDir.file("a.pl"))), "");
    EXPECT_EQ(Send(Request(ShellVerb::PrintTo, workDir.file("b.pl"))), "");
    EXPECT_EQ(modal.MessageBoxes().size(), 2u);
    // The document the user had open keeps its window and its changes; b.pl went again.
    ASSERT_EQ(Paths(), (std::vector<CString>{"", workDir.file("a.pl")}));
    EXPECT_TRUE(Documents()[1]->IsModified());
    // The file's \n reads as \r\n in the view.
    EXPECT_EQ(Documents()[1]->GetView()->GetWindowText(), "print 1;\r\nchanged ");
    EXPECT_TRUE(MainFrame()->IsWindow());
    EXPECT_TRUE(Window()->isVisible());
}

TEST_F(RunningEditor, OtherTextsAndRequestsDuringADialogAreAcknowledgedAndIgnored)
{
    // The blank before the bracket, the unknown verb and the empty text are no commands. Their
    // sender gets the same acknowledgement as for a good one and cannot tell the difference.
    EXPECT_EQ(Send("[open(\"" + workDir.file("a.pl") + "\") ]"), "");
    EXPECT_EQ(Send("[close(\"" + workDir.file("a.pl") + "\")]"), "");
    EXPECT_EQ(Send(""), "");

    std::string during;
    // This answer runs while the dialog is open, and Send turns the event loop inside it, so the
    // request really arrives during the dialog. The result is kept in a variable outside, to be
    // checked once the command has returned.
    modal.dialogAnswers = {[&](CDialog&) {
        during = Open(workDir.file("a.pl"));
        return IDOK;
    }};
    Command(ID_APP_ABOUT);
    EXPECT_EQ(during, "");

    // A disabled main window is enough for a request to be passed over, with no dialog of the
    // editor's own open.
    Window()->setEnabled(false);
    EXPECT_EQ(Open(workDir.file("b.pl")), "");
    Window()->setEnabled(true);

    // Neither a.pl nor b.pl was opened, and c.pl then comes alone: requests passed over are
    // dropped, not kept for later.
    EXPECT_EQ(Paths(), std::vector<CString>{""});
    EXPECT_EQ(Open(workDir.file("c.pl")), "");
    EXPECT_EQ(Paths(), (std::vector<CString>{"", workDir.file("c.pl")}));
}

TEST_F(RunningEditor, AFileThatCannotBeOpenedIsReportedAndTheEditorGoesOn)
{
    ::mkfifo(workDir.file("fifo.pl").c_str(), 0600);
    // Holds the lock until the end of the test, so it is still in force when the loop reaches
    // locked.pl.
    LockHeldElsewhere lock(workDir.file("locked.pl"));
    ASSERT_TRUE(lock.locked());
    // Opening a fifo for reading normally waits for a writer, and none comes here. The editor has
    // to turn it down without that wait, or its event loop would stand still.
    const std::string names[] = {"missing.pl", "", "fifo.pl", "locked.pl"};
    modal.messageAnswers = {IDOK, IDOK, IDOK, IDOK};
    for (const std::string& name : names)
        EXPECT_EQ(Open(workDir.file(name)), "") << name;
    EXPECT_EQ(modal.MessageBoxes().size(), 4u);
    EXPECT_EQ(Paths(), std::vector<CString>{""});
    EXPECT_EQ(Open(workDir.file("a.pl")), "");
    EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(RunningEditor, PeersThatMisbehaveAreDroppedWithoutStallingTheService)
{
    int silent = ConnectTo(SocketPath());
    ASSERT_GE(silent, 0);
    int halfway = ConnectTo(SocketPath());
    ASSERT_GE(halfway, 0);
    // These nine characters lack the rest of the command and the NUL that ends a request, and the
    // connection then closes. A request cut short like this must not be carried out.
    ASSERT_EQ(::send(halfway, "[open(\"/x", 9, 0), 9);
    ::close(halfway);
    int flooding = ConnectTo(SocketPath());
    ASSERT_GE(flooding, 0);
    // Goes past the limit without ever sending the closing NUL, so the service must give up on the
    // peer and not go on collecting.
    const std::string flood(request_channel::kMaxRequestBytes + 100, 'x');
    // The event loop stands still during this blocking send, so the whole flood has to fit into
    // the kernel's socket buffer. With a much larger kMaxRequestBytes the test would hang here.
    ASSERT_EQ(::send(flooding, flood.data(), flood.size(), 0), static_cast<ssize_t>(flood.size()));
    EXPECT_TRUE(WaitFor([&] { return PeerClosed(flooding); }));
    ::close(flooding);

    // The silent peer is still connected, and the service answers others meanwhile.
    EXPECT_EQ(Open(workDir.file("a.pl")), "");
    EXPECT_EQ(Paths().size(), 2u);
    EXPECT_FALSE(PeerClosed(silent));
    // The service ends the silent connection of its own accord, and has to do so within the 20 s
    // of WaitFor.
    EXPECT_TRUE(WaitFor([&] { return PeerClosed(silent); }));
    ::close(silent);
}

TEST_F(RunningEditor, APeerOfAnotherUserIsRefusedByItsCredentials)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    // Let every user reach the socket, so that only the credential check can refuse.
    ::chmod(runtimeDir.path().c_str(), 0755);
    ::chmod(SocketPath().c_str(), 0777);
    // The child writes raw bytes without SendRequest, so the NUL that ends a request is added by
    // hand. The text is built before the fork, which leaves the child little to do.
    const std::string request = Request(ShellVerb::Open, workDir.file("a.pl")) + '\0';
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process is no longer root and could
        // not change it. The child leaves through _exit, so that no cleanup of the copied test and
        // editor runs in it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        int fd = ConnectTo(SocketPath());
        if (fd < 0)
            ::_exit(2);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Waits for the acknowledgement: bytes give status 0, while end of file or an error gives
        // 1, the expected refusal.
        char reply[8];
        ::_exit(::recv(fd, reply, sizeof(reply), 0) > 0 ? 0 : 1);
    }
    int status = 0;
    // WNOHANG keeps the event loop turning. With a blocking waitpid the service would never see
    // the child, and the two would wait for each other.
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: acknowledged, 2: could not connect, 3: could not change user";
    ProcessEvents();
    EXPECT_EQ(Paths(), std::vector<CString>{""});
}

// Runs the launcher with those arguments while the editor's loop runs; its exit status
// and what it wrote on stderr.
struct LaunchResult {
    // Stays -1 when the launcher could not be started, did not end in time or was ended by a
    // signal, so it cannot be taken for an exit status.
    int status = -1;
    std::string error;
};
LaunchResult Launch(const std::vector<std::string>& arguments, const std::string& errorFile)
{
    std::vector<std::string> all{std::string(TAVIX_BIN_DIR) + "/tavix-launch"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv needs writable pointers, and these point into the strings of all, which must not change
    // or grow from here until the launcher has been started.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as the child's descriptor 2. It is truncated each time, so a later launch
    // with the same file does not show the earlier message.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    LaunchResult result;
    // posix_spawn returns the error number itself and 0 for success; errno is not its answer.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Polled like every other wait, because the launcher in turn waits for this thread's
        // editor to acknowledge its request.
        if (WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }) && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.error = ReadFileBytes(errorFile);
    return result;
}

TEST_F(RunningEditor, TheLauncherHandsOverAnyFileNameIntactAndInOrder)
{
    // Each name holds something that a step on the way could damage: a quote that needs an escape,
    // a line feed, bytes that are not UTF-8, and a backslash with %F and $HOME, which must arrive
    // as plain text with nothing put in their place.
    const std::string odd[] = {workDir.file("quote\"d.pl"), workDir.file("new\nline.pl"),
                               workDir.file("\x82\xa0\xff sjis.pl"), workDir.file("back\\slash %F $HOME.pl")};
    for (const std::string& name : odd)
        WriteFileBytes(name, "1;\n");
    LaunchResult result = Launch({"open", odd[0], odd[1], odd[2], odd[3]}, workDir.file("stderr"));
    EXPECT_EQ(result.status, 0) << result.error;
    ProcessEvents();
    EXPECT_EQ(Paths(), (std::vector<CString>{"", odd[0], odd[1], odd[2], odd[3]}));

    // A relative name is taken from the launcher's folder.
    ASSERT_EQ(::chdir(workDir.path().c_str()), 0);
    EXPECT_EQ(Launch({"open", "a.pl"}, workDir.file("stderr")).status, 0);
    ProcessEvents();
    EXPECT_EQ(Paths().back(), workDir.file("a.pl"));
}

TEST_F(RunningEditor, TheLauncherRefusesWrongUseAndOverlongNamesWithOneLine)
{
    // Wrong use is told how each verb is used ("open" with files or without).
    const std::string usage =
        "tavix-launch: usage: tavix-launch open [FILE...] | print FILE... | printto FILE PRINTER DRIVER PORT\n";
    // With its slash the long name is already one byte over kMaxRequestBytes, before the command
    // text is put around it. It is proper use all the same, so it must not bring up the usage
    // line.
    const struct {
        std::vector<std::string> arguments;
        bool wrongUse;
    } cases[] = {
        {{}, true},
        {{"print"}, true},
        {{"printto", "a.pl", "P"}, true},
        {{"edit", "a.pl"}, true},
        {{"open", "/" + std::string(request_channel::kMaxRequestBytes, 'x')}, false},
    };
    for (const auto& [arguments, wrongUse] : cases) {
        LaunchResult result = Launch(arguments, workDir.file("stderr"));
        // Status 2 stands for wrong use, and 1 for a proper call whose request could not be handed
        // over.
        EXPECT_EQ(result.status, wrongUse ? 2 : 1);
        EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
        if (wrongUse) {
            EXPECT_EQ(result.error, usage);
        }
    }
    EXPECT_EQ(Paths(), std::vector<CString>{""});
}

// The application menu's entry runs "open" with no file: an editor that runs already is left
// as it is, with nothing opened and nothing said.
TEST_F(RunningEditor, TheLauncherWithNoFileLeavesARunningEditorAlone)
{
    LaunchResult result = Launch({"open"}, workDir.file("stderr"));
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.error, "");
    ProcessEvents();
    EXPECT_EQ(Paths(), std::vector<CString>{""});
}

// Splits the start in two. SetUp prepares the folders without the editor, a test then puts
// something at the socket's path, and Start runs the editor into it.
class ServicePlace : public Requests {
protected:
    void SetUp() override
    {
        startApp = false;
        Requests::SetUp();
    }
    // Goes through SetUp a second time, now with the editor. After a TearDown it can be called
    // again with other arguments, as the test of the live service does.
    void Start(std::vector<std::string> args = {})
    {
        arguments = std::move(args);
        startApp = true;
        Requests::SetUp();
    }
};

TEST_F(ServicePlace, AStaleSocketIsReplaced)
{
    BindSocket(SocketPath(), false);
    // Makes sure that the dead socket really is in place; with a free path the rest would pass and
    // show nothing.
    ASSERT_EQ(request_channel::ProbeSocket(SocketPath()), request_channel::Probe::Stale);
    Start();
    EXPECT_TRUE(app->IsShellOpenEnabled());
    WriteFileBytes(workDir.file("a.pl"), "1;\n");
    EXPECT_EQ(Open(workDir.file("a.pl")), "");
    EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(ServicePlace, OnlyASocketIsEverRemovedFromThePlace)
{
    // connect refuses each of these as it refuses a dead socket.
    const struct { const char* name; std::function<void(const std::string&)> make; } cases[] = {
        {"regular file", [](const std::string& path) { WriteFileBytes(path, "the user's notes\n"); }},
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(SocketPath());
        struct stat before {};
        // Also catches a make that failed, since an ASSERT inside the lambda leaves only the
        // lambda and not the test.
        ASSERT_EQ(::lstat(SocketPath().c_str(), &before), 0);
        Start();
        ASSERT_TRUE(started);
        // The editor starts as usual and only does without its service, because it may not clear
        // the place.
        EXPECT_FALSE(app->IsShellOpenEnabled());
        struct stat after {};
        ASSERT_EQ(::lstat(SocketPath().c_str(), &after), 0);
        // The same inode and mode show that the thing was not removed and made anew under the same
        // name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Ends the editor before the place is cleared for the next case; mkfifo would fail on a
        // path that is still taken.
        TearDown();
        ::unlink(SocketPath().c_str());
    }
}

TEST_F(ServicePlace, ALiveServiceIsNeverTakenOver)
{
    // Kept open through both starts, so that each of them meets a service that is alive.
    int live = BindSocket(SocketPath(), true);
    Start();
    ASSERT_TRUE(started);
    EXPECT_FALSE(app->IsShellOpenEnabled());
    EXPECT_EQ(request_channel::ProbeSocket(SocketPath()), request_channel::Probe::Live);
    TearDown();

    // A copy started to wait for requests that another copy takes ends at once.
    Start({"/dde"});
    // The ordinary start above goes on as an editor without a service. With /dde, serving requests
    // is the whole purpose, so the program gives up with exit code 1.
    EXPECT_FALSE(started);
    EXPECT_EQ(app->m_nExitCode, 1);
    EXPECT_EQ(request_channel::ProbeSocket(SocketPath()), request_channel::Probe::Live);
    ::close(live);
}

TEST_F(ServicePlace, ARuntimeFolderOthersCanEnterIsNotUsed)
{
    ::chmod(runtimeDir.path().c_str(), 0755);
    // Mode 0755 lets other users into the folder, so the service has to be given a different one.
    EXPECT_NE(request_channel::ServiceFolder("Tavix"), runtimeDir.path());
    ::chmod(runtimeDir.path().c_str(), 0700);
    // Asked again once the mode is back at 0700: the folder is judged at each call, and the
    // earlier refusal is not remembered.
    EXPECT_EQ(request_channel::ServiceFolder("Tavix"), runtimeDir.path());
}

// Files dropped on the windows, as the desktop's drag and drop delivers them.
class Drops : public RunningEditor {
protected:
    // Sends the drag's entry before the drop, as Qt does for a real drag, and is true only when
    // the target accepted both. sendEvent returns after the event has been handled, so the data
    // and the events can live on the stack.
    static bool Deliver(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        ProcessEvents();
        return enter.isAccepted() && drop.isAccepted();
    }
    QUrl Url(const std::string& name) const { return QUrl::fromLocalFile(QString::fromStdString(workDir.file(name))); }
};

TEST_F(Drops, ThreeFilesOnTheMainWindowOpenInOrderEachInItsWindow)
{
    EXPECT_TRUE(Deliver(Window(), {Url("c.pl"), Url("a.pl"), Url("b.pl")}));
    EXPECT_EQ(Paths(), (std::vector<CString>{"", workDir.file("c.pl"), workDir.file("a.pl"), workDir.file("b.pl")}));
    // The untitled document's window and one for each of the three files.
    EXPECT_EQ(MainFrame()->GetChildFrames().size(), 4u);
}

TEST_F(Drops, AFileErrorStopsTheFilesAfterItAndOtherUrlsAreSkipped)
{
    modal.messageAnswers = {IDOK};
    // The web address is passed over without stopping anything, a.pl opens, and missing.pl brings
    // the one message box and ends the row, so b.pl is never tried.
    EXPECT_TRUE(Deliver(Window(), {QUrl("https://example.org/x.pl"), Url("a.pl"), Url("missing.pl"), Url("b.pl")}));
    EXPECT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(Paths(), (std::vector<CString>{"", workDir.file("a.pl")}));
    // With no local file among the addresses the drag is not accepted at all.
    EXPECT_FALSE(Deliver(Window(), {QUrl("https://example.org/y.pl")}));
}

TEST_F(Drops, AFileOnADocumentWindowOpensItInsteadOfInsertingItsName)
{
    // The drop goes to the viewport of the edit control, the widget that lies under the mouse in a
    // document window.
    auto* edit = qobject_cast<CEditControl*>(Doc()->GetView()->GetWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(Deliver(edit->viewport(), {Url("a.pl")}));
    // The untitled document is still empty, so the address was not also inserted as text.
    EXPECT_EQ(Documents()[0]->GetView()->GetWindowText(), "");
    EXPECT_EQ(Paths(), (std::vector<CString>{"", workDir.file("a.pl")}));
}

}  // namespace
