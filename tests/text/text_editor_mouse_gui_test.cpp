#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <string>

#include "tests/text/text_editor_fixture.h"
#include "text/text_editor.h"
#include "text/text_layout.h"

// The mouse on the view: clicks, drags, Shift+click, clicks past a wrapped row's end and a
// selection dragged past the window's edges. Kana are written as Unicode and go in through the
// view's own conversion.

namespace {

class TextEditorMouse : public TextEditorInput {};

TEST_F(TextEditorMouse, AClickPlacesTheCaretAndADragOrShiftClickExtendsTheSelection)
{
    buffer.SetText(TextEditor::EncodedForInsertion(QString::fromUtf8("ab表示cd\r\nsecond line")));
    // Between characters: on the left half of 表 before it, on the right half after it.
    const QPoint before = PointOf(2);
    const QPoint after = PointOf(4);
    view->SetSelection(0, 0);
    Click(before + QPoint((after.x() - before.x()) / 4, 0));
    EXPECT_EQ(view->CaretOffset(), 2u);
    Click(after - QPoint((after.x() - before.x()) / 4, 0));
    EXPECT_EQ(view->CaretOffset(), 4u);

    // A drag from after 表 to the second line's "line".
    const QPoint second = PointOf(buffer.LineStart(1) + 7);
    view->SetSelection(0, 0);
    Mouse(QEvent::MouseButtonPress, after);
    Mouse(QEvent::MouseMove, (after + second) / 2);
    Mouse(QEvent::MouseMove, second);
    Mouse(QEvent::MouseButtonRelease, second);
    EXPECT_EQ(view->SelectionStart(), 4u);
    EXPECT_EQ(view->SelectionEnd(), buffer.LineStart(1) + 7);
    EXPECT_EQ(view->CaretOffset(), buffer.LineStart(1) + 7);

    // Shift+click moves the caret and keeps the anchor, to either side of it.
    Click(after);
    Click(second, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedBytes(), buffer.Text(4, buffer.LineStart(1) + 7 - 4));
    Click(before, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedBytes(), "\x95\x5C");
    EXPECT_EQ(view->CaretOffset(), 2u);
}

// Right of a wrapped row's last character, or on its right half, the caret goes after it, at
// the end of that row; where the row breaks at a blank, before the blank.
TEST_F(TextEditorMouse, AClickPastAWrappedRowsEndPutsTheCaretAfterItsLastCharacter)
{
    std::string kana;
    for (int each = 0; each < 8; ++each)
        kana += TextEditor::EncodedForInsertion(QString::fromUtf8("あいうえおかきくけこ"));
    std::string words;
    for (int each = 0; each < 40; ++each)
        words += "word ";
    buffer.SetText(kana + "\r\n" + words);
    const LineLayout layout = LayoutOfLine(0);
    ASSERT_GT(layout.RowCount(), 2);
    const auto end = static_cast<size_t>(layout.RowEnd(1));
    const int rowY = PointOf(static_cast<size_t>(layout.RowStart(1))).y();
    const int lastLeft = PointOf(end - 2).x();
    Key(Qt::Key_End);
    const int lastRight = ShownCaret().left();
    ASSERT_GT(lastRight, lastLeft + 4);
    const int rowRight = view->viewport()->width() - 3;
    for (const int x : {rowRight, lastRight + 1, lastLeft + 3 * (lastRight - lastLeft) / 4}) {
        SCOPED_TRACE(x);
        view->SetSelection(0, 0);
        Click(QPoint(x, rowY));
        EXPECT_EQ(view->CaretOffset(), end);
        EXPECT_EQ(ShownCaret().center().y(), rowY);
    }
    // The character typed there goes after the row's last one.
    const std::string text = buffer.GetText();
    Type(QStringLiteral("Z"));
    EXPECT_EQ(buffer.GetText(), text.substr(0, end) + "Z" + text.substr(end));
    Key(Qt::Key_Z, Qt::ControlModifier);

    // A drag from the row's start to past its end selects the whole row.
    Mouse(QEvent::MouseButtonPress, QPoint(3, rowY));
    Mouse(QEvent::MouseMove, QPoint(rowRight, rowY));
    Mouse(QEvent::MouseButtonRelease, QPoint(rowRight, rowY));
    EXPECT_EQ(view->SelectionStart(), static_cast<size_t>(layout.RowStart(1)));
    EXPECT_EQ(view->SelectionEnd(), end);
    // Past the window's right and left edges, to the row's end and back to its start.
    view->SetSelection(0, 0);
    Mouse(QEvent::MouseButtonPress, QPoint(lastLeft, rowY));
    Mouse(QEvent::MouseMove, QPoint(view->viewport()->width() + 30, rowY));
    EXPECT_EQ(view->SelectionEnd(), end);
    Mouse(QEvent::MouseMove, QPoint(-30, rowY));
    Mouse(QEvent::MouseButtonRelease, QPoint(-30, rowY));
    EXPECT_EQ(view->SelectedBytes(), buffer.Text(static_cast<size_t>(layout.RowStart(1)), end - 2 - static_cast<size_t>(layout.RowStart(1))));

    const size_t wordsStart = buffer.LineStart(1);
    const LineLayout wordLayout = LayoutOfLine(1);
    ASSERT_GT(wordLayout.RowCount(), 1);
    Click(QPoint(rowRight, PointOf(wordsStart).y()));
    EXPECT_EQ(view->CaretOffset(), wordsStart + static_cast<size_t>(wordLayout.RowEnd(0)) - 1);
    EXPECT_EQ(buffer.ByteAt(view->CaretOffset()), ' ');
}

// A selection dragged below or above the window keeps scrolling while the button is held,
// more rows at a turn the farther out, and stops when the button goes up.
TEST_F(TextEditorMouse, ASelectionDraggedPastAnEdgeScrollsUntilTheButtonGoesUp)
{
    SetNumberedLines(2000);
    view->SetSelection(0, 0);
    QScrollBar* bar = view->verticalScrollBar();
    QSignalSpy moves(bar, &QScrollBar::valueChanged);
    const int height = view->viewport()->height();
    const auto firstStep = [&] {
        moves.clear();
        const int from = bar->value();
        if (!QTest::qWaitFor([&] { return !moves.isEmpty(); }))
            return 0;
        return moves.first().first().toInt() - from;
    };

    Mouse(QEvent::MouseButtonPress, QPoint(20, 5));
    const size_t pressed = view->CaretOffset();
    Mouse(QEvent::MouseMove, QPoint(20, height + 2));
    const int near = firstStep();
    EXPECT_GT(near, 0);
    Mouse(QEvent::MouseMove, QPoint(20, height + 150));
    const int far = firstStep();
    EXPECT_GT(far, near);
    // The selection follows to the last whole row, from where the drag began.
    QTRY_VERIFY(view->TopLine() > 50);
    EXPECT_EQ(view->SelectionStart(), pressed);
    EXPECT_EQ(buffer.LineFromOffset(view->CaretOffset()), view->TopLine() + static_cast<size_t>(view->RowsInView()) - 1);

    // Back inside, it stops; so it does when the button goes up outside.
    Mouse(QEvent::MouseMove, QPoint(20, height / 2));
    const auto stillAfter = [&](auto&& release) {
        release();
        const int at = bar->value();
        bool waited = false;
        QTimer::singleShot(500, [&] { waited = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return waited; }));
        return bar->value() == at;
    };
    EXPECT_TRUE(stillAfter([] {}));
    Mouse(QEvent::MouseMove, QPoint(20, height + 40));
    QTRY_VERIFY(!moves.isEmpty());
    EXPECT_TRUE(stillAfter([&] { Mouse(QEvent::MouseButtonRelease, QPoint(20, height + 40)); }));

    // Above the top it scrolls back up, selecting from where the drag began.
    const size_t caret = view->CaretOffset();
    view->SetSelection(caret, caret);
    Mouse(QEvent::MouseButtonPress, QPoint(20, 5));
    const size_t anchor = view->CaretOffset();
    Mouse(QEvent::MouseMove, QPoint(20, -30));
    EXPECT_LT(firstStep(), 0);
    QTRY_VERIFY(view->TopLine() == 0);
    Mouse(QEvent::MouseButtonRelease, QPoint(20, -30));
    EXPECT_EQ(view->SelectionStart(), buffer.LineStart(0) + pressed);
    EXPECT_EQ(view->SelectionEnd(), anchor);
    EXPECT_LT(anchor, caret);
}

} // namespace
