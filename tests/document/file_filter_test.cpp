/*
 * Checks the name pattern and filter text built for a file dialog from an extension, and the pairs
 * a dialog gets when such a text is split. One table of extensions drives three parameterised
 * tests, so each row is checked for its open pattern, open filter and save filter. The tests after
 * it split built and hand-written texts and compare the resulting descriptions and patterns.
 */
#include "document/file_filter.h"
#include "platform/filter_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const char* const kPerlFirst =
    "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||";
const char* const kCgiFirst =
    "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||";
// Differs from the save text only in its leading blank, which the tests compare exactly. Splitting
// drops the blank, so the dialog's entries are not affected.
const char* const kTextFirstOpen =
    " Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||";
const char* const kTextFirstSave =
    "Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||";
// A std::string, because the table joins it to literals with +, which two C strings do not allow.
const std::string kRestAfterOwnType =
    "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||";

struct FilterCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* extension;
    std::string openPattern;
    std::string openFilter;
    std::string saveFilter;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FilterCase& testCase, std::ostream* out) { *out << testCase.name; }

class FileFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, OpenPattern)
{
    EXPECT_EQ(BuildOpenPattern(GetParam().extension), GetParam().openPattern);
}

TEST_P(FileFilterTest, OpenFilter)
{
    EXPECT_EQ(BuildFileFilter(GetParam().extension, FileDialogKind::Open), GetParam().openFilter);
}

TEST_P(FileFilterTest, SaveFilter)
{
    EXPECT_EQ(BuildFileFilter(GetParam().extension, FileDialogKind::Save), GetParam().saveFilter);
}

// A known type is matched whole and without regard to case. A mere prefix such as "p", or "pl "
// with a blank after it, falls to the general case and is kept exactly as given.
INSTANTIATE_TEST_SUITE_P(
    Extensions, FileFilterTest,
    testing::Values(
        FilterCase{"pl", "pl", "*.pl;*.cgi;*.txt", kPerlFirst, kPerlFirst},
        FilterCase{"PL", "PL", "*.pl;*.cgi;*.txt", kPerlFirst, kPerlFirst},
        FilterCase{"Pl", "Pl", "*.pl;*.cgi;*.txt", kPerlFirst, kPerlFirst},
        FilterCase{"pL", "pL", "*.pl;*.cgi;*.txt", kPerlFirst, kPerlFirst},
        FilterCase{"cgi", "cgi", "*.cgi;*.pl;*.txt", kCgiFirst, kCgiFirst},
        FilterCase{"CGI", "CGI", "*.cgi;*.pl;*.txt", kCgiFirst, kCgiFirst},
        FilterCase{"txt", "txt", "*.txt;*.cgi;*.pl", kTextFirstOpen, kTextFirstSave},
        FilterCase{"TXT", "TXT", "*.txt;*.cgi;*.pl", kTextFirstOpen, kTextFirstSave},
        FilterCase{"htm", "htm", "*.htm", "File(*.htm) | *.htm|" + kRestAfterOwnType,
                   "File(*.htm) | *.htm|" + kRestAfterOwnType},
        FilterCase{"HtmKeepsItsCase", "Htm", "*.Htm", "File(*.Htm) | *.Htm|" + kRestAfterOwnType,
                   "File(*.Htm) | *.Htm|" + kRestAfterOwnType},
        FilterCase{"Empty", "", "*.", "File(*.) | *.|" + kRestAfterOwnType,
                   "File(*.) | *.|" + kRestAfterOwnType},
        FilterCase{"LeadingDot", ".pl", "*..pl", "File(*..pl) | *..pl|" + kRestAfterOwnType,
                   "File(*..pl) | *..pl|" + kRestAfterOwnType},
        FilterCase{"PrefixOfKnownName", "p", "*.p", "File(*.p) | *.p|" + kRestAfterOwnType,
                   "File(*.p) | *.p|" + kRestAfterOwnType},
        FilterCase{"KnownNameWithBlank", "pl ", "*.pl ",
                   "File(*.pl ) | *.pl |" + kRestAfterOwnType,
                   "File(*.pl ) | *.pl |" + kRestAfterOwnType}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs a file dialog gets from a filter text.
Pairs SplitFilterPairs(std::string_view filter)
{
    Pairs pairs;
    // Standard pairs can be compared with == and printed by the test library when a check fails.
    for (const FilterPair& pair : SplitFilterText(filter))
        pairs.emplace_back(pair.description, pair.pattern);
    return pairs;
}

TEST(SplitFilterPairs, TrimsBlanksAroundEachPart)
{
    EXPECT_EQ(SplitFilterPairs(kTextFirstOpen),
              (Pairs{{"Text File(*.txt)", "*.txt"},
                     {"CGI File(*.cgi)", "*.cgi"},
                     {"Perl File(*.pl)", "*.pl"}}));
}

TEST(SplitFilterPairs, GeneralCaseListsOwnTypeFirst)
{
    EXPECT_EQ(SplitFilterPairs(BuildFileFilter("htm", FileDialogKind::Save)),
              (Pairs{{"File(*.htm)", "*.htm"},
                     {"CGI File(*.cgi)", "*.cgi"},
                     {"Perl File(*.pl)", "*.pl"},
                     {"Text File(*.txt)", "*.txt"}}));
    // An empty extension still gets an entry of its own, ahead of the known types.
    EXPECT_EQ(SplitFilterPairs(BuildFileFilter("", FileDialogKind::Open)).front(),
              (std::pair<std::string, std::string>{"File(*.)", "*."}));
}

TEST(SplitFilterPairs, StopsAtTheEmptyEntryAndAtAMissingPattern)
{
    // The empty entry after *.a ends the list, so B is never reached. In the next text B has no
    // pattern and yields no pair.
    EXPECT_EQ(SplitFilterPairs("A | *.a||B | *.b||"), (Pairs{{"A", "*.a"}}));
    EXPECT_EQ(SplitFilterPairs("A | *.a|B"), (Pairs{{"A", "*.a"}}));
    EXPECT_TRUE(SplitFilterPairs("").empty());
    EXPECT_TRUE(SplitFilterPairs("||").empty());
}

} // namespace
