// The command texts of the desktop's requests: which texts are commands, and that any file
// name survives the way through FormatShellCommand and back.
#include <gtest/gtest.h>

#include "app/shell_command.h"

namespace {

// Checks ParseShellCommand and FormatShellCommand, first apart and then together. Two tests feed
// tables of literal texts to the parser: the first expects exact fields, the second expects no
// command at all. The other two start from a ShellCommand: one formats it and parses the result
// back, so both functions must agree on escaping, and one pins the formatted text itself.
struct GoodText {
    const char* text;
    ShellVerb verb;
    std::string file, printer, driver, port;
};

TEST(ShellCommand, ReadsTheThreeForms)
{
    // In the raw strings a backslash pair is two characters, as the parser sees them, and comes
    // back as one. The sixth text is an ordinary literal because it needs a real line feed and the
    // bytes FF and 81, which must pass without escapes.
    const GoodText cases[] = {
        {R"([open("/home/u/a.pl")])", ShellVerb::Open, "/home/u/a.pl", "", "", ""},
        {R"([print("/tmp/b c.pl")])", ShellVerb::Print, "/tmp/b c.pl", "", "", ""},
        {R"([printto("/x.pl","PDF","drv","port")])", ShellVerb::PrintTo, "/x.pl", "PDF", "drv", "port"},
        {R"([printto("/x.pl","","","")])", ShellVerb::PrintTo, "/x.pl", "", "", ""},
        {R"([open("/a\"b\\c.pl")])", ShellVerb::Open, "/a\"b\\c.pl", "", "", ""},
        {"[open(\"/new\nline\xff\x81.pl\")]", ShellVerb::Open, "/new\nline\xff\x81.pl", "", "", ""},
        {R"([open("/a,b)].pl")])", ShellVerb::Open, "/a,b)].pl", "", "", ""},
    };
    for (const GoodText& good : cases) {
        SCOPED_TRACE(good.text);
        std::optional<ShellCommand> command = ParseShellCommand(good.text);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->verb, good.verb);
        EXPECT_EQ(command->fileName, good.file);
        EXPECT_EQ(command->printerName, good.printer);
        EXPECT_EQ(command->driverName, good.driver);
        EXPECT_EQ(command->portName, good.port);
    }
}

TEST(ShellCommand, RefusesEveryOtherText)
{
    // These are std::string so that the last text can be given with its length; made from the bare
    // literal it would end at the embedded NUL.
    const std::string cases[] = {
        "",
        "[open()]",
        R"([open("")])",
        R"([open(/a.pl)])",
        R"([open("/a.pl"])",
        R"([open("/a.pl")])x)",
        R"( [open("/a.pl")])",
        R"([open("/a.pl") ])",
        R"([OPEN("/a.pl")])",
        R"([open("/a.pl","x")])",
        R"([print("/a.pl","PDF","d","p")])",
        R"([printto("/a.pl","PDF","d")])",
        R"([printto("/a.pl", "PDF","d","p")])",
        R"([open("/a\n.pl")])",           // only \" and \\ are escapes
        R"([open("/a.pl\")])",            // the closing quote escaped
        R"([open("/a"b.pl")])",           // a bare quote ends the name early
        R"([close("/a.pl")])",
        R"([open("/a.pl")][open("/b.pl")])",
        std::string("[open(\"/a\0b\")]", 15),
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(ParseShellCommand(text).has_value()) << text;
}

TEST(ShellCommand, AnyFileNameComesBackIntact)
{
    std::string everyByte;
    // Starts at 1 because no file name can hold a NUL. The counter is an int, since an unsigned
    // char would wrap from 255 to 0 and never end the loop.
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    // A name that ends in a backslash is the hard case: left single, that backslash would escape
    // the closing quote.
    const std::string names[] = {"/plain.pl", "/q\"uo\"te.pl", "/back\\slash\\", "/\"", "/\\\"", everyByte};
    for (ShellVerb verb : {ShellVerb::Open, ShellVerb::Print, ShellVerb::PrintTo}) {
        for (const std::string& name : names) {
            // Only the printto form has room for printer, driver and port, so for the other verbs
            // they must be empty or the comparisons below would fail. For PrintTo the name also
            // serves as the printer's, which tries the same bytes in a second argument.
            ShellCommand command{verb, name, verb == ShellVerb::PrintTo ? name : "", "d\"", "\\p"};
            if (verb != ShellVerb::PrintTo)
                command.driverName = command.portName = "";
            std::optional<ShellCommand> back = ParseShellCommand(FormatShellCommand(command));
            ASSERT_TRUE(back.has_value()) << FormatShellCommand(command);
            EXPECT_EQ(back->verb, verb);
            EXPECT_EQ(back->fileName, name);
            EXPECT_EQ(back->printerName, command.printerName);
            EXPECT_EQ(back->driverName, command.driverName);
            EXPECT_EQ(back->portName, command.portName);
        }
    }
}

TEST(ShellCommand, PlainNamesGiveTheRegisteredFormsThemselves)
{
    // Compared with fixed text, because a mistake made alike in both functions would survive the
    // round trip above.
    EXPECT_EQ(FormatShellCommand({ShellVerb::Open, "/a.pl", "", "", ""}), R"([open("/a.pl")])");
    EXPECT_EQ(FormatShellCommand({ShellVerb::PrintTo, "/a.pl", "P", "D", "O"}), R"([printto("/a.pl","P","D","O")])");
}

}  // namespace
