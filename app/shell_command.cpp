// The command texts of the desktop's requests: writing and reading them.
#include "app/shell_command.h"

#include <vector>

namespace {

// Reads one quoted argument at text[pos]; pos ends past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view text, size_t& pos)
{
    // A failure may leave pos in the middle of the argument, so ParseShellCommand gives up at once
    // instead of reading on from there.
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return value;
        }
        if (c == '\0')
            return std::nullopt;
        // The byte after a backslash is taken literally, so an escaped quote does not end the
        // argument: "a\"b" yields a"b. A backslash before another byte, or as the last byte of the
        // text, refuses the argument.
        if (c == '\\') {
            if (++pos >= text.size() || (text[pos] != '"' && text[pos] != '\\'))
                return std::nullopt;
            c = text[pos];
        }
        value += c;
    }
    return std::nullopt;
}

// The inverse of ReadQuoted: the value a"b\c is appended as "a\"b\\c".
void AppendQuoted(std::string& out, std::string_view value)
{
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::optional<ShellCommand> ParseShellCommand(std::string_view text)
{
    struct Form { std::string_view name; ShellVerb verb; size_t arguments; };
    // Each name includes its opening parenthesis, so "[print(" cannot match a text that begins
    // with "[printto(", and the order of the rows does not matter.
    static constexpr Form forms[] = {
        {"[open(", ShellVerb::Open, 1}, {"[print(", ShellVerb::Print, 1}, {"[printto(", ShellVerb::PrintTo, 4}};
    for (const Form& form : forms) {
        if (text.substr(0, form.name.size()) != form.name)
            continue;
        size_t pos = form.name.size();
        std::vector<std::string> arguments;
        for (size_t index = 0; index < form.arguments; ++index) {
            // The size test has to come before text[pos++], which checks the comma and steps over
            // it to the next opening quote.
            if (index > 0 && (pos >= text.size() || text[pos++] != ','))
                return std::nullopt;
            std::optional<std::string> argument = ReadQuoted(text, pos);
            if (!argument)
                return std::nullopt;
            arguments.push_back(std::move(*argument));
        }
        // Only the two closing characters may be left, so a surplus argument or a trailing newline
        // is refused. Printer, driver and port may be empty; the file name may not.
        if (text.substr(pos) != ")]" || arguments[0].empty())
            return std::nullopt;
        ShellCommand command;
        command.verb = form.verb;
        command.fileName = std::move(arguments[0]);
        if (form.verb == ShellVerb::PrintTo) {
            command.printerName = std::move(arguments[1]);
            command.driverName = std::move(arguments[2]);
            command.portName = std::move(arguments[3]);
        }
        return command;
    }
    return std::nullopt;
}

std::string FormatShellCommand(const ShellCommand& command)
{
    // Nothing is checked here: the text reads back only when the file name is not empty and no
    // written string holds a NUL.
    std::string text;
    switch (command.verb) {
    case ShellVerb::Open: text = "[open("; break;
    case ShellVerb::Print: text = "[print("; break;
    case ShellVerb::PrintTo: text = "[printto("; break;
    }
    AppendQuoted(text, command.fileName);
    if (command.verb == ShellVerb::PrintTo) {
        for (const std::string* part : {&command.printerName, &command.driverName, &command.portName}) {
            text += ',';
            AppendQuoted(text, *part);
        }
    }
    text += ")]";
    return text;
}
