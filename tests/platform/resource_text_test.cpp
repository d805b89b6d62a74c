/*
 * Checks the resource parsers in two ways: the program's own files under res/ are read and
 * compared with expected tables, and short texts written inline exercise the grammar and its error
 * reports. ReadResource feeds the first kind; the string table is parsed once and shared through
 * Strings(), while menus, accelerators, toolbars and dialogs are parsed again in the tests that
 * need them. Menus are flattened into rows before they are compared with the lists from
 * tests/command_surface.h. The artwork test uses no parser and reads the PNG headers directly.
 */
#include "platform/resource_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/command_surface.h"

namespace {

using ::testing::HasSubstr;

// Reads in binary so that line ends and multi-byte text reach the parser unchanged. A file that
// can't be opened gives an empty string along with the failure, so the calling test carries on
// into its parser.
std::string ReadResource(const std::string& name)
{
    std::ifstream in(std::string(TAVIX_SOURCE_DIR) + "/res/" + name, std::ios::binary);
    // googletest's ASSERT macros work only in functions returning void, hence EXPECT here.
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const res::StringTable& Strings()
{
    // Parsed at the first call and kept until the program ends, so references into the table stay
    // valid across tests. If parsing throws, the static stays uninitialised and the next caller
    // tries again.
    static const res::StringTable table = res::ParseStringTable(ReadResource("strings.txt"));
    return table;
}

// The result refers into the caller's vector, so that vector must be a named variable that
// outlives it; passing the parser's temporary result directly would leave it dangling. An unknown
// id throws, which googletest reports as a failure of the running test.
const res::Menu& MenuById(const std::vector<res::Menu>& menus, UINT id)
{
    for (const res::Menu& menu : menus) {
        if (menu.id == id)
            return menu;
    }
    throw std::runtime_error("no menu " + std::to_string(id));
}

// Follows the same lifetime rule as MenuById: callers keep the parsed dialogs in a local variable
// while they use the template.
const res::DialogTemplate& DialogById(const std::vector<res::DialogTemplate>& dialogs, UINT id)
{
    for (const res::DialogTemplate& dialog : dialogs) {
        if (dialog.id == id)
            return dialog;
    }
    throw std::runtime_error("no dialog " + std::to_string(id));
}

// ---------------------------------------------------------------- string table

TEST(StringTableFile, HoldsTheProgramsTextsByteForByte)
{
    // Texts copied byte for byte from the system's string table by a script, not retyped.
    const std::vector<std::pair<UINT, std::string>> expected = {
        {128, "Tavixpad"},
        {129, "\nTavix\nCGI\nCGI Files (*.pl)\n.pl\nTavix.Document\nCGI Document"},
        {57344, "Tavix"},
        {57345, "ﾚﾃﾞｨ"},
        {32771, "Windowsﾃｷｽﾄで保存します.行末はCR,LF、ﾌｧｲﾙの最後にEOFを付けます.\nWindowsﾃｷｽﾄでｾｰﾌﾞ"},
        {32772, "Unixﾃｷｽﾄで保存します.行末はLFのみ、ﾌｧｲﾙの最後にEOFを付けません.\nUnixﾃｷｽﾄでｾｰﾌﾞ"},
        {32776, "「開く」のメニューで最初に開くフォルダを指定します.\n最初に開くフォルダ"},
        {32777, "フォントを設定します.\nフォント設定"},
        {57600, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
        {57603, "作業中のﾌｧｲﾙを保存\n保存"},
        {57604, "作業中のﾌｧｲﾙに名前を付けて保存\n名前をつけて保存"},
        {57606, "ﾌﾟﾘﾝﾀ/印刷設定の変更\nﾌﾟﾘﾝﾀの設定"},
        {57634, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟ-"},
        {57637, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
        {57664, "Tavixpad の説明とﾊﾞｰｼﾞｮﾝを表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {57665, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {57680, "次のｳｨﾝﾄﾞｳに切り替える\n次ﾍﾟｰｼﾞ"},
        {59137, "CAP"},
        {59142, "ｶﾅ"},
        {59392, "ﾂｰﾙ ﾊﾞｰの表示/非表示\nﾂｰﾙ ﾊﾞｰの表示/非表示"},
        {61184, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更"},
        {61190, "作業中のｳｨﾝﾄﾞｳを閉じ、変更したﾌｧｲﾙの保存を指示"},
        {61215, "指定のｳｨﾝﾄﾞｳを表示"},
        {61440, "開く"},
        {61442, "すべてのﾌｧｲﾙ (*.*)"},
        {61445, "印刷ﾌﾟﾚﾋﾞｭｰ ﾓｰﾄﾞを閉じる\nﾌﾟﾚﾋﾞｭｰのｷｬﾝｾﾙ"},
        {61446, "無題のﾌｧｲﾙ"},
        {61476, "An unknown error has occurred."},
        {61504, "%1 へ出力中"},
        {61508, "ﾍﾟｰｼﾞ %u\nﾍﾟｰｼﾞ %u-%u\n"},
        {61511, "ﾌﾟﾘﾝﾀ ﾌｧｲﾙ (*.prn)|*.prn|すべてのﾌｧｲﾙ (*.*)|*.*||"},
        {61699, "%1 への変更を保存しますか？"},
        {61705, "ｺﾏﾝﾄﾞの実行に失敗しました。"},
        {61707, "System registry entries have been removed and the INI file (if any) was deleted."},
        {61856, "ｴﾗｰはありません。"},
        {61857, "%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
        {61858, "%1 が見つかりません。"},
        {61859, "%1 は無効なﾊﾟｽです。"},
        {61860, "開いているﾌｧｲﾙが多すぎるため %1 を開けませんでした。"},
        {61861, "%1 へのｱｸｾｽは拒否されました。"},
        {61862, "%1 へ無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが関連付けられています。"},
        {61863, "ｶﾚﾝﾄ ﾃﾞｨﾚｸﾄﾘ %1 は削除できません。"},
        {61864, "%1 を作成できません。そのﾃﾞｨﾚｸﾄﾘはいっぱいです。 "},
        {61865, "%1 のｼｰｸに失敗しました"},
        {61866, "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
        {61867, "%1 へのｱｸｾｽ中に共有違反が発生しました。"},
        {61868, "%1 へのｱｸｾｽ中にﾛｯｷﾝｸﾞ違反が発生しました。"},
        {61869, "%1 へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
        {61870, "%1 のﾌｧｲﾙの終わりです。"},
        {57616, "指定のﾌｧｲﾙを開く"},
    };
    // The check runs from the expected list to the file, so a string in the file that isn't listed
    // here goes unnoticed.
    for (const auto& [id, text] : expected) {
        const auto found = Strings().find(id);
        // Must be fatal, since the next line dereferences the iterator. It also means the first
        // missing id hides the rows after it, whereas a wrong text lets the loop go on.
        ASSERT_NE(found, Strings().end()) << "string " << id;
        EXPECT_EQ(found->second, text) << "string " << id;
    }
}

// The expected bytes are written as escapes because an editor that normalises kana could change a
// literal here just as it changes the resource file, and the two would still agree.
TEST(StringTableFile, KeepsHalfWidthKatakanaAndTheCopyToolTipsHyphen)
{
    // ﾚﾃﾞｨ as U+FF9A U+FF83 U+FF9E U+FF68; an editor that normalises to full width breaks it.
    EXPECT_EQ(Strings().at(AFX_IDS_IDLEMESSAGE), "\xEF\xBE\x9A\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xA8");
    // The prompt has the long-vowel mark U+FF70; the tool-tip ends in a plain hyphen-minus.
    const std::string& copy = Strings().at(ID_EDIT_COPY);
    // A command's string is the prompt, a line feed, then the tool-tip, so "prompt\ntip" gives
    // "tip". With no line feed, npos + 1 wraps to 0 and the whole string is compared.
    const std::string toolTip = copy.substr(copy.find('\n') + 1);
    EXPECT_EQ(toolTip, "\xEF\xBD\xBA\xEF\xBE\x8B\xEF\xBE\x9F\x2D");
    // Searches the whole string, but the tool-tip was just shown to end in 0x2D, so a match must
    // come from the prompt.
    EXPECT_NE(copy.find("\xEF\xBD\xBA\xEF\xBE\x8B\xEF\xBE\x9F\xEF\xBD\xB0"), std::string::npos);
}

TEST(StringTableFile, HoldsAFileErrorTextForEveryCause)
{
    // A cause is an offset from the first id: cause 8 is 61856 + 8 = 61864, and cause 14 is the
    // last, 61870.
    for (UINT cause = 0; cause <= 14; ++cause)
        EXPECT_TRUE(Strings().count(AFX_IDP_FILE_NONE + cause)) << "cause " << cause;
    // Pins the end of the range, so a text added for cause 15 fails here until the loop above is
    // extended.
    EXPECT_EQ(Strings().count(AFX_IDP_FILE_NONE + 15), 0u);
    const std::string& directoryFull = Strings().at(AFX_IDP_FILE_NONE + 8);
    // The blank before the closing quote belongs to the text; trimming it would change the
    // message.
    EXPECT_EQ(directoryFull.back(), ' ');
}

TEST(StringTableFile, DocumentStringHasSevenFields)
{
    std::vector<std::string> fields;
    std::istringstream in(Strings().at(IDR_TAVIXTYPE));
    // The text starts with a line feed, so getline yields an empty first field. It would yield
    // none for a trailing line feed, so an empty eighth field would go unseen.
    for (std::string field; std::getline(in, field, '\n');)
        fields.push_back(field);
    EXPECT_EQ(fields, (std::vector<std::string>{"", "Tavix", "CGI", "CGI Files (*.pl)", ".pl",
                                                "Tavix.Document", "CGI Document"}));
}

TEST(StringTableFile, SharedAndRepeatedTexts)
{
    // The toolbar's mode buttons have ids of their own, apart from the menu's, so the text stands
    // in the file twice and the two copies must agree.
    EXPECT_EQ(Strings().at(ID_MODE_WINDOWS_BAR), Strings().at(ID_MODE_WINDOWS));
    EXPECT_EQ(Strings().at(ID_MODE_UNIX_BAR), Strings().at(ID_MODE_UNIX));
    for (UINT id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id)
        EXPECT_EQ(Strings().at(id), Strings().at(ID_FILE_MRU_FIRST)) << id;
    // The extension command has no string, so its prompt is empty.
    EXPECT_EQ(Strings().count(ID_TOOLS_EXTENSION), 0u);
}

// Every command the user can reach has a prompt, and every toolbar button a tool-tip; the
// status bar cannot be built without its indicator texts.
TEST(StringTableFile, CoversTheCommandSurface)
{
    // Works by elimination: gather the ids reachable from menus and accelerators, strike out those
    // with a string, and expect nothing to remain. The set merges a command that has both a menu
    // item and a key.
    std::set<UINT> commands;
    // A lambda held in auto can't name itself, so std::function makes the recursion possible. It
    // captures itself by reference and must not outlive this scope.
    const std::function<void(const std::vector<res::MenuItem>&)> collect =
        [&](const std::vector<res::MenuItem>& items) {
            for (const res::MenuItem& item : items) {
                if (item.kind == res::MenuItem::Kind::Command)
                    commands.insert(item.id);
                // Descends from whatever kind of item this is; an empty child list ends the
                // recursion.
                collect(item.children);
            }
        };
    for (const res::Menu& menu : res::ParseMenus(ReadResource("menus.txt")))
        collect(menu.popups);
    for (const auto& table : res::ParseAccelerators(ReadResource("accelerators.txt"))) {
        for (const res::Accelerator& entry : table.entries)
            commands.insert(entry.command);
    }
    // Has no string on purpose, as SharedAndRepeatedTexts confirms, and would otherwise be left
    // over.
    commands.erase(ID_TOOLS_EXTENSION);
    for (const auto& [id, text] : Strings())
        commands.erase(id);
    // The print preview's own commands take their texts from the preview bar.
    std::erase_if(commands, [](UINT id) { return id >= 58112 && id <= 58118; });
    // On failure the matcher prints the remaining ids, which are the commands lacking a text.
    EXPECT_THAT(commands, ::testing::IsEmpty()) << "commands without a string";

    const auto toolbars = res::ParseToolbars(ReadResource("toolbar.txt"));
    for (UINT button : toolbars.at(0).buttons) {
        // Separators stand in the same list as the buttons and have neither prompt nor tool-tip.
        if (button != ID_SEPARATOR) {
            // Fatal because at() on the next line would throw for a missing id.
            ASSERT_TRUE(Strings().count(button)) << button;
            EXPECT_NE(Strings().at(button).find('\n'), std::string::npos) << button;
        }
    }
    for (UINT indicator : {ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                           ID_INDICATOR_SCRL, ID_INDICATOR_READING, ID_INDICATOR_POSITION})
        EXPECT_TRUE(Strings().count(indicator)) << indicator;
}

// ---------------------------------------------------------------- menus

void FlattenPopup(const res::MenuItem& popup, std::vector<MenuRow>& rows)
{
    // Rows come out depth first, and a nested popup gets its own row before its items. An item
    // records just the nearest popup: "More" inside "&File" gives a row ("&File", "More"), then
    // its items as ("More", ...).
    for (const res::MenuItem& item : popup.children) {
        rows.push_back({popup.text, item.id, item.text, item.grayed});
        if (item.kind == res::MenuItem::Kind::Popup)
            FlattenPopup(item, rows);
    }
}

// A popup on the bar gets no row itself; its text appears in the rows of its items, so an empty
// one would leave no trace in the result.
std::vector<MenuRow> Flatten(const res::Menu& menu)
{
    std::vector<MenuRow> rows;
    for (const res::MenuItem& popup : menu.popups) {
        EXPECT_EQ(popup.kind, res::MenuItem::Kind::Popup);
        FlattenPopup(popup, rows);
    }
    return rows;
}

void ExpectRows(const std::vector<MenuRow>& actual, const std::vector<MenuRow>& expected)
{
    // Fatal so that the loop can't index past the shorter list. It returns from this helper alone,
    // and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Fields are compared one by one so that a failure names the row and the field that
        // differs.
        EXPECT_EQ(actual[i].popup, expected[i].popup) << "row " << i;
        EXPECT_EQ(actual[i].id, expected[i].id) << "row " << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << "row " << i;
        EXPECT_EQ(actual[i].grayed, expected[i].grayed) << "row " << i;
    }
}

TEST(MenuFile, MainMenuItemByItem)
{
    const auto menus = res::ParseMenus(ReadResource("menus.txt"));
    ExpectRows(Flatten(MenuById(menus, IDR_MAINFRAME)), kMainMenuRows);
}

TEST(MenuFile, DocumentMenuItemByItem)
{
    const auto menus = res::ParseMenus(ReadResource("menus.txt"));
    ExpectRows(Flatten(MenuById(menus, IDR_TAVIXTYPE)), kDocumentMenuRows);
}

TEST(MenuParser, NestsPopupsAndReadsGrayedItems)
{
    const auto menus = res::ParseMenus(
        "MENU 7\n"
        "  POPUP \"&File\"\n"
        "    ITEM 100 \"&Open\\tCtrl+O\"   # a comment\n"
        "    SEPARATOR\n"
        "    POPUP \"More\"\n"
        "      ITEM 101 \"Recent\" GRAYED\n"
        "    END\n"
        "  END\n"
        "END\n");
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].popups.size(), 1u);
    const auto& items = menus[0].popups[0].children;
    // The trailing comment leaves nothing behind, while the separator counts as an item: command,
    // separator, popup.
    ASSERT_EQ(items.size(), 3u);
    // The C++ literal holds a backslash and a t, as the file would; the parser turns the pair into
    // a real tab.
    EXPECT_EQ(items[0].text, "&Open\tCtrl+O");
    EXPECT_FALSE(items[0].grayed);
    EXPECT_EQ(items[1].kind, res::MenuItem::Kind::Separator);
    ASSERT_EQ(items[2].kind, res::MenuItem::Kind::Popup);
    ASSERT_EQ(items[2].children.size(), 1u);
    EXPECT_EQ(items[2].children[0].id, 101u);
    EXPECT_TRUE(items[2].children[0].grayed);
}

// ---------------------------------------------------------------- accelerators and toolbar

TEST(AcceleratorFile, MainTable)
{
    const auto tables = res::ParseAccelerators(ReadResource("accelerators.txt"));
    // Picks the main table by id, so the file may hold others without disturbing this test.
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [](const auto& t) { return t.id == IDR_MAINFRAME; });
    ASSERT_NE(table, tables.end());
    std::vector<AcceleratorRow> actual;
    for (const res::Accelerator& entry : table->entries)
        actual.push_back({entry.key, entry.command});
    // Compares vectors, so the order of the entries counts as well as their keys and commands.
    EXPECT_EQ(actual, kMainAccelerators);
}

TEST(ToolbarFile, ButtonsInOrderWithOneImageEach)
{
    const auto toolbars = res::ParseToolbars(ReadResource("toolbar.txt"));
    ASSERT_EQ(toolbars.size(), 1u);
    const res::Toolbar& toolbar = toolbars[0];
    EXPECT_EQ(toolbar.id, IDR_MAINFRAME);
    EXPECT_EQ(toolbar.imageWidth, 16);
    EXPECT_EQ(toolbar.imageHeight, 15);
    // Twelve entries with two separators leave ten buttons. At 16 pixels an image they need 160
    // pixels, the width ArtworkFiles expects of toolbar.png.
    EXPECT_EQ(toolbar.buttons,
              (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR,
                                 ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR,
                                 ID_MODE_WINDOWS_BAR, ID_MODE_UNIX_BAR, ID_FILE_PRINT,
                                 ID_APP_ABOUT}));
}

// ---------------------------------------------------------------- dialogs

struct ControlRow {
    // The rows in the tests below fill these fields by position, so a field that is moved or
    // inserted shifts the meaning of all of them.
    res::DialogControl::Kind kind;
    // Signed because -1 stands for a control without an id of its own. It may repeat: four of the
    // about box's five controls have it.
    int id;
    std::string text;
    int x, y, cx, cy;
    std::vector<std::string> styles;
};

// Controls are matched by position, not by id, because their order in the file matters: an access
// key in a label leads to the control that follows it.
void ExpectControls(const res::DialogTemplate& dialog, const std::vector<ControlRow>& expected)
{
    ASSERT_EQ(dialog.controls.size(), expected.size()) << "dialog " << dialog.id;
    for (size_t i = 0; i < expected.size(); ++i) {
        const res::DialogControl& actual = dialog.controls[i];
        SCOPED_TRACE("dialog " + std::to_string(dialog.id) + ", control " + std::to_string(i));
        EXPECT_EQ(actual.kind, expected[i].kind);
        EXPECT_EQ(actual.id, expected[i].id);
        EXPECT_EQ(actual.text, expected[i].text);
        // The rectangle is compared as one vector, so a failure prints all four numbers of both
        // sides together.
        EXPECT_EQ((std::vector<int>{actual.x, actual.y, actual.cx, actual.cy}),
                  (std::vector<int>{expected[i].x, expected[i].y, expected[i].cx, expected[i].cy}));
        EXPECT_EQ(actual.styles, expected[i].styles);
    }
}

TEST(DialogFile, TemplatesMatchTheirLayouts)
{
    using Kind = res::DialogControl::Kind;
    const auto dialogs = res::ParseDialogs(ReadResource("dialogs.txt"));
    // Shared by the four dialogs below and compared in order, so listing the same styles in
    // another order in the file fails.
    const std::vector<std::string> modalFrame = {"WS_POPUP", "WS_CAPTION", "WS_SYSMENU",
                                                 "DS_MODALFRAME", "DS_SETFONT"};
    struct Frame {
        UINT id;
        std::string caption;
        int cx, cy;
    };
    for (const Frame& frame : std::vector<Frame>{
             {IDD_ABOUTBOX, "Tavixpadの説明とﾊﾞｰｼﾞｮﾝ情報", 260, 181},
             {IDD_EXTENSION, "拡張子の指定", 187, 93},
             {IDD_START_FOLDER, "最初に開くフォルダを指定", 283, 75},
             {IDD_GOTO_LINE, "指定行へｼﾞｬﾝﾌﾟ", 187, 75}}) {
        const res::DialogTemplate& dialog = DialogById(dialogs, frame.id);
        SCOPED_TRACE("dialog " + std::to_string(frame.id));
        EXPECT_EQ(dialog.caption, frame.caption);
        EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}),
                  (std::vector<int>{0, 0, frame.cx, frame.cy}));
        // The letters are full-width, as in the font's Japanese name; plain ASCII letters would
        // not compare equal.
        EXPECT_EQ(dialog.fontName, "ＭＳ Ｐゴシック");
        EXPECT_EQ(dialog.fontPointSize, 9);
        EXPECT_EQ(dialog.styles, modalFrame);
    }

    const std::string cancel = "ｷｬﾝｾﾙ";
    ExpectControls(DialogById(dialogs, IDD_EXTENSION), {
        {Kind::DefPushButton, IDOK, "OK", 24, 72, 50, 14, {"WS_TABSTOP"}},
        {Kind::PushButton, IDCANCEL, cancel, 110, 72, 50, 14, {"WS_TABSTOP"}},
        {Kind::Edit, 1000, "", 84, 21, 82, 16, {"WS_BORDER", "WS_TABSTOP", "ES_AUTOHSCROLL"}},
        {Kind::StaticText, -1, "拡張子", 45, 26, 31, 18, {"WS_GROUP"}},
    });
    ExpectControls(DialogById(dialogs, IDD_START_FOLDER), {
        {Kind::DefPushButton, IDOK, "OK", 49, 54, 50, 14, {"WS_TABSTOP"}},
        {Kind::PushButton, IDCANCEL, cancel, 161, 54, 50, 14, {"WS_TABSTOP"}},
        {Kind::Edit, 1000, "", 23, 21, 198, 16, {"WS_BORDER", "WS_TABSTOP", "ES_AUTOHSCROLL"}},
        {Kind::PushButton, 1001, "参照", 229, 23, 35, 14, {"WS_TABSTOP"}},
    });
    // The prompt first, so that its access key reaches the edit after it.
    ExpectControls(DialogById(dialogs, IDD_GOTO_LINE), {
        {Kind::StaticText, -1, "行番号(&N):", 24, 24, 50, 10, {"WS_GROUP"}},
        {Kind::Edit, 1000, "", 84, 21, 78, 16, {"WS_BORDER", "WS_TABSTOP", "ES_AUTOHSCROLL", "ES_NUMBER"}},
        {Kind::DefPushButton, IDOK, "OK", 24, 54, 50, 14, {"WS_TABSTOP"}},
        {Kind::PushButton, IDCANCEL, cancel, 110, 54, 50, 14, {"WS_TABSTOP"}},
    });
    // The icon and the bitmap have no caption; their text is the number of the image resource,
    // kept as a string. The line feeds in the long text are real characters after parsing.
    ExpectControls(DialogById(dialogs, IDD_ABOUTBOX), {
        {Kind::Icon, -1, "128", 14, 34, 18, 20, {"SS_ICON"}},
        {Kind::StaticText, -1, "Tavix Version 1.2", 40, 30, 66, 8, {"WS_GROUP", "SS_NOPREFIX"}},
        {Kind::DefPushButton, IDOK, "OK", 103, 160, 32, 14,
         {"BS_DEFPUSHBUTTON", "WS_GROUP", "WS_TABSTOP"}},
        {Kind::StaticText, -1, "UNIX CGI用のﾏﾙﾁﾌｧｲﾙｴﾃﾞｨﾀｰです.\n保存する際にCR,LFをLFに置き換え、EOFも付けません.\n(保存するときWinﾎﾞﾀﾝが押されていれば、CR,LFで保存し、\nEOFも付けます.)", 17, 114, 229, 43,
         {"WS_BORDER", "WS_GROUP", "SS_SUNKEN", "WS_EX_CLIENTEDGE"}},
        {Kind::Bitmap, -1, "130", 65, 7, 121, 12, {"SS_BITMAP"}},
    });
}

TEST(DialogFile, PrintingAndPreviewTextsArePresent)
{
    const auto dialogs = res::ParseDialogs(ReadResource("dialogs.txt"));
    std::vector<std::string> printing, preview;
    for (const auto& control : DialogById(dialogs, 30722).controls)
        printing.push_back(control.text);
    for (const auto& control : DialogById(dialogs, 30723).controls)
        preview.push_back(control.text);
    // Looks for these texts among the controls in whatever order, so the dialogs may hold others;
    // positions and styles are not checked here.
    EXPECT_THAT(printing, ::testing::IsSupersetOf({"印刷中", "を", "ｷｬﾝｾﾙ"}));
    EXPECT_THAT(preview, ::testing::IsSupersetOf({"印刷(&P)...",
                                               "次ﾍﾟｰｼﾞ(&N)",
                                               "前ﾍﾟｰｼﾞ(&V)",
                                               "ｽﾞｰﾑ ｲﾝ(&I)",
                                               "ｽﾞｰﾑ ｱｳﾄ(&O)",
                                               "閉じる(&C)"}));
}

TEST(DialogParser, OptionalHeaderLinesAndEveryControlKind)
{
    // CAPTION and STYLE are left out, so the parser has to leave those fields empty. Id -1 appears
    // twice and is accepted, while a repeated real id is an error in MalformedInputNamesTheLine.
    const auto dialogs = res::ParseDialogs(
        "DIALOG 5 -3 4 100 50\n"
        "  LTEXT \"two\\nlines\" 7 1 2 3 4\n"
        "  EDITTEXT 8 0 0 10 10 ES_AUTOHSCROLL\n"
        "  ICON 128 -1 0 0 0 0\n"
        "  BITMAP 130 -1 0 0 0 0 SS_BITMAP\n"
        "  PUSHBUTTON \"\" 9 0 0 1 1\n"
        "END\n");
    ASSERT_EQ(dialogs.size(), 1u);
    const res::DialogTemplate& dialog = dialogs[0];
    // A position may be negative; a negative width is rejected, as the malformed cases show.
    EXPECT_EQ(dialog.x, -3);
    EXPECT_TRUE(dialog.caption.empty());
    EXPECT_TRUE(dialog.styles.empty());
    ASSERT_EQ(dialog.controls.size(), 5u);
    EXPECT_EQ(dialog.controls[0].text, "two\nlines");
    EXPECT_TRUE(dialog.controls[0].styles.empty());
    EXPECT_EQ(dialog.controls[1].kind, res::DialogControl::Kind::Edit);
    EXPECT_EQ(dialog.controls[1].id, 8);
    // The number that follows ICON is the image, stored as text; the -1 after it is the id.
    EXPECT_EQ(dialog.controls[2].text, "128");
    EXPECT_EQ(dialog.controls[3].kind, res::DialogControl::Kind::Bitmap);
    EXPECT_EQ(dialog.controls[4].text, "");
}

// ---------------------------------------------------------------- the shared tokenizer

TEST(StringTableParser, ResolvesEscapesAndSkipsCommentsAndLineEnds)
{
    // Gathers the tokenizer's edge cases: a byte order mark, CR LF and bare LF line ends, a blank
    // line, a tab as separator, a # inside quotes that starts no comment, an empty text, and a
    // last line without a line end.
    const auto table = res::ParseStringTable(
        "\xEF\xBB\xBF# a comment line\r\n"
        "\r\n"
        "1\t\"tab\\there\\\\ \\\"q\\\" # not a comment\"   # a comment\r\n"
        "2 \"\"\n"
        "  3   \"  kept blanks  \"");
    // Compares the whole table, so an entry made by mistake from a comment or a blank line would
    // fail too.
    EXPECT_EQ(table, (res::StringTable{{1, "tab\there\\ \"q\" # not a comment"},
                                       {2, ""},
                                       {3, "  kept blanks  "}}));
}

TEST(ResourceParsers, MalformedInputNamesTheLine)
{
    struct Case {
        const char* what;
        // Holds the parse as a call to be made later, so that its exception is thrown inside the
        // loop's try block and not while the table is being built.
        std::function<void()> parse;
        const char* line;
    };
    // Returns a closure and parses nothing yet. The closure copies only the pointer, which is
    // enough because the texts passed in are string literals and last as long as the program.
    const auto strings = [](const char* text) { return [=] { res::ParseStringTable(text); }; };
    const auto menus = [](const char* text) { return [=] { res::ParseMenus(text); }; };
    const auto accelerators = [](const char* text) {
        return [=] { res::ParseAccelerators(text); };
    };
    const auto toolbars = [](const char* text) { return [=] { res::ParseToolbars(text); }; };
    const auto dialogs = [](const char* text) { return [=] { res::ParseDialogs(text); }; };
    const std::vector<Case> cases = {
        {"unterminated text", strings("1 \"a\"\n2 \"open"), "line 2:"},
        {"unknown escape", strings("1 \"a\\qb\""), "line 1:"},
        {"text without quotes", strings("1 abc"), "line 1:"},
        {"text glued to a word", strings("1 \"a\"b"), "line 1:"},
        {"id missing", strings("\"text\""), "line 1:"},
        {"id too large", strings("65536 \"x\""), "line 1:"},
        {"malformed number", strings("12x \"x\""), "line 1:"},
        {"string defined twice", strings("5 \"a\"\n# x\n5 \"b\""), "line 3:"},
        {"trailing token", strings("5 \"a\" \"b\""), "line 1:"},
        {"Shift-JIS bytes", strings("1 \"\x83\x65\x83\x58\x83\x67\""), "line 1:"},
        {"truncated UTF-8", strings("1 \"\xE3\x81\""), "line 1:"},
        {"menu without END", menus("MENU 1\n POPUP \"a\"\n ITEM 5 \"b\"\n END\n"), "line 1:"},
        {"popup without END", menus("MENU 1\n POPUP \"a\"\n ITEM 5 \"b\"\n"), "line 2:"},
        {"item on the menu bar", menus("MENU 1\n ITEM 5 \"b\"\nEND"), "line 2:"},
        {"item id 0", menus("MENU 1\n POPUP \"a\"\n ITEM 0 \"b\"\n END\nEND"), "line 3:"},
        {"misspelt GRAYED", menus("MENU 1\n POPUP \"a\"\n ITEM 5 \"b\" GREYED\n END\nEND"),
         "line 3:"},
        {"unknown menu line", menus("MENU 1\n POPUP \"a\"\n MENUITEM 5 \"b\"\n END\nEND"),
         "line 3:"},
        {"menu defined twice", menus("MENU 1\nPOPUP \"a\"\nEND\nEND\nMENU 1\nEND"), "line 5:"},
        {"not a block", menus("POPUP \"a\"\nEND"), "line 1:"},
        {"END with a token", menus("MENU 1\nEND 1"), "line 2:"},
        {"modifier without key", accelerators("ACCELERATORS 1\n Ctrl+ 5\nEND"), "line 2:"},
        {"unknown modifier", accelerators("ACCELERATORS 1\n Hyper+N 5\nEND"), "line 2:"},
        {"modifier alone", accelerators("ACCELERATORS 1\n Shift 5\nEND"), "line 2:"},
        {"modifier twice", accelerators("ACCELERATORS 1\n Ctrl+Ctrl+N 5\nEND"), "line 2:"},
        {"key given twice", accelerators("ACCELERATORS 1\n F6 5\n F6 6\nEND"), "line 3:"},
        {"command missing", accelerators("ACCELERATORS 1\n Ctrl+N\nEND"), "line 2:"},
        {"zero image width", toolbars("TOOLBAR 1 0 15\nEND"), "line 1:"},
        {"image height missing", toolbars("TOOLBAR 1 16\nEND"), "line 1:"},
        {"text as a button", toolbars("TOOLBAR 1 16 15\n \"New\"\nEND"), "line 2:"},
        {"toolbar without END", toolbars("TOOLBAR 1 16 15\n 5\n"), "line 1:"},
        {"control height missing", dialogs("DIALOG 1 0 0 10 10\n LTEXT \"a\" -1 1 2 3\nEND"),
         "line 2:"},
        {"negative width", dialogs("DIALOG 1 0 0 10 10\n LTEXT \"a\" -1 1 2 -3 4\nEND"),
         "line 2:"},
        {"control id used twice",
         dialogs("DIALOG 1 0 0 10 10\n EDITTEXT 5 0 0 1 1\n PUSHBUTTON \"a\" 5 0 0 1 1\nEND"),
         "line 3:"},
        {"lower-case style", dialogs("DIALOG 1 0 0 10 10\n EDITTEXT 5 0 0 1 1 ws_border\nEND"),
         "line 2:"},
        {"unknown control", dialogs("DIALOG 1 0 0 10 10\n COMBOBOX 5 0 0 1 1\nEND"), "line 2:"},
        {"icon by name", dialogs("DIALOG 1 0 0 10 10\n ICON \"app\" -1 0 0 1 1\nEND"),
         "line 2:"},
        {"empty STYLE", dialogs("DIALOG 1 0 0 10 10\n STYLE\nEND"), "line 2:"},
        {"dialog without END", dialogs("DIALOG 1 0 0 10 10\n CAPTION \"a\"\n"), "line 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.parse();
            // Reached when the parser accepts the text. The failure isn't fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no ParseError";
        } catch (const res::ParseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.line));
        }
    }
}

