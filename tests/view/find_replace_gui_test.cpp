// Find, find again and replace through the modeless dialogs of the edit view.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "platform/find_dialog.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"

namespace {

// Runs the search and replace dialogs against the active view by setting their fields and clicking
// their buttons, then checks the selection, the text and the beeps. SetUp clears the find state
// that the views share, so no search text carries over between tests, and loads a text with abc at
// bytes 0, 10 and 14 and ABC at byte 4. Open issues the command, fetches the one dialog through
// CEditView and fills it in. Every search starts from the view's selection, so tests set that
// before clicking.
class FindReplace : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        CEditView::GetFindState() = {};
        ActiveView()->SetWindowText("abc ABC\r\nxabc abc");
        Select(ActiveView(), 0, 0);
    }

    // Returns null if the command brought up no dialog. Otherwise the given text and case choice
    // overwrite whatever the dialog started with, so a test about that starting text must issue
    // the command itself.
    CFindReplaceDialog* Open(UINT command, const QString& find, bool matchCase = false)
    {
        Command(command);
        CFindReplaceDialog* dialog = CEditView::GetFindReplaceDialog();
        if (dialog) {
            dialog->FindEdit()->setText(find);
            dialog->MatchCaseBox()->setChecked(matchCase);
        }
        return dialog;
    }

    // The selection as [start, end), in bytes.
    std::pair<size_t, size_t> Selection() const
    {
        const CEditControl* edit = ActiveView()->GetEditCtrl();
        return {edit->SelectionStart(), edit->SelectionEnd()};
    }
};

// The focus from the find field on, one real Tab key at a time, until it comes back.
std::vector<QWidget*> TabChain(CFindReplaceDialog* dialog)
{
    // Without an active window there would be no focus widget to send the Tab to.
    QApplication::setActiveWindow(dialog);
    dialog->FindEdit()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> chain = {QApplication::focusWidget()};
    // The bound ends the walk if focus never comes back to the find field. The chain is then too
    // long, so the comparison fails instead of the test hanging.
    for (int step = 0; step < 12; ++step) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        if (QApplication::focusWidget() == chain.front())
            break;
        chain.push_back(QApplication::focusWidget());
    }
    return chain;
}

TEST_F(FindReplace, TabGoesThroughTheFieldsThenTheButtonsEnteringTheDirectionAtItsChoice)
{
    CFindReplaceDialog* replace = Open(ID_EDIT_REPLACE, QStringLiteral("abc"));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(TabChain(replace),
              (std::vector<QWidget*>{replace->FindEdit(), replace->ReplaceEdit(), replace->MatchCaseBox(),
                                     replace->FindNextButton(), replace->ReplaceButton(), replace->ReplaceAllButton(),
                                     replace->CancelButton()}));
    // Typed after one Tab, the text goes into the replacement.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The walk above ended with the focus back in the find field, so one Tab from there must lead
    // to the replacement field.
    QApplication::sendEvent(replace->FindEdit(), &tab);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(QApplication::focusWidget(), &typed);
    EXPECT_EQ(replace->GetReplaceString(), QStringLiteral("x"));
    replace->close();

    CFindReplaceDialog* find = Open(ID_EDIT_FIND, QStringLiteral("abc"));
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->DownButton()->isChecked());
    // The two direction buttons form one group, so Tab stops at the checked one and passes over
    // the other.
    EXPECT_EQ(TabChain(find), (std::vector<QWidget*>{find->FindEdit(), find->MatchCaseBox(), find->DownButton(),
                                                     find->FindNextButton(), find->CancelButton()}));
    // An arrow moves the choice, and Tab then enters the group at the new one.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    find->DownButton()->setFocus(Qt::TabFocusReason);
    // The Left key moves the choice from Down to Up. Tab must afterwards stop at Up in the same
    // place of the chain.
    QApplication::sendEvent(find->DownButton(), &up);
    EXPECT_TRUE(find->UpButton()->isChecked());
    EXPECT_EQ(TabChain(find), (std::vector<QWidget*>{find->FindEdit(), find->MatchCaseBox(), find->UpButton(),
                                                     find->FindNextButton(), find->CancelButton()}));
}

