// The command surface of the whole editor: each command's state with and without a document
// window, the two menus as shown, and the accelerator table as shortcuts.
#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <functional>
#include <map>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/find_dialog.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/command_surface.h"
#include "tests/support/editor_fixture.h"

namespace {

// Drives commands by id through the base fixture and reads their results back from the active
// document. The two accessors look it up afresh at each call, so after a new document is opened or
// the active one closed they reach a different view. Both dereference the active document
// unchecked, so a test needs an open document window before it uses them.
class CommandTableTest : public EditorTest {
protected:
    // Brings the editor to the state without a document window. The modified flags are cleared
    // before the first close, so that no document has changes left to ask about.
    void CloseAllWindows()
    {
        for (CTavixDoc* document : Documents())
            document->SetModifiedFlag(FALSE);
        // The list is read again after each close, since the command acts on one document at a
        // time and shortens it. A close that left its document open would keep this loop running.
        while (!Documents().empty())
            Command(ID_FILE_CLOSE);
    }

    CEditView* View() { return ActiveDocument()->GetView(); }
    CEditControl* Edit() { return View()->GetEditCtrl(); }
};

// The expected state of one command, read by a single test in two passes: first with the document
// the editor starts with, then after all windows are closed.
struct Row {
    UINT id;
    bool enabledWithout;   // no document window
    bool enabledWith;      // a new, empty document in UNIX form, text on the clipboard
    // 1 for a check mark, 0 for none. It is compared only in the pass with a document; the pass
    // without one looks at the enabled state alone.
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
    {ID_MODE_READING_CP932, false, true, 1},
    {ID_MODE_READING_EUCJP, false, true, 0},
    {ID_MODE_READING_UTF8, false, true, 0},
    {ID_SEARCH_GOTO_LINE, false, true, 0},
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

// The menu bar now shown, item by item as the user reads it: popup, command id (0 for a
// separator) and text. A key text is only shown: the accelerator table alone binds keys.
std::vector<MenuRow> ShownMenuRows(CMainFrame* frame)
{
    // Maps each item's action back to its command. The lookup below uses operator[], so an action
    // the frame doesn't list gets id 0 and fails against an expected row that names a command.
    std::map<const QAction*, UINT> ids;
    for (const CommandAction& entry : frame->MenuActions())
        ids[entry.action] = entry.id;
    std::vector<MenuRow> rows;
    // A named std::function, because the lambda has to call itself for nested popups. The walk
    // goes depth first: the rows of a submenu follow directly after the item that opens it and
    // carry that item's text as their popup.
    const std::function<void(QAction*)> addPopup = [&](QAction* popup) {
        for (QAction* item : popup->menu()->actions()) {
            // The key shown is the item's shortcut, bound to the menu alone.
            const QKeySequence key = item->shortcut();
            // With a wider context the menu item would bind the key as well as the frame's
            // QShortcut. Qt treats a key bound twice as ambiguous and triggers neither command
            // plainly.
            EXPECT_TRUE(key.isEmpty() || item->shortcutContext() == Qt::WidgetShortcut) << item->text().toStdString();
            // The text, a tab and the key: an item with the key Ctrl+N ends in a tab and "Ctrl+N".
            // PortableText keeps the spelling the same whatever the user's language.
            const QString shown = key.isEmpty() ? item->text() : item->text() + u'\t' + key.toString(QKeySequence::PortableText);
            // An item that opens a submenu gets id 0 like a separator, but keeps its text, which
            // tells the two apart.
            rows.push_back({FromQString(popup->text()), item->isSeparator() || item->menu() ? 0u : ids[item],
                            item->isSeparator() ? std::string() : FromQString(shown)});
            if (item->menu())
                addPopup(item);
        }
    };
    for (QAction* popup : frame->GetMenuBar()->actions()) {
        // An ASSERT can't be used in a function that returns a value, so a missing menu is
        // reported here and then skipped by the check that follows.
        EXPECT_NE(popup->menu(), nullptr);
        if (popup->menu())
            addPopup(popup);
    }
    return rows;
}

void ExpectMenuRows(const std::vector<MenuRow>& shown, const std::vector<MenuRow>& expected)
{
    // The loop indexes both lists by the expected size, so unequal sizes must stop here. This
    // leaves only the helper; the calling test goes on with its next step.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].popup, expected[i].popup) << "row " << i;
        EXPECT_EQ(shown[i].id, expected[i].id) << "row " << i;
        EXPECT_EQ(shown[i].text, expected[i].text) << "row " << i;
    }
}

}  // namespace

