// CFile: opening for writing, the replacement or in-place write of a file, Close and Abort;
// the identity of a file, and the room for a load.
#include "files/file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "files/file_faults.h"
#include "files/safe_replace.h"

namespace {

ssize_t WriteCountingFaults(int fd, const char* bytes, size_t count)
{
    return file_faults::TakeWriteFault() ? -1 : ::write(fd, bytes, count);
}

// Writes all bytes at offset, retrying short writes; 0 or an errno.
int WriteAllAt(int fd, const char* bytes, size_t count, off_t offset)
{
    size_t done = 0;
    while (done < count) {
        const size_t chunk = std::min(count - done, CFile::bufferSize);
        const ssize_t written = file_faults::TakeWriteFault() ? -1
            : ::pwrite(fd, bytes + done, chunk, offset + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        done += static_cast<size_t>(written);
    }
    return 0;
}

// Reserves the blocks for size bytes without changing the file's length. A file system
// that cannot reserve (EOPNOTSUPP) is no failure: the caller writes the growth first.
int Reserve(int fd, off_t size)
{
    if (size == 0)
        return 0;
    if (file_faults::RefuseReserve())
        return 0;
    int result;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS)
        return 0;
    return errno;
}




// Follows symlinks at the last component of path, a dangling one too. 0 or an errno.
int ResolveLastSymlink(std::string& path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat linkStat;
        // A path that cannot be looked at is not a link; its opening reports why.
        if (lstat(path.c_str(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode))
            return 0;
        std::string link(std::max<size_t>(static_cast<size_t>(linkStat.st_size) + 1, 256), '\0');
        ssize_t length;
        while ((length = readlink(path.c_str(), link.data(), link.size())) ==
               static_cast<ssize_t>(link.size()))
            link.resize(link.size() * 2);
        if (length < 0)
            return errno;
        link.resize(static_cast<size_t>(length));
        if (link.empty())
            return ENOENT;
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
}



}  // namespace

void CFile::ClearNonblocking(int fd)
{
    const int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags >= 0)
        fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
}



bool HasMemoryFor(size_t size)
{
    if (size == 0)
        return true;
    void* room = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, size);
    return true;
}

// ---- FileIdentity ----

FileIdentity FileIdentity::Of(const struct stat& fileStat)
{
    return {fileStat.st_dev, fileStat.st_ino, fileStat.st_size, fileStat.st_mtim};
}

std::optional<FileIdentity> FileIdentity::OfPath(const CString& path)
{
    struct stat fileStat;
    if (stat(path.c_str(), &fileStat) != 0)
        return std::nullopt;
    return Of(fileStat);
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

// ---- CFile: opening ----

CFile::CFile(const CString& path, UINT flags)
{
    CFileException error;
    if (!Open(path, flags, &error))
        throw error;
}

CFile::~CFile()
{
    Discard();
}

BOOL CFile::Open(const CString& path, UINT flags, CFileException* error)
{
    Discard();
    m_identity.reset();
    m_strPath = path;
    m_flags = flags;
    try {
        if (flags & modeCreate)
            OpenReplacement();
        else if (flags & modeWrite)
            OpenExistingForWriting();
        else
            OpenForReading();
    } catch (const CFileException& failure) {
        if (error)
            *error = failure;
        return FALSE;
    }
    return TRUE;
}



void CFile::OpenExistingForWriting()
{
    struct stat fileStat;
    if (stat(m_strPath.c_str(), &fileStat) == 0) {
        if (S_ISDIR(fileStat.st_mode))
            FailWith(EISDIR);
        if ((fileStat.st_mode & 0222) == 0)
            FailWith(EACCES);
    }
    m_fd = open(m_strPath.c_str(), O_WRONLY | O_NONBLOCK | openFlagsCommon);
    if (m_fd < 0)
        FailWith(errno);
    ClearNonblocking(m_fd);
    TakeLock(m_fd, F_WRLCK);
}

void CFile::OpenReplacement()
{
    std::string target = m_strPath;
    if (int osError = ResolveLastSymlink(target))
        FailWith(osError);
    m_strTarget = target;
    if (!target.empty() && target.back() == '/') {
        struct stat folderStat;
        FailWith(stat(target.c_str(), &folderStat) != 0 ? errno
                 : S_ISDIR(folderStat.st_mode)          ? EISDIR
                                                        : ENOTDIR);
    }
    m_targetName = FileNameOf(target);
    const std::string folder = FolderOf(target);
    m_dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0 && errno == EACCES)
        m_dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        FailWith(errno);

    if (fstatat(m_dirFd, m_targetName.c_str(), &m_targetStat, 0) == 0) {
        m_targetExisted = true;
        if (S_ISDIR(m_targetStat.st_mode))
            FailWith(EISDIR);
        // Bytes into a FIFO or socket would feed, or wait for, another program.
        if (S_ISFIFO(m_targetStat.st_mode) || S_ISSOCK(m_targetStat.st_mode))
            FailWithCause(CFileException::accessDenied, EINVAL);
        if ((m_targetStat.st_mode & 0222) == 0)
            FailWith(EACCES);
        // Read access too where it is allowed: an in-place write keeps the old bytes it
        // overwrites in its journal.
        if (S_ISREG(m_targetStat.st_mode))
            m_targetFd = openat(m_dirFd, m_targetName.c_str(), O_RDWR | O_NONBLOCK | openFlagsCommon);
        if (m_targetFd < 0)
            m_targetFd = openat(m_dirFd, m_targetName.c_str(), O_WRONLY | O_NONBLOCK | openFlagsCommon);
        if (m_targetFd < 0)
            FailWith(errno);
        if (fstat(m_targetFd, &m_targetStat) != 0)
            FailWith(errno);
        ClearNonblocking(m_targetFd);
        TakeLock(m_targetFd, F_WRLCK);
    } else if (errno != ENOENT) {
        FailWith(errno);
    }
    m_writeBuffer.reserve(bufferSize);

    // A rename would split a hard link off, or change the owner, or replace a device.
    const bool renameKeepsTheFile = !m_targetExisted ||
        (S_ISREG(m_targetStat.st_mode) && m_targetStat.st_nlink == 1 &&
         (geteuid() == 0 || m_targetStat.st_uid == geteuid()));
    if (!renameKeepsTheFile || !CreateReplacement())
        StartWritingInPlace();
}

