// Reading a file: the open for reading, which takes only regular files, and the buffered
// reads.
#include "files/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Opens a regular file under a shared lock and reads it in two ways. Read, ReadPieces and
// ReadToEnd share one buffer that FillReadBuffer refills, while ReadAt goes to the descriptor by
// offset and leaves that buffer alone. The bytes from m_readPos up to m_readEnd are fetched but
// not yet handed out, so the descriptor's own position can be ahead of the caller's.
void CFile::OpenForReading()
{
    // Non-blocking only for the open itself, so that a FIFO cannot hang it.
    m_fd = open(m_strPath.c_str(), O_RDONLY | O_NONBLOCK | openFlagsCommon);
    if (m_fd < 0)
        FailWith(errno);
    struct stat fileStat;
    // Asked of the open descriptor, not the path, so the type checked is that of the very file
    // that will be read.
    if (fstat(m_fd, &fileStat) != 0)
        FailWith(errno);
    // A folder, FIFO, socket or device is no file to read: access is refused, as for a folder.
    if (!S_ISREG(fileStat.st_mode))
        FailWithCause(CFileException::accessDenied, S_ISDIR(fileStat.st_mode) ? EISDIR : EINVAL);
    ClearNonblocking(m_fd);
    TakeLock(m_fd, F_RDLCK);
    m_identity = FileIdentity::Of(fileStat);
    m_readBuffer.resize(bufferSize);
}

bool CFile::FillReadBuffer()
{
    if (m_readBuffer.size() < bufferSize)
        m_readBuffer.resize(bufferSize);
    ssize_t count;
    do
        count = read(m_fd, m_readBuffer.data(), bufferSize);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        FailWith(errno);
    // At the end of the file both positions become 0, which leaves the buffer empty, so a later
    // call asks the file again.
    m_readPos = 0;
    m_readEnd = static_cast<size_t>(count);
    return count > 0;
}

UINT CFile::Read(void* buffer, UINT count)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (m_readPos == m_readEnd && !FillReadBuffer())
            break;
        // With 10 bytes buffered and 100 wanted, the first pass copies 10 and the next refills the
        // buffer for the remaining 90.
        const size_t chunk = std::min<size_t>(count - done, m_readEnd - m_readPos);
        std::memcpy(out + done, m_readBuffer.data() + m_readPos, chunk);
        m_readPos += chunk;
        done += chunk;
    }
    return static_cast<UINT>(done);
}

UINT CFile::ReadAt(std::uint64_t offset, void* buffer, UINT count) const
{
    char* const out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CFileException(CFileException::ErrnoToCause(errno, m_strPath), m_strPath, errno);
        if (got == 0)
            break;
        // pread may give fewer bytes than asked, so the loop goes on from offset + done until
        // count is met or the file ends.
        done += static_cast<size_t>(got);
    }
    return static_cast<UINT>(done);
}

BOOL CFile::ReadPieces(size_t limit, const std::function<bool(std::string_view)>& take)
{
    struct stat fileStat;
    if (fstat(m_fd, &fileStat) != 0)
        FailWith(errno);
    if (fileStat.st_size > 0 && static_cast<size_t>(fileStat.st_size) > limit)
        return FALSE;
    size_t done = 0;
    while (m_readPos < m_readEnd || FillReadBuffer()) {
        const size_t available = m_readEnd - m_readPos;
        if (done + available > limit)
            return FALSE;
        done += available;
        const std::string_view piece(m_readBuffer.data() + m_readPos, available);
        // Marked as used before take runs, so a piece on which take stops is not handed out again
        // by a later read.
        m_readPos = m_readEnd;
        if (!take(piece))
            break;
    }
    return TRUE;
}

std::optional<std::string> CFile::ReadToEnd(size_t limit)
{
    struct stat fileStat;
    if (fstat(m_fd, &fileStat) != 0)
        FailWith(errno);
    std::string rest;
    rest.reserve(fileStat.st_size > 0 ? std::min(static_cast<size_t>(fileStat.st_size), limit) : 0);
    if (!ReadPieces(limit, [&rest](std::string_view piece) {
            rest.append(piece);
            return true;
        }))
        return std::nullopt;
    return rest;
}