// ---------------------------------------------------------------- artwork

TEST(ArtworkFiles, ArePngImagesOfTheirSizes)
{
    const std::vector<std::tuple<std::string, unsigned, unsigned>> images = {
        {"toolbar.png", 160, 15},   {"mainframe.png", 32, 32},  {"mainframe16.png", 16, 16},
        {"document.png", 32, 32},   {"splash.png", 385, 297},   {"about_banner.png", 241, 23},
    };
    for (const auto& [name, width, height] : images) {
        const std::string png = ReadResource("art/" + name);
        // The checks below read up to byte 24: 8 of signature, 4 of chunk length, 4 of chunk name,
        // then 4 each for width and height.
        ASSERT_GE(png.size(), 24u) << name;
        // The signature contains both CR LF and a lone LF, so a file damaged by line-end
        // conversion fails here.
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n") << name;
        EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
        // PNG stores numbers with the high byte first. The cast to unsigned char comes before the
        // widening because char may be signed: the splash width 385 is stored as 00 00 01 81,
        // giving 256 + 129, and a sign-extended 0x81 would spoil the sum.
        const auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(png[at])) << 24)
                   | (unsigned(static_cast<unsigned char>(png[at + 1])) << 16)
                   | (unsigned(static_cast<unsigned char>(png[at + 2])) << 8)
                   | unsigned(static_cast<unsigned char>(png[at + 3]));
        };
        EXPECT_EQ(be32(16), width) << name;
        EXPECT_EQ(be32(20), height) << name;
    }
}

}  // namespace
