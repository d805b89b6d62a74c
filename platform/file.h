#pragma once
// The framework's file classes on POSIX: CFile (binary), CStdioFile (text mode) and
// CFileException. Every open holds the file exclusively for the one operation (an
// open-file-description lock); only regular files are read; a create-for-writing never
// destroys the old file: the new bytes go to an unnamed file beside it that replaces it on
// Close, or, where a replacement cannot keep the file what it is, over it in place with the
// space reserved first.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CFileException {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException() = default;
    CFileException(int cause, const CString& fileName, int osError = 0)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause for an errno; ENOENT tells a missing file (2) from a missing folder (3).
    static int ErrnoToCause(int osError, const CString& path);
    [[noreturn]] static void ThrowOsError(int osError, const CString& path);

    int m_cause = none;
    int m_lOsError = 0;         // the errno behind the cause, 0 when none
    CString m_strFileName;      // the path as the caller gave it
};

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

// The path with every symlink resolved, as paths are compared; the path itself when it
// cannot be resolved (a file not there yet).
CString CanonicalPath(const CString& path);
// As CanonicalPath, but a file not there yet gets its path from the root, with "." and ".."
// resolved by the text alone, so that it can be named in a message.
CString FullPath(const CString& path);

// True when size bytes of memory can be had now: a mapping of that size is asked for and
// given back at once, without touching it.
bool HasMemoryFor(size_t size);

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        modeCreate = 0x1000,
        typeText = 0x4000,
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

    // Binary reads and writes; text-mode translation is CStdioFile's. Failures throw, and a
    // failed write discards an unfinished replacement.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // The rest of the file, binary; nothing when it holds more than limit bytes, of which
    // no more than limit + 1 are ever read, also from a file that grows meanwhile.
    std::optional<std::string> ReadToEnd(size_t limit);

    // Flushes, syncs and, for a created file, puts it in place. Failures throw, leaving
    // the old file as it was.
    void Close();
    // Closes without throwing, discarding an unfinished replacement.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    // The file as it was opened for reading, or as a write left it once Close succeeded.
    const std::optional<FileIdentity>& GetIdentity() const { return m_identity; }
    const CString& GetFilePath() const { return m_strPath; }

    // No write permission bit for owner, group or other: read-only, for root too.
    static bool HasNoWriteBits(const CString& path);

protected:
    void OpenForReading();
    void OpenExistingForWriting();
    void OpenReplacement();
    bool CreateReplacement();               // false: write in place instead
    void StartWritingInPlace();
    void WriteInPlace();
    void PutReplacementInPlace();
    void CopyToNamedTemp();

    bool FillReadBuffer();                  // false at the end of the file
    int PeekRawByte();                      // the next byte unconsumed, or -1 at the end
    void AppendToWriteBuffer(const char* bytes, size_t count);
    void FlushWriteBuffer();
    void TakeLock(int fd, short lockType);
    // Discard everything and throw, with the cause of osError or the cause given.
    [[noreturn]] void FailWith(int osError);
    [[noreturn]] void FailWithCause(int cause, int osError);
    void Discard() noexcept;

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
    bool m_textEnded = false;   // text mode met a 0x1A
    std::optional<FileIdentity> m_identity;
    std::string m_writeBuffer;
    std::vector<char> m_readBuffer;
    size_t m_readPos = 0;
    size_t m_readEnd = 0;
};

class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(const CString& path, UINT flags) : CFile(path, flags) {}

    // Text mode: CR LF reads as LF (also across buffer ends), a lone CR stays, the first
    // 0x1A ends the data. The line comes without its LF; no length limit. FALSE at the end,
    // with the line empty.
    BOOL ReadString(CString& line);
    // Text mode turns each LF into CR LF; binary mode writes the bytes as they are.
    void WriteString(std::string_view text);
    void Write(const void* buffer, UINT count);

private:
    bool IsTextMode() const { return (m_flags & typeText) != 0; }
};

// Test hook: fail the n-th write(2) from now (1 = the next), and/or the next Close of a
// created file (as if its last flush or sync failed), with an errno; and/or make the file
// system refuse unnamed files or space reservation. Each failure fires once.
struct FileFaults {
    int failWriteNumber = 0;    // 0: no write fails
    int writeErrno = 0;
    bool failClose = false;
    int closeErrno = 0;
    bool refuseUnnamedFiles = false;    // every O_TMPFILE open fails with EOPNOTSUPP
    bool refuseReserve = false;         // every fallocate fails with EOPNOTSUPP
};
void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();
