#pragma once
// Parsers of the resource data files in res/: the string table, menus, accelerator
// tables, toolbars and dialog templates. Pure: the files are handed in as text.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/types.h"

namespace res {

// A malformed resource file; the message names the line.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// id -> text (UTF-8), escapes already resolved.
using StringTable = std::map<UINT, std::string>;

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    std::string text;               // with "&" access keys and "\t" before the key text
    UINT id = 0;                    // Command only
    bool grayed = false;            // disabled in the resource
    std::vector<MenuItem> children; // Popup only
};

struct Menu {
    UINT id = 0;
    std::vector<MenuItem> popups;   // the menu bar, left to right
};

struct Accelerator {
    std::string key;                // Qt-style key text: "Ctrl+N", "Alt+Backspace", "Shift+F6"
    UINT command = 0;
};

struct AcceleratorTable {
    UINT id = 0;
    std::vector<Accelerator> entries;
};

struct Toolbar {
    UINT id = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<UINT> buttons;      // ID_SEPARATOR (0) for a separator
};

struct DialogControl {
    enum class Kind { DefPushButton, PushButton, Edit, StaticText, Icon, Bitmap };
    Kind kind = Kind::StaticText;
    int id = -1;
    std::string text;               // for Icon and Bitmap: the resource id in decimal
    int x = 0, y = 0, cx = 0, cy = 0;   // dialog units
    std::vector<std::string> styles;    // e.g. "WS_TABSTOP", "WS_GROUP", "ES_AUTOHSCROLL", "SS_SUNKEN"
};

struct DialogTemplate {
    UINT id = 0;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;   // dialog units
    std::string fontName;
    int fontPointSize = 0;
    std::vector<std::string> styles;
    std::vector<DialogControl> controls;    // template order = tab order
};

StringTable ParseStringTable(std::string_view text);
std::vector<Menu> ParseMenus(std::string_view text);
std::vector<AcceleratorTable> ParseAccelerators(std::string_view text);
std::vector<Toolbar> ParseToolbars(std::string_view text);
std::vector<DialogTemplate> ParseDialogs(std::string_view text);

}  // namespace res
