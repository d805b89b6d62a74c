// The caret's line and column as the status bar counts them.
#include <gtest/gtest.h>

#include "text/text_buffer.h"
#include "view/caret_position.h"

namespace {

TEST(CaretPosition, CountsCharactersOfTheCodePage)
{
    struct Case {
        const char* name;
        std::string bytes;
        size_t characters;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"tab and letters", "\tab", 3},
        {"double-byte pair", "\x82\xa0\x82\xa2", 2},
        {"half-width kana", "\xb1\xb2", 2},
        {"lead byte before a non-trail byte", "\x82\x0d", 2},
        {"lead byte at the end", "a\x82", 2},
        {"lead with a trail of 0x40", "\x81\x40x", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp})
            EXPECT_EQ(CharactersIn(c.bytes, reading), c.characters);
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
        EXPECT_EQ(CaretPositionOf(text, c.offset, Reading::Cp932), c.position);
    }
}

}  // namespace
