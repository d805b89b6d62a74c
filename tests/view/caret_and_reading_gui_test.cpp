// The status bar's panes of the active document (the caret's line and column, the reading),
// the jump to a line, and the reading chosen by hand in the Mode menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "platform/command_ui.h"
#include "platform/dialog.h"
#include "platform/qtstring.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"

// Qt's own hook for delivering a key press through the shortcut map, as the platform does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key,
                                               Qt::KeyboardModifiers modifiers, const QString& text,
                                               bool autoRepeat, ushort count);

namespace {

class CaretAndReading : public ViewTest {
protected:
    // Asks for the active view at each call, so the helpers follow a new document or an Activate.
    // Keep the pointer in a local to go on with the same view.
    CEditControl* Edit() const { return ActiveView()->GetEditCtrl(); }

    // The pane's text after the idle update, as the user sees it.
    std::string Pane(UINT id) const
    {
        // Panes are filled by the idle update, so without this call the text could be that of an
        // earlier caret or document. The pane is then found by its id, which keeps the tests free
        // of the pane order.
        MainFrame()->OnIdleUpdateCmdUI();
        CStatusBar& bar = MainFrame()->m_wndStatusBar;
        for (int index = 0; index < bar.GetCount(); ++index)
            if (bar.GetItemID(index) == id)
                return bar.GetPaneText(index);
        // ADD_FAILURE lets the function go on to its return; the fatal ASSERT macros work only in
        // functions that return void.
        ADD_FAILURE() << "no pane " << id;
        return {};
    }
    std::string Position() const { return Pane(ID_INDICATOR_POSITION); }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(Edit(), Qt::Key(key), modifiers); }

    // Presses a key combination on the main window; true when a shortcut took it.
    bool PressKey(const char* keys)
    {
        // Takes the first combination only, so keys has to name a single one such as "Ctrl+J".
        const QKeyCombination combination = QKeySequence(QString::fromLatin1(keys))[0];
        return qt_sendShortcutOverrideEvent(MainFrame()->GetMainWindow(), 0, combination.key(),
                                            combination.keyboardModifiers(), QString(), false, 1);
    }

    // Ctrl+J, answering the dialog with text typed into its edit and a button.
    void JumpTyping(const QString& typed, int button = IDOK)
    {
        // The answer is queued before the key is pressed, because the dialog opens and is answered
        // while PressKey runs. The text and the button are captured by value for that later call.
        ui.dialogAnswers.push_back([typed, button](CDialog& dialog) {
            auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_EDIT_VALUE));
            EXPECT_NE(edit, nullptr);
            if (edit) {
                edit->setFocus();
                // Sent key by key, so that the edit can refuse single characters, which the "-2x"
                // test depends on.
                QTest::keyClicks(edit, typed);
            }
            return button;
        });
        // Qt matches window shortcuts against the active window, so Ctrl+J could go unanswered
        // without this.
        MainFrame()->GetMainWindow()->activateWindow();
        EXPECT_TRUE(PressKey("Ctrl+J"));
    }

    // The Mode menu's reading submenu as the menu bar shows it.
    QMenu* ReadingMenu() const
    {
        // The menu is found by its label, and the first of its items with a submenu is taken for
        // the readings. Another submenu placed before it would be returned instead.
        for (QAction* popup : MainFrame()->GetMenuBar()->actions())
            if (popup->menu() && popup->text() == QStringLiteral("モード(&M)"))
                for (QAction* item : popup->menu()->actions())
                    if (item->menu())
                        return item->menu();
        return nullptr;
    }
    QAction* ReadingItem(UINT id) const
    {
        QMenu* menu = ReadingMenu();
        if (!menu)
            return nullptr;
        for (QAction* item : menu->actions())
            if (CommandIdOf(item) == id)
                return item;
        return nullptr;
    }
    // The submenu's check marks after it opened: which of the three is checked.
    std::vector<bool> ReadingChecks() const
    {
        // Brings the check marks up to date as opening the menu would. The result is in the order
        // code page 932, EUC-JP, UTF-8, so {false, true, false} means EUC-JP.
        MainFrame()->UpdateMenu(ReadingMenu());
        std::vector<bool> checks;
        for (UINT id : {ID_MODE_READING_CP932, ID_MODE_READING_EUCJP, ID_MODE_READING_UTF8})
            checks.push_back(ReadingItem(id)->isChecked());
        return checks;
    }
};

