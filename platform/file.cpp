// CFile: opening for writing, the replacement or in-place write of a file, Close and Abort;
// the identity of a file, and the room for a load.
#include "platform/file.h"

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

#include "platform/file_faults.h"
#include "platform/safe_replace.h"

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

void CFile::WriteInPlace()
{
    const std::string& bytes = m_writeBuffer;
    // A device takes the bytes as a stream.
    if (!S_ISREG(m_targetStat.st_mode)) {
        FlushWriteBuffer();
        return;
    }
    struct stat now;
    if (fstat(m_fd, &now) != 0)
        FailWith(errno);
    const off_t oldSize = now.st_size;
    const off_t newSize = static_cast<off_t>(bytes.size());
    // Under a file-size limit short of the new size, even an overwrite would stop part way.
    struct rlimit sizeLimit;
    if (getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(newSize) > sizeLimit.rlim_cur)
        FailWith(EFBIG);
    // Space first: the blocks are reserved, and the growth is written beyond the old end
    // before any old byte is overwritten. A failure up to here leaves the old bytes whole.
    if (int osError = Reserve(m_fd, newSize))
        FailWith(osError);
    if (newSize > oldSize) {
        const int osError = WriteAllAt(m_fd, bytes.data() + oldSize, static_cast<size_t>(newSize - oldSize), oldSize);
        if (osError != 0) {
            (void)!ftruncate(m_fd, oldSize);
            FailWith(osError);
        }
    }
    if (int osError = WriteAllAt(m_fd, bytes.data(), static_cast<size_t>(std::min(oldSize, newSize)), 0))
        FailWith(osError);
    m_wroteBytes = true;
    if (newSize < oldSize && ftruncate(m_fd, newSize) != 0)
        FailWith(errno);
    m_writeBuffer.clear();
}


// ---- CFile: writing and closing ----

void CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0 || (m_flags & (modeWrite | modeCreate)) == 0)
        FailWith(EBADF);
    AppendToWriteBuffer(static_cast<const char*>(buffer), count);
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
    if (m_inPlace && created)
        WriteInPlace();
    else
        FlushWriteBuffer();
    int osError = 0;
    if (created && file_faults::TakeCloseFault(osError))
        FailWith(osError);
    // EINVAL: the file (a device, say) cannot be synced, which is no failure of the write.
    if ((created || m_wroteBytes) && fsync(m_fd) != 0 && errno != EINVAL)
        FailWith(errno);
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
    m_writeBuffer.clear();
    m_readPos = 0;
    m_readEnd = 0;
}


