// The layouts a cache keeps across edits, a width and a font, and what it lets go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <set>
#include <string>

#include "text/layout_cache.h"
#include "text/text_layout.h"

namespace {

constexpr size_t kLines = 5;
// Lines start at bytes 0, 11, 21, 31 and 43, counting two bytes for each break; the text ends at
// 52 without one.
constexpr const char* kText = "line zero\r\nline one\r\nline two\r\nline three\r\nline four";

class LayoutCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache.SetFont(QApplication::font());
        cache.SetWidth(400);
        // Registered before LayOut, so the cache also follows the replacement that brings in the
        // first text.
        listener = buffer.AddListener([this](const TextBuffer::Change& change) { heightBefore = cache.FollowChange(change); });
        LayOut();
    }
    // The text anew, every line of it laid out.
    void LayOut()
    {
        buffer.Replace(0, buffer.Length(), kText);
        for (size_t line = 0; line < kLines; ++line)
            laidOut[line] = &cache.LayoutOf(line);
    }
    void TearDown() override { buffer.RemoveListener(listener); }

    std::set<size_t> KeptLines() const
    {
        std::set<size_t> kept;
        // Looks one line past the original five, because splitting a line moves the last one to
        // index 5.
        for (size_t line = 0; line < kLines + 1; ++line)
            if (cache.Keeps(line))
                kept.insert(line);
        return kept;
    }

    // Declared before the cache, which is built from it and so is destroyed first.
    TextBuffer buffer;
    LayoutCache cache{buffer};
    int listener = 0;
    // Starts at a value different from the -1 the tests expect when no layout is carried over.
    qreal heightBefore = -2;
    // Used just to compare addresses, as the layouts pointed to may be gone after an edit.
    const LineLayout* laidOut[kLines] = {};
};

TEST_F(LayoutCacheTest, AnEditKeepsTheLinesBeforeItAndLetsGoOfTheRest)
{
    // Line 2 ("line two") starts at byte 21.
    struct Case {
        const char* name;
        size_t offset;
        size_t removed;
        std::string inserted;
        std::set<size_t> kept;
        // True when the edit leaves the line breaks alone, so the edited line's layout is carried
        // over and its old height reported.
        bool insideLine;
    };
    const Case cases[] = {
        {"typing inside a line keeps that line's layout", 25, 0, "xx", {0, 1, 2}, true},
        {"a deletion inside a line", 21, 5, "", {0, 1, 2}, true},
        {"a line break splits the line", 25, 0, "\r\n", {0, 1}, false},
        {"deleting a break joins the line to the one before", 19, 2, "", {0}, false},
        {"the last line", 43, 4, "LINE", {0, 1, 2, 3, 4}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LayOut();
        // Read before the edit, since the listener updates the cache during Replace.
        const qreal height = cache.LayoutOf(buffer.LineFromOffset(test.offset)).Height();
        buffer.Replace(test.offset, test.removed, test.inserted);
        // Must come before the LayoutOf calls below, which would put missing lines back into the
        // cache.
        EXPECT_EQ(KeptLines(), test.kept);
        EXPECT_EQ(heightBefore, test.insideLine ? height : -1);
        // The lines before the edit are the very layouts laid out before it.
        const size_t edited = buffer.LineFromOffset(test.offset);
        for (size_t line = 0; line < edited; ++line)
            EXPECT_EQ(&cache.LayoutOf(line), laidOut[line]) << line;
        // The edited line's layout, kept or laid out again, shows the text after the edit.
        const size_t start = buffer.LineStart(edited);
        const std::string bytes = buffer.Text(start, buffer.LineEnd(edited) - start);
        EXPECT_EQ(static_cast<size_t>(cache.LayoutOf(edited).Length()), bytes.size());
        // The fresh layout uses the font and width given in SetUp, so any difference comes from
        // the carried-over layout.
        EXPECT_EQ(cache.LayoutOf(edited).ShownText(), LineLayout(bytes, QApplication::font(), 400).ShownText());
    }
}

TEST_F(LayoutCacheTest, ALayoutHeldElsewhereIsNotTakenOverByAnEdit)
{
    // A second owner of the layout of "line two", so the cache may not alter it in place: the
    // holder keeps 8 characters while the cache makes a new layout of 10.
    const std::shared_ptr<const LineLayout> held = cache.SharedLayoutOf(2);
    buffer.Insert(25, "xx");
    EXPECT_EQ(held->Length(), 8) << "the holder's layout still shows the text it was made of";
    EXPECT_NE(cache.SharedLayoutOf(2), held);
    EXPECT_EQ(cache.LayoutOf(2).Length(), 10);
    EXPECT_EQ(heightBefore, -1);
}

TEST_F(LayoutCacheTest, KeepOnlyLetsGoOfTheLinesNotKept)
{
    cache.KeepOnly([](size_t line) { return line == 1 || line == 2 || line == 4; });
    EXPECT_EQ(KeptLines(), (std::set<size_t>{1, 2, 4}));
    // The same address as in SetUp shows that the line was kept, not laid out again.
    EXPECT_EQ(&cache.LayoutOf(4), laidOut[4]);
}

TEST_F(LayoutCacheTest, ANewWidthOrFontLaysEveryLineOutAgainInIt)
{
    const int rowsWide = cache.LayoutOf(3).RowCount();
    // Just wide enough for "line", so "line three", which is wider, has to wrap.
    cache.SetWidth(QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("line")) + 1);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_GT(cache.LayoutOf(3).RowCount(), rowsWide);

    QFont large = QApplication::font();
    large.setPointSizeF(large.pointSizeF() * 3);
    // Measured in the old font after the width change, so the font alone accounts for the taller
    // row.
    const qreal rowHeight = cache.LayoutOf(0).RowHeight();
    cache.SetFont(large);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_GT(cache.LayoutOf(0).RowHeight(), rowHeight);
    EXPECT_EQ(cache.RowHeight(), QFontMetricsF(large).lineSpacing());
}

}  // namespace
