/*
 * Checks how ParseCommandLine turns an argument list into a CCommandLineInfo. A table of cases
 * pairs arguments with the record they must leave, and one parameterised test compares the record
 * field by field. Two further tests look at the parser's steps: whether the final step runs, and
 * what is handed to the overridable ParseParam. All of them go through ParseArguments, which puts
 * a program path in front of the arguments.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

void ParseArguments(CCommandLineInfo& info, const std::vector<std::string>& arguments)
{
    // The first entry stands for the program and is not parsed as an argument, so an empty list
    // still gives an argc of 1.
    std::vector<const char*> argv{"/usr/bin/Tavix"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The pointers in argv refer to the strings in arguments, which the caller keeps alive until
    // the parser has returned.
    ParseCommandLine(info, static_cast<int>(argv.size()), argv.data());
}

// The record after parsing; each setter names a field that differs from the initial record.
struct Expected {
    // The defaults are the record expected when no arguments are given: a new file, with the
    // splash shown.
    int shellCommand = CCommandLineInfo::FileNew;
    std::string fileName;
    std::string printerName;
    std::string driverName;
    std::string portName;
    BOOL showSplash = TRUE;
    BOOL runEmbedded = FALSE;
    BOOL runAutomated = FALSE;
    BOOL notUnderUserControl = FALSE;

    // Works on a copy and returns it, so calls can be chained from Expected{} in any order and
    // each case spells out only what differs from the defaults.
    Expected Command(int command) const { Expected e = *this; e.shellCommand = command; return e; }
    Expected File(std::string name) const { Expected e = *this; e.fileName = name; return e; }
    Expected Printer(std::string printer, std::string driver, std::string port) const
    {
        Expected e = *this;
        e.printerName = printer;
        e.driverName = driver;
        e.portName = port;
        return e;
    }
    Expected NoSplash() const { Expected e = *this; e.showSplash = FALSE; return e; }
    Expected Embedded() const { Expected e = *this; e.runEmbedded = TRUE; return e; }
    Expected Automated() const { Expected e = *this; e.runAutomated = TRUE; return e; }
    Expected NotUnderUserControl() const
    {
        Expected e = *this;
        e.notUnderUserControl = TRUE;
        return e;
    }
};

struct CommandLineCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> arguments;
    Expected expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase& testCase, std::ostream* out) { *out << testCase.name; }

class ParseCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLineTest, FillsTheRecord)
{
    CCommandLineInfo info;
    ParseArguments(info, GetParam().arguments);
    const Expected& expected = GetParam().expected;
    EXPECT_EQ(info.m_nShellCommand, expected.shellCommand);
    EXPECT_EQ(info.m_strFileName, expected.fileName);
    EXPECT_EQ(info.m_strPrinterName, expected.printerName);
    EXPECT_EQ(info.m_strDriverName, expected.driverName);
    EXPECT_EQ(info.m_strPortName, expected.portName);
    EXPECT_EQ(info.m_bShowSplash, expected.showSplash);
    EXPECT_EQ(info.m_bRunEmbedded, expected.runEmbedded);
    EXPECT_EQ(info.m_bRunAutomated, expected.runAutomated);
    EXPECT_EQ(info.m_bNotUnderUserControl, expected.notUnderUserControl);
}

using Info = CCommandLineInfo;

// After /pt the plain arguments fill file, printer, driver and port in that order, and a fifth is
// dropped. With "a.pl", "x", "/pt", "Laser" the file is already set and x is dropped, so Laser
// becomes the printer. With "/pt", "a.pl", "/p", "Laser" the later /p changes the command to
// FilePrint, so Laser is one plain argument too many and is dropped. Switches must match in case:
// -P is ignored, and a.pl after it is simply opened.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    testing::Values(
        CommandLineCase{"NoArguments", {}, Expected{}},
        CommandLineCase{"OneFile", {"a.pl"}, Expected{}.Command(Info::FileOpen).File("a.pl")},
        CommandLineCase{"TwoFilesOnlyFirst", {"a.pl", "b.pl"},
                        Expected{}.Command(Info::FileOpen).File("a.pl")},
        CommandLineCase{"AbsolutePathIsAFile", {"/srv/cgi/a.pl"},
                        Expected{}.Command(Info::FileOpen).File("/srv/cgi/a.pl")},
        CommandLineCase{"Print", {"/p", "a.pl"}, Expected{}.Command(Info::FilePrint).File("a.pl")},
        CommandLineCase{"PrintWithDash", {"-p", "/srv/a.pl"},
                        Expected{}.Command(Info::FilePrint).File("/srv/a.pl")},
        CommandLineCase{"PrintSwitchAfterFile", {"a.pl", "/p"},
                        Expected{}.Command(Info::FilePrint).File("a.pl")},
        CommandLineCase{"PrintWithoutFile", {"/p"}, Expected{}.Command(Info::FilePrint)},
        CommandLineCase{"PrintToFillsAllFourFifthIgnored",
                        {"/pt", "a.pl", "Laser", "winspool", "lp0", "fifth"},
                        Expected{}.Command(Info::FilePrintTo).File("a.pl")
                            .Printer("Laser", "winspool", "lp0")},
        CommandLineCase{"PrintToPartial", {"/pt", "a.pl", "Laser"},
                        Expected{}.Command(Info::FilePrintTo).File("a.pl")
                            .Printer("Laser", "", "")},
        CommandLineCase{"ParametersBeforePrintToIgnored", {"a.pl", "x", "/pt", "Laser"},
                        Expected{}.Command(Info::FilePrintTo).File("a.pl")
                            .Printer("Laser", "", "")},
        CommandLineCase{"PrintAfterPrintToStopsPrinterNames", {"/pt", "a.pl", "/p", "Laser"},
                        Expected{}.Command(Info::FilePrint).File("a.pl")},
        CommandLineCase{"Dde", {"/dde"}, Expected{}.Command(Info::FileDDE).NotUnderUserControl()},
        CommandLineCase{"Embedding", {"/Embedding"},
                        Expected{}.NoSplash().Embedded().NotUnderUserControl()},
        CommandLineCase{"EmbeddingWithFile", {"-Embedding", "a.pl"},
                        Expected{}.Command(Info::FileOpen).File("a.pl").NoSplash().Embedded()
                            .NotUnderUserControl()},
        CommandLineCase{"Automation", {"-Automation"},
                        Expected{}.NoSplash().Automated().NotUnderUserControl()},
        CommandLineCase{"Unregister", {"/Unregister"}, Expected{}.Command(Info::AppUnregister)},
        CommandLineCase{"OtherCaseIgnored", {"/DDE", "-P", "/unregister"}, Expected{}},
        CommandLineCase{"UpperCaseSwitchBeforeFile", {"-P", "a.pl"},
                        Expected{}.Command(Info::FileOpen).File("a.pl")},
        CommandLineCase{"UnknownSwitchesIgnored", {"/x", "--dde", "/ptx"}, Expected{}},
        CommandLineCase{"LoneSlashAndDashIgnored", {"/", "-", "a.pl"},
                        Expected{}.Command(Info::FileOpen).File("a.pl")}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(ParseCommandLine, FinalStepRunsOnlyWhenThereAreArguments)
{
    CCommandLineInfo withoutArguments;
    // Set to the opposite of its default, so that the final step shows itself by turning the flag
    // back to TRUE. Without arguments it stays FALSE.
    withoutArguments.m_bShowSplash = FALSE;
    ParseArguments(withoutArguments, {});
    EXPECT_EQ(withoutArguments.m_bShowSplash, FALSE);

    CCommandLineInfo withArgument;
    withArgument.m_bShowSplash = FALSE;
    // The switch is unknown and changes nothing by itself, but as the last argument it still
    // brings on the final step.
    ParseArguments(withArgument, {"/x"});
    EXPECT_EQ(withArgument.m_bShowSplash, TRUE);
}

// Records what the parser hands to the overridable step.
class RecordingInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* param, BOOL isFlag, BOOL isLast) override
    {
        // The tuple's std::string copies the text, so the record does not depend on how long param
        // stays valid.
        calls.emplace_back(param, isFlag, isLast);
        // The base step still has to run, or the record would stay unfilled and the check of
        // m_nShellCommand below would fail.
        CCommandLineInfo::ParseParam(param, isFlag, isLast);
    }
    std::vector<std::tuple<std::string, BOOL, BOOL>> calls;
};

TEST(ParseCommandLine, HandsEachArgumentToParseParamWithoutItsSwitchCharacter)
{
    RecordingInfo info;
    // "/p" arrives as "p" with the flag set, while "/srv/a.pl" keeps its slash and counts as a
    // plain argument. The lone "/" arrives as an empty switch, and being the last argument it is
    // the one call with isLast TRUE.
    ParseArguments(info, {"/p", "-x", "a.pl", "/srv/a.pl", "/"});
    const std::vector<std::tuple<std::string, BOOL, BOOL>> expected{
        {"p", TRUE, FALSE},
        {"x", TRUE, FALSE},
        {"a.pl", FALSE, FALSE},
        {"/srv/a.pl", FALSE, FALSE},
        {"", TRUE, TRUE},
    };
    EXPECT_EQ(info.calls, expected);
    // The file name that follows /p must not turn the command into FileOpen.
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FilePrint);
}

} // namespace