bool CFile::CreateReplacement()
{
    // A new file gets the usual mode less the umask; a replacement the old file's, with the
    // rest of what it carries, before any byte is written.
    safe_replace::TempFile temp;
    const int osError = safe_replace::CreateTemp(m_dirFd, m_targetName, m_targetExisted ? 0600 : 0666,
                                                 !file_faults::RefuseUnnamedFiles(), temp);
    if (osError != 0) {
        // A folder that refuses a new file still lets an existing one be written in place.
        if (m_targetExisted && (osError == EACCES || osError == EPERM || osError == EROFS))
            return false;
        FailWith(osError);
    }
    m_fd = temp.fd;
    m_tempName = temp.name;
    m_unnamedTemp = temp.name.empty();
    if (m_targetExisted && !safe_replace::CarryMetadata(m_targetFd, m_targetStat, m_fd)) {
        if (!m_tempName.empty())
            unlinkat(m_dirFd, m_tempName.c_str(), 0);
        close(m_fd);
        m_fd = -1;
        m_tempName.clear();
        m_unnamedTemp = false;
        return false;
    }
    return true;
}

void CFile::StartWritingInPlace()
{
    // Nothing of the old file is touched before Close, when all the new bytes are known.
    m_fd = m_targetFd;
    m_targetFd = -1;
    close(m_dirFd);
    m_dirFd = -1;
    m_inPlace = true;
}

void CFile::StreamToDevice(const ByteSource& source)
{
    // A device takes the bytes as a stream.
    source([this](std::string_view piece) {
        m_writeBuffer.append(piece);
        if (m_writeBuffer.size() >= bufferSize)
            FlushWriteBuffer();
        return true;
    });
    FlushWriteBuffer();
}

