// The program directory, from the running program's file.
#include "settings/program_dir.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace {

CString& ProgramDirectoryForTesting()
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

} // namespace

CString ProgramDirectoryOf(const CString& programPath)
{
    const size_t lastSlash = programPath.rfind('/');
    if (lastSlash == CString::npos)
        return "/";
    return programPath.substr(0, lastSlash + 1);
}

CString GetProgramDirectory()
{
    if (!ProgramDirectoryForTesting().empty())
        return ProgramDirectoryForTesting();
    return ProgramDirectoryOf(RunningProgramPath());
}

void SetProgramDirectoryForTesting(const CString& dir)
{
    CString& testDir = ProgramDirectoryForTesting();
    testDir = dir;
    if (!testDir.empty() && testDir.back() != '/')
        testDir.push_back('/');
}
