// The top of a view as a line and a byte: moves by rows across wrapped lines, jumps by the
// scroll bar's estimate, and the text at the top kept through edits above it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <string>
#include <utility>

#include "text/layout_cache.h"
#include "text/scroll_model.h"
#include "text/text_layout.h"

namespace {

// Lines of 3, 1 and 4 rows at a width of one ten-letter word: words wrap one to a row.
constexpr const char* kText =
    "aaaaaaaaaa bbbbbbbbbb cccccccccc\r\n"
    "\r\n"
    "dddddddddd eeeeeeeeee ffffffffff gggggggggg";

class ScrollModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache.SetFont(QApplication::font());
        cache.SetWidth(QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("wwwwwwwwww")));
        listener = buffer.AddListener([this](const TextBuffer::Change& change) {
            cache.FollowChange(change);
            scroll.FollowChange(change);
        });
        buffer.Insert(0, kText);
        ASSERT_EQ(cache.LayoutOf(0).RowCount(), 3);
        ASSERT_EQ(cache.LayoutOf(1).RowCount(), 1);
        ASSERT_EQ(cache.LayoutOf(2).RowCount(), 4);
    }
    void TearDown() override { buffer.RemoveListener(listener); }

    std::pair<size_t, int> Top() const { return {scroll.TopLine(), scroll.TopRow()}; }
    // The word the top row starts with.
    std::string TopWord() const { return buffer.Text(buffer.LineStart(scroll.TopLine()) + scroll.TopByte(), 10); }

    TextBuffer buffer;
    LayoutCache cache{buffer};
    ScrollModel scroll{buffer, cache};
    int listener = 0;
};

TEST_F(ScrollModelTest, MovesByRowsAcrossLinesOfSeveralRowsAndStopsAtTheEnds)
{
    const struct {
        long rows;
        std::pair<size_t, int> top;
    } moves[] = {
        {2, {0, 2}},   // within the first line
        {1, {1, 0}},   // onto the empty line
        {2, {2, 1}},   // over it
        {100, {2, 3}}, // the last row at most
        {-5, {0, 2}},  // back across the empty line
        {-1, {0, 1}},
        {-100, {0, 0}},
    };
    for (const auto& move : moves) {
        scroll.MoveByRows(move.rows);
        EXPECT_EQ(Top(), move.top) << "after " << move.rows;
    }
}

TEST_F(ScrollModelTest, CountsRowsDownToARowAndWhetherTheEndIsWithin)
{
    scroll.SetTop(0, 1);
    EXPECT_EQ(scroll.RowsDownTo(0, 1, 100), 0);
    EXPECT_EQ(scroll.RowsDownTo(2, 0, 100), 3);
    EXPECT_EQ(scroll.RowsDownTo(2, 3, 100), 6);
    EXPECT_EQ(scroll.RowsDownTo(2, 3, 4), 4) << "counts no further than the limit";
    EXPECT_FALSE(scroll.EndWithin(6));
    EXPECT_TRUE(scroll.EndWithin(7));
    // The bar stands at its end only with the end in sight.
    EXPECT_EQ(scroll.BarFor(7).maximum, scroll.BarFor(7).value);
    EXPECT_GT(scroll.BarFor(2).maximum, scroll.BarFor(2).value);
}

TEST_F(ScrollModelTest, JumpsToTheLineWhoseEstimatedRowsHoldTheRow)
{
    for (size_t line = 0; line < 3; ++line) {
        scroll.JumpToRow(scroll.EstimatedRowsBefore(line));
        EXPECT_EQ(Top(), std::make_pair(line, 0));
    }
    scroll.JumpToRow(scroll.EstimatedRowsBefore(2) + 2);
    EXPECT_EQ(Top(), std::make_pair(size_t{2}, 2));
    scroll.JumpToRow(scroll.EstimatedRows() + 100);
    EXPECT_EQ(Top(), std::make_pair(size_t{2}, 3)) << "past the end: the last row";
}

TEST_F(ScrollModelTest, AnEditAboveTheTopKeepsTheSameTextAtTheTop)
{
    // Line 2 starts at byte 36; its third row, "ffffffffff", at byte 58.
    const struct {
        const char* name;
        size_t offset;
        size_t removed;
        std::string inserted;
    } edits[] = {
        {"a line added above", 0, 0, "new\r\n"},
        {"a line taken above", 0, 34, ""},
        {"lines joined above", 32, 2, ""},
        {"the top line joined to the one above", 34, 2, ""},
        {"a row's word taken out of the top line", 36, 11, ""},
        {"a row's word put into the top line", 36, 0, "zzzzzzzzzz "},
        {"a line break put into the top line above the top row", 47, 0, "\r\n"},
        {"an edit below the top", 79, 0, "hhh"},
    };
    scroll.SetTop(2, 2);
    ASSERT_EQ(TopWord(), "ffffffffff");
    for (const auto& edit : edits) {
        buffer.Replace(edit.offset, edit.removed, edit.inserted);
        EXPECT_EQ(TopWord(), "ffffffffff") << edit.name;
        buffer.Undo();
        EXPECT_EQ(TopWord(), "ffffffffff") << edit.name << ", undone";
    }
}

TEST_F(ScrollModelTest, ANewTextAsAWholeStartsAtItsTop)
{
    scroll.SetTop(2, 2);
    buffer.Replace(0, buffer.Length(), kText);
    EXPECT_EQ(Top(), std::make_pair(size_t{0}, 0));
}

}  // namespace
