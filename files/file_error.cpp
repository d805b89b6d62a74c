// The file error's causes as they follow from errno.
#include "files/file_error.h"

#include <cerrno>
#include <sys/stat.h>

#include "files/file_path.h"

// Sorts an errno into the coarser causes of CFileException, going to the disk only for ENOENT and
// giving generic for values it does not list.
int CFileException::ErrnoToCause(int osError, const CString& path)
{
    switch (osError) {
    case ENOENT: {
        struct stat folderStat;
        const CString folder = FolderOf(path);
        // stat follows symlinks, so a folder reached through a link counts; if stat fails for any
        // reason, the answer is badPath.
        const bool folderExists = stat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode);
        return folderExists ? fileNotFound : badPath;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
        return badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return accessDenied;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EIO:
        return hardIO;
    default:
        return generic;
    }
}
