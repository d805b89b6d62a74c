#pragma once
// Where the editor's request service listens and how one request travels to it. Both the
// editor and the launcher use this, so they agree on the place and the framing.
//
// Framing: a request is the command text followed by one NUL byte (a file name cannot hold
// NUL); the service answers every complete request with "ACK\n" as soon as it has read it.
// A request longer than kMaxRequestBytes, or a connection idle for kIdleMilliseconds, is
// dropped without an answer.

#include <string>

namespace request_channel {

constexpr size_t kMaxRequestBytes = 32 * 1024;
constexpr int kIdleMilliseconds = 5000;
constexpr char kAck[] = "ACK\n";

// The folder only this user can enter: $XDG_RUNTIME_DIR when it is a directory owned by the
// user with no access for others, else "/tmp/<exe>-<uid>", made with mode 0700 when missing
// and then checked the same way. Empty when neither is safe.
std::string ServiceFolder(const std::string& exeName);

// "<folder>/<exe>.system.<display>": one service per user and display ($DISPLAY, else
// $WAYLAND_DISPLAY, else "nodisplay"; a "/" in it becomes "_").
std::string ServiceSocketPath(const std::string& folder, const std::string& exeName);

// The lock file that lets one launcher at a time start an editor.
std::string StartLockPath(const std::string& socketPath);

enum class Probe { Absent, Stale, Live };
// Absent: no socket there; Stale: a socket nobody listens on (left by a crash); Live: a
// service accepts connections.
Probe ProbeSocket(const std::string& path);

// Sends one request and waits up to timeoutMilliseconds for its acknowledgement. Empty on
// success, else a one-line reason.
std::string SendRequest(const std::string& socketPath, const std::string& text, int timeoutMilliseconds);

}  // namespace request_channel
