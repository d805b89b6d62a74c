#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <string>
#include <vector>

#include "tests/text/text_editor_fixture.h"
#include "text/text_editor.h"
#include "text/text_layout.h"

// The caret keys, on lines that wrap and on double-byte characters. Kana and kanji below are
// written as Unicode and go in through the view's own conversion.

namespace {

class TextEditorKeys : public TextEditorInput {
protected:
    std::string Kana(const char* utf8) { return TextEditor::EncodedForInsertion(QString::fromUtf8(utf8)); }
};

// Rows that break at no blank: a URL cut after "/" or inside a word, and kana, which break
// between any two characters.
std::vector<std::string> UnbrokenTexts()
{
    std::string urls;
    for (int each = 0; each < 12; ++each)
        urls += "http://example.com/";
    std::string kana;
    for (int each = 0; each < 8; ++each)
        kana += TextEditor::EncodedForInsertion(QString::fromUtf8("あいうえおかきくけこ"));
    return {urls, kana};
}

TEST_F(TextEditorKeys, EndPutsTheCaretAfterTheLastCharacterOfAWrappedRow)
{
    for (const std::string& text : UnbrokenTexts()) {
        buffer.SetText(text);
        const LineLayout layout = LayoutOfLine(0);
        ASSERT_GT(layout.RowCount(), 2);
        for (int row = 0; row + 1 < layout.RowCount(); ++row) {
            SCOPED_TRACE(testing::Message() << text.substr(0, 8) << " row " << row);
            const auto start = static_cast<size_t>(layout.RowStart(row));
            const auto end = static_cast<size_t>(layout.RowEnd(row));
            const int rowTop = PointOf(start).y();
            Key(Qt::Key_End);
            EXPECT_EQ(view->CaretOffset(), end);
            // Shown at the end of the row, not at the start of the next.
            EXPECT_EQ(ShownCaret().center().y(), rowTop);
            EXPECT_GT(ShownCaret().left(), view->viewport()->width() / 2);

            Type(QStringLiteral("Z"));
            std::string typed = text;
            typed.insert(end, "Z");
            EXPECT_EQ(buffer.GetText(), typed);
            Key(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(buffer.GetText(), text);

            // Shift+End selects the whole row, its last character too.
            view->SetSelection(start, start);
            Key(Qt::Key_End, Qt::ShiftModifier);
            view->Copy();
            EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QString::fromLatin1(TextEditor::kBytesMimeType)).toStdString(),
                      text.substr(start, end - start));
        }
    }
}

TEST_F(TextEditorKeys, EndOnARowThatBreaksAtABlankStaysBeforeTheBlank)
{
    std::string words;
    for (int each = 0; each < 40; ++each)
        words += "word ";
    buffer.SetText(words);
    const LineLayout layout = LayoutOfLine(0);
    ASSERT_GT(layout.RowCount(), 1);
    view->SetSelection(0, 0);
    Key(Qt::Key_End);
    EXPECT_EQ(view->CaretOffset(), static_cast<size_t>(layout.RowEnd(0)) - 1);
    EXPECT_EQ(buffer.ByteAt(view->CaretOffset()), ' ');
}

// After End the caret stands at the end of its row, so the keys that go by rows go from that
// row; Home and the arrows then put it back on the next row's side.
TEST_F(TextEditorKeys, KeysAfterEndGoFromTheRowTheCaretShowsOn)
{
    buffer.SetText(UnbrokenTexts()[1]);
    const LineLayout layout = LayoutOfLine(0);
    const auto rowStart = [&](int row) { return static_cast<size_t>(layout.RowStart(row)); };
    view->SetSelection(rowStart(1), rowStart(1));
    Key(Qt::Key_End);
    ASSERT_EQ(view->CaretOffset(), rowStart(2));
    Key(Qt::Key_Home);
    EXPECT_EQ(view->CaretOffset(), rowStart(1));

    Key(Qt::Key_End);
    Key(Qt::Key_Up);
    EXPECT_EQ(layout.RowOfByte(static_cast<int>(view->CaretOffset())), 0);
    view->SetSelection(rowStart(1), rowStart(1));
    Key(Qt::Key_End);
    Key(Qt::Key_Down);
    EXPECT_EQ(layout.RowOfByte(static_cast<int>(view->CaretOffset())), 2);

    // Left from the end of row 1 goes before its last character, Right past the next row's first.
    view->SetSelection(rowStart(1), rowStart(1));
    Key(Qt::Key_End);
    Key(Qt::Key_Left);
    EXPECT_EQ(view->CaretOffset(), rowStart(2) - 2);
    Key(Qt::Key_End);
    const int endX = ShownCaret().left();
    Key(Qt::Key_Right);
    EXPECT_EQ(view->CaretOffset(), rowStart(2) + 2);
    EXPECT_LT(ShownCaret().left(), endX);
}

