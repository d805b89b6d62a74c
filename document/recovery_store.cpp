/*
 * Keeps recovery files on disk through one worker thread, which takes write and remove jobs from a
 * queue in order. Callers queue whole texts, or open a Stream and feed it pieces while the worker
 * writes them; m_mutex guards the queue and the streams' state alike. Each store holds an flock on
 * its own lock file, and other editors tell from that lock whether its files belong to a running
 * editor or to one that stopped. Scanning the folder, adopting files and listing open files happen
 * on the calling thread, outside the queue.
 */
#include "document/recovery_store.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Not owned, and not guarded by a lock.
RecoveryStore* g_current = nullptr;

// The largest recovery file read back: a document's largest text and its header.
constexpr off_t kLargestRecoveryFile = 128 * 1024 * 1024 + 64 * 1024;

// The list includes "." and "..", which the callers drop by parsing each name. A folder that can't
// be opened gives an empty list.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest. A result of
        // 0 counts as failure, or the loop might not end.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes a rename or unlink in the folder itself durable; syncing a file doesn't cover its
// directory entry. Failure is ignored.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An owner name no other start will have: the process id and the time to the nanosecond.
std::string NewOwnerName()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    // Nanoseconds stay below 0x3b9aca00, so eight padded digits hold them and seconds and
    // nanoseconds can't run together ambiguously. The result uses only characters IsOwnerName
    // accepts.
    std::snprintf(name, sizeof name, "%lx-%llx%08lx", static_cast<unsigned long>(::getpid()),
                  static_cast<unsigned long long>(now.tv_sec), static_cast<unsigned long>(now.tv_nsec));
    return name;
}

}  // namespace

// The folder must end in a slash, as paths are made by plain joining. Returns null when the folder
// is empty or the lock file can't be made and locked.
std::unique_ptr<RecoveryStore> RecoveryStore::Open(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    const std::string owner = NewOwnerName();
    const std::string lockPath = folder + RecoveryLockName(owner);
    // O_EXCL makes a name already in use fail instead of sharing its lock file. O_CLOEXEC keeps a
    // program started by the editor from inheriting the descriptor and holding the lock after the
    // editor has ended.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    // The lock belongs to the open file, so it lasts while the descriptor stays open, and the
    // system drops it even when the editor crashes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::unlink(lockPath.c_str());
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RecoveryStore>(new RecoveryStore(folder, owner, fd));
}

// The thread starts inside the initializer list, and members are initialized in the order of their
// declaration: whatever Run uses must be declared before m_worker.
RecoveryStore::RecoveryStore(std::string folder, std::string owner, int lockFd)
    : m_folder(std::move(folder)), m_owner(std::move(owner)), m_lockFd(lockFd), m_worker([this] { Run(); })
{
}

RecoveryStore::~RecoveryStore()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // Run finishes the jobs still queued before it returns, except a stream that has not been
    // finished. The lock file goes only after that, so the lock is held as long as files are being
    // written.
    m_worker.join();
    if (g_current == this)
        g_current = nullptr;
    ::unlink((m_folder + RecoveryLockName(m_owner)).c_str());
    ::close(m_lockFd);
}

RecoveryStore* RecoveryStore::Current()
{
    return g_current;
}

void RecoveryStore::SetCurrent(RecoveryStore* store)
{
    g_current = store;
}

std::string RecoveryStore::NewFileName()
{
    return RecoveryFileName(m_owner, m_nextNumber++);
}

// Replaces jobs still queued under the name. One the worker has already taken runs to its end, and
// this one then overwrites its file.
void RecoveryStore::Write(const std::string& name, std::string header, std::string text, std::string trailer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the newest text of a file counts.
        std::erase_if(m_jobs, [&name](const Job& job) { return job.name == name; });
        m_jobs.push_back({Job::Kind::Write, name, std::move(header), std::move(text), std::move(trailer), nullptr});
    }
    m_wake.notify_one();
}

