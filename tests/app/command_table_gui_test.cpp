// The command surface of the whole editor: each command's state with and without a document
// window, the two menus against the resources, and the accelerator table as shortcuts.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "doc/tavix_doc.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/test_support.h"

// Qt's own hook for delivering a key press through the shortcut map, as the platform does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key,
                                               Qt::KeyboardModifiers modifiers, const QString& text,
                                               bool autoRepeat, ushort count);

namespace {

class CommandTableTest : public EditorTest {
protected:
    void CloseAllWindows()
    {
        for (CTavixDoc* document : Documents())
            document->SetModifiedFlag(FALSE);
        while (!Documents().empty())
            Command(ID_FILE_CLOSE);
    }

    CEditView* View() { return ActiveDocument()->GetView(); }
    QPlainTextEdit* Edit() { return View()->GetEditCtrl(); }

    // Presses a key combination on the main window; TRUE when a shortcut took it.
    bool PressKey(const QKeySequence& keys)
    {
        const QKeyCombination combination = keys[0];
        return qt_sendShortcutOverrideEvent(MainFrame()->GetMainWindow(), 0, combination.key(),
                                            combination.keyboardModifiers(), QString(), false, 1);
    }
};

struct Row {
    UINT id;
    bool enabledWithout;   // no document window
    bool enabledWith;      // a new, empty document in UNIX form, text on the clipboard
    int checkWith;
};

// With no document window, only the application's and the frame's own commands are on the
// route; the check marks of the bars hold in both states.
const Row kRows[] = {
    {ID_FILE_NEW, true, true, 0},
    {ID_FILE_OPEN, true, true, 0},
    {ID_FILE_CLOSE, false, true, 0},
    {ID_FILE_SAVE, false, true, 0},
    {ID_FILE_SAVE_AS, false, true, 0},
    {ID_FILE_PRINT_SETUP, true, true, 0},
    {ID_FILE_PRINT, false, true, 0},
    {ID_FILE_PRINT_DIRECT, false, true, 0},
    {ID_FILE_PRINT_PREVIEW, false, true, 0},
    {ID_FILE_MRU_FILE1, false, false, 0},
    {ID_APP_EXIT, true, true, 0},
    {ID_EDIT_UNDO, false, false, 0},
    {ID_EDIT_CUT, false, false, 0},
    {ID_EDIT_COPY, false, false, 0},
    {ID_EDIT_PASTE, false, true, 0},
    {ID_EDIT_CLEAR, false, false, 0},
    {ID_EDIT_SELECT_ALL, false, false, 0},
    {ID_EDIT_FIND, false, false, 0},
    {ID_EDIT_REPEAT, false, false, 0},
    {ID_EDIT_REPLACE, false, false, 0},
    {ID_MODE_WINDOWS, false, true, 0},
    {ID_MODE_UNIX, false, true, 1},
    {ID_MODE_WINDOWS_BAR, false, true, 0},
    {ID_MODE_UNIX_BAR, false, true, 1},
    {ID_TOOLS_EXTENSION, false, true, 0},
    {ID_TOOLS_START_FOLDER, false, true, 0},
    {ID_TOOLS_FONT, false, true, 0},
    {ID_WINDOW_NEW, false, true, 0},
    {ID_WINDOW_ARRANGE, false, true, 0},
    {ID_WINDOW_CASCADE, false, true, 0},
    {ID_WINDOW_TILE_HORZ, false, true, 0},
    {ID_WINDOW_TILE_VERT, false, true, 0},
    {ID_WINDOW_SPLIT, false, false, 0},
    {ID_APP_ABOUT, true, true, 0},
    {ID_NEXT_PANE, false, false, 0},
    {ID_PREV_PANE, false, false, 0},
};

// The menu bar now shown, read back as the resource's tree: popup texts, item texts, ids.
void ExpectMenuBarMatches(QMenuBar* bar, const res::Menu& menu, const QMenu* skipTail)
{
    const QList<QAction*> popups = bar->actions();
    ASSERT_EQ(popups.size(), static_cast<qsizetype>(menu.popups.size()));
    for (size_t popupIndex = 0; popupIndex < menu.popups.size(); ++popupIndex) {
        const res::MenuItem& popup = menu.popups[popupIndex];
        QMenu* built = popups[popupIndex]->menu();
        ASSERT_NE(built, nullptr);
        SCOPED_TRACE(popup.text);
        EXPECT_EQ(built->title(), ToQString(popup.text));
        const QList<QAction*> items = built->actions();
        ASSERT_GE(items.size(), static_cast<qsizetype>(popup.children.size()));
        if (built != skipTail) {
            EXPECT_EQ(items.size(), static_cast<qsizetype>(popup.children.size()));
        }
        for (size_t index = 0; index < popup.children.size(); ++index) {
            const res::MenuItem& item = popup.children[index];
            SCOPED_TRACE(item.text);
            EXPECT_EQ(items[index]->isSeparator(), item.kind == res::MenuItem::Kind::Separator);
            if (item.kind == res::MenuItem::Kind::Command) {
                EXPECT_EQ(items[index]->text(), ToQString(item.text));
                // Key texts are only shown: the accelerator table alone binds keys.
                EXPECT_TRUE(items[index]->shortcut().isEmpty());
            }
        }
    }
}

}  // namespace