TEST_F(CaretAndReading, PositionFollowsArrowKeysAndClicksAcrossCrLfLines)
{
    ActiveView()->SetWindowText("abc\r\nde\r\n\r\nxyz");
    ProcessEvents();
    EXPECT_EQ(Position(), "行 1, 桁 1");
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Position(), "行 1, 桁 3");
    Key(Qt::Key_Down);
    // Column 3 is kept on the way down, which on "de" is the end of the line.
    EXPECT_EQ(Position(), "行 2, 桁 3");
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Position(), "行 4, 桁 4");
    // A click on the second line, before its second character.
    const QRect at = Edit()->RectAt(6);
    // Offset 6 is the e: "abc" and its CR LF take 0 to 4 and d is 5, so the caret before it is in
    // column 2.
    QTest::mouseClick(Edit()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center() + QPoint(1, 0));
    EXPECT_EQ(Position(), "行 2, 桁 2");
}

TEST_F(CaretAndReading, ATabAndADoubleByteCharacterAreOneColumnEach)
{
    // Tab, あ (82 A0), half-width ｱ (B1), then x.
    ActiveView()->SetWindowText("\t\x82\xa0\xb1x");
    ProcessEvents();
    // Four presses cross five bytes, as あ takes two. The tab counts as one column however wide it
    // is drawn.
    const std::vector<std::string> expected{"行 1, 桁 2", "行 1, 桁 3", "行 1, 桁 4", "行 1, 桁 5"};
    for (const std::string& position : expected) {
        Key(Qt::Key_Right);
        EXPECT_EQ(Position(), position);
    }
}

TEST_F(CaretAndReading, TypingAndUndoMoveThePosition)
{
    Edit()->setFocus();
    TypeKeys(Edit(), QStringLiteral("ab\ncd"));
    EXPECT_EQ(Position(), "行 2, 桁 3");
    // The line break belongs to the typing run, so a single undo removes both lines and the caret
    // is back at the start.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Position(), "行 1, 桁 1");
}

TEST_F(CaretAndReading, PanesShowTheActiveDocumentAndNothingWithoutOne)
{
    // Kept because Doc() gives another document once ID_FILE_NEW has run.
    CTavixDoc* first = Doc();
    ActiveView()->SetWindowText("one\r\ntwo");
    Edit()->SetSelection(6, 6);
    Command(ID_MODE_READING_UTF8);
    Command(ID_FILE_NEW);
    EXPECT_EQ(Position(), "行 1, 桁 1");
    EXPECT_EQ(Pane(ID_INDICATOR_READING), "SJIS");
    Activate(FirstView(first));
    EXPECT_EQ(Position(), "行 2, 桁 2");
    EXPECT_EQ(Pane(ID_INDICATOR_READING), "UTF-8");

    // An unmodified document closes without a question about saving. The loop below asks for
    // Documents() anew each time, as every close shortens the list.
    for (CTavixDoc* document : Documents())
        document->SetModifiedFlag(FALSE);
    while (!Documents().empty())
        Command(ID_FILE_CLOSE);
    EXPECT_EQ(Position(), "");
    EXPECT_EQ(Pane(ID_INDICATOR_READING), "");
}

TEST_F(CaretAndReading, APositionWiderThanItsPaneWidensThePane)
{
    CString text;
    for (int line = 0; line < 120000; ++line)
        text += "\r\n";
    ActiveView()->SetWindowText(text + CString(10000, 'x'));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Position(), "行 120001, 桁 10001");
    CStatusBar& bar = MainFrame()->m_wndStatusBar;
    QLabel* label = bar.GetPaneLabel(1);
    ASSERT_EQ(bar.GetItemID(1), ID_INDICATOR_POSITION);
    // Measured in the label's own font, so the check holds whichever font the platform picks.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("行 120001, 桁 10001")));
}

TEST_F(CaretAndReading, CtrlJGoesToTheStartOfTheLineAskedFor)
{
    // The lines start at offsets 0, 7, 15 and 22. The cases share one document and run in order,
    // each from where the one before left the caret.
    ActiveView()->SetWindowText("first\r\nsecond\r\nthird\r\nlast");
    Edit()->SetSelection(2, 2);
    struct Case {
        const char* typed;
        size_t caret;
        const char* position;
    };
    // Past the end: the last line; nothing or 0: the caret stays where the last case left it.
    for (const Case& c : {Case{"3", 15, "行 3, 桁 1"}, Case{"2", 7, "行 2, 桁 1"}, Case{"999999999", 22, "行 4, 桁 1"},
                          Case{"", 22, "行 4, 桁 1"}, Case{"0", 22, "行 4, 桁 1"}, Case{"1", 0, "行 1, 桁 1"}}) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so that exactly one call proves that this key press opened the
        // dialog once.
        ui.calls.clear();
        JumpTyping(QString::fromLatin1(c.typed));
        ASSERT_EQ(ui.calls.size(), 1u);
        EXPECT_EQ(ui.calls[0].dialogId, IDD_GOTO_LINE);
        EXPECT_EQ(Edit()->CaretOffset(), c.caret);
        // A jump that stretched the selection from 2 to 15 would have the right caret but still
        // start at 2.
        EXPECT_EQ(Edit()->SelectionStart(), c.caret);
        EXPECT_EQ(Position(), c.position);
    }
}

