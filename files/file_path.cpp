// Path texts: the name and folder parts, and full paths with symlinks resolved.
#include "files/file_path.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The path from the root, taken from the current folder when relative, with "." and ".."
// steps and repeated slashes resolved by the text alone.
CString AbsolutePath(const CString& path)
{
    std::string whole = path;
    if (whole.empty() || whole.front() != '/') {
        char* current = ::getcwd(nullptr, 0);
        if (!current)
            return path;
        whole = std::string(current) + "/" + whole;
        ::free(current);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= whole.size()) {
        size_t slash = whole.find('/', start);
        if (slash == std::string::npos)
            slash = whole.size();
        const std::string part = whole.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return CString(result.empty() ? "/" : result);
}

// The path with every symlink resolved, or nothing when it cannot be resolved.
std::optional<CString> ResolvedPath(const CString& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    CString result(resolved);
    ::free(resolved);
    return result;
}

}  // namespace

CString FileNameOf(const CString& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : CString(path.substr(slash + 1));
}

CString FolderOf(const CString& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return CString(path.substr(0, slash));
}

CString CanonicalPath(const CString& path)
{
    return ResolvedPath(path).value_or(path);
}

CString FullPath(const CString& path)
{
    if (path.empty())
        return path;
    std::optional<CString> resolved = ResolvedPath(path);
    return resolved ? *resolved : AbsolutePath(path);
}
