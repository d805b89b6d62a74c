// The file type's desktop entries as text: building and editing them.
#include "app/shell_entries.h"

namespace shell_entries {

namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

// The carriage return counts as a blank, so that files with CRLF line ends parse like those with
// LF. The result is a view into text; a text of blanks alone gives an empty one.
std::string_view Trim(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A line of a key file with its end kept, so that a rewrite gives other lines back unchanged.
struct Line {
    // Both members point into the text given to SplitKeyFile, so that text has to outlive the
    // lines.
    std::string_view raw;     // with its '\n', when it had one
    std::string_view content; // trimmed, without the line end
};

// The lines of a key file, or nothing when one is neither blank, a comment, a group header
// nor a key=value pair, or the text holds NUL or is not UTF-8.
std::optional<std::vector<Line>> SplitKeyFile(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos || !IsUtf8(text))
        return std::nullopt;
    std::vector<Line> lines;
    // The loop stops once start reaches the size, so a final '\n' does not add an empty last line:
    // "a=b\n" gives one line, and an empty text gives none.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        Line line{text.substr(start, next - start), Trim(text.substr(start, (end == std::string_view::npos ? text.size() : end) - start))};
        const std::string_view c = line.content;
        // The empty test comes first because front() and back() need a character. A line that
        // begins with '=' has an empty key and is not valid; one such line refuses the whole text,
        // so the functions below do not edit a list they cannot read in full.
        bool valid = c.empty() || c.front() == '#' || (c.front() == '[' && c.back() == ']') ||
                     (c.find('=') != std::string_view::npos && c.front() != '=');
        if (!valid)
            return std::nullopt;
        lines.push_back(line);
        start = next;
    }
    return lines;
}

bool IsGroup(const Line& line) { return !line.content.empty() && line.content.front() == '['; }

// A commented-out pair keeps its '#' in the key, so it does not match a MIME type. A line without
// '=' has the empty key.
std::string_view KeyOf(const Line& line)
{
    size_t equals = line.content.find('=');
    return equals == std::string_view::npos ? std::string_view() : Trim(line.content.substr(0, equals));
}

// Meant for a line that has a '='. Without one, npos + 1 wraps to 0 and the whole content comes
// back.
std::string_view ValueOf(const Line& line)
{
    return Trim(line.content.substr(line.content.find('=') + 1));
}

std::vector<std::string> SplitList(std::string_view value)
{
    std::vector<std::string> items;
    // With <= the loop also runs once for start == size, where it finds an empty item and drops
    // it; start then becomes size + 1 and the loop ends. "a;;b;" gives "a" and "b".
    for (size_t start = 0; start <= value.size();) {
        size_t end = value.find(';', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = Trim(value.substr(start, end - start));
        if (!item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// The index of the type's line in the default group (or npos), and of that group's header.
struct Found {
    size_t group = std::string::npos;
    size_t line = std::string::npos;
};

Found FindDefault(const std::vector<Line>& lines, std::string_view mimeType)
{
    // The first matching line wins. When the default group occurs twice, lines under both headers
    // are searched, but found.group stays at the first header. A header of another group ends the
    // search until the next default header, so the same type under "[Added Associations]" is
    // passed over.
    Found found;
    bool inGroup = false;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (IsGroup(lines[index])) {
            inGroup = lines[index].content == kDefaultGroup;
            if (inGroup && found.group == std::string::npos)
                found.group = index;
        } else if (inGroup && KeyOf(lines[index]) == mimeType && found.line == std::string::npos) {
            found.line = index;
        }
    }
    return found;
}

// Gives the lines back with the one at index replaced exchanged for *replacement, or left out when
// that is null. The replacement has to bring its own '\n', because the old line's end goes with
// it.
std::string Join(const std::vector<Line>& lines, size_t replaced, const std::string* replacement)
{
    std::string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index == replaced) {
            if (replacement)
                text += *replacement;
            continue;
        }
        text += lines[index].raw;
    }
    return text;
}

}  // namespace

