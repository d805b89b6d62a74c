// The recent-file list's menu text: a path shortened to the characters the menu shows.
#include <gtest/gtest.h>

#include "platform/recent_file_list.h"

namespace {

struct Shortened {
    const char* what;
    std::string path;
    std::string shown;  // the same bytes as the path's, shortened
};

void PrintTo(const Shortened& shortened, std::ostream* out)
{
    *out << shortened.what;
}

// あいうえおかきくけこ in code page 932: lead 0x82 and trails in 0x9F-0xF1, bytes that a count
// of UTF-8 characters passes over as continuations. ﾃｽﾄﾃｽﾄ (0xC3 0xBD 0xC4 ...) is six
// single-byte characters.
const std::string kHiragana = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1";
const std::string kHalfWidth = "\xc3\xbd\xc4\xc3\xbd\xc4";

const Shortened kPaths[] = {
    {"fits", "/home/user/cgi-bin/index.cgi", "/home/user/cgi-bin/index.cgi"},
    {"asciiFoldersDropped", "/home/user/projects/website/cgi-bin/index.cgi", "/.../website/cgi-bin/index.cgi"},
    // 37 characters shown: too many, though a count of UTF-8 characters makes it 27.
    {"cp932NameCountedByCharacter", "/home/user/perl/cgi-bin/" + kHiragana + ".pl",
     "/.../cgi-bin/" + kHiragana + ".pl"},
    {"cp932HalfWidthKana", "/home/user/perl/cgi-bin/sub/" + kHalfWidth + kHalfWidth + ".pl",
     "/.../sub/" + kHalfWidth + kHalfWidth + ".pl"},
    // 日本語 in UTF-8, nine bytes and three characters: 33 bytes, 27 characters.
    {"utf8CountedByCharacter", "/home/user/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/cgi-bin/a.pl",
     "/home/user/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/cgi-bin/a.pl"},
    // Too long even after "/...": the file name alone, whole.
    {"cp932NameAlone", "/home/" + kHiragana + kHiragana + kHiragana + ".pl", kHiragana + kHiragana + kHiragana + ".pl"},
    {"relative", "work/projects/website/cgi-bin/scripts/index.cgi", ".../cgi-bin/scripts/index.cgi"},
};

class RecentFileMenuText : public ::testing::TestWithParam<Shortened> {};

TEST_P(RecentFileMenuText, ShortensToThirtyShownCharacters)
{
    EXPECT_EQ(AbbreviatePath(GetParam().path, 30), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Paths, RecentFileMenuText, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Shortened>& info) { return std::string(info.param.what); });

TEST(RecentFileList, MenuTextNumbersTheEntryAndDoublesItsAmpersands)
{
    CRecentFileList list(4, 30, [](const std::string& path) { return path; });
    list.Add("/srv/a&b.pl");
    list.Add("/home/user/projects/website/cgi-bin/" + kHiragana + ".pl");
    EXPECT_EQ(list.MenuText(0), "&1 /.../cgi-bin/" + kHiragana + ".pl");
    EXPECT_EQ(list.MenuText(1), "&2 /srv/a&&b.pl");
}

}  // namespace
