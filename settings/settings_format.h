#pragma once
// The bytes of the settings file "Tavixpad.CFG": three lines, each ending in CR LF
// (marker, preferred extension, start folder).

#include <string_view>

#include "files/cstring.h"

// The file's bytes for the two values: "1", the extension and the start folder, each
// followed by CR LF, the values as stored.
CString FormatSettings(const CString& extension, const CString& startFolder);

struct SettingsValues {
    CString extension;    // line 2, as read
    CString startFolder;  // line 3, as read; empty when hasStartFolder is false
    bool hasStartFolder;  // false only when line 1 is exactly "0": line 3 is then not read
};

// Reads the file's bytes as text-mode lines: the data ends at the first 0x1A; CR LF reads as
// LF, a lone CR stays; lines end at LF, the last one may lack it; a missing line reads empty;
// nothing is trimmed.
SettingsValues ParseSettings(std::string_view fileBytes);