void CFile::WriteInPlace(const ByteSource& source)
{
    if (!S_ISREG(m_targetStat.st_mode)) {
        StreamToDevice(source);
        return;
    }
    struct stat now;
    if (fstat(m_fd, &now) != 0)
        FailWith(errno);
    const off_t oldSize = now.st_size;
    // The size and the hashes of the new bytes, before anything is touched.
    write_journal::NewBytes newBytes(static_cast<uint64_t>(oldSize));
    source([&newBytes](std::string_view piece) {
        newBytes.Add(piece);
        return true;
    });
    const off_t newSize = static_cast<off_t>(newBytes.Size());
    // Under a file-size limit short of the new size, even an overwrite would stop part way.
    struct rlimit sizeLimit;
    if (getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(newSize) > sizeLimit.rlim_cur)
        FailWith(EFBIG);
    // The old bytes that will be overwritten go to the journal first; without it nothing is
    // written, as on a full disk.
    // A file the process may write but not read cannot keep its old bytes anywhere; it is
    // written as before, unjournaled.
    const int accessMode = fcntl(m_fd, F_GETFL) & O_ACCMODE;
    if (accessMode == O_RDWR)
        if (int osError = m_journal.Begin(m_strTarget.empty() ? m_strPath : m_strTarget, m_fd, now, newBytes))
            FailWith(osError);
    // Space first: the blocks are reserved, and the growth is written beyond the old end
    // before any old byte is overwritten. A failure up to here leaves the old bytes whole.
    if (int osError = Reserve(m_fd, newSize)) {
        m_journal.End();
        FailWith(osError);
    }
    // Writes the bytes of source that fall in [from, to) at their places, a buffer at a time.
    auto writeRange = [this, &source](off_t from, off_t to) {
        std::string buffer;
        buffer.reserve(bufferSize);
        off_t position = 0;
        off_t bufferStart = from;
        int osError = 0;
        source([&](std::string_view piece) {
            const off_t pieceEnd = position + static_cast<off_t>(piece.size());
            if (pieceEnd > from && position < to) {
                const off_t start = std::max(position, from);
                const off_t end = std::min(pieceEnd, to);
                buffer.append(piece.substr(static_cast<size_t>(start - position), static_cast<size_t>(end - start)));
            }
            position = pieceEnd;
            if (buffer.size() >= bufferSize || (position >= to && !buffer.empty())) {
                osError = WriteAllAt(m_fd, buffer.data(), buffer.size(), bufferStart);
                bufferStart += static_cast<off_t>(buffer.size());
                buffer.clear();
            }
            return osError == 0 && position < to;
        });
        if (osError == 0 && bufferStart != to)
            osError = EIO;  // the source gave other bytes than it counted
        return osError;
    };
    if (newSize > oldSize) {
        int osError;
        try {
            osError = writeRange(oldSize, newSize);
        } catch (...) {
            (void)!ftruncate(m_fd, oldSize);
            m_journal.End();
            throw;
        }
        if (osError != 0) {
            (void)!ftruncate(m_fd, oldSize);
            m_journal.End();
            FailWith(osError);
        }
    }
    // From here a failure or a throw puts the old bytes back from the journal at once; where
    // even that fails, the journal stays for the next start.
    int osError;
    try {
        osError = writeRange(0, std::min(oldSize, newSize));
    } catch (...) {
        if (m_journal.RollBack(m_fd) != 0)
            m_journal.Leave();
        throw;
    }
    // A shorter file is cut only at Close, once the overwrite is on disk: until then the old
    // tail stays, and with it the way back.
    if (newSize < oldSize)
        m_truncateTo = newSize;
    if (osError != 0) {
        if (m_journal.RollBack(m_fd) != 0)
            m_journal.Leave();
        FailWith(osError);
    }
    m_wroteBytes = true;
}

// ---- CFile: writing and closing ----

void CFile::Write(const void* buffer, UINT count)
{
    // After WriteAll the content is complete; more bytes would land over its start in place.
    if (m_fd < 0 || (m_flags & (modeWrite | modeCreate)) == 0 || m_inPlaceWritten)
        FailWith(EBADF);
    AppendToWriteBuffer(static_cast<const char*>(buffer), count);
}

void CFile::WriteAll(const ByteSource& source)
{
    if (m_fd < 0 || (m_flags & modeCreate) == 0 || !m_writeBuffer.empty() || m_wroteBytes || m_inPlaceWritten)
        FailWith(EBADF);
    if (m_inPlace) {
        WriteInPlace(source);
        m_inPlaceWritten = true;
        return;
    }
    source([this](std::string_view piece) {
        AppendToWriteBuffer(piece.data(), piece.size());
        return true;
    });
}

void CFile::AppendToWriteBuffer(const char* bytes, size_t count)
{
    m_writeBuffer.append(bytes, count);
    // In place, every byte waits for Close, where the whole size is known.
    if (!m_inPlace && m_writeBuffer.size() >= bufferSize)
        FlushWriteBuffer();
}

