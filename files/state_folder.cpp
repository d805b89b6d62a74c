#include "files/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the folder when missing; true when it is then a folder of the user's own. Levels
// above the state home are made with the usual mode, as a new account's would be.
bool EnsureFolder(const std::string& path, mode_t mode, bool mustBePrivate)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (!mustBePrivate)
        return true;
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string StateHome()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    std::string local = std::string(home) + "/.local";
    if (!EnsureFolder(local, 0755, false))
        return {};
    return local + "/state";
}

}  // namespace

std::string RecoveryFolder()
{
    std::string state = StateHome();
    if (state.empty() || !EnsureFolder(state, 0700, false))
        return {};
    const std::string tavix = state + "/Tavix";
    const std::string recovery = tavix + "/recovery";
    if (!EnsureFolder(tavix, 0700, true) || !EnsureFolder(recovery, 0700, true))
        return {};
    return recovery + "/";
}
