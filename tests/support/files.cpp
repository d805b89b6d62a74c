/*
 * Gives tests temporary folders, whole-file access by bytes, and a forked child that holds a file
 * lock until its object is destroyed. The child uses two pipes: one reports whether the lock was
 * taken, the other ends the child when its write end closes. Reading and listing raise no error: a
 * file that cannot be opened reads as empty, and such a folder has no names.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/tavix-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    // Symbolic links are resolved, so that the path equals the one getcwd reports after a chdir
    // into the folder.
    char* resolved = ::realpath(made, nullptr);
    m_path = std::string(resolved) + "/";
    ::free(resolved);
}

TempDir::~TempDir()
{
    // Give back write permission first, so read-only fixtures go too.
    ::nftw(m_path.c_str(), [](const char* path, const struct stat*, int type, struct FTW*) {
        if (type == FTW_D)
            ::chmod(path, 0755);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(m_path.c_str(), [](const char* path, const struct stat*, int, struct FTW*) {
        // Contents come before their folder here, as remove fails on a folder that is not empty.
        // Links are removed themselves, not followed.
        return ::remove(path);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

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
    // lstat does not follow links, so a dangling link counts as existing.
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
    // readdir promises no order; sorted names can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

LockHeldElsewhere::LockHeldElsewhere(const std::string& path, Kind kind)
{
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
        struct flock lock {};
        lock.l_type = kind == Kind::Shared ? F_RDLCK : F_WRLCK;
        // With start and length zero, the lock covers the whole file, however far it grows.
        lock.l_whence = SEEK_SET;
        char locked = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)::write(ready[1], &locked, 1);
        // Blocks until the destructor closes the write end, which ends the read.
        char ignored;
        (void)::read(m_release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(m_release[0]);
    // Stays 'n' if the child dies before reporting. Waiting for the report also means the lock is
    // held once the constructor returns.
    char locked = 'n';
    (void)::read(ready[0], &locked, 1);
    ::close(ready[0]);
    m_locked = locked == 'y';
    if (!m_locked)
        ADD_FAILURE() << "the second process could not lock " << path;
}

// The pipe must close before the wait, or the child would sit in its read until its alarm.
LockHeldElsewhere::~LockHeldElsewhere()
{
    ::close(m_release[1]);
    ::waitpid(m_child, nullptr, 0);
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Unsigned, so that 0x81 splits into 8 and 1; a negative char would index outside the digits.
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
        hex += ' ';
    }
    return hex;
}
