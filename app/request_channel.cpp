// The request channel: the service's private folder and the framing of one request, for the
// editor and the launcher.
#include "app/request_channel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace request_channel {

namespace {

// lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR. The mask 077 covers
// group and others: mode 0700 passes, 0750 leaves 050 and fails.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat info {};
    return !folder.empty() && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A connected stream socket to path, or -1 with errno set.
int ConnectTo(const std::string& path)
{
    sockaddr_un address {};
    // The path needs room for its closing NUL, so one that exactly fills sun_path is already too
    // long.
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // close may overwrite errno, and ProbeSocket tells Stale from Absent by the value connect
        // left.
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// One time budget shared by all the waits of a request, so a peer that answers in small pieces
// cannot stretch the total. The steady clock keeps it independent of changes to the system time.
class Deadline {
public:
    explicit Deadline(int milliseconds)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
    int Left() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        // Never negative, because poll takes a negative timeout as waiting without end.
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

}  // namespace

std::string ServiceFolder(const std::string& exeName)
{
    // A runtime folder that fails the check is passed over, not reported, and the folder under
    // /tmp gets its turn.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime))
        return runtime;
    // For "Tavix" and user 1000 this is "/tmp/Tavix-1000". The result of mkdir is ignored since it
    // also fails when the folder exists; the check afterwards decides.
    std::string folder = "/tmp/" + exeName + "-" + std::to_string(::geteuid());
    (void)::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string ServiceSocketPath(const std::string& folder, const std::string& exeName)
{
    std::string display;
    if (const char* x = std::getenv("DISPLAY"); x && *x)
        display = x;
    else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        display = wayland;
    else
        display = "nodisplay";
    // A "/" would split the file name into folders. With folder "/run/user/1000", "Tavix" and
    // display ":0" the result is "/run/user/1000/Tavix.system.:0".
    for (char& c : display)
        if (c == '/')
            c = '_';
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + exeName + ".system." + display;
}

std::string StartLockPath(const std::string& socketPath)
{
    return socketPath + ".lock";
}

Probe ProbeSocket(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Probe::Absent;
    int fd = ConnectTo(path);
    if (fd >= 0) {
        ::close(fd);
        return Probe::Live;
    }
    // Absent also covers connect failures other than a refusal, such as a path too long for the
    // address, so it does not prove that the place is free.
    return errno == ECONNREFUSED ? Probe::Stale : Probe::Absent;
}

std::string SendRequest(const std::string& socketPath, const std::string& text, int timeoutMilliseconds)
{
    if (text.size() + 1 > kMaxRequestBytes)
        return "the request is too long";
    int fd = ConnectTo(socketPath);
    if (fd < 0)
        return std::string("cannot reach the editor: ") + std::strerror(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Deadline deadline(timeoutMilliseconds);
    std::string out = text + '\0';
    std::string reply;
    size_t sent = 0;
    std::string failure;
    // One loop serves two phases: it waits for POLLOUT until every byte of out is sent, then for
    // POLLIN until the answer is complete. A failure set in either phase ends it.
    while (failure.empty()) {
        const bool sending = sent < out.size();
        pollfd waiting {fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
        int ready = ::poll(&waiting, 1, deadline.Left());
        // A signal only interrupts the wait; the next round polls with what is left of the
        // deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            failure = "the editor did not answer in time";
            break;
        }
        if (sending) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where SIGPIPE
            // would end the process. A short send advances sent, and the next round continues from
            // there.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                failure = std::string("the request could not be sent: ") + std::strerror(errno);
            else if (n > 0)
                sent += static_cast<size_t>(n);
            continue;
        }
        char buffer[16];
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            failure = "the editor closed the connection without an answer";
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
        // The answer may arrive in pieces: after "AC" the reply has 2 of 4 bytes and the loop
        // reads on. Only the first 4 bytes are compared.
        if (reply.size() >= std::strlen(kAck)) {
            if (reply.compare(0, std::strlen(kAck), kAck) != 0)
                failure = "the editor gave an unexpected answer";
            break;
        }
    }
    ::close(fd);
    return failure;
}

}  // namespace request_channel
