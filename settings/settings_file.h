#pragma once
// The settings file "Tavixpad.CFG" in the program directory: its path, reading and writing.

#include <cstddef>
#include <optional>

#include "files/cstring.h"
#include "settings/settings_format.h"

// The most a settings file is read: three lines of an extension and a folder.
constexpr size_t kSettingsFileLimit = 1024 * 1024;

CString SettingsFilePath();
// The values in the file, or nothing when it cannot be opened or read, is not a regular
// file or holds more than the bound (never reported).
std::optional<SettingsValues> LoadSettingsFile();
// Replaces the file with the three lines; raises CFileException. The start folder becomes
// the current directory once the lines are written, before the file is closed.
void SaveSettingsFile(const CString& extension, const CString& startFolder);
// Makes the folder the process's current directory; a folder that cannot be entered is ignored.
void SetCurrentFolder(const CString& folder);
