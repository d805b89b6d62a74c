#pragma once
// The file type's entries for freedesktop desktops, as text: the desktop entry, the default
// application in mimeapps.list, the templates folder of user-dirs.dirs and the version block.
// Reading and writing the files is the caller's; these functions only build and edit text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell_entries {

// One argument of an Exec line, quoted by the desktop entry rules (always in double quotes,
// with " ` $ \ escaped by a backslash, and % doubled), before the string-value escapes.
std::string QuoteExecArgument(std::string_view argument);
// A string value as a desktop entry stores it: backslash, newline, tab and CR escaped.
std::string EscapeStringValue(std::string_view value);

struct DesktopEntry {
    std::string name;          // the type's readable name
    std::string comment;       // the program's description
    std::string launcher;      // full path of the program the entry runs
    std::string icon;          // icon name in the theme
    std::vector<std::string> mimeTypes;
    std::string version;       // the program's version, in X-Tavix-Version
};
// The text of the entry, running "<launcher> open %F"; nothing when the launcher's path is
// not UTF-8, which a desktop entry cannot hold.
std::optional<std::string> DesktopEntryText(const DesktopEntry& entry);

// The mimeapps.list files in lookup order: per folder the desktop-specific files of
// $XDG_CURRENT_DESKTOP (lower case), then mimeapps.list; config home, config dirs, then
// data home and data dirs (each with "/applications").
std::vector<std::string> MimeappsLookupPaths(const std::string& configHome, const std::string& configDirs,
                                             const std::string& dataHome, const std::string& dataDirs,
                                             const std::string& currentDesktop);

// What a mimeapps.list says about a type's default: nothing when the text cannot be parsed,
// else the first desktop id of "[Default Applications]", empty when it names none.
std::optional<std::string> DefaultApplication(std::string_view text, std::string_view mimeType);
// The text with "type=desktopId;" as the type's default, every other line kept byte for
// byte; nothing when the text cannot be parsed.
std::optional<std::string> SetDefaultApplication(std::string_view text, std::string_view mimeType,
                                                 std::string_view desktopId);
// The text with desktopId taken out of the type's default (the line removed when it names
// nothing else); nothing when the text cannot be parsed.
std::optional<std::string> RemoveDefaultApplication(std::string_view text, std::string_view mimeType,
                                                    std::string_view desktopId);

// XDG_TEMPLATES_DIR of a user-dirs.dirs text, "$HOME" replaced by home; nothing when the
// file names none or names a relative path.
std::optional<std::string> TemplatesFolder(std::string_view userDirs, const std::string& home);

// The version block: "KEY<TAB>value" lines, values in double quotes when they are strings;
// '#' starts a comment line.
std::map<std::string, std::string> ParseVersionBlock(std::string_view text);

bool IsUtf8(std::string_view bytes);

}  // namespace shell_entries
