/*
 * Checks the two conversions between settings values and file bytes in memory, without touching a
 * file. Fixed values go through FormatSettings and are compared byte for byte. ParseSettings then
 * runs over a table in which each row becomes a test of its own, covering line ends, markers and
 * text that stops early. The last test feeds the output of the first function into the second,
 * tying the two halves together.
 */
#include "settings/settings_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(FormatSettings, WritesMarkerExtensionAndFolderEachWithCrLf)
{
    const CString fileBytes = FormatSettings("pl", "/srv/cgi/");
    EXPECT_EQ(fileBytes, "1\r\npl\r\n/srv/cgi/\r\n");
    EXPECT_EQ(fileBytes.size(), 18u);
}

TEST(FormatSettings, WritesValuesAsStored)
{
    // Empty values still get their lines, so the file keeps three line ends.
    EXPECT_EQ(FormatSettings("", ""), "1\r\n\r\n\r\n");
    EXPECT_EQ(FormatSettings(" .Pl ", "/srv/cgi"), "1\r\n .Pl \r\n/srv/cgi\r\n");
    // A folder whose last character's trail byte is 0x5C.
    EXPECT_EQ(FormatSettings("cgi", "/home/\x95\x5C"), "1\r\ncgi\r\n/home/\x95\x5C\r\n");
}

struct ParseCase {
    const char* name;
    std::string fileBytes;
    std::string extension;
    std::string startFolder;
    bool hasStartFolder;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ParseCase& testCase, std::ostream* out) { *out << testCase.name; }

class ParseSettingsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsTest, ReadsTextModeLines)
{
    const SettingsValues values = ParseSettings(GetParam().fileBytes);
    EXPECT_EQ(values.extension, GetParam().extension);
    EXPECT_EQ(values.hasStartFolder, GetParam().hasStartFolder);
    EXPECT_EQ(values.startFolder, GetParam().startFolder);
}

// Too long for a 256-byte line buffer, so cutting or splitting a line at that size would show.
const std::string k300(300, 'x');

// Only the CR directly before an LF belongs to the line end: "pl\r\r\n" gives "pl\r", and a CR at
// the very end of the bytes stays. Row names become test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseSettingsTest,
    testing::Values(
        ParseCase{"Example", "1\r\npl\r\n/srv/cgi/\r\n", "pl", "/srv/cgi/", true},
        ParseCase{"LfLineEnds", "1\npl\n/srv/cgi/\n", "pl", "/srv/cgi/", true},
        ParseCase{"MarkerZeroSkipsFolder", "0\r\ncgi\r\n/srv/cgi/\r\n", "cgi", "", false},
        ParseCase{"MarkerDoubleZero", "00\r\ncgi\r\n/srv/\r\n", "cgi", "/srv/", true},
        ParseCase{"MarkerBlankZero", " 0\r\ncgi\r\n/srv/\r\n", "cgi", "/srv/", true},
        ParseCase{"MarkerZeroBlank", "0 \r\ncgi\r\n/srv/\r\n", "cgi", "/srv/", true},
        ParseCase{"MarkerTwo", "2\r\ncgi\r\n/srv/\r\n", "cgi", "/srv/", true},
        ParseCase{"MarkerEmpty", "\r\ncgi\r\n/srv/\r\n", "cgi", "/srv/", true},
        ParseCase{"EmptyFile", "", "", "", true},
        ParseCase{"OnlyMarker", "1\n", "", "", true},
        ParseCase{"OnlyLfs", "\n\n\n", "", "", true},
        ParseCase{"TwoLines", "1\r\npl\r\n", "pl", "", true},
        ParseCase{"LastLineWithoutLf", "1\r\npl\r\n/srv/cgi", "pl", "/srv/cgi", true},
        ParseCase{"EofInExtension", "1\r\np\x1Al\r\n/srv/\r\n", "p", "", true},
        ParseCase{"EofEndsFolder", "1\r\npl\r\n/srv\x1A/\r\n", "pl", "/srv", true},
        ParseCase{"LinesOf300", "1\r\n" + k300 + "\r\n" + k300 + "\r\n", k300, k300, true},
        ParseCase{"NothingTrimmed", "1\r\n .pl \t\r\n /srv/cgi/ \r\n", " .pl \t", " /srv/cgi/ ",
                  true},
        ParseCase{"LoneCrStays", "1\r\np\rl\r\n/srv/\r", "p\rl", "/srv/\r", true},
        ParseCase{"CrCrLfKeepsFirstCr", "1\r\npl\r\r\n/srv/\r\n", "pl\r", "/srv/", true},
        ParseCase{"FurtherLinesIgnored", "1\r\npl\r\n/srv/\r\nmore\r\n", "pl", "/srv/", true},
        ParseCase{"DoubleByteFolder", "1\r\npl\r\n/home/\x95\x5C\r\n", "pl", "/home/\x95\x5C",
                  true}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseSettings, ReadsBackWhatFormatWrites)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pl", "/srv/cgi/"}, {"", ""}, {"htm", "/srv/cgi"}, {".txt ", " /a b/"}};
    for (const auto& [extension, folder] : cases) {
        // The round trip holds for values without LF or 0x1A, which would end a line or the text
        // early.
        const SettingsValues values = ParseSettings(FormatSettings(extension, folder));
        EXPECT_EQ(values.extension, extension);
        EXPECT_EQ(values.startFolder, folder);
        // FormatSettings writes the marker "1", so the folder is read back even when it is empty.
        EXPECT_TRUE(values.hasStartFolder);
    }
}

} // namespace
