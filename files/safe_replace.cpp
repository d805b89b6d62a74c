// The replacement's pieces: the temporary file, the owner, mode, ACL and attributes it takes,
// and its linking in.
#include "files/safe_replace.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace safe_replace {
namespace {

constexpr int openFlagsCommon = O_CLOEXEC | O_NOCTTY;

std::string RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, '\0');
    for (char& letter : suffix)
        letter = letters[pick(generator)];
    return suffix;
}

// The extended attributes' names of a file, or nothing when they cannot be listed.
// A file system without extended attributes has none.
bool ListNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    std::string buffer;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        buffer.resize(static_cast<size_t>(size));
        const ssize_t got = flistxattr(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue;   // grew in between
        if (got < 0)
            return false;
        buffer.resize(static_cast<size_t>(got));
        break;
    }
    for (size_t start = 0; start < buffer.size();) {
        const size_t end = buffer.find('\0', start);
        names.emplace_back(buffer.substr(start, end - start));
        start = end == std::string::npos ? buffer.size() : end + 1;
    }
    return true;
}

bool GetValue(int fd, const std::string& name, std::string& value)
{
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        value.resize(static_cast<size_t>(got));
        return true;
    }
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    for (const std::string& each : names)
        if (each == name)
            return true;
    return false;
}

// A default ACL belongs to folders only.
bool Carried(std::string_view name)
{
    return name != "system.posix_acl_default";
}

}  // namespace

std::string HiddenName(const std::string& targetName)
{
    // ".<name>.XXXXXX", cut so that it stays within one name's length.
    return "." + targetName.substr(0, NAME_MAX - 8) + "." + RandomSuffix();
}

int CreateTemp(int dirFd, const std::string& targetName, mode_t mode, bool allowUnnamed, TempFile& temp)
{
    temp = {};
    if (allowUnnamed) {
        // Read access as well, so that the bytes can be copied out should linking fail.
        const int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | openFlagsCommon, mode);
        if (fd >= 0) {
            temp.fd = fd;
            return 0;
        }
        // Only a file system without unnamed files falls back to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = HiddenName(targetName);
        const int fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlagsCommon, mode);
        if (fd >= 0) {
            temp.fd = fd;
            temp.name = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool CarryMetadata(int fromFd, const struct stat& from, int tempFd)
{
    struct stat tempStat;
    if (fstat(tempFd, &tempStat) != 0)
        return false;
    if ((tempStat.st_uid != from.st_uid || tempStat.st_gid != from.st_gid) &&
        fchown(tempFd, from.st_uid, from.st_gid) != 0)
        return false;
    // The mode first: setting the ACL afterwards sets the group bits from its mask, as
    // they stand in the old file.
    if (fchmod(tempFd, from.st_mode & 07777) != 0)
        return false;

    std::vector<std::string> fromNames, tempNames;
    if (!ListNames(fromFd, fromNames) || !ListNames(tempFd, tempNames))
        return false;
    // What the new file got from its folder (a default ACL, say) and the old file lacks goes.
    for (const std::string& name : tempNames)
        if (Carried(name) && !Contains(fromNames, name) && fremovexattr(tempFd, name.c_str()) != 0)
            return false;
    std::string value, tempValue;
    for (const std::string& name : fromNames) {
        if (!Carried(name))
            continue;
        if (!GetValue(fromFd, name, value))
            return false;
        if (GetValue(tempFd, name, tempValue) && tempValue == value)
            continue;
        if (fsetxattr(tempFd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

int LinkIn(int dirFd, const std::string& targetName, TempFile& temp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = HiddenName(targetName);
        // Through /proc anyone may link the file; AT_EMPTY_PATH needs a capability.
        int result = linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = linkat(temp.fd, "", dirFd, name.c_str(), AT_EMPTY_PATH);
        if (result == 0) {
            temp.name = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

}  // namespace safe_replace