TEST_F(CommandTableTest, EveryCommandsStateWithAndWithoutADocumentWindow)
{
    ASSERT_TRUE(started);
    // Paste is expected to be enabled in the first pass, which needs text on the clipboard. Cut,
    // Copy and Clear stay disabled there because the document is empty.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    ASSERT_NE(ActiveDocument(), nullptr);
    for (const Row& row : kRows) {
        // Every row runs through the same two checks, so the id is added to the failure message to
        // tell which command was wrong.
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
    // The bars belong to the frame and not to a document, so their commands stay enabled and
    // checked once the last window is gone.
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
    // There is text now, but this test has made no search and no selection, so Repeat and Cut are
    // still disabled.
    EXPECT_FALSE(State(ID_EDIT_REPEAT).enabled);
    EXPECT_FALSE(State(ID_EDIT_CUT).enabled);
    // Selects the whole text, 0 to 3 for "abc". This is the only change between the disabled Cut
    // above and the three enabled commands below.
    Edit()->SetSelection(0, Edit()->Buffer().Length());
    EXPECT_TRUE(State(ID_EDIT_CUT).enabled);
    EXPECT_TRUE(State(ID_EDIT_COPY).enabled);
    EXPECT_TRUE(State(ID_EDIT_CLEAR).enabled);
}

TEST_F(CommandTableTest, CommandsWithoutDialogsReachTheirHandlers)
{
    ASSERT_TRUE(started);
    // One command run on a fresh document: prepare sets up what the command needs, and done looks
    // for its effect afterwards.
    struct Case {
        const char* name;
        UINT id;
        std::function<void()> prepare;
        std::function<bool()> done;
    };
    auto unixMode = [this] { return ActiveDocument()->m_bUnixMode != FALSE; };
    // Each starting state must differ from the result, or a case would pass without its command
    // running. A new document is already in UNIX form, so the UNIX cases first set the flag to
    // FALSE, while the Windows cases need no preparation. The bar cases expect a hidden bar, since
    // their commands toggle one that was visible.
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
         [this] { return Edit()->SelectedBytes() == "abc"; }},
        {"clear", ID_EDIT_CLEAR, [this] { View()->SetWindowText("abc"); Edit()->SetSelection(0, 3); },
         [this] { return View()->GetWindowText().empty(); }},
        {"paste", ID_EDIT_PASTE, [] { QApplication::clipboard()->setText(QStringLiteral("pasted")); },
         [this] { return View()->GetWindowText() == CString("pasted"); }},
        {"close", ID_FILE_CLOSE, [] {}, [this] { return Documents().empty(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every case starts with exactly one new document and both bars visible, so the cases
        // don't depend on their order. "new" then counts 2 documents, and "close" counts none.
        CloseAllWindows();
        // The bars outlive the document windows, so a bar hidden by an earlier case has to be
        // toggled back.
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
    // Covers the whole run, including the closes between cases: none of them may have asked the
    // user anything.
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(CommandTableTest, MenuOneTwentyEightWithoutADocumentWindowAndOneTwentyNineWithOne)
{
    ASSERT_TRUE(started);
    // The editor starts with a document window, so the document menu comes first. Closing the last
    // window must then swap in the main one.
    ASSERT_EQ(MainFrame()->GetMenuResource(), IDR_TAVIXTYPE);
    ExpectMenuRows(ShownMenuRows(MainFrame()), kDocumentMenuRows);

    CloseAllWindows();
    EXPECT_EQ(MainFrame()->GetMenuResource(), IDR_MAINFRAME);
    ExpectMenuRows(ShownMenuRows(MainFrame()), kMainMenuRows);
}

TEST_F(CommandTableTest, AcceleratorTableBecomesTheFramesShortcuts)
{
    ASSERT_TRUE(started);
    std::vector<AcceleratorRow> bound;
    // findChildren searches all levels below the main window, so shortcuts owned by nested widgets
    // are found too.
    for (QShortcut* shortcut : MainFrame()->GetMainWindow()->findChildren<QShortcut*>()) {
        // The document-window keys carry no command of the table.
        const QVariant id = shortcut->property("tavixCommandId");
        if (id.isValid())
            bound.push_back({FromQString(shortcut->key().toString(QKeySequence::PortableText)), id.toUInt()});
    }
    // Both sides in Qt's own spelling of the key ("Shift+Del" for "Shift+Delete").
    std::vector<AcceleratorRow> expected;
    for (const AcceleratorRow& row : kMainAccelerators)
        expected.push_back({FromQString(QKeySequence(ToQString(row.key)).toString(QKeySequence::PortableText)),
                            row.command});
    // The order in which shortcuts are found means nothing, so both lists are sorted by key before
    // they are compared. A missing or additional binding still shows, as the lists then differ.
    const auto byKey = [](const AcceleratorRow& a, const AcceleratorRow& b) { return a.key < b.key; };
    std::sort(bound.begin(), bound.end(), byKey);
    std::sort(expected.begin(), expected.end(), byKey);
    EXPECT_EQ(bound, expected);
}

TEST_F(CommandTableTest, SearchKeysRunTheirCommandsOnlyWhileEnabled)
{
    ASSERT_TRUE(started);
    MainFrame()->GetMainWindow()->activateWindow();
    ProcessEvents();
    // The search state is reached through the class and not through a view, so it is emptied here
    // to give F3 nothing to repeat.
    CEditView::GetFindState() = {};
    // An empty text disables all three: the keys do nothing.
    for (const char* keys : {"Ctrl+L", "F3", "F7", "F6", "Shift+F6"})
        PressKey(QKeySequence(QString::fromLatin1(keys)));
    ProcessEvents();
    EXPECT_EQ(CEditView::GetFindReplaceDialog(), nullptr);

    View()->SetWindowText("abc abc");
    // The caret goes to the start, so that the first search finds the match at 0 and the repeated
    // one the match at 4.
    Edit()->SetSelection(0, 0);
    ASSERT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+L"))));
    CFindReplaceDialog* dialog = CEditView::GetFindReplaceDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetKind(), CFindReplaceDialog::Kind::Find);
    dialog->FindEdit()->setText(QStringLiteral("abc"));
    dialog->FindNextButton()->click();
    EXPECT_EQ(Edit()->SelectionStart(), 0u);

    // F3 repeats the search given in the dialog: the second match.
    MainFrame()->GetMainWindow()->activateWindow();
    // The search dialog may hold the focus after the click. The main window has to be active again
    // before its shortcuts can receive F3.
    ProcessEvents();
    ASSERT_TRUE(PressKey(QKeySequence(QStringLiteral("F3"))));
    EXPECT_EQ(Edit()->SelectionStart(), 4u);
    EXPECT_EQ(Edit()->SelectionEnd(), 7u);

    ASSERT_TRUE(PressKey(QKeySequence(QStringLiteral("F7"))));
    ASSERT_NE(CEditView::GetFindReplaceDialog(), nullptr);
    EXPECT_EQ(CEditView::GetFindReplaceDialog()->GetKind(), CFindReplaceDialog::Kind::Replace);

    // The panes of a split window: there is never one, so nothing happens.
    const CString before = View()->GetWindowText();
    PressKey(QKeySequence(QStringLiteral("F6")));
    PressKey(QKeySequence(QStringLiteral("Shift+F6")));
    EXPECT_EQ(View()->GetWindowText(), before);
    EXPECT_TRUE(modal.calls.empty());
}

// A screen reader hears a menu item's label as its name and the key apart, as Qt's own menus
// give them.
TEST_F(CommandTableTest, MenuItemsAreNamedByTheirLabelWithTheKeyApart)
{
    ASSERT_TRUE(started);
    QMenu* file = MainFrame()->GetMenuBar()->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    // Qt owns the interfaces returned here and by child(), so the test must not delete them.
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(file);
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* first = menu->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("新規作成(N)"));
    EXPECT_EQ(first->text(QAccessible::Accelerator), QStringLiteral("Ctrl+N"));
}

TEST_F(CommandTableTest, AcceleratorsRunTheirCommands)
{
    ASSERT_TRUE(started);
    MainFrame()->GetMainWindow()->activateWindow();
    ProcessEvents();
    ASSERT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+N"))));
    ProcessEvents();
    // The document opened at the start and the new one. The keys below act on the new one, which
    // is now active.
    EXPECT_EQ(Documents().size(), 2u);

    View()->SetWindowText("abc");
    Edit()->SetSelection(0, 3);
    // Emptied first, so that "abc" can only have come from the copy.
    QApplication::clipboard()->clear();
    PressKey(QKeySequence(QStringLiteral("Ctrl+Insert")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    // Cuts the selected text, which leaves the document empty and "abc" on the clipboard.
    // Alt+Backspace then undoes the cut, and the clipboard text serves the paste at the end.
    PressKey(QKeySequence(QStringLiteral("Shift+Delete")));
    EXPECT_EQ(View()->GetWindowText(), CString());
    PressKey(QKeySequence(QStringLiteral("Alt+Backspace")));
    EXPECT_EQ(View()->GetWindowText(), CString("abc"));
    // An empty selection at the end makes the paste append and not replace: "abc" becomes
    // "abcabc".
    Edit()->SetSelection(3, 3);
    PressKey(QKeySequence(QStringLiteral("Shift+Insert")));
    EXPECT_EQ(View()->GetWindowText(), CString("abcabc"));
}
