// Who may have a file: the lock each open holds, and the permission bits that make a file
// read-only.
#include "files/file.h"

#include <cerrno>
#include <fcntl.h>

bool CFile::HasNoWriteBits(const CString& path)
{
    struct stat fileStat;
    return stat(path.c_str(), &fileStat) == 0 && (fileStat.st_mode & 0222) == 0;
}

void CFile::TakeLock(int fd, short lockType)
{
    struct flock lock {};
    lock.l_type = lockType;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return;
    const int osError = errno;
    if (osError == EAGAIN || osError == EACCES)
        FailWithCause(CFileException::sharingViolation, osError);
    // A file system without locks still lets the file be used, only not exclusively.
    if (osError == ENOLCK || osError == EINVAL || osError == EOPNOTSUPP)
        return;
    FailWith(osError);
}