TEST_F(FindReplace, FindNextWalksThroughTheMatchesAndBeepsAtTheEnd)
{
    CFindReplaceDialog* dialog = Open(ID_EDIT_FIND, QStringLiteral("abc"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Case is ignored here, so ABC at 4 counts as a match. The line break takes bytes 7 and 8 and
    // the x byte 9, which puts the third match at 10.
    const std::pair<size_t, size_t> expected[] = {{0, 3}, {4, 7}, {10, 13}, {14, 17}};
    for (const auto& match : expected) {
        dialog->FindNextButton()->click();
        EXPECT_EQ(Selection(), match);
    }
    EXPECT_EQ(beeps, 0);
    // The fifth click finds nothing more. The search does not start again at the top, and the last
    // match stays selected.
    dialog->FindNextButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Selection(), expected[3]);
}

// The one upper-case match is at 4 to 7, so the second click has nothing left to find and beeps.
TEST_F(FindReplace, MatchCaseSkipsTheOtherCase)
{
    CFindReplaceDialog* dialog = Open(ID_EDIT_FIND, QStringLiteral("ABC"), true);
    dialog->FindNextButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(size_t{4}, size_t{7}));
    dialog->FindNextButton()->click();
    EXPECT_EQ(beeps, 1);
}

TEST_F(FindReplace, UpSearchesBackwardFromTheSelection)
{
    // The caret stands inside the last abc, one byte after its start. Searching upward finds that
    // same word, since it begins before the caret even though it ends after it; the next click
    // goes on to the one at 10.
    Select(ActiveView(), 15, 15);
    CFindReplaceDialog* dialog = Open(ID_EDIT_FIND, QStringLiteral("abc"));
    dialog->UpButton()->setChecked(true);
    dialog->FindNextButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(size_t{14}, size_t{17}));
    dialog->FindNextButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(size_t{10}, size_t{13}));
    Select(ActiveView(), 0, 0);
    // With the caret at 0 nothing lies above, and the search must beep and not wrap round to the
    // end.
    dialog->FindNextButton()->click();
    EXPECT_EQ(beeps, 1);
}

// The command depends on the shared find state, which SetUp emptied, so it starts out disabled.
// Once a search has run, its text outlives the dialog: xabc is found at 9 to 13, and a further
// repeat beeps because it is the only one.
TEST_F(FindReplace, FindAgainIsEnabledOnceASearchWasGivenAndUsesItsText)
{
    EXPECT_FALSE(State(ID_EDIT_REPEAT).enabled);
    CFindReplaceDialog* dialog = Open(ID_EDIT_FIND, QStringLiteral("xabc"));
    dialog->FindNextButton()->click();
    dialog->close();
    Select(ActiveView(), 0, 0);
    ASSERT_TRUE(State(ID_EDIT_REPEAT).enabled);
    Command(ID_EDIT_REPEAT);
    EXPECT_EQ(Selection(), std::make_pair(size_t{9}, size_t{13}));
    Command(ID_EDIT_REPEAT);
    EXPECT_EQ(beeps, 1);
}

TEST_F(FindReplace, TheDialogStartsWithASelectionOfOneLine)
{
    Select(ActiveView(), 4, 7);
    Command(ID_EDIT_FIND);
    ASSERT_NE(CEditView::GetFindReplaceDialog(), nullptr);
    EXPECT_EQ(CEditView::GetFindReplaceDialog()->GetFindString(), QStringLiteral("ABC"));
    CEditView::GetFindReplaceDialog()->close();
    // Across a line break the last find text is offered instead.
    Select(ActiveView(), 4, 11);
    Command(ID_EDIT_FIND);
    ASSERT_NE(CEditView::GetFindReplaceDialog(), nullptr);
    // The expected string is empty because opening and closing the dialog with ABC in it does not
    // count as a search.
    EXPECT_EQ(CEditView::GetFindReplaceDialog()->GetFindString(), QString());
}

