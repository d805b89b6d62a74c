// The INI profile's text: parsing, lookup and editing that keep what they do not touch.
#include "platform/profile_ini.h"

#include <algorithm>
#include <cctype>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The CR goes only from the end: Parse splits at LF, so a CRLF line still carries it there.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A value in a pair of double quotes is the text between them.
std::string_view Unquote(std::string_view value)
{
    // A lone quote is both front and back, so the size test keeps it as plain text.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// Quotes what reading would otherwise change: blanks at either end, or quotes around it.
std::string Quote(std::string_view value)
{
    // A value already in quotes gets a second pair, since Unquote strips just one: "a" is written
    // as ""a"" and read back as "a".
    const bool quoted = !value.empty() &&
        (IsBlank(value.front()) || IsBlank(value.back()) || Unquote(value).size() != value.size());
    return quoted ? "\"" + std::string(value) + "\"" : std::string(value);
}

}  // namespace

ProfileIni ProfileIni::Parse(std::string_view text)
{
    ProfileIni ini;
    // The unnamed section comes first, so back() is valid for lines before any header.
    ini.m_sections.push_back({});
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // On a last line without LF, end + 1 would wrap to 0 and the loop would never finish.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.find(']') != std::string_view::npos) {
            // For "[ Main ]" the bracket is at 7, so six characters are taken and trimmed to
            // "Main".
            ini.m_sections.push_back({std::string(Trim(line.substr(1, line.find(']') - 1))), {}});
            continue;
        }
        size_t equals = line.find('=');
        // Finding "=" also proves the line is not empty, which front() needs. Comments and lines
        // starting with "=" fall through and are stored without a key.
        if (equals != std::string_view::npos && line.front() != ';' && equals > 0) {
            ini.m_sections.back().lines.push_back({std::string(line), std::string(Trim(line.substr(0, equals))),
                                                   std::string(Unquote(Trim(line.substr(equals + 1))))});
        } else if (!line.empty()) {
            ini.m_sections.back().lines.push_back({std::string(line), {}, {}});
        }
    }
    return ini;
}

std::string ProfileIni::Serialize() const
{
    std::string text;
    for (const Section& section : m_sections) {
        if (!section.name.empty())
            text += "[" + section.name + "]\r\n";
        else if (section.lines.empty())
            continue;
        for (const Line& line : section.lines)
            text += line.text + "\r\n";
    }
    return text;
}

ProfileIni::Section* ProfileIni::FindSection(std::string_view name)
{
    // The first section of a name wins, so Get and Set never reach a later duplicate.
    for (Section& section : m_sections)
        if (!section.name.empty() && EqualNoCase(section.name, name))
            return &section;
    return nullptr;
}

const ProfileIni::Section* ProfileIni::FindSection(std::string_view name) const
{
    return const_cast<ProfileIni*>(this)->FindSection(name);
}

std::optional<std::string> ProfileIni::Get(std::string_view sectionName, std::string_view key) const
{
    // A key with an empty value yields an empty string, not nullopt.
    if (const Section* section = FindSection(sectionName))
        for (const Line& line : section->lines)
            if (!line.key.empty() && EqualNoCase(line.key, key))
                return line.value;
    return std::nullopt;
}

void ProfileIni::Set(std::string_view sectionName, std::string_view key, std::string_view value)
{
    Section* section = FindSection(sectionName);
    if (!section) {
        m_sections.push_back({std::string(sectionName), {}});
        // Taken after push_back, which may move the sections and invalidate older pointers to
        // them.
        section = &m_sections.back();
    }
    for (Line& line : section->lines) {
        if (!line.key.empty() && EqualNoCase(line.key, key)) {
            line.value = std::string(value);
            // The key keeps the spelling it was read with. Only the text is quoted; the value
            // stays as Get returns it.
            line.text = line.key + "=" + Quote(value);
            return;
        }
    }
    section->lines.push_back({std::string(key) + "=" + Quote(value), std::string(key), std::string(value)});
}

void ProfileIni::DeleteSection(std::string_view sectionName)
{
    // Unlike lookup, this removes every section of that name; the unnamed one always stays.
    m_sections.erase(std::remove_if(m_sections.begin(), m_sections.end(),
                                    [&](const Section& section) {
                                        return !section.name.empty() && EqualNoCase(section.name, sectionName);
                                    }),
                     m_sections.end());
}
