// The caret's line and column as the status bar counts them.
#include <gtest/gtest.h>

#include <string>

#include "text/text_buffer.h"
#include "view/caret_position.h"

namespace {

TEST(CaretPosition, CountsCharactersOfTheReading)
{
    struct Case {
        const char* name;
        Reading reading;
        std::string bytes;
        size_t characters;
    };
    const Case cases[] = {
        {"empty", Reading::Cp932, "", 0},
        {"tab and letters", Reading::Cp932, "\tab", 3},
        {"double-byte pair", Reading::Cp932, "\x82\xa0\x82\xa2", 2},
        {"half-width kana", Reading::Cp932, "\xb1\xb2", 2},
        {"lead byte before a non-trail byte", Reading::Cp932, "\x82\x0d", 2},
        {"lead byte at the end", Reading::Cp932, "a\x82", 2},
        {"lead with a trail of 0x40", Reading::Cp932, "\x81\x40x", 2},
        {"UTF-8 of two, three and four bytes", Reading::Utf8, "\xc2\xa9\xe6\x97\xa5\xf0\x9f\x98\x80x", 4},
        {"UTF-8 cut short and stray continuations: a byte each", Reading::Utf8, "\xe6\x97x\x80\x80", 5},
        {"UTF-8 lone CR before LF-free text", Reading::Utf8, "\ra\tb", 4},
        {"code page 932 pairs read as UTF-8", Reading::Utf8, "\x82\xa0", 2},
        {"EUC-JP pair, kana and JIS X 0212", Reading::EucJp, "\xc6\xfc\x8e\xb1\x8f\xb0\xa1x", 4},
        {"EUC-JP lead at the end", Reading::EucJp, "a\xc6", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer text;
        text.SetText("\r\n" + c.bytes);
        text.SetReading(c.reading);
        EXPECT_EQ(CaretPositionOf(text, text.Length()), (CaretPosition{2, c.characters + 1}));
    }
}

TEST(CaretPosition, LineCountsCrLfBreaksAndColumnStartsAtTheLine)
{
    TextBuffer text;
    // A lone LF and a lone CR are bytes of their line, not breaks.
    text.SetText("ab\r\n\x82\xa0x\r\n\r\nc\nd\re");
    struct Case {
        size_t offset;
        CaretPosition position;
    };
    for (const Case& c : {Case{0, {1, 1}}, Case{2, {1, 3}}, Case{4, {2, 1}}, Case{6, {2, 2}}, Case{7, {2, 3}},
                          Case{9, {3, 1}}, Case{11, {4, 1}}, Case{16, {4, 6}}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(CaretPositionOf(text, c.offset), c.position);
    }
    // The column pane counts a four-byte character of UTF-8 as one.
    TextBuffer utf8;
    utf8.SetText("\xf0\x9f\x98\x80\xf0\x9f\x98\x80x\r\n");
    utf8.SetReading(Reading::Utf8);
    EXPECT_EQ(CaretPositionOf(utf8, 8), (CaretPosition{1, 3}));
}

// A line of many blocks: the column follows an edit that shifts every pair after it, and one
// that changes the reading.
TEST(CaretPosition, ColumnOfALongLineFollowsEditsAndTheReading)
{
    TextBuffer text;
    std::string line(100000, '\x88');
    text.SetText("x\r\n" + line);
    const size_t end = text.Length();
    EXPECT_EQ(CaretPositionOf(text, end), (CaretPosition{2, 50001}));
    // One lead byte more at the line's start pairs every byte after it otherwise.
    text.Insert(3, "\x88");
    ASSERT_TRUE(text.IsCharBoundary(text.Length() - 1));
    EXPECT_EQ(CaretPositionOf(text, text.Length() - 1), (CaretPosition{2, 50001}));
    EXPECT_EQ(CaretPositionOf(text, text.Length()), (CaretPosition{2, 50002}));
    // Taken out again, the pairs shift back.
    text.Erase(3, 1);
    ASSERT_FALSE(text.IsCharBoundary(end - 1));
    EXPECT_EQ(CaretPositionOf(text, end), (CaretPosition{2, 50001}));
    // Read as UTF-8, each 0x88 is a character of its own.
    text.SetReading(Reading::Utf8);
    EXPECT_EQ(CaretPositionOf(text, end), (CaretPosition{2, 100001}));
}

}  // namespace