TEST_F(CaretAndReading, TheLineDialogTakesOnlyDigitsAndCancelStays)
{
    ActiveView()->SetWindowText("a\r\nb\r\nc");
    Edit()->SetSelection(1, 1);
    // Letters and signs are refused as typed: "-2x" is "2".
    JumpTyping(QStringLiteral("-2x"));
    // The lines start at 0, 3 and 6. The 2 that is left of "-2x" leads to 3, and the cancelled 3
    // below must not lead on to 6.
    EXPECT_EQ(Edit()->CaretOffset(), 3u);
    JumpTyping(QStringLiteral("3"), IDCANCEL);
    EXPECT_EQ(Edit()->CaretOffset(), 3u);
}

TEST_F(CaretAndReading, CtrlJScrollsAWrappedTextToTheLine)
{
    // Each line wraps into several rows in a narrow window.
    CString text;
    for (int line = 0; line < 200; ++line)
        text += CString(30, 'w') + " " + CString(30, 'w') + " " + CString(30, 'w') + "\r\n";
    ActiveView()->SetWindowText(text);
    QMdiSubWindow* window = ActiveView()->GetParentFrame()->GetSubWindow();
    window->resize(250, 300);
    // The narrow window has to be laid out before the jump, or the target would be worked out for
    // the old rows. The second ProcessEvents lets the scrolling finish before anything is
    // measured.
    ProcessEvents();
    JumpTyping(QStringLiteral("150"));
    ProcessEvents();
    const size_t start = Edit()->Buffer().LineStart(149);
    EXPECT_EQ(Edit()->CaretOffset(), start);
    // The caret offset alone would be right without any scrolling; the rectangle inside the
    // viewport shows that the line can be seen.
    EXPECT_TRUE(Edit()->viewport()->rect().contains(Edit()->RectAt(start)));
    EXPECT_GT(Edit()->TopLine(), 100u);
    EXPECT_EQ(Position(), "行 150, 桁 1");
}

TEST_F(CaretAndReading, TheReadingSubmenuChecksTheActiveDocumentsReading)
{
    ASSERT_NE(ReadingMenu(), nullptr);
    EXPECT_EQ(ReadingChecks(), (std::vector<bool>{true, false, false}));
    // Shown as radio items: one exclusive group.
    ASSERT_NE(ReadingItem(ID_MODE_READING_UTF8)->actionGroup(), nullptr);
    EXPECT_TRUE(ReadingItem(ID_MODE_READING_UTF8)->actionGroup()->isExclusive());
    EXPECT_EQ(ReadingItem(ID_MODE_READING_UTF8)->actionGroup(), ReadingItem(ID_MODE_READING_CP932)->actionGroup());

    CTavixDoc* first = Doc();
    ReadingItem(ID_MODE_READING_EUCJP)->trigger();
    EXPECT_EQ(first->GetReading(), Reading::EucJp);
    EXPECT_EQ(ReadingChecks(), (std::vector<bool>{false, true, false}));
    // The reading belongs to the document: a new one starts with code page 932 while the first
    // keeps EUC-JP, and the check mark follows whichever is active.
    Command(ID_FILE_NEW);
    EXPECT_EQ(Doc()->GetReading(), Reading::Cp932);
    EXPECT_EQ(ReadingChecks(), (std::vector<bool>{true, false, false}));
    Activate(FirstView(first));
    EXPECT_EQ(ReadingChecks(), (std::vector<bool>{false, true, false}));
}

