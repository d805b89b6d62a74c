// The file type's entries as text: the desktop entry and its Exec quoting, the default
// application in mimeapps.list, the templates folder and the version block.
#include <gtest/gtest.h>

#include "app/shell_entries.h"

using namespace shell_entries;

namespace {

// Hands literal file contents to the shell_entries functions and compares the strings they give
// back. One group builds a desktop entry and its quoted Exec path; another finds, sets and removes
// the default application of one MIME type in the text of a mimeapps.list; the last reads the
// templates folder and the version block. Where a result is optional, no value means that the
// input could not be used, which is kept apart from an empty or unchanged text.
TEST(DesktopEntry, HoldsTheTypeAndRunsTheLauncherWithTheFiles)
{
    std::optional<std::string> text =
        DesktopEntryText({"CGI Document", "Tavix MFC ｱﾌﾟﾘｹｰｼｮﾝ", "/opt/tavix/bin/tavix-launch", "Tavix.Document",
                          {"application/x-perl", "text/x-perl"}, "1.0.0.1"});
    ASSERT_TRUE(text.has_value());
    // The whole text is compared, so the order of the keys and the last line end count too. %F
    // stands outside the quotes because the desktop entry format allows no field code inside a
    // quoted argument.
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.4\n"
              "Name=CGI Document\n"
              "Comment=Tavix MFC ｱﾌﾟﾘｹｰｼｮﾝ\n"
              "Exec=\"/opt/tavix/bin/tavix-launch\" open %F\n"
              "Icon=Tavix.Document\n"
              "MimeType=application/x-perl;text/x-perl;\n"
              "NoDisplay=true\n"
              "Terminal=false\n"
              "X-Tavix-Version=1.0.0.1\n");
}