// The worker may start on the file before the first piece arrives, and then stays with this
// stream: later jobs and Flush wait until it is finished or cancelled, or the store ends. So each
// stream needs a Finish or Cancel. The stream locks the store's mutex and must not be used once
// the store is gone.
std::shared_ptr<RecoveryStore::Stream> RecoveryStore::BeginWrite(const std::string& name, std::string header)
{
    auto stream = std::shared_ptr<Stream>(new Stream(*this));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_jobs, [&name](const Job& job) { return job.name == name; });
        m_jobs.push_back({Job::Kind::Write, name, std::move(header), {}, {}, stream});
    }
    m_wake.notify_all();
    return stream;
}

void RecoveryStore::Stream::Append(std::string piece)
{
    {
        std::lock_guard<std::mutex> lock(m_store.m_mutex);
        // Pieces that come after the end, or after a failed write, are dropped.
        if (m_finished || m_cancelled)
            return;
        m_pending += piece.size();
        // The total is kept for the length field; m_pending goes down again as pieces are written.
        m_length += piece.size();
        m_pieces.push_back(std::move(piece));
    }
    m_store.m_wake.notify_all();
}

size_t RecoveryStore::Stream::Pending() const
{
    std::lock_guard<std::mutex> lock(m_store.m_mutex);
    return m_pending;
}

void RecoveryStore::Stream::Finish(std::string trailer)
{
    {
        std::lock_guard<std::mutex> lock(m_store.m_mutex);
        // Set under the same lock as the flag, so the worker can't see a finished stream without
        // its trailer.
        m_trailer = std::move(trailer);
        m_finished = true;
    }
    m_store.m_wake.notify_all();
}

void RecoveryStore::Stream::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_store.m_mutex);
        // Makes WriteStream fail, upon which Do deletes the temporary file and leaves the earlier
        // file of that name as it was. Has no effect once the worker has written the last piece
        // and trailer.
        m_cancelled = true;
        m_pieces.clear();
        m_pending = 0;
    }
    m_store.m_wake.notify_all();
}

// Runs on the worker after Do has written the header. Takes the lock only to look at the stream,
// and lets go of it for each write so that Append isn't held up by the disk.
bool RecoveryStore::WriteStream(int fd, Stream& stream, size_t headerLength)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // At the store's end, a text still being copied is given up, not waited for.
    for (;;) {
        m_wake.wait(lock, [&] { return !stream.m_pieces.empty() || stream.m_finished || stream.m_cancelled || m_stopping; });
        if (stream.m_cancelled || (m_stopping && !stream.m_finished))
            return false;
        // With no pieces left and the cases above ruled out, the stream must be finished.
        if (stream.m_pieces.empty()) {
            const size_t length = stream.m_length;
            const std::string trailer = stream.m_trailer;
            lock.unlock();
            const std::string digits = RecoveryLengthField(length);
            // The header ends in the 20 digits and an LF: with a header of 100 bytes the digits
            // start at 100 - 1 - 20 = 79 and the LF stays at 99.
            const off_t at = static_cast<off_t>(headerLength - 1 - digits.size());
            // pwrite leaves the file position alone, and a short count is taken as failure.
            return WriteAll(fd, trailer) && ::pwrite(fd, digits.data(), digits.size(), at) == ssize_t(digits.size());
        }
        std::string piece = std::move(stream.m_pieces.front());
        stream.m_pieces.pop_front();
        lock.unlock();
        const bool written = WriteAll(fd, piece);
        lock.lock();
        stream.m_pending -= piece.size();
        if (!written) {
            // The rest is not wanted: a full disk costs this file only.
            stream.m_cancelled = true;
            stream.m_pieces.clear();
            stream.m_pending = 0;
            return false;
        }
    }
}

void RecoveryStore::Remove(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_jobs, [&name](const Job& job) { return job.name == name; });
        // Goes through the queue, so that a write already under way can't bring the file back
        // after it was removed.
        m_jobs.push_back({Job::Kind::Remove, name, {}, {}, {}, nullptr});
    }
    m_wake.notify_one();
}

