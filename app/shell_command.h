#pragma once
// The command texts of the desktop's requests: "[open("FILE")]", "[print("FILE")]" and
// "[printto("FILE","PRINTER","DRIVER","PORT")]". Inside the quotes a backslash escapes a
// double quote or a backslash, so that any file name (any bytes but NUL) travels intact.

#include <optional>
#include <string>
#include <string_view>

enum class ShellVerb { Open, Print, PrintTo };

struct ShellCommand {
    ShellVerb verb = ShellVerb::Open;
    std::string fileName;
    std::string printerName;   // printto only
    std::string driverName;    // printto only
    std::string portName;      // printto only
};

// The command of a text of exactly one of the three forms, or nothing: other forms, a
// stray byte, an unknown escape, a NUL or an empty file name are not commands.
std::optional<ShellCommand> ParseShellCommand(std::string_view text);

// The text that ParseShellCommand reads back as that command.
std::string FormatShellCommand(const ShellCommand& command);
