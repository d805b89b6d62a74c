#pragma once
// The framework's file classes on POSIX: CFile (binary), CStdioFile (text mode) and
// CFileException. Every open holds the file exclusively for the one operation (an
// open-file-description lock), and a create-for-writing never destroys the old file:
// the new bytes go to a temporary file beside it that replaces it on Close.

#include <cstddef>
#include <string>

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
    int m_lOsError = 0;
    CString m_strFileName;
};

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

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const CString& path, UINT flags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // An unclosed file is abandoned: an unfinished replacement is discarded, the old file stays.
    virtual ~CFile();

    // FALSE with the cause in *error (when given) instead of throwing.
    BOOL Open(const CString& path, UINT flags, CFileException* error = nullptr);

    // Binary reads and writes; text-mode translation is CStdioFile's. Failures throw.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // The rest of the file, binary.
    std::string ReadToEnd();

    // Flushes, syncs and, for a created file, puts it in place. Failures throw.
    void Close();
    // Closes without throwing, discarding an unfinished replacement.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_strPath; }

    // No write permission bit for owner, group or other: read-only, for root too.
    static bool HasNoWriteBits(const CString& path);

protected:
    size_t RawRead(char* buffer, size_t count);   // through the read buffer
    void FlushWriteBuffer();

    int m_fd = -1;
    UINT m_flags = 0;
    CString m_strPath;          // as given
    CString m_strTarget;        // the file that a replacement will take the place of
    CString m_strTempPath;      // the temporary file of a replacement, or empty
    int m_targetFd = -1;        // holds the lock on the target during a replacement
    std::string m_writeBuffer;
    std::string m_readBuffer;
    size_t m_readPos = 0;
    bool m_eof = false;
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
    bool m_textEnded = false;   // a 0x1A was met
    int ReadTextByte();         // next byte after text translation, or -1 at the end
};

// Test hook: fail the n-th write(2) from now (1 = the next), and/or the close, with an errno.
struct FileFaults {
    int failWriteNumber = 0;    // 0: no write fails
    int writeErrno = 0;
    bool failClose = false;
    int closeErrno = 0;
};
void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();
