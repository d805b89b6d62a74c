// The program's folder and the program directory: beside the program while its user may
// write there, else a folder of the user's own.
#include "settings/program_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The files that live in the program directory, which an administrator may leave beside an
// installed program as every user's first settings.
constexpr const char* kSettingsFiles[] = {"Tavixpad.CFG", "Tavixpad.fn"};
// More than either file ever holds; a larger one beside the program is not copied.
constexpr off_t kSeedFileLimit = 1024 * 1024;

CString& ProgramFolderForTesting()
{
    static CString dir;
    return dir;
}

// The path of the running program's file; empty when the system does not tell it.
CString RunningProgramPath()
{
    std::vector<char> buffer(PATH_MAX);
    while (true) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink truncates silently: a result that fills the buffer may be cut short.
        if (static_cast<size_t>(length) < buffer.size())
            return CString(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

CString HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* account = ::getpwuid(::geteuid());
    if (account && account->pw_dir && account->pw_dir[0] == '/')
        return account->pw_dir;
    return {};
}

CString WithSlash(CString folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool IsFolder(const CString& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolder(const CString& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

// <prefix>/bin/ with the application entry under <prefix>/share/: what the install rules lay
// out, whoever runs it (root may write there, but a package's folders are not for settings).
bool IsInstalledLayout(const CString& programFolder)
{
    constexpr std::string_view bin = "/bin/";
    if (programFolder.size() < bin.size() ||
        programFolder.compare(programFolder.size() - bin.size(), bin.size(), bin) != 0)
        return false;
    const CString prefix = programFolder.substr(0, programFolder.size() - bin.size() + 1);
    return ::access((prefix + "share/applications/Tavix.desktop").c_str(), F_OK) == 0;
}

// $XDG_CONFIG_HOME/Tavix/ (default ~/.config/Tavix/), made when missing; empty when there is
// no such folder to be had.
CString UserSettingsFolder()
{
    CString configHome;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        configHome = config;
    } else {
        const CString home = HomeFolder();
        if (home.empty())
            return {};
        configHome = WithSlash(home) + ".config";
    }
    configHome = WithSlash(configHome);
    const CString folder = configHome + "Tavix/";
    if (!MakeFolder(configHome) || !MakeFolder(folder))
        return {};
    return folder;
}

// The whole of a regular file of at most the bound; nothing for anything else.
bool ReadSeedFile(const CString& path, std::string& bytes)
{
    const int source = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat info {};
    bool whole = ::fstat(source, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kSeedFileLimit;
    if (whole) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (whole && done < bytes.size()) {
            const ssize_t got = ::read(source, bytes.data() + done, bytes.size() - done);
            whole = got > 0;
            if (whole)
                done += static_cast<size_t>(got);
        }
    }
    ::close(source);
    return whole;
}

// Copies the file beside the program into the user's folder when the user has none. The copy
// is linked in whole, so a second copy of the program starting at once never sees half a file.
void CopySeedFile(const CString& from, const CString& to)
{
    struct stat mine {};
    if (::lstat(to.c_str(), &mine) == 0 || errno != ENOENT)
        return;
    std::string bytes;
    if (!ReadSeedFile(from, bytes))
        return;
    CString temporary = to + ".XXXXXX";
    const int target = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (target < 0)
        return;
    const bool written = ::write(target, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(target) == 0;
    ::close(target);
    if (written)
        (void)::link(temporary.c_str(), to.c_str());
    ::unlink(temporary.c_str());
}

// True when the folder is there but the user may not write into it. A folder that is gone
// stays the program directory, so that its writes fail as the settings rules tell.
bool RefusesTheUser(const CString& folder)
{
    if (::access(folder.c_str(), W_OK) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

}  // namespace

CString ProgramDirectoryOf(const CString& programPath)
{
    const size_t lastSlash = programPath.rfind('/');
    if (lastSlash == CString::npos)
        return "/";
    return programPath.substr(0, lastSlash + 1);
}

CString GetProgramFolder()
{
    if (!ProgramFolderForTesting().empty())
        return ProgramFolderForTesting();
    return ProgramDirectoryOf(RunningProgramPath());
}

CString GetProgramDirectory()
{
    const CString programFolder = GetProgramFolder();
    if (!RefusesTheUser(programFolder) && !IsInstalledLayout(programFolder))
        return programFolder;
    const CString userFolder = UserSettingsFolder();
    // With no folder of the user's own the program's folder stays, and its writes fail there
    // as the settings rules tell.
    if (userFolder.empty())
        return programFolder;
    for (const char* name : kSettingsFiles)
        CopySeedFile(programFolder + name, userFolder + name);
    return userFolder;
}

CString GetDefaultStartFolder()
{
    const CString programDirectory = GetProgramDirectory();
    if (programDirectory == GetProgramFolder())
        return programDirectory;
    const CString home = HomeFolder();
    return home.empty() ? programDirectory : WithSlash(home);
}

void SetProgramFolderForTesting(const CString& dir)
{
    ProgramFolderForTesting() = WithSlash(dir);
}