// Renames at once on the calling thread, replacing a file already named to. On failure nothing has
// changed.
bool RecoveryStore::Adopt(const std::string& from, const std::string& to)
{
    if (::rename((m_folder + from).c_str(), (m_folder + to).c_str()) != 0)
        return false;
    SyncFolder(m_folder);
    return true;
}

void RecoveryStore::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough: the worker takes a job off before doing it, and m_busy covers
    // that time.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void RecoveryStore::Run()
{
    // A file-size limit met here fails the write (EFBIG) instead of ending the editor: the
    // signal stays pending on this thread, which never takes it.
    sigset_t fileSize;
    ::sigemptyset(&fileSize);
    ::sigaddset(&fileSize, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &fileSize, nullptr);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Reached with no jobs only when stopping, so work queued before the end is still done.
        if (m_jobs.empty()) {
            m_idle.notify_all();
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the lock is released, or Flush could find the queue empty and return while
        // the job runs.
        m_busy = true;
        lock.unlock();
        Do(job);
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

void RecoveryStore::Do(Job& job)
{
    const std::string path = m_folder + job.name;
    if (job.kind == Job::Kind::Remove) {
        if (::unlink(path.c_str()) == 0)
            SyncFolder(m_folder);
        return;
    }
    // "1a-2b.7.recovery" is written as ".1a-2b.7.recovery.tmp", a name RecoveryOwnerOf refuses, so
    // a half-written file isn't offered. Being in the same folder lets the rename replace the old
    // file in one step.
    const std::string temp = m_folder + "." + job.name + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    bool written = WriteAll(fd, job.header);
    if (job.stream)
        written = written && WriteStream(fd, *job.stream, job.header.size());
    else
        written = written && WriteAll(fd, job.text) && WriteAll(fd, job.trailer);
    // The bytes must reach the disk before the rename, or a power cut could leave the final name
    // on an incomplete file.
    written = written && ::fsync(fd) == 0;
    // Kept out of the chain above so that the descriptor is closed after a failure too.
    const bool closed = ::close(fd) == 0;
    // A full disk costs the newest recovery text, nothing more.
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    SyncFolder(m_folder);
}

// Takes over the locked descriptor. While this object lives, other editors find the lock held and
// don't offer the same files.
RecoveryStore::Stopped::Stopped(std::string folder, std::string owner, int lockFd, std::vector<std::string> files)
    : m_folder(std::move(folder)), m_owner(std::move(owner)), m_lockFd(lockFd), m_files(std::move(files))
{
}

RecoveryStore::Stopped::~Stopped()
{
    bool left = false;
    // The folder is read anew, since files may have been adopted or removed since m_files was
    // made. The lock file stays while the owner still has a recovery file.
    for (const std::string& name : Names(m_folder)) {
        const std::optional<std::string> owner = RecoveryOwnerOf(name);
        left = left || (owner && *owner == m_owner);
    }
    if (!left)
        ::unlink((m_folder + RecoveryLockName(m_owner)).c_str());
    ::close(m_lockFd);
}

std::vector<std::unique_ptr<RecoveryStore::Stopped>> RecoveryStore::StoppedEditors() const
{
    std::vector<std::string> owners;
    for (const std::string& name : Names(m_folder)) {
        std::optional<std::string> owner = RecoveryOwnerOf(name);
        // Lock files count as well, to find editors that left nothing else behind.
        if (!owner)
            owner = RecoveryLockOwnerOf(name);
        if (owner && *owner != m_owner && std::find(owners.begin(), owners.end(), *owner) == owners.end())
            owners.push_back(*owner);
    }
    std::vector<std::unique_ptr<Stopped>> stopped;
    for (const std::string& owner : owners) {
        // A lock file that is gone is made again, so that two editors starting at once
        // still offer each file once.
        const std::string lockPath = m_folder + RecoveryLockName(owner);
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        // Held by a running editor, or by another one that is already offering these files.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        std::vector<std::string> files;
        // Read again now that the lock is held, as the first listing may be out of date. The
        // owner's temporary files can go: whoever was writing them has stopped.
        for (const std::string& name : Names(m_folder)) {
            if (std::optional<std::string> of = RecoveryOwnerOf(name); of && *of == owner)
                files.push_back(name);
            else if (std::optional<std::string> temp = RecoveryTempOwnerOf(name); temp && *temp == owner)
                ::unlink((m_folder + name).c_str());
        }
        // An editor that stopped with nothing unsaved leaves only its lock file.
        if (files.empty()) {
            ::unlink(lockPath.c_str());
            ::close(fd);
            continue;
        }
        // Sorted as text, so number 10 comes before number 2.
        std::sort(files.begin(), files.end());
        stopped.push_back(std::make_unique<Stopped>(m_folder, owner, fd, std::move(files)));
    }
    return stopped;
}

std::vector<std::string> RecoveryStore::RunningEditorsFiles() const
{
    std::vector<std::string> running;
    for (const std::string& name : Names(m_folder)) {
        std::optional<std::string> owner = RecoveryOwnerOf(name);
        if (!owner || *owner == m_owner)
            continue;
        // Opened without O_CREAT: an owner without a lock file counts as not running.
        const int fd = ::open((m_folder + RecoveryLockName(*owner)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A shared lock fails only against an exclusive one, so two editors asking at once don't
        // take each other for the owner.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            running.push_back(name);
        ::close(fd);
    }
    return running;
}

void RecoveryStore::SetOpenFile(const void* document, const std::string& path)
{
    // The pointer serves only as a key. Dropping the old entry first leaves one path per document,
    // and an empty path takes the document off the list.
    std::erase_if(m_openFiles, [document](const auto& entry) { return entry.first == document; });
    if (!path.empty())
        m_openFiles.emplace_back(document, path);
    // Each path ends in NUL, the one byte no path holds.
    std::string content;
    for (const auto& [_, file] : m_openFiles)
        content.append(file).push_back('\0');
    // Emptied first, or a shorter list would leave the end of the longer one behind it. A failed
    // write is ignored.
    if (::ftruncate(m_lockFd, 0) == 0)
        (void)!::pwrite(m_lockFd, content.data(), content.size(), 0);
}

std::vector<std::string> RecoveryStore::RunningEditorsOpenFiles() const
{
    std::vector<std::string> open;
    for (const std::string& name : Names(m_folder)) {
        std::optional<std::string> owner = RecoveryLockOwnerOf(name);
        if (!owner || *owner == m_owner)
            continue;
        // O_NONBLOCK keeps the open from hanging on a pipe with such a name; S_ISREG below then
        // refuses it.
        const int fd = ::open((m_folder + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // The list is read only while the lock is held by someone; that of a stopped editor is out
        // of date.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && ::fstat(fd, &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_size <= 16 * 1024 * 1024) {
            std::string content(static_cast<size_t>(info.st_size), '\0');
            const ssize_t got = ::pread(fd, content.data(), content.size(), 0);
            content.resize(got > 0 ? static_cast<size_t>(got) : 0);
            // "/a\0/b\0" gives "/a" and "/b", with at going 0, 3, 6. A tail without its NUL is
            // left out.
            for (size_t at = 0, end; (end = content.find('\0', at)) != std::string::npos; at = end + 1)
                open.push_back(content.substr(at, end - at));
        }
        ::close(fd);
    }
    return open;
}

std::optional<RecoveryRecord> ReadRecoveryFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::string bytes;
    // Type and size are checked before the size is used to allocate memory.
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestRecoveryFile;
    if (whole) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + at, bytes.size() - at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            at += static_cast<size_t>(got);
        }
        // Falls short when reading failed or the file shrank after fstat. Whether the content is
        // complete is for ParseRecoveryFile to tell.
        whole = at == bytes.size();
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return ParseRecoveryFile(bytes);
}