bool IsUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The leading bits of the first byte give the length of the sequence; 0 marks a byte that
        // cannot start one, such as a stray continuation byte. The mask 0x7F >> length then keeps
        // the payload bits. For C3 A9 the length is 2, C3 & 0x1F is 3, and (3 << 6) | 0x29 is
        // 0xE9.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        unsigned int code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length, the smallest code that needs that many bytes. It refuses overlong
        // forms: C0 80 decodes to 0, which is below 0x80. Surrogates and codes above 0x10FFFF are
        // not valid UTF-8 either.
        static constexpr unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string QuoteExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A single % would start a field code in an Exec line; doubled, it stands for itself.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

std::string EscapeStringValue(std::string_view value)
{
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> DesktopEntryText(const DesktopEntry& entry)
{
    if (!IsUtf8(entry.launcher) || entry.launcher.find('\0') != std::string::npos)
        return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.4\n";
    text += "Name=" + EscapeStringValue(entry.name) + "\n";
    text += "Comment=" + EscapeStringValue(entry.comment) + "\n";
    // The order matters: the argument is quoted first, and the finished line is then escaped as a
    // string value, so the backslashes that quoting added are doubled. A launcher /opt/a$b is
    // quoted as "/opt/a\$b" and stored as "/opt/a\\$b". The %F stays outside the quoting, or its %
    // would be doubled and no files would be passed.
    text += "Exec=" + EscapeStringValue(QuoteExecArgument(entry.launcher) + " open %F") + "\n";
    text += "Icon=" + EscapeStringValue(entry.icon) + "\n";
    text += "MimeType=";
    for (const std::string& type : entry.mimeTypes)
        text += EscapeStringValue(type) + ";";
    text += "\n";
    // A handler of its file type, not an entry of the applications menu.
    text += "NoDisplay=true\n"
            "Terminal=false\n";
    text += "X-Tavix-Version=" + EscapeStringValue(entry.version) + "\n";
    return text;
}

std::vector<std::string> MimeappsLookupPaths(const std::string& configHome, const std::string& configDirs,
                                             const std::string& dataHome, const std::string& dataDirs,
                                             const std::string& currentDesktop)
{
    std::vector<std::string> desktops;
    // The colons become semicolons so that SplitList can do the splitting, and A to Z are lowered
    // in the same pass: "ubuntu:GNOME" gives "ubuntu" and "gnome". SplitList returns strings of
    // its own, so the lambda's temporary list may end before the loop body runs.
    for (const std::string& desktop : SplitList([&] {
             std::string list = currentDesktop;
             for (char& c : list)
                 c = c == ':' ? ';' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
             return list;
         }()))
        desktops.push_back(desktop);

    std::vector<std::string> folders{configHome};
    auto addList = [&folders](const std::string& list, const char* suffix) {
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            std::string folder = list.substr(start, end - start);
            // Trailing slashes go before the suffix is added, so "/usr/share/" becomes
            // "/usr/share/applications" without a double slash. The size test keeps "/" from
            // becoming empty.
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            if (!folder.empty())
                folders.push_back(folder + suffix);
            start = end + 1;
        }
    };
    addList(configDirs, "");
    folders.push_back(dataHome + "/applications");
    addList(dataDirs, "/applications");

    std::vector<std::string> paths;
    for (std::string folder : folders) {
        // A relative folder would depend on the current directory, so it is skipped, as is an
        // empty config home.
        if (folder.empty() || folder.front() != '/')
            continue;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        for (const std::string& desktop : desktops)
            paths.push_back(folder + "/" + desktop + "-mimeapps.list");
        paths.push_back(folder + "/mimeapps.list");
    }
    return paths;
}

std::optional<std::string> DefaultApplication(std::string_view text, std::string_view mimeType)
{
    std::optional<std::vector<Line>> lines = SplitKeyFile(text);
    if (!lines)
        return std::nullopt;
    Found found = FindDefault(*lines, mimeType);
    // An empty string means that the text was read but names no default, so a caller can go on to
    // the next file; nullopt means that the text could not be parsed. A line with an empty list
    // counts as naming none.
    if (found.line == std::string::npos)
        return std::string();
    std::vector<std::string> items = SplitList(ValueOf((*lines)[found.line]));
    return items.empty() ? std::string() : items.front();
}

