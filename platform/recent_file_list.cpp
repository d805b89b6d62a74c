// The recent-file list: its order, its limit and the menu text of each entry.
#include "platform/recent_file_list.h"

#include <algorithm>

#include "platform/file_path.h"

namespace {

size_t CharacterCount(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

CRecentFileList::CRecentFileList(size_t size, size_t displayLength,
                                 std::function<std::string(const std::string&)> canonical)
    : m_size(size), m_displayLength(displayLength), m_canonical(std::move(canonical))
{
}

void CRecentFileList::Add(const std::string& path)
{
    // The profile keeps one entry a line: a name with a line break in it could come back
    // as another file's name.
    if (path.find_first_of("\r\n") != std::string::npos)
        return;
    std::string key = m_canonical(path);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const std::string& entry) { return m_canonical(entry) == key; }),
                    m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > m_size)
        m_entries.resize(m_size);
}

void CRecentFileList::Remove(size_t index)
{
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string CRecentFileList::DisplayName(size_t index) const
{
    return AbbreviatePath(m_entries.at(index), m_displayLength);
}

std::string CRecentFileList::MenuText(size_t index) const
{
    std::string name;
    for (char c : DisplayName(index)) {
        name += c;
        if (c == '&')
            name += '&';
    }
    return "&" + std::to_string((index + 1) % 10) + " " + name;
}

std::string AbbreviatePath(const std::string& path, size_t maxLength)
{
    if (CharacterCount(path) <= maxLength)
        return path;
    size_t lastSlash = path.find_last_of('/');
    std::string fileName = FileNameOf(path);
    std::string root = !path.empty() && path.front() == '/' ? "/" : "";
    std::string tail = "/" + fileName;
    if (CharacterCount(root + "..." + tail) > maxLength)
        return fileName;
    // Take trailing folders while they fit.
    size_t end = lastSlash;
    while (end != std::string::npos && end > 0) {
        size_t start = path.find_last_of('/', end - 1);
        if (start == std::string::npos)
            break;
        std::string candidate = path.substr(start, end - start) + tail;
        if (CharacterCount(root + "..." + candidate) > maxLength)
            break;
        tail = candidate;
        end = start;
    }
    return root + "..." + tail;
}