// The find text is written as the document's reading writes it: 日本 in EUC-JP is found as
// its EUC-JP bytes, and a character EUC-JP lacks is nowhere, not even where a "?" stands.
TEST_F(FindReplace, FindLooksForTheTextInTheDocumentsReading)
{
    Command(ID_MODE_READING_EUCJP);
    ActiveView()->SetWindowText("x\xC6\xFC\xCB\xDC\xB8\xEC?\r\n\xC6\xFC\xCB\xDC");  // x日本語?, 日本
    Select(ActiveView(), 0, 0);
    CFindReplaceDialog* dialog = Open(ID_EDIT_FIND, QString::fromUtf8("日本"));
    ASSERT_NE(dialog, nullptr);
    dialog->FindNextButton()->click();
    // The x is one byte and each of the two kanji takes two, so the match covers 1 to 5. The
    // second line starts at byte 10, after 語, the question mark and the line break.
    EXPECT_EQ(Selection(), std::make_pair(size_t{1}, size_t{5}));
    dialog->FindNextButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(size_t{10}, size_t{14}));
    EXPECT_EQ(beeps, 0);
    dialog->close();

    Select(ActiveView(), 0, 0);
    dialog = Open(ID_EDIT_FIND, QString::fromUtf8("\U0001F600"));
    // The text has a real question mark at byte 7. Had the emoji been converted to the replacement
    // character before searching, this click would have selected it.
    dialog->FindNextButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Selection(), std::make_pair(size_t{0}, size_t{0}));
    dialog->close();

    // 日本's bytes standing across the pairs of 案, an unassigned pair and 椣 are no match.
    ActiveView()->SetWindowText("\xB0\xC6\xFC\xCB\xDC\xB0");
    Select(ActiveView(), 0, 0);
    dialog = Open(ID_EDIT_FIND, QString::fromUtf8("日本"));
    dialog->FindNextButton()->click();
    // The counter still holds the beep for the emoji, so this refusal makes two.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(Selection(), std::make_pair(size_t{0}, size_t{0}));
    dialog->close();
    ActiveView()->SetWindowText("x\xC6\xFC\xCB\xDC\xB8\xEC?\r\n\xC6\xFC\xCB\xDC");

    // A selection opens the dialog with its characters in the reading.
    Select(ActiveView(), 1, 7);
    // Bytes 1 to 7 are three pairs. They must be decoded as EUC-JP to give 日本語 in the dialog.
    Command(ID_EDIT_FIND);
    ASSERT_NE(CEditView::GetFindReplaceDialog(), nullptr);
    EXPECT_EQ(CEditView::GetFindReplaceDialog()->GetFindString(), QString::fromUtf8("日本語"));
}

// Replace All in a UTF-8 document finds and writes UTF-8: © goes in as its two bytes, where
// code page 932 would write "?".
TEST_F(FindReplace, ReplaceAllWritesTheDocumentsReading)
{
    Command(ID_MODE_READING_UTF8);
    // The text is 日本と日本, a line break and 日本 again: three matches of six bytes, with the three
    // bytes of と staying between the first two.
    ActiveView()->SetWindowText("\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xA8\xE6\x97\xA5\xE6\x9C\xAC\r\n\xE6\x97\xA5\xE6\x9C\xAC");
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QString::fromUtf8("日本"));
    ASSERT_NE(dialog, nullptr);
    dialog->ReplaceEdit()->setText(QString::fromUtf8("©"));
    dialog->ReplaceAllButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), "\xC2\xA9\xE3\x81\xA8\xC2\xA9\r\n\xC2\xA9");
    EXPECT_EQ(beeps, 0);
}

// Nothing that matches is selected at first, so the first click only selects the match at 0. The
// second replaces it and goes on. Z is two bytes shorter than abc, so the match once at 10 is now
// at 8, and ABC is skipped because case counts.
TEST_F(FindReplace, ReplaceFirstSelectsThenReplacesAndMovesOn)
{
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QStringLiteral("abc"), true);
    dialog->ReplaceEdit()->setText(QStringLiteral("Z"));
    dialog->ReplaceButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), "abc ABC\r\nxabc abc");
    EXPECT_EQ(Selection(), std::make_pair(size_t{0}, size_t{3}));
    dialog->ReplaceButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), "Z ABC\r\nxabc abc");
    EXPECT_EQ(Selection(), std::make_pair(size_t{8}, size_t{11}));
    EXPECT_TRUE(ActiveDocument()->IsModified());
}

TEST_F(FindReplace, ReplaceAllReplacesEveryMatchAsOneUndoStep)
{
    // The caret stands at the very end, so a run that started there and went down would find
    // nothing.
    Select(ActiveView(), 17, 17);
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QStringLiteral("abc"));
    dialog->ReplaceEdit()->setText(QStringLiteral("\u00e9-\u3042"));
    dialog->ReplaceAllButton()->click();
    // From the top whatever the caret, case ignored; the replacement passes the code page.
    EXPECT_EQ(ActiveView()->GetWindowText(), "?-\x82\xa0 ?-\x82\xa0\r\nx?-\x82\xa0 ?-\x82\xa0");
    EXPECT_EQ(beeps, 0);
    // A single undo must bring back all four matches. With one step for every match, three
    // replacements would remain.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(ActiveView()->GetWindowText(), "abc ABC\r\nxabc abc");
}

