// The editor view's edit control: wrapping, tab stops, the length limit and the code page
// filter on what the user types and pastes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "res/resource.h"
#include "tests/view/view_fixture.h"

namespace {

class EditView : public ViewTest {
protected:
    CEditControl* Edit() const { return ActiveView()->GetEditCtrl(); }

    void Type(const QString& text, int key = 0)
    {
        QKeyEvent press(QEvent::KeyPress, key ? key : Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(Edit(), &press);
    }

    // A text of exactly that many bytes: single-byte letters and CR LF line breaks.
    static CString TextOfBytes(size_t bytes)
    {
        CString line(98, 'x');
        line += "\r\n";
        CString text;
        while (text.size() + line.size() <= bytes)
            text += line;
        text += CString(bytes - text.size(), 'y');
        return text;
    }

    void CaretAtEnd()
    {
        QTextCursor cursor = Edit()->textCursor();
        cursor.movePosition(QTextCursor::End);
        Edit()->setTextCursor(cursor);
    }

    int WrappedLines() const { return Edit()->document()->firstBlock().layout()->lineCount(); }
};

TEST_F(EditView, ALongLineWrapsAtTheEdgeAndRewrapsWhenTheWindowWidens)
{
    const CString line = CString(60, 'w') + " " + CString(60, 'w') + " " + CString(60, 'w');
    ActiveView()->SetWindowText(line);
    QMdiSubWindow* window = ActiveView()->GetParentFrame()->GetSubWindow();
    window->resize(250, 300);
    ProcessEvents();
    const int narrow = WrappedLines();
    window->resize(1200, 300);
    ProcessEvents();
    EXPECT_GT(narrow, 1);
    EXPECT_LT(WrappedLines(), narrow);
    EXPECT_FALSE(Edit()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(Edit()->horizontalScrollBar()->maximum(), 0);
    // The wrap is only shown: the text keeps its one line.
    EXPECT_EQ(ActiveView()->GetWindowText(), line);
}

TEST_F(EditView, TabStopsAreEightAverageCharacterWidthsAlsoAfterAFontChange)
{
    EXPECT_DOUBLE_EQ(Edit()->tabStopDistance(), QFontMetricsF(Edit()->font()).averageCharWidth() * 8);
    QFont wide(QStringLiteral("DejaVu Sans Mono"));
    wide.setPixelSize(30);
    ui.fontAnswers = {wide};
    Command(ID_TOOLS_FONT);
    ASSERT_EQ(Edit()->font().pixelSize(), 30);
    EXPECT_DOUBLE_EQ(Edit()->tabStopDistance(), QFontMetricsF(Edit()->font()).averageCharWidth() * 8);
}

struct TypingCase {
    size_t room;        // bytes left under the limit
    QString typed;
    int key;
    bool accepted;
};

class TypingAtTheLimit : public EditView, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingAtTheLimit, AcceptsOnlyWhatFits)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit - GetParam().room);
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    Type(GetParam().typed, GetParam().key);
    const size_t grown = ActiveView()->GetWindowText().size();
    if (GetParam().accepted) {
        EXPECT_GT(grown, text.size());
        EXPECT_EQ(beeps, 0);
    } else {
        EXPECT_EQ(grown, text.size());
        EXPECT_EQ(beeps, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypingAtTheLimit,
    ::testing::Values(TypingCase{0, QStringLiteral("a"), 0, false}, TypingCase{1, QStringLiteral("a"), 0, true},
                      TypingCase{1, QStringLiteral("あ"), 0, false}, TypingCase{2, QStringLiteral("あ"), 0, true},
                      TypingCase{1, QStringLiteral("\r"), Qt::Key_Return, false},
                      TypingCase{2, QStringLiteral("\r"), Qt::Key_Return, true}));

TEST_F(EditView, APasteIsCutToFitTheLimit)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit - 5);
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    QApplication::clipboard()->setText(QStringLiteral("abあいう"));
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), text + "ab\x82\xa0");
    EXPECT_EQ(ActiveView()->GetWindowText().size(), CEditControl::kTextLimit - 1);
}

TEST_F(EditView, ALoadedTextOverTheLimitIsNotCut)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit + 1000);
    ActiveView()->SetWindowText(text);
    EXPECT_EQ(ActiveView()->GetWindowText(), text);
}

TEST_F(EditView, ATypedCharacterOutsideTheCodePageBecomesAQuestionMark)
{
    ActiveView()->SetWindowText("ab");
    CaretAtEnd();
    Type(QStringLiteral("\u00e9"));
    Type(QStringLiteral("\u3042"));
    EXPECT_EQ(ActiveView()->GetWindowText(), "ab?\x82\xa0");
    EXPECT_TRUE(ActiveDocument()->IsModified());
}

}  // namespace
