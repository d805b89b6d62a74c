#pragma once
// The pieces of a replacement that can never leave a half-written file where a good one
// stood: an unnamed file in the target's folder that takes the target's owner, mode, ACL
// and extended attributes, and is linked in under a hidden name only when it is complete,
// to be renamed over the target at once.

#include <string>
#include <sys/stat.h>

namespace safe_replace {

// A new file in the folder dirFd: unnamed (O_TMPFILE) where the file system allows it,
// else a hidden ".<name>.XXXXXX" beside the target. 0 or the errno of the failure.
struct TempFile {
    int fd = -1;
    std::string name;           // empty while the file is unnamed
};
int CreateTemp(int dirFd, const std::string& targetName, mode_t mode, bool allowUnnamed, TempFile& temp);

// Gives temp the owner, permission bits, ACL and extended attributes of the file open as
// fromFd (described by from). False when one of them cannot be carried.
bool CarryMetadata(int fromFd, const struct stat& from, int tempFd);

// Links an unnamed temp into dirFd under a hidden name beside the target; temp.name then
// holds it. 0 or the errno of the failure.
int LinkIn(int dirFd, const std::string& targetName, TempFile& temp);

// The hidden name of a temporary file for the target, with a random suffix.
std::string HiddenName(const std::string& targetName);

}  // namespace safe_replace
