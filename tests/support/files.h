#pragma once
// Files for tests of any layer, without Qt: temporary folders, whole-file reads and writes,
// a lock held from a second process, and bytes written out in hex for a failure message.

#include <string>
#include <string_view>
#include <vector>

// A folder made for one test and removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path, ending with "/".
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

// Holds a lock on a file (created when missing) from a second process for its lifetime, as
// another running copy of the editor would: exclusive as a writer's, or shared as a reader's.
class LockHeldElsewhere {
public:
    enum class Kind { Exclusive, Shared };
    explicit LockHeldElsewhere(const std::string& path, Kind kind = Kind::Exclusive);
    ~LockHeldElsewhere();
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

// The bytes as two hex digits each, separated by blanks: "81 40 0D".
std::string Hex(std::string_view bytes);
