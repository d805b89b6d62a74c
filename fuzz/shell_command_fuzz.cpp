// The parser of the desktop's command texts on arbitrary bytes: whatever it accepts comes
// back the same through the formatter, and any file name it is handed survives the round.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell_command.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (std::optional<ShellCommand> command = ParseShellCommand(input)) {
        FuzzCheck(!command->fileName.empty(), "an accepted command names a file");
        std::optional<ShellCommand> again = ParseShellCommand(FormatShellCommand(*command));
        FuzzCheck(again.has_value(), "a formatted command parses");
        FuzzCheck(again->verb == command->verb && again->fileName == command->fileName &&
                      again->printerName == command->printerName && again->driverName == command->driverName &&
                      again->portName == command->portName,
                  "a command survives formatting and parsing");
    }

    // The input as a file name: any bytes but NUL reach the other side intact.
    std::string name = input;
    for (char& c : name)
        if (c == '\0')
            c = '/';
    if (!name.empty()) {
        ShellCommand printTo{ShellVerb::PrintTo, name, name, name, name};
        std::optional<ShellCommand> back = ParseShellCommand(FormatShellCommand(printTo));
        FuzzCheck(back && back->fileName == name && back->printerName == name && back->portName == name,
                  "any file name survives the round");
    }
    return 0;
}