TEST_F(CaretAndReading, ChoosingAReadingKeepsBytesModifiedFlagAndUndo)
{
    // No one reading fits all these bytes: あ stands here in code page 932, EUC-JP and UTF-8 in
    // turn, and FF occurs in no UTF-8 text. Decoding and encoding again on a change of reading
    // would therefore show up as changed bytes.
    const CString bytes("\x82\xa0\xa4\xa2\xe3\x81\x82\r\n\xff");
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        ActiveView()->SetWindowText(bytes);
        Edit()->SetSelection(0, 0);
        // Typing x and deleting it restores the bytes but leaves the document modified, with two
        // steps to undo, as typing and deleting do not merge.
        if (modified) {
            TypeKeys(Edit(), QStringLiteral("x"));
            Key(Qt::Key_Backspace);
        }
        ASSERT_EQ(Doc()->IsModified() != FALSE, modified);
        for (UINT id : {ID_MODE_READING_UTF8, ID_MODE_READING_EUCJP, ID_MODE_READING_CP932}) {
            ReadingItem(id)->trigger();
            EXPECT_EQ(ActiveView()->GetWindowText(), bytes);
            EXPECT_EQ(Doc()->IsModified() != FALSE, modified);
        }
        // Setting the text leaves nothing to undo, so undo is enabled only after the typing. It
        // then takes back the Backspace alone, which brings the x back.
        EXPECT_EQ(State(ID_EDIT_UNDO).enabled, modified);
        if (modified) {
            Command(ID_EDIT_UNDO);
            EXPECT_EQ(ActiveView()->GetWindowText(), "x" + bytes);
        }
    }
}

TEST_F(CaretAndReading, EveryViewOfTheDocumentHearsOfTheReading)
{
    CTavixDoc* first = Doc();
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(first->GetViews().size(), 2u);
    Command(ID_FILE_NEW);
    CTavixDoc* other = Doc();
    // The command goes to the active document, so the first has to be in front again. The other
    // one must keep its own reading.
    Activate(FirstView(first));
    Command(ID_MODE_READING_UTF8);
    for (CView* view : first->GetViews())
        EXPECT_EQ(static_cast<CTavixView*>(view)->GetShownReading(), Reading::Utf8);
    EXPECT_EQ(FirstView(other)->GetShownReading(), Reading::Cp932);
    // A window opened afterwards shows the document's reading from the start.
    Command(ID_WINDOW_NEW);
    EXPECT_EQ(ActiveView()->GetShownReading(), Reading::Utf8);
}

TEST_F(CaretAndReading, ChoosingAReadingRelaysOutBothViewsOfTheDocument)
{
    // a 日 b, then ©, in UTF-8: as code page 932 a 譌･b and ﾂｩ.
    ActiveView()->SetWindowText("a\xe6\x97\xa5" "b\r\n\xc2\xa9");
    // The second view is opened before the reading changes, so it too holds a layout that has to
    // be redone.
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(Doc()->GetViews().size(), 2u);
    for (CView* view : Doc()->GetViews())
        ASSERT_EQ(static_cast<CTavixView*>(view)->GetEditCtrl()->ShownTextOf(0), QString::fromUtf8("a譌･b"));
    // The caret between the bytes of 日 as UTF-8 reads it.
    Edit()->SetSelection(3, 3);
    // 日 takes the bytes 1 to 3. Offset 3 is between two characters in code page 932 but inside 日
    // in UTF-8, so the caret has to move back to 1, which is column 2.
    Command(ID_MODE_READING_UTF8);
    for (CView* view : Doc()->GetViews()) {
        const CEditControl* edit = static_cast<CTavixView*>(view)->GetEditCtrl();
        EXPECT_EQ(edit->ShownTextOf(0), QString::fromUtf8("a日b"));
        EXPECT_EQ(edit->ShownTextOf(1), QString::fromUtf8("©"));
    }
    EXPECT_EQ(Edit()->CaretOffset(), 1u);
    EXPECT_EQ(Position(), "行 1, 桁 2");
}

TEST_F(CaretAndReading, OpeningAFileTakesTheReadingOfItsBytes)
{
    const std::string path = workDir.file("script.pl");
    WriteFileBytes(path, "print \"\x82\xa0\";\n");
    // Sets a reading the opened file cannot have, as 82 begins no UTF-8 character. One carried
    // over from this document would be noticed.
    Command(ID_MODE_READING_UTF8);
    Doc()->SetModifiedFlag(FALSE);
    ui.fileAnswers.push_back(CString(path));
    Command(ID_FILE_OPEN);
    // Checked first, so that the reading compared below is that of the opened file and not of the
    // document before it.
    ASSERT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(Doc()->GetReading(), DetectReading("print \"\x82\xa0\";\r\n"));
    EXPECT_EQ(Pane(ID_INDICATOR_READING), ReadingName(Doc()->GetReading()));
}

}  // namespace