TEST_F(CommandTableTest, EveryCommandsStateWithAndWithoutADocumentWindow)
{
    ASSERT_TRUE(started);
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    ASSERT_NE(ActiveDocument(), nullptr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(State(row.id).enabled, row.enabledWith);
        EXPECT_EQ(State(row.id).check, row.checkWith);
    }
    EXPECT_EQ(State(ID_VIEW_TOOLBAR).check, 1);
    EXPECT_EQ(State(ID_VIEW_STATUS_BAR).check, 1);

    CloseAllWindows();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(State(row.id).enabled, row.enabledWithout);
    }
    EXPECT_TRUE(State(ID_VIEW_TOOLBAR).enabled);
    EXPECT_EQ(State(ID_VIEW_TOOLBAR).check, 1);
    EXPECT_EQ(State(ID_VIEW_STATUS_BAR).check, 1);
}

TEST_F(CommandTableTest, EditCommandsFollowTextSelectionAndSearch)
{
    ASSERT_TRUE(started);
    View()->SetWindowText("abc");
    ProcessEvents();
    EXPECT_TRUE(State(ID_EDIT_SELECT_ALL).enabled);
    EXPECT_TRUE(State(ID_EDIT_FIND).enabled);
    EXPECT_TRUE(State(ID_EDIT_REPLACE).enabled);
    EXPECT_FALSE(State(ID_EDIT_REPEAT).enabled);
    EXPECT_FALSE(State(ID_EDIT_CUT).enabled);
    Edit()->selectAll();
    EXPECT_TRUE(State(ID_EDIT_CUT).enabled);
    EXPECT_TRUE(State(ID_EDIT_COPY).enabled);
    EXPECT_TRUE(State(ID_EDIT_CLEAR).enabled);
}

