#pragma once
// The file error: the cause of a failed file operation and the file it concerns, and the
// mapping from errno to cause.

#include "files/cstring.h"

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

    int m_cause = none;
    int m_lOsError = 0;         // the errno behind the cause, 0 when none
    CString m_strFileName;      // the path as the caller gave it
};
