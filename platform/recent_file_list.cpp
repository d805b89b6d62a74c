// The recent-file list: its order, its limit and the menu text of each entry.
#include "platform/recent_file_list.h"

#include <algorithm>
#include <optional>

#include "files/file_path.h"
#include "text/text_codec.h"

namespace {

// The number of code points when the text is valid UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF), or nothing.
std::optional<size_t> Utf8CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Each form's length, the bits its lead byte carries, and its least code point.
        size_t length = 1;
        unsigned leadBits = 0x7F;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            leadBits = 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            leadBits = 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            leadBits = 0x07;
            least = 0x10000;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        char32_t codePoint = lead & leadBits;
        if (at + length > text.size())
            return std::nullopt;
        for (size_t next = 1; next < length; ++next) {
            const auto trail = static_cast<unsigned char>(text[at + next]);
            if ((trail & 0xC0) != 0x80)
                return std::nullopt;
            codePoint = codePoint << 6 | (trail & 0x3F);
        }
        if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        at += length;
    }
    return count;
}

// The characters the menu shows for a name: its UTF-8 characters when it is valid UTF-8, else
// those of its code page 932 reading, a mark for each byte that is no character counting one.
size_t DisplayedCharacterCount(const std::string& text)
{
    if (const std::optional<size_t> count = Utf8CharacterCount(text))
        return *count;
    const std::u16string decoded = TextCodec::ForCodePage(kDocumentCodePage).Decode(text);
    return static_cast<size_t>(std::count_if(decoded.begin(), decoded.end(),
                                             [](char16_t unit) { return unit < 0xDC00 || unit > 0xDFFF; }));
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
    if (DisplayedCharacterCount(path) <= maxLength)
        return path;
    size_t lastSlash = path.find_last_of('/');
    std::string fileName = FileNameOf(path);
    std::string root = !path.empty() && path.front() == '/' ? "/" : "";
    std::string tail = "/" + fileName;
    if (DisplayedCharacterCount(root + "..." + tail) > maxLength)
        return fileName;
    // Take trailing folders while they fit.
    size_t end = lastSlash;
    while (end != std::string::npos && end > 0) {
        size_t start = path.find_last_of('/', end - 1);
        if (start == std::string::npos)
            break;
        std::string candidate = path.substr(start, end - start) + tail;
        if (DisplayedCharacterCount(root + "..." + candidate) > maxLength)
            break;
        tail = candidate;
        end = start;
    }
    return root + "..." + tail;
}