std::optional<std::string> SetDefaultApplication(std::string_view text, std::string_view mimeType,
                                                 std::string_view desktopId)
{
    std::optional<std::vector<Line>> lines = SplitKeyFile(text);
    if (!lines)
        return std::nullopt;
    const std::string entry = std::string(mimeType) + "=" + std::string(desktopId) + ";\n";
    Found found = FindDefault(*lines, mimeType);
    // An existing line is replaced whole, so other ids listed on it are dropped. If it already
    // equals entry, the result equals the text, which lets the caller skip the write.
    if (found.line != std::string::npos)
        return Join(*lines, found.line, &entry);
    std::string result;
    if (found.group != std::string::npos) {
        for (size_t index = 0; index < lines->size(); ++index) {
            result += (*lines)[index].raw;
            if (index == found.group) {
                // The header may be the last line and lack its '\n'; without this one the entry
                // would be joined to the header.
                if (result.back() != '\n')
                    result += '\n';
                result += entry;
            }
        }
        return result;
    }
    // There is no default group yet, so one is appended. An empty text, as for a missing file,
    // becomes just the header and the entry.
    result = std::string(text);
    if (!result.empty() && result.back() != '\n')
        result += '\n';
    return result + std::string(kDefaultGroup) + "\n" + entry;
}

std::optional<std::string> RemoveDefaultApplication(std::string_view text, std::string_view mimeType,
                                                    std::string_view desktopId)
{
    std::optional<std::vector<Line>> lines = SplitKeyFile(text);
    if (!lines)
        return std::nullopt;
    Found found = FindDefault(*lines, mimeType);
    if (found.line == std::string::npos)
        return std::string(text);
    std::vector<std::string> items = SplitList(ValueOf((*lines)[found.line]));
    std::string rest;
    bool named = false;
    for (const std::string& item : items) {
        if (item == desktopId)
            named = true;
        else
            rest += item + ";";
    }
    // The text goes back untouched when the id is not on the line, so spacing and empty items
    // there are not rewritten.
    if (!named)
        return std::string(text);
    // A null replacement drops the line; the group's header stays even if nothing is left under
    // it. Otherwise the remaining ids keep their order: taking a from "a;b;c;" leaves "b;c;".
    if (rest.empty())
        return Join(*lines, found.line, nullptr);
    const std::string entry = std::string(mimeType) + "=" + rest + "\n";
    return Join(*lines, found.line, &entry);
}

std::optional<std::string> TemplatesFolder(std::string_view userDirs, const std::string& home)
{
    constexpr std::string_view key = "XDG_TEMPLATES_DIR=";
    for (size_t start = 0; start < userDirs.size();) {
        size_t end = userDirs.find('\n', start);
        if (end == std::string_view::npos)
            end = userDirs.size();
        std::string_view line = Trim(userDirs.substr(start, end - start));
        // Advanced before the tests, so that continue moves on to the next line.
        start = end + 1;
        if (line.substr(0, key.size()) != key)
            continue;
        std::string_view value = line.substr(key.size());
        // The first line with the key decides: if its value is not in double quotes, later lines
        // are not tried.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            path += value[i];
        }
        // "$HOME" counts only as a whole first component, so "$HOMEWORK/x" is not expanded and
        // then fails the absolute path test. With home "/home/u", "$HOME/Templates/" becomes
        // "/home/u/Templates" after the slashes are trimmed below.
        if (path.compare(0, 5, "$HOME") == 0 && (path.size() == 5 || path[5] == '/'))
            path = home + path.substr(5);
        if (path.empty() || path.front() != '/')
            return std::nullopt;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
    return std::nullopt;
}

std::map<std::string, std::string> ParseVersionBlock(std::string_view text)
{
    std::map<std::string, std::string> block;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // The line is already trimmed, so a key followed only by tabs has no tab left and is
        // skipped rather than stored with an empty value.
        size_t tab = line.find('\t');
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos)
            continue;
        // Several tabs may stand between key and value; the first one splits the line and Trim
        // removes the rest.
        std::string_view value = Trim(line.substr(tab + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A key that occurs again replaces the earlier value.
        block[std::string(Trim(line.substr(0, tab)))] = std::string(value);
    }
    return block;
}

}  // namespace shell_entries
