// The settings file's reader on arbitrary bytes, and its writer read back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "settings/settings_format.h"

namespace {

// A value the file can hold: a line of its own that text-mode reading gives back as it was.
bool CanBeStored(std::string_view value)
{
    return value.find_first_of("\r\n\x1A") == std::string_view::npos;
}

void CheckFormatReadsBack(const CString& extension, const CString& startFolder)
{
    if (!CanBeStored(extension) || !CanBeStored(startFolder))
        return;
    const SettingsValues again = ParseSettings(FormatSettings(extension, startFolder));
    FuzzCheck(again.hasStartFolder, "a written file has its start folder");
    FuzzCheck(again.extension == extension, "the extension reads back as written");
    FuzzCheck(again.startFolder == startFolder, "the start folder reads back as written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
    const SettingsValues values = ParseSettings(fileBytes);
    FuzzCheck(values.hasStartFolder || values.startFolder.empty(),
              "no start folder is read after the marker 0");
    CheckFormatReadsBack(values.extension, values.startFolder);

    // Values of any bytes, split at the first NUL: the writer stores them as given.
    const size_t nul = fileBytes.find('\0');
    if (nul != std::string_view::npos)
        CheckFormatReadsBack(CString(fileBytes.substr(0, nul)), CString(fileBytes.substr(nul + 1)));
    return 0;
}