TEST(DesktopEntry, ExecQuotingKeepsOddFoldersOneArgument)
{
    struct Case { const char* path; const char* exec; };
    // The second column is the Exec value as stored: quoting, then the string escapes.
    const Case cases[] = {
        {"/a b/l", R"("/a b/l")"},
        {"/a\"b/l", R"("/a\\"b/l")"},
        {"/$HOME/`x`/l", R"("/\\$HOME/\\`x\\`/l")"},
        {"/back\\slash/l", R"("/back\\\\slash/l")"},
        {"/100%/l", R"("/100%%/l")"},
        {"/new\nline/l", R"("/new\nline/l")"},
        {"/;|&<>*?#()'~/l", R"("/;|&<>*?#()'~/l")"},
    };
    // Quoting has to come first, since a reader undoes the string escapes before it splits the
    // Exec line. A backslash in the path becomes two by quoting and four by the string escape; a
    // quote becomes \" and then \\". The line feed passes through quoting as it is and turns into
    // \n in the second step. A percent sign is doubled so that it is not read as a field code.
    for (const Case& c : cases)
        EXPECT_EQ(EscapeStringValue(QuoteExecArgument(c.path)), c.exec) << c.path;
}

TEST(DesktopEntry, NoEntryForALauncherPathThatIsNotUtf8)
{
    // The byte FF never occurs in UTF-8, and a desktop entry has to be UTF-8. The answer is no
    // entry, not one with an altered path that would start nothing.
    EXPECT_FALSE(DesktopEntryText({"N", "C", "/opt/\xff/tavix-launch", "I", {"text/x-perl"}, "1"}).has_value());
}

TEST(Mimeapps, LookupOrderIsConfigThenDataEachDesktopFirst)
{
    // Five folders with three names each give the fifteen paths. The desktop names are put in
    // lower case and keep their order before the plain list, the data folders get applications/
    // added, and the slash at the end of /usr/share/ is not doubled.
    EXPECT_EQ(MimeappsLookupPaths("/h/.config", "/etc/xdg:/etc/x2", "/h/.local/share", "/usr/share/", "KDE:GNOME"),
              (std::vector<std::string>{
                  "/h/.config/kde-mimeapps.list", "/h/.config/gnome-mimeapps.list", "/h/.config/mimeapps.list",
                  "/etc/xdg/kde-mimeapps.list", "/etc/xdg/gnome-mimeapps.list", "/etc/xdg/mimeapps.list",
                  "/etc/x2/kde-mimeapps.list", "/etc/x2/gnome-mimeapps.list", "/etc/x2/mimeapps.list",
                  "/h/.local/share/applications/kde-mimeapps.list", "/h/.local/share/applications/gnome-mimeapps.list",
                  "/h/.local/share/applications/mimeapps.list", "/usr/share/applications/kde-mimeapps.list",
                  "/usr/share/applications/gnome-mimeapps.list", "/usr/share/applications/mimeapps.list"}));
}

TEST(Mimeapps, DefaultIsTheFirstIdOfTheDefaultGroupOnly)
{
    struct Case { const char* text; std::optional<std::string> expected; };
    // An empty string means a readable list that names no default for the type, whether the group,
    // the key or the value is absent. No value means a list that cannot be read: a line without an
    // equals sign, or bytes that are not UTF-8. Blanks around key and value are dropped, as in the
    // kate.desktop case.
    const Case cases[] = {
        {"", ""},
        {"[Added Associations]\ntext/x-perl=vim.desktop;\n", ""},
        {"[Default Applications]\ntext/x-perl=emacs.desktop;vim.desktop;\n", "emacs.desktop"},
        {"# c\n[Default Applications]\n  text/x-perl = kate.desktop\n", "kate.desktop"},
        {"[Default Applications]\ntext/plain=a.desktop;\n", ""},
        {"[Default Applications]\ntext/x-perl=\n", ""},
        {"[Default Applications]\nthis line is no key\n", std::nullopt},
        {"[Default Applications]\ntext/x-perl=\xff.desktop\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultApplication(c.text, "text/x-perl"), c.expected) << c.text;
}

TEST(Mimeapps, SettingTheDefaultKeepsEveryOtherLineByteForByte)
{
    struct Case { const char* before; const char* after; };
    // The new line goes directly below an existing group header; a missing group is added at the
    // end. If the last line has no line end, as in the second case, it gets one first, or the
    // header would run on behind f.desktop;. Existing \r\n ends stay while added lines end in \n,
    // and a list that already names the id comes back unchanged.
    const Case cases[] = {
        {"", "[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\n"},
        {"[Added Associations]\r\ntext/html=f.desktop;", "[Added Associations]\r\ntext/html=f.desktop;\n"
                                                          "[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\n"},
        {"#x\n[Default Applications]\ntext/html=f.desktop;\n\n[Removed Associations]\n",
         "#x\n[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\ntext/html=f.desktop;\n\n[Removed Associations]\n"},
        {"[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\ntext/html=f.desktop;\n",
         "[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\ntext/html=f.desktop;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetDefaultApplication(c.before, "text/x-perl", "Tavix.Document.desktop"), c.after) << c.before;
    // With no text returned, the caller has nothing to write over a list that could not be parsed.
    EXPECT_FALSE(SetDefaultApplication("garbage\n", "text/x-perl", "Tavix.Document.desktop").has_value());
}

TEST(Mimeapps, RemovingTakesOutOnlyOurId)
{
    struct Case { const char* before; const char* after; };
    // The line goes only when no other id is left in it; vim.desktop keeps its line. The same id
    // under Added Associations stays, because only the default group is edited.
    const Case cases[] = {
        {"[Default Applications]\ntext/x-perl=Tavix.Document.desktop;\ntext/html=f.desktop;\n",
         "[Default Applications]\ntext/html=f.desktop;\n"},
        {"[Default Applications]\ntext/x-perl=Tavix.Document.desktop;vim.desktop;\n",
         "[Default Applications]\ntext/x-perl=vim.desktop;\n"},
        {"[Default Applications]\ntext/x-perl=emacs.desktop;\n", "[Default Applications]\ntext/x-perl=emacs.desktop;\n"},
        {"[Added Associations]\ntext/x-perl=Tavix.Document.desktop;\n",
         "[Added Associations]\ntext/x-perl=Tavix.Document.desktop;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveDefaultApplication(c.before, "text/x-perl", "Tavix.Document.desktop"), c.after) << c.before;
}

TEST(UserDirs, TemplatesFolderWithHomeReplaced)
{
    // A slash at the end is cut, so a file name can be joined to the result with one slash.
    EXPECT_EQ(TemplatesFolder("# c\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen/\"\n", "/home/u"),
              "/home/u/Vorlagen");
    EXPECT_EQ(TemplatesFolder("XDG_TEMPLATES_DIR=\"/srv/t\"\n", "/home/u"), "/srv/t");
    EXPECT_EQ(TemplatesFolder("XDG_TEMPLATES_DIR=\"$HOME/\"\n", "/home/u"), "/home/u");
    // From here on there is no folder: a value must be quoted and either absolute or begin with
    // $HOME, and a file without the key gets no assumed default.
    EXPECT_EQ(TemplatesFolder("XDG_TEMPLATES_DIR=\"relative\"\n", "/home/u"), std::nullopt);
    EXPECT_EQ(TemplatesFolder("XDG_TEMPLATES_DIR=$HOME/T\n", "/home/u"), std::nullopt);
    EXPECT_EQ(TemplatesFolder("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u"), std::nullopt);
}

TEST(VersionBlock, TheProgramsBlockGivesVersionAndDescription)
{
    std::map<std::string, std::string> block =
        ParseVersionBlock("# comment\nFILEVERSION\t1.0.0.1\nFileDescription\t\"Tavix MFC ｱﾌﾟﾘｹｰｼｮﾝ\"\nCompanyName\t\"\"\n");
    EXPECT_EQ(block["FILEVERSION"], "1.0.0.1");
    EXPECT_EQ(block["FileDescription"], "Tavix MFC ｱﾌﾟﾘｹｰｼｮﾝ");
    // The count must be asked before the next line, because operator[] adds a missing key with an
    // empty value and would make both checks pass whatever the parser did.
    EXPECT_EQ(block.count("CompanyName"), 1u);
    EXPECT_EQ(block["CompanyName"], "");
}

}  // namespace
