#pragma once
// An INI profile as the private-profile functions edit it: sections and keys compared
// without regard to letter case, other sections and lines kept as they stand. Blanks
// around a value are not part of it; a value in double quotes is read without them, so a
// value with blanks at either end is written quoted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProfileIni {
public:
    static ProfileIni Parse(std::string_view text);
    std::string Serialize() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Replaces the key's value, adding the key (and the section) when missing. A value
    // holds no line break (CR or LF): one that does is a caller's fault.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void DeleteSection(std::string_view section);

private:
    struct Line {
        std::string text;   // the line as read, or as written for a key set here
        std::string key;    // empty for lines that are not key=value
        std::string value;  // without the blanks around it and its quotes
    };
    struct Section {
        std::string name;   // empty for lines before the first section
        std::vector<Line> lines;
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    std::vector<Section> m_sections;
};