// Every caret key from inside a wrapped line of double-byte characters, alone and with Shift,
// which moves the caret the same way and keeps the anchor.
TEST_F(TextEditorKeys, EveryCaretKeyMovesByWholeCharactersOverWrappedRows)
{
    const std::string kana = UnbrokenTexts()[1];
    buffer.SetText("\x95\x5C\r\n" + kana + kana + "\r\n\x88\x9F");
    const size_t lineStart = buffer.LineStart(1);
    const LineLayout layout = LayoutOfLine(1);
    ASSERT_GE(layout.RowCount(), 4);
    const auto rowStart = [&](int row) { return lineStart + static_cast<size_t>(layout.RowStart(row)); };
    // Two characters into row 1.
    const size_t from = rowStart(1) + 4;
    const qreal column = layout.CaretPoint(static_cast<int>(from - lineStart)).x();
    const auto sameColumn = [&](int row) {
        const QPointF point(column, layout.CaretPoint(layout.RowStart(row)).y() + 1);
        return lineStart + static_cast<size_t>(layout.ByteAtPoint(point));
    };
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        size_t expected;
    };
    const Case cases[] = {
        {"Left", Qt::Key_Left, {}, from - 2},
        {"Right", Qt::Key_Right, {}, from + 2},
        {"Up", Qt::Key_Up, {}, sameColumn(0)},
        {"Down", Qt::Key_Down, {}, sameColumn(2)},
        {"Home", Qt::Key_Home, {}, rowStart(1)},
        {"End", Qt::Key_End, {}, rowStart(2)},
        {"PageUp", Qt::Key_PageUp, {}, 0},
        {"PageDown", Qt::Key_PageDown, {}, buffer.Length()},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, buffer.Length()},
    };
    for (const Case& each : cases) {
        for (const bool shift : {false, true}) {
            SCOPED_TRACE(testing::Message() << each.name << (shift ? " with Shift" : ""));
            view->SetSelection(from, from);
            Key(each.key, each.modifiers | (shift ? Qt::ShiftModifier : Qt::NoModifier));
            EXPECT_EQ(view->CaretOffset(), each.expected);
            EXPECT_TRUE(buffer.IsCharBoundary(view->CaretOffset()));
            EXPECT_EQ(view->SelectionStart(), shift ? std::min(from, each.expected) : each.expected);
            EXPECT_EQ(view->SelectionEnd(), shift ? std::max(from, each.expected) : each.expected);
        }
    }
}

// Page Up and Page Down go a window's rows less one, by wrapped rows, in the same column.
TEST_F(TextEditorKeys, PageKeysGoByWrappedRows)
{
    std::string kana;
    for (int each = 0; each < 20; ++each)
        kana += UnbrokenTexts()[1];
    buffer.SetText(kana);
    const LineLayout layout = LayoutOfLine(0);
    const int page = view->RowsInView() - 1;
    ASSERT_GT(layout.RowCount(), 2 * page + 2);
    const auto from = static_cast<size_t>(layout.RowStart(1)) + 4;
    const qreal column = layout.CaretPoint(static_cast<int>(from)).x();
    const auto inRow = [&](int row) {
        return static_cast<size_t>(layout.ByteAtPoint(QPointF(column, layout.CaretPoint(layout.RowStart(row)).y() + 1)));
    };
    view->SetSelection(from, from);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view->CaretOffset(), inRow(1 + page));
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(view->CaretOffset(), inRow(1 + 2 * page));
    EXPECT_EQ(view->SelectionStart(), inRow(1 + page));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view->CaretOffset(), inRow(1 + page));
    EXPECT_EQ(view->SelectionStart(), view->SelectionEnd());
}

// Up and Down keep to the column they started from across a shorter line between.
TEST_F(TextEditorKeys, UpAndDownKeepTheirColumnOverAShorterLine)
{
    buffer.SetText(TextEditor::EncodedForInsertion(QString::fromUtf8("abcdefgh\nxy\n表示する行です\nabcdefgh")));
    const auto lineStart = [&](size_t line) { return buffer.LineStart(line); };
    view->SetSelection(6, 6);
    const int column = ShownCaret().left();
    Key(Qt::Key_Down);
    EXPECT_EQ(view->CaretOffset(), lineStart(1) + 2);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(ShownCaret().left(), column, QFontMetrics(view->font()).horizontalAdvance(QString::fromUtf8("表")));
    EXPECT_TRUE(buffer.IsCharBoundary(view->CaretOffset()));
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->CaretOffset(), lineStart(3) + 6);
    EXPECT_EQ(view->SelectionStart(), lineStart(1) + 2);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(view->CaretOffset(), 6u);
}

} // namespace
