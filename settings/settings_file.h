#pragma once
// The settings file "Tavixpad.CFG" beside the program: its path, reading and writing.

#include <optional>

#include "platform/cstring.h"
#include "settings/settings_format.h"

CString SettingsFilePath();
// The values in the file, or nothing when it cannot be opened or read (never reported).
std::optional<SettingsValues> LoadSettingsFile();
// Replaces the file with the three lines; raises CFileException. The start folder becomes
// the current directory once the lines are written, before the file is closed.
void SaveSettingsFile(const CString& extension, const CString& startFolder);
// Makes the folder the process's current directory; a folder that cannot be entered is ignored.
void SetCurrentFolder(const CString& folder);
