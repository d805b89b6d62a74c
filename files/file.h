#pragma once
// The framework's file class on POSIX: CFile, binary. Every open holds the file exclusively for the one operation (an
// open-file-description lock); only regular files are read; a create-for-writing never
// destroys the old file: the new bytes go to an unnamed file beside it that replaces it on
// Close, or, where a replacement cannot keep the file what it is, over it in place with the
// space reserved first.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "files/cstring.h"
#include "files/file_error.h"
#include "files/file_path.h"
#include "files/types.h"
#include "files/write_journal.h"


// What a file on disk is and was: a save compares it with what was loaded or saved last.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    static FileIdentity Of(const struct stat& fileStat);
    // The file at path now (symlinks followed), or nothing when there is none.
    static std::optional<FileIdentity> OfPath(const CString& path);
    bool operator==(const FileIdentity& other) const;
};

// Bytes made piece by piece, the same bytes each time it runs: each piece goes to take, which
// asks for no more by returning false.
using ByteSource = std::function<void(const std::function<bool(std::string_view)>& take)>;

// True when size bytes of memory can be had now: a mapping of that size is asked for and
// given back at once, without touching it.
bool HasMemoryFor(size_t size);

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };

    // Size of the read buffer and of the write buffer: a write(2) happens per full buffer.
    static constexpr size_t bufferSize = 64 * 1024;

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const CString& path, UINT flags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // An unclosed file is abandoned: an unfinished replacement is discarded, the old file stays.
    virtual ~CFile();

    // FALSE with the cause in *error (when given) instead of throwing.
    // modeRead: read with a shared lock. modeWrite alone: an existing file for writing in
    // place, never created or truncated. modeCreate|modeWrite: a replacement of the file
    // (through a symlink to its target) that takes effect on Close.
    BOOL Open(const CString& path, UINT flags, CFileException* error = nullptr);

    // Binary reads and writes. Failures throw, and a failed write discards an unfinished
    // replacement.
    UINT Read(void* buffer, UINT count);
    // Up to count bytes from offset (fewer only at the end), past the buffer and leaving the
    // place Read reads from; several threads may read so at once. A failure throws and
    // leaves the file open.
    UINT ReadAt(std::uint64_t offset, void* buffer, UINT count) const;
    void Write(const void* buffer, UINT count);
    // The whole new content of a file opened with modeCreate, from source, so that it is never
    // held whole: a replacement takes it as it comes; an in-place write runs it more than once
    // (the size and the hashes of the new bytes first, then their growth, then the overwrite).
    // Nothing may have been written before. Failures throw, and so does source.
    void WriteAll(const ByteSource& source);
    // The rest of the file, binary; nothing when it holds more than limit bytes, of which
    // no more than limit + 1 are ever read, also from a file that grows meanwhile.
    std::optional<std::string> ReadToEnd(size_t limit);
    // The same in pieces as they are read, each handed to take, which stops the reading by
    // giving false; FALSE when the file holds more than limit bytes (known up front from its
    // size, or once it grows past them), so that the file is never held whole.
    BOOL ReadPieces(size_t limit, const std::function<bool(std::string_view)>& take);

    // Flushes, syncs and, for a created file, puts it in place. Failures throw, leaving
    // the old file as it was.
    void Close();
    // Closes without throwing, discarding an unfinished replacement.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    // The file as it was opened for reading, or as a write left it once Close succeeded.
    const std::optional<FileIdentity>& GetIdentity() const { return m_identity; }

    // No write permission bit for owner, group or other: read-only, for root too.
    static bool HasNoWriteBits(const CString& path);

protected:
    void OpenForReading();
    void OpenExistingForWriting();
    void OpenReplacement();
    bool CreateReplacement();               // false: write in place instead
    void StartWritingInPlace();
    void WriteInPlace(const ByteSource& source);
    void StreamToDevice(const ByteSource& source);
    void PutReplacementInPlace();
    void CopyToNamedTemp();

    bool FillReadBuffer();                  // false at the end of the file
    void AppendToWriteBuffer(const char* bytes, size_t count);
    void FlushWriteBuffer();
    void TakeLock(int fd, short lockType);
    // Discard everything and throw, with the cause of osError or the cause given.
    [[noreturn]] void FailWith(int osError);
    [[noreturn]] void FailWithCause(int cause, int osError);
    void Discard() noexcept;
    // Blocking again after an open that could not be allowed to block.
    static void ClearNonblocking(int fd);
    static constexpr int openFlagsCommon = O_CLOEXEC | O_NOCTTY;

    int m_fd = -1;              // the descriptor read or written
    UINT m_flags = 0;
    CString m_strPath;          // as given
    CString m_strTarget;        // the file a replacement takes the place of, symlinks resolved
    std::string m_targetName;   // its last component, relative to m_dirFd
    std::string m_tempName;     // the named temporary file of a replacement (in m_dirFd), or empty
    bool m_unnamedTemp = false; // m_fd is an unnamed replacement, not yet linked anywhere
    bool m_inPlace = false;     // the bytes go over the target itself, all at Close
    int m_dirFd = -1;           // the target's folder during a replacement
    int m_targetFd = -1;        // holds the lock on the target during a replacement
    bool m_targetExisted = false;
    struct stat m_targetStat {};
    bool m_wroteBytes = false;
    bool m_inPlaceWritten = false;  // WriteAll did the in-place write; Close only syncs
    off_t m_truncateTo = -1;        // the new, shorter size an in-place write gets at Close
    write_journal::Journal m_journal;   // the old bytes of an in-place write until Close
    std::optional<FileIdentity> m_identity;
    std::string m_writeBuffer;
    std::vector<char> m_readBuffer;
    size_t m_readPos = 0;
    size_t m_readEnd = 0;
};
