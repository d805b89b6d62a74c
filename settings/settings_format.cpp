// The settings file's bytes: writing the two values and reading them back.
#include "settings/settings_format.h"

namespace {

// Hands out the lines of a text-mode file one by one.
class TextModeLines {
public:
    explicit TextModeLines(std::string_view fileBytes)
        : m_rest(fileBytes.substr(0, fileBytes.find('\x1A')))
    {
    }

    // The next line without its line end; empty once the data is used up.
    CString Next()
    {
        const size_t lineFeed = m_rest.find('\n');
        std::string_view line = m_rest.substr(0, lineFeed);
        m_rest.remove_prefix(lineFeed == std::string_view::npos ? m_rest.size() : lineFeed + 1);
        // Only a CR directly before the LF belongs to the line end.
        if (lineFeed != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return CString(line);
    }

private:
    std::string_view m_rest;
};

} // namespace

CString FormatSettings(const CString& extension, const CString& startFolder)
{
    CString fileBytes = "1\r\n";
    fileBytes += extension;
    fileBytes += "\r\n";
    fileBytes += startFolder;
    fileBytes += "\r\n";
    return fileBytes;
}

SettingsValues ParseSettings(std::string_view fileBytes)
{
    TextModeLines lines(fileBytes);
    const CString marker = lines.Next();
    SettingsValues values;
    values.extension = lines.Next();
    values.hasStartFolder = marker != "0";
    if (values.hasStartFolder)
        values.startFolder = lines.Next();
    return values;
}
