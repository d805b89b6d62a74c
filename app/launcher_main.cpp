// tavix-launch: what the desktop runs for a file of the type. It hands the running editor
// of this user and display one request per file, or starts "Tavix /dde" beside itself and
// waits for its service first. Exit status 0 when every request was acknowledged.
//
//   tavix-launch open [FILE...]     (no file, as from the application menu: a plain start)
//   tavix-launch print FILE...
//   tavix-launch printto FILE PRINTER DRIVER PORT

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/request_channel.h"
#include "app/shell_command.h"

namespace {

// How long a started editor may take to offer its service, and an editor to acknowledge.
constexpr int kStartMilliseconds = 15000;
constexpr int kAckMilliseconds = 10000;
constexpr char kExeName[] = "Tavix";

constexpr const char* kUsage = "usage: tavix-launch open [FILE...] | print FILE... | printto FILE PRINTER DRIVER PORT";

int Fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "tavix-launch: %s\n", message.c_str());
    return status;
}

// Wrong use exits with 2, as command-line tools do.
int FailUsage()
{
    return Fail(kUsage, 2);
}

std::string ProgramFolder()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0)
        return "./";
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string Absolute(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    std::string folder(4096, '\0');
    if (!::getcwd(folder.data(), folder.size()))
        return name;
    folder.resize(std::strlen(folder.c_str()));
    return folder + "/" + name;
}

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Starts "Tavix /dde" on its own session, its standard files on /dev/null so that nobody
// waiting for ours waits for it.
pid_t StartEditor(const std::string& program)
{
    pid_t child = ::fork();
    if (child != 0)
        return child;
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execl(program.c_str(), program.c_str(), "/dde", static_cast<char*>(nullptr));
    ::_exit(127);
}

// Makes sure an editor serves at socketPath; empty on success, else the reason. One launcher
// at a time may start one, so two launchers at once start one editor.
std::string EnsureEditor(const std::string& socketPath)
{
    if (request_channel::ProbeSocket(socketPath) == request_channel::Probe::Live)
        return {};
    const std::string lockPath = request_channel::StartLockPath(socketPath);
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return "cannot open " + lockPath + ": " + std::strerror(errno);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    std::string failure;
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (elapsed() > kStartMilliseconds) {
            failure = "another launcher holds " + lockPath;
            break;
        }
        Sleep(20);
    }
    if (failure.empty() && request_channel::ProbeSocket(socketPath) != request_channel::Probe::Live) {
        const std::string program = ProgramFolder() + kExeName;
        pid_t editor = StartEditor(program);
        if (editor < 0)
            failure = std::string("cannot start ") + program + ": " + std::strerror(errno);
        start = std::chrono::steady_clock::now();
        while (failure.empty() && request_channel::ProbeSocket(socketPath) != request_channel::Probe::Live) {
            int status = 0;
            if (::waitpid(editor, &status, WNOHANG) == editor) {
                failure = program + " ended before it took requests";
            } else if (elapsed() > kStartMilliseconds) {
                failure = program + " did not take requests within " + std::to_string(kStartMilliseconds / 1000) +
                          " seconds";
            } else {
                Sleep(20);
            }
        }
    }
    ::close(lock);
    return failure;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "open") {
        // The application menu's entry with no file: start the editor as it starts alone, with
        // a new document; a copy already running is left as it is.
        const std::string folder = request_channel::ServiceFolder(kExeName);
        if (!folder.empty() && request_channel::ProbeSocket(request_channel::ServiceSocketPath(folder, kExeName)) ==
                                   request_channel::Probe::Live)
            return 0;
        const std::string program = ProgramFolder() + kExeName;
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        return Fail("cannot start " + program + ": " + std::strerror(errno));
    }
    if (arguments.size() < 2)
        return FailUsage();

    std::vector<ShellCommand> commands;
    const std::string& verb = arguments[0];
    if (verb == "open" || verb == "print") {
        for (size_t index = 1; index < arguments.size(); ++index) {
            ShellCommand command;
            command.verb = verb == "open" ? ShellVerb::Open : ShellVerb::Print;
            command.fileName = Absolute(arguments[index]);
            commands.push_back(command);
        }
    } else if (verb == "printto" && arguments.size() == 5) {
        ShellCommand command;
        command.verb = ShellVerb::PrintTo;
        command.fileName = Absolute(arguments[1]);
        command.printerName = arguments[2];
        command.driverName = arguments[3];
        command.portName = arguments[4];
        commands.push_back(command);
    } else {
        return FailUsage();
    }

    const std::string folder = request_channel::ServiceFolder(kExeName);
    if (folder.empty())
        return Fail("no private folder for the editor's service (check XDG_RUNTIME_DIR)");
    const std::string socketPath = request_channel::ServiceSocketPath(folder, kExeName);

    for (const ShellCommand& command : commands) {
        const std::string text = FormatShellCommand(command);
        if (text.size() + 1 > request_channel::kMaxRequestBytes)
            return Fail("the file name is too long: " + command.fileName);
        if (std::string failure = EnsureEditor(socketPath); !failure.empty())
            return Fail(failure);
        if (std::string failure = request_channel::SendRequest(socketPath, text, kAckMilliseconds); !failure.empty())
            return Fail(failure);
    }
    return 0;
}
