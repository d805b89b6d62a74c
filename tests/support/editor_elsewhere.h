#pragma once
// Another editor's part in a recovery folder, played by a forked process: it holds its lock,
// names the files it has open in it and has written recovery files of its own; killed with
// SIGKILL, it leaves them as a crash does. Header-only: the tests of the store and of the start-up's questions share it.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/recovery_file.h"

class EditorElsewhere {
public:
    EditorElsewhere(const std::string& folder, const std::vector<RecoveryRecord>& records,
                    const std::vector<std::string>& openFiles = {})
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe failed");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(release[1]);
            ::close(ready[0]);
            ::alarm(60);
            const std::string owner = Owner(::getpid());
            const int lock = ::open((folder + RecoveryLockName(owner)).c_str(), O_RDWR | O_CREAT, 0600);
            char ok = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            std::string open;
            for (const std::string& path : openFiles)
                open.append(path).push_back('\0');
            if (::write(lock, open.data(), open.size()) != ssize_t(open.size()))
                ok = 'n';
            for (size_t i = 0; i < records.size() && ok == 'y'; ++i) {
                const std::string bytes = RecoveryFileBytes(records[i]);
                const int fd = ::open((folder + RecoveryFileName(owner, unsigned(i + 1))).c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                    ok = 'n';
                ::close(fd);
            }
            (void)::write(ready[1], &ok, 1);
            char ignored;
            (void)::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = 'n';
        (void)::read(ready[0], &ok, 1);
        ::close(ready[0]);
        if (ok != 'y')
            ADD_FAILURE() << "the other editor could not write its recovery files";
        owner = Owner(m_child);
        for (size_t i = 0; i < records.size(); ++i)
            files.push_back(RecoveryFileName(owner, unsigned(i + 1)));
    }
    ~EditorElsewhere() { Kill(); }
    EditorElsewhere(const EditorElsewhere&) = delete;
    EditorElsewhere& operator=(const EditorElsewhere&) = delete;

    // Ends it as a crash would: its lock goes with it, its files and lock file stay.
    void Kill()
    {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        ::close(m_release);
        m_child = -1;
    }

    std::string owner;
    std::vector<std::string> files;

private:
    static std::string Owner(pid_t pid) { return std::to_string(pid) + "-e15e"; }
    pid_t m_child = -1;
    int m_release = -1;
};