void CFile::FlushWriteBuffer()
{
    size_t done = 0;
    while (done < m_writeBuffer.size()) {
        const ssize_t count = WriteCountingFaults(m_fd, m_writeBuffer.data() + done,
                                                  m_writeBuffer.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            FailWith(errno);
        if (count == 0)
            FailWith(ENOSPC);
        done += static_cast<size_t>(count);
        m_wroteBytes = true;
    }
    m_writeBuffer.clear();
}

void CFile::Close()
{
    const bool writing = (m_flags & (modeWrite | modeCreate)) != 0;
    if (m_fd < 0 || !writing) {
        // Closing a file only read tells nothing worth reporting.
        Discard();
        return;
    }
    const bool created = (m_flags & modeCreate) != 0;
    if (m_inPlace && created && !m_inPlaceWritten) {
        // What Write gathered, as one piece.
        const std::string bytes = std::move(m_writeBuffer);
        m_writeBuffer.clear();
        WriteInPlace([&bytes](const std::function<bool(std::string_view)>& take) { take(bytes); });
    } else {
        FlushWriteBuffer();
    }
    // A failure after an in-place overwrite puts the old bytes back, as before it.
    auto fail = [this](int osError) {
        if (m_journal.IsActive() && m_journal.RollBack(m_fd) != 0)
            m_journal.Leave();
        FailWith(osError);
    };
    int osError = 0;
    if (created && file_faults::TakeCloseFault(osError))
        fail(osError);
    // EINVAL: the file (a device, say) cannot be synced, which is no failure of the write.
    if ((created || m_wroteBytes) && fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (m_truncateTo >= 0) {
        if (ftruncate(m_fd, m_truncateTo) != 0)
            fail(errno);
        // Cut, the file is the new one: the journal stays for the next start to find it so.
        if (fsync(m_fd) != 0 && errno != EINVAL) {
            m_journal.Leave();
            FailWith(errno);
        }
    }
    // The in-place write is complete and on disk.
    m_journal.End();
    // The replacement got the old file's owner, mode, ACL and attributes when it was made.
    if (created && !m_inPlace)
        PutReplacementInPlace();
    struct stat written;
    const bool knowsWritten = fstat(m_fd, &written) == 0;
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 && errno != EINTR)
        FailWith(errno);
    Discard();
    if (knowsWritten && S_ISREG(written.st_mode))
        m_identity = FileIdentity::Of(written);
}

void CFile::PutReplacementInPlace()
{
    if (m_unnamedTemp) {
        safe_replace::TempFile temp{m_fd, {}};
        int osError = safe_replace::LinkIn(m_dirFd, m_targetName, temp);
        if (osError == ENOENT) {
            // Neither /proc nor the capability to link by descriptor: copy the bytes into
            // a named file beside the target.
            CopyToNamedTemp();
            osError = 0;
        } else if (osError != 0) {
            FailWith(osError);
        } else {
            m_tempName = temp.name;
        }
        m_unnamedTemp = false;
    }
    if (renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_targetName.c_str()) != 0)
        FailWith(errno);
    m_tempName.clear();
    // The rename is only durable once the folder is synced; a folder opened without read
    // access (EBADF) or a file system without folder sync (EINVAL) cannot be.
    if (fsync(m_dirFd) != 0 && errno != EBADF && errno != EINVAL)
        FailWith(errno);
}

void CFile::CopyToNamedTemp()
{
    safe_replace::TempFile named;
    if (int osError = safe_replace::CreateTemp(m_dirFd, m_targetName, 0600, false, named))
        FailWith(osError);
    m_tempName = named.name;
    const int unnamed = m_fd;
    m_fd = named.fd;
    struct stat unnamedStat;
    bool carried = fstat(unnamed, &unnamedStat) == 0 && safe_replace::CarryMetadata(unnamed, unnamedStat, m_fd);
    std::vector<char> chunk(bufferSize);
    off_t offset = 0;
    int osError = carried ? 0 : EPERM;
    while (osError == 0) {
        const ssize_t got = pread(unnamed, chunk.data(), chunk.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            osError = got < 0 ? errno : 0;
            break;
        }
        osError = WriteAllAt(m_fd, chunk.data(), static_cast<size_t>(got), offset);
        offset += got;
    }
    close(unnamed);
    if (osError != 0)
        FailWith(osError);
    if (fsync(m_fd) != 0 && errno != EINVAL)
        FailWith(errno);
}

void CFile::Abort()
{
    Discard();
}

void CFile::FailWith(int osError)
{
    FailWithCause(CFileException::ErrnoToCause(osError, m_strTarget.empty() ? m_strPath : m_strTarget),
                  osError);
}

void CFile::FailWithCause(int cause, int osError)
{
    const CString path = m_strPath;
    Discard();
    throw CFileException(cause, path, osError);
}

void CFile::Discard() noexcept
{
    if (!m_tempName.empty() && m_dirFd >= 0)
        unlinkat(m_dirFd, m_tempName.c_str(), 0);
    for (int* fd : {&m_fd, &m_targetFd, &m_dirFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    m_strTarget.clear();
    m_targetName.clear();
    m_tempName.clear();
    m_unnamedTemp = false;
    m_inPlace = false;
    m_targetExisted = false;
    m_targetStat = {};
    m_wroteBytes = false;
    m_inPlaceWritten = false;
    m_truncateTo = -1;
    // A journal still standing here is of a write that stopped part way: it stays for the
    // next start (a write that failed before any overwrite ended its journal already).
    m_journal.Leave();
    m_writeBuffer.clear();
    m_readPos = 0;
    m_readEnd = 0;
}


