#pragma once
// The list of the most recently used files, most recent first.

#include <functional>
#include <string>
#include <vector>

class CRecentFileList {
public:
    // canonical turns a path into the form paths are compared in (symlinks resolved).
    CRecentFileList(size_t size, size_t displayLength, std::function<std::string(const std::string&)> canonical);

    // Puts the path first; an equal entry moves up, an entry pushed past the size falls off.
    // A path holding CR or LF is left out.
    void Add(const std::string& path);
    void Remove(size_t index);
    const std::vector<std::string>& Entries() const { return m_entries; }

    // The entry shortened for the menu: at most displayLength characters, the file name kept.
    std::string DisplayName(size_t index) const;
    // The menu text of an entry: "&" + (index + 1) % 10, a blank, the display name with "&" doubled.
    std::string MenuText(size_t index) const;

private:
    size_t m_size;
    size_t m_displayLength;
    std::function<std::string(const std::string&)> m_canonical;
    std::vector<std::string> m_entries;
};

// Shortens a path to at most maxLength characters as the menu shows them (a name is read as
// UTF-8 when it is valid UTF-8, else as code page 932), cut only at a "/": the root,
// "...", and as many trailing folders as fit before the file name; the file name alone when
// even that does not fit.
std::string AbbreviatePath(const std::string& path, size_t maxLength);