TEST_F(CommandTableTest, CommandsWithoutDialogsReachTheirHandlers)
{
    ASSERT_TRUE(started);
    struct Case {
        const char* name;
        UINT id;
        std::function<void()> prepare;
        std::function<bool()> done;
    };
    auto unixMode = [this] { return ActiveDocument()->m_bUnixMode != FALSE; };
    const std::vector<Case> cases{
        {"new", ID_FILE_NEW, [] {}, [this] { return Documents().size() == 2; }},
        {"windows form", ID_MODE_WINDOWS, [] {}, [&] { return !unixMode(); }},
        {"unix form", ID_MODE_UNIX, [this] { ActiveDocument()->m_bUnixMode = FALSE; }, unixMode},
        {"windows button", ID_MODE_WINDOWS_BAR, [] {}, [&] { return !unixMode(); }},
        {"unix button", ID_MODE_UNIX_BAR, [this] { ActiveDocument()->m_bUnixMode = FALSE; }, unixMode},
        {"new window", ID_WINDOW_NEW, [] {}, [this] { return ActiveDocument()->GetViews().size() == 2; }},
        {"toolbar", ID_VIEW_TOOLBAR, [] {}, [this] { return !MainFrame()->m_wndToolBar.IsVisible(); }},
        {"status bar", ID_VIEW_STATUS_BAR, [] {}, [this] { return !MainFrame()->m_wndStatusBar.IsVisible(); }},
        {"select all", ID_EDIT_SELECT_ALL, [this] { View()->SetWindowText("abc"); },
         [this] { return Edit()->textCursor().selectedText() == QStringLiteral("abc"); }},
        {"clear", ID_EDIT_CLEAR, [this] { View()->SetWindowText("abc"); Edit()->selectAll(); },
         [this] { return View()->GetWindowText().empty(); }},
        {"paste", ID_EDIT_PASTE, [] { QApplication::clipboard()->setText(QStringLiteral("pasted")); },
         [this] { return View()->GetWindowText() == CString("pasted"); }},
        {"close", ID_FILE_CLOSE, [] {}, [this] { return Documents().empty(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CloseAllWindows();
        if (!MainFrame()->m_wndToolBar.IsVisible())
            Command(ID_VIEW_TOOLBAR);
        if (!MainFrame()->m_wndStatusBar.IsVisible())
            Command(ID_VIEW_STATUS_BAR);
        Command(ID_FILE_NEW);
        ASSERT_NE(ActiveDocument(), nullptr);
        testCase.prepare();
        Command(testCase.id);
        EXPECT_TRUE(testCase.done());
    }
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(CommandTableTest, MenuOneTwentyEightWithoutADocumentWindowAndOneTwentyNineWithOne)
{
    ASSERT_TRUE(started);
    QMenuBar* bar = MainFrame()->GetMenuBar();
    ASSERT_EQ(MainFrame()->GetMenuResource(), IDR_TAVIXTYPE);
    ExpectMenuBarMatches(MainFrame()->GetMenuBar(), *AfxFindMenu(IDR_TAVIXTYPE), nullptr);

    CloseAllWindows();
    bar = MainFrame()->GetMenuBar();
    EXPECT_EQ(MainFrame()->GetMenuResource(), IDR_MAINFRAME);
    ExpectMenuBarMatches(bar, *AfxFindMenu(IDR_MAINFRAME), nullptr);
    std::vector<QString> titles;
    for (QAction* popup : bar->actions())
        titles.push_back(popup->text());
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("表示(&V)"),
                                            QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
}

TEST_F(CommandTableTest, SearchItemsShowKeysThatNothingBinds)
{
    ASSERT_TRUE(started);
    std::vector<QString> searchTexts;
    for (const CommandAction& entry : MainFrame()->MenuActions())
        if (entry.id == ID_EDIT_FIND || entry.id == ID_EDIT_REPEAT || entry.id == ID_EDIT_REPLACE)
            searchTexts.push_back(entry.action->text());
    EXPECT_EQ(searchTexts, (std::vector<QString>{QStringLiteral("文字列の検索(&F)...\tCtrl+L"),
                                                 QStringLiteral("次を検索(&N)\tF3"),
                                                 QStringLiteral("置換(&R)...\tF7")}));
    View()->SetWindowText("abc");
    for (const char* keys : {"F3", "F7", "Ctrl+L", "F6", "Shift+F6"})
        PressKey(QKeySequence(QString::fromLatin1(keys)));
    ProcessEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(window) && window->isVisible()) << window->windowTitle().toStdString();
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(CommandTableTest, AcceleratorTableBecomesTheFramesShortcuts)
{
    ASSERT_TRUE(started);
    std::vector<QString> bound;
    for (QShortcut* shortcut : MainFrame()->GetMainWindow()->findChildren<QShortcut*>())
        bound.push_back(shortcut->key().toString(QKeySequence::PortableText));
    std::vector<QString> table;
    for (const res::Accelerator& entry : AfxFindAccelerators(IDR_MAINFRAME)->entries)
        table.push_back(QKeySequence(ToQString(entry.key)).toString(QKeySequence::PortableText));
    std::sort(bound.begin(), bound.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(bound, table);
    EXPECT_EQ(table.size(), 14u);
    for (const char* unbound : {"F3", "F7", "Ctrl+L"})
        EXPECT_EQ(std::count(bound.begin(), bound.end(), QString::fromLatin1(unbound)), 0) << unbound;
}

TEST_F(CommandTableTest, AcceleratorsRunTheirCommands)
{
    ASSERT_TRUE(started);
    MainFrame()->GetMainWindow()->activateWindow();
    ProcessEvents();
    ASSERT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+N"))));
    ProcessEvents();
    EXPECT_EQ(Documents().size(), 2u);

    View()->SetWindowText("abc");
    Edit()->selectAll();
    QApplication::clipboard()->clear();
    PressKey(QKeySequence(QStringLiteral("Ctrl+Insert")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    PressKey(QKeySequence(QStringLiteral("Shift+Delete")));
    EXPECT_EQ(View()->GetWindowText(), CString());
    PressKey(QKeySequence(QStringLiteral("Alt+Backspace")));
    EXPECT_EQ(View()->GetWindowText(), CString("abc"));
    Edit()->moveCursor(QTextCursor::End);
    PressKey(QKeySequence(QStringLiteral("Shift+Insert")));
    EXPECT_EQ(View()->GetWindowText(), CString("abcabc"));
}
