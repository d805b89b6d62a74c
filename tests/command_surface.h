#pragma once
// The command surface as the user sees it, written out row by row: the two menus and the
// main accelerator table. Tests compare the resource files and the built window with these
// rows, so a slip in either shows.

#include <ostream>
#include <string>
#include <vector>

#include "files/types.h"

// A submenu is a row of id 0 and its text in its popup, then its items, whose popup is the
// submenu's text.
struct MenuRow {
    std::string popup;
    UINT id;            // 0: separator, or a submenu when the text is not empty
    std::string text;
    bool grayed = false;
};

struct AcceleratorRow {
    std::string key;    // Qt's portable key text
    UINT command;
    bool operator==(const AcceleratorRow&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const AcceleratorRow& row)
    {
        return out << row.key << " -> " << row.command;
    }
};

// Shown while no document window is active.
inline const std::vector<MenuRow> kMainMenuRows = {
    {"ﾌｧｲﾙ(&F)", 57600, "新規作成(&N)\tCtrl+N"},
    {"ﾌｧｲﾙ(&F)", 57601, "開く(&O)...\tCtrl+O"},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57606, "ﾌﾟﾘﾝﾀの設定(&R)..."},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57616, "最新のﾌｧｲﾙ", true},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"},
    {"表示(&V)", 59392, "ﾂｰﾙ ﾊﾞｰ(&T)"},
    {"表示(&V)", 59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"},
    {"ﾍﾙﾌﾟ(&H)", 57664, "ﾊﾞｰｼﾞｮﾝ情報(Tavix)(&A)..."},
};

// Shown while a document window is active.
inline const std::vector<MenuRow> kDocumentMenuRows = {
    {"ﾌｧｲﾙ(&F)", 57600, "新規作成(&N)\tCtrl+N"},
    {"ﾌｧｲﾙ(&F)", 57601, "開く(&O)...\tCtrl+O"},
    {"ﾌｧｲﾙ(&F)", 57602, "閉じる(&C)"},
    {"ﾌｧｲﾙ(&F)", 57603, "上書き保存(&S)\tCtrl+S"},
    {"ﾌｧｲﾙ(&F)", 57604, "名前を付けて保存(&A)..."},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57607, "印刷(&P)...\tCtrl+P"},
    {"ﾌｧｲﾙ(&F)", 57609, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"},
    {"ﾌｧｲﾙ(&F)", 57606, "ﾌﾟﾘﾝﾀの設定(&R)..."},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57616, "最新のﾌｧｲﾙ", true},
    {"ﾌｧｲﾙ(&F)", 0, ""},
    {"ﾌｧｲﾙ(&F)", 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"},
    {"編集(&E)", 57643, "元に戻す(&U)\tCtrl+Z"},
    {"編集(&E)", 0, ""},
    {"編集(&E)", 57635, "切り取り(&T)\tCtrl+X"},
    {"編集(&E)", 57634, "ｺﾋﾟｰ(&C)\tCtrl+C"},
    {"編集(&E)", 57637, "貼り付け(&P)\tCtrl+V"},
    {"検索(&S)", 57636, "文字列の検索(&F)...\tCtrl+L"},
    {"検索(&S)", 57640, "次を検索(&N)\tF3"},
    {"検索(&S)", 57641, "置換(&R)...\tF7"},
    {"検索(&S)", 32781, "指定行へｼﾞｬﾝﾌﾟ(&J)...\tCtrl+J"},
    {"モード(&M)", 32771, "Windows(&W)"},
    {"モード(&M)", 32772, "Unix(&U)"},
    {"モード(&M)", 0, ""},
    {"モード(&M)", 0, "文字ｺｰﾄﾞ(&C)"},
    {"文字ｺｰﾄﾞ(&C)", 32778, "Shift-JIS(&S)"},
    {"文字ｺｰﾄﾞ(&C)", 32779, "EUC-JP(&E)"},
    {"文字ｺｰﾄﾞ(&C)", 32780, "UTF-8(&U)"},
    {"表示(&V)", 59392, "ﾂｰﾙ ﾊﾞｰ(&T)"},
    {"表示(&V)", 59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"},
    {"ﾂｰﾙ(&T)", 32775, "拡張子指定(&E)"},
    {"ﾂｰﾙ(&T)", 32777, "フォント設定(&F)"},
    {"ﾂｰﾙ(&T)", 32776, "最初に開くフォルダ(&S)"},
    {"ｳｨﾝﾄﾞｳ(&W)", 57648, "新しいｳｨﾝﾄﾞｳを開く(&N)"},
    {"ｳｨﾝﾄﾞｳ(&W)", 57650, "重ねて表示(&C)"},
    {"ｳｨﾝﾄﾞｳ(&W)", 57651, "並べて表示(&T)"},
    {"ｳｨﾝﾄﾞｳ(&W)", 57649, "ｱｲｺﾝの整列(&A)"},
    {"ﾍﾙﾌﾟ(&H)", 57664, "Tavixpadの説明とﾊﾞｰｼﾞｮﾝ情報 (&A)..."},
};

inline const std::vector<AcceleratorRow> kMainAccelerators = {
    {"Ctrl+N", 57600},         {"Ctrl+O", 57601},       {"Ctrl+S", 57603},
    {"Ctrl+P", 57607},         {"Ctrl+Z", 57643},       {"Ctrl+X", 57635},
    {"Ctrl+C", 57634},         {"Ctrl+V", 57637},       {"Alt+Backspace", 57643},
    {"Shift+Delete", 57635},   {"Ctrl+Insert", 57634},  {"Shift+Insert", 57637},
    {"Ctrl+L", 57636},         {"F3", 57640},           {"F7", 57641},
    {"Ctrl+J", 32781},
    {"F6", 57680},             {"Shift+F6", 57681},
};