TEST_F(FindReplace, AReplacementOutsideTheCodePageOrWithMarksIsSavedAsShown)
{
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QStringLiteral("abc"), true);
    // An emoji outside the BMP is one "?", as is the mark of a NUL.
    dialog->ReplaceEdit()->setText(QStringLiteral("\U0001F600\u2400"));
    // The first click selects the match and the second replaces it. Replace All afterwards changes
    // the remaining two, while ABC stays because case counts.
    dialog->ReplaceButton()->click();
    dialog->ReplaceButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), "?? ABC\r\nxabc abc");
    dialog->ReplaceAllButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), "?? ABC\r\nx?? ??");
    // And a screen reader reads what the bytes are.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ActiveView()->GetEditCtrl());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("?? ABC\nx?? ??"));
}

// Some Unicode characters have near twins, and the code page holds a single pair of bytes for
// both. Searching for a pasted one must find the bytes that pasting it into the text would have
// written.
TEST_F(FindReplace, PastedTextFindsWhatThePasteWouldHaveInserted)
{
    // Code points of web pages and mail, and the code page's characters they go in as.
    const struct {
        char16_t pasted;
        std::string bytes;
    } aliases[] = {{u'\u301C', "\x81\x60"}, {u'\u2014', "\x81\x5C"}, {u'\u2016', "\x81\x61"}, {u'\u2212', "\x81\x7C"},
                   {u'\u00A2', "\x81\x91"}, {u'\u00A3', "\x81\x92"}, {u'\u00AC', "\x81\xCA"}};
    std::string text;
    for (const auto& alias : aliases)
        text += "a" + alias.bytes;
    ActiveView()->SetWindowText(text);
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QString());
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    // Goes through the clipboard and Ctrl+V so that the field's own paste handling takes part,
    // which setting the text directly would bypass.
    const auto paste = [](QLineEdit* field, QChar character) {
        QApplication::clipboard()->setText(QString(character));
        field->clear();
        field->setFocus();
        QKeyEvent keys(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(field, &keys);
    };
    for (size_t index = 0; index < std::size(aliases); ++index) {
        SCOPED_TRACE(index);
        paste(dialog->FindEdit(), QChar(aliases[index].pasted));
        // The field keeps the pasted character itself; the match with the code page's bytes comes
        // about when the search runs.
        ASSERT_EQ(dialog->GetFindString(), QString(QChar(aliases[index].pasted)));
        Select(ActiveView(), 0, 0);
        dialog->FindNextButton()->click();
        EXPECT_EQ(Selection(), std::make_pair(3 * index + 1, 3 * index + 3));
    }
    EXPECT_EQ(beeps, 0);

    // Replace finds its match the same way, and puts the pasted replacement in the same way.
    paste(dialog->FindEdit(), QChar(u'\u301C'));
    paste(dialog->ReplaceEdit(), QChar(u'\u2212'));
    Select(ActiveView(), 0, 0);
    // The first click selects the pair at 1 to 3. The second puts the bytes of the minus sign
    // there, then looks for another match and beeps as there is none.
    dialog->ReplaceButton()->click();
    dialog->ReplaceButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText().substr(0, 3), "a\x81\x7C");
    paste(dialog->FindEdit(), QChar(u'\u00AC'));
    paste(dialog->ReplaceEdit(), QChar(u'\u2014'));
    dialog->ReplaceAllButton()->click();
    // The last entry starts at 3 * 6 = 18. The replacement before it kept the length at two bytes,
    // so the offset still holds.
    EXPECT_EQ(ActiveView()->GetWindowText().substr(18), "a\x81\x5C");
    EXPECT_EQ(beeps, 1);  // the second Replace found no further 〜
}

// Without a match the document must stay unmodified, or closing it would ask to save a text that
// had not changed.
TEST_F(FindReplace, ReplaceAllWithoutAMatchBeepsAndChangesNothing)
{
    CFindReplaceDialog* dialog = Open(ID_EDIT_REPLACE, QStringLiteral("zzz"));
    dialog->ReplaceEdit()->setText(QStringLiteral("y"));
    dialog->ReplaceAllButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(ActiveView()->GetWindowText(), "abc ABC\r\nxabc abc");
    EXPECT_FALSE(ActiveDocument()->IsModified());
}

TEST_F(FindReplace, ClosingTheViewClosesItsDialog)
{
    // The QPointer turns null when the dialog object is destroyed, so the check below tells a
    // deleted dialog from one that is merely hidden.
    QPointer<CFindReplaceDialog> dialog = Open(ID_EDIT_FIND, QStringLiteral("abc"));
    ASSERT_TRUE(dialog);
    Command(ID_FILE_CLOSE);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(CEditView::GetFindReplaceDialog(), nullptr);
}

}  // namespace
