// The settings file in the program directory: its path, reading and writing it; the start folder
// made the current one.
#include "settings/settings_file.h"

#include <unistd.h>

#include "files/file.h"
#include "settings/program_dir.h"

CString SettingsFilePath()
{
    return GetProgramDirectory() + "Tavixpad.CFG";
}

std::optional<SettingsValues> LoadSettingsFile()
{
    // Not a regular file, unreadable or over the bound: as if there were none.
    CFile file;
    if (!file.Open(SettingsFilePath(), CFile::modeRead | CFile::typeBinary))
        return std::nullopt;
    try {
        std::optional<std::string> bytes = file.ReadToEnd(kSettingsFileLimit);
        file.Close();
        if (!bytes)
            return std::nullopt;
        return ParseSettings(*bytes);
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

void SaveSettingsFile(const CString& extension, const CString& startFolder)
{
    CFile file(SettingsFilePath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    CString bytes = FormatSettings(extension, startFolder);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    SetCurrentFolder(startFolder);
    file.Close();
}

void SetCurrentFolder(const CString& folder)
{
    if (!folder.empty())
        (void)::chdir(folder.c_str());
}
