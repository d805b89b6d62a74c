#include "text/cp932_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/text_codec.h"

namespace {

// The view decodes with the codec, so its idea of a character must be the engine's.
TEST(Cp932BytesTest, LeadAndTrailBytesAgreeWithTheCodec)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        // A lead byte takes the "@" after it into its character.
        const std::string beforeAt{static_cast<char>(byte), '@'};
        EXPECT_EQ(codec.Decode(beforeAt).back() != u'@', IsCp932LeadByte(static_cast<unsigned char>(byte)))
            << "lead " << byte;
        // After a lead byte, a trail byte makes one character or one escape (at most two
        // UTF-16 units); otherwise the lead byte's own escape is followed by more.
        const std::string afterLead{'\x88', static_cast<char>(byte)};
        EXPECT_EQ(codec.Decode(afterLead).size() <= 2, IsCp932TrailByte(static_cast<unsigned char>(byte)))
            << "trail " << byte;
        EXPECT_EQ(Cp932CharLength(afterLead, 0) == 2, codec.Decode(afterLead).size() <= 2) << "pair " << byte;
    }
}

TEST(Cp932BytesTest, ACharacterIsALeadByteAndATrailByteOrOneByte)
{
    struct Case {
        std::string_view bytes;
        size_t at;
        size_t length;
    };
    // 0x95 0x5C is 表, whose trail byte is "\"; 0x88 0x9F is 亜, both bytes in the lead range.
    const Case cases[] = {
        {"\x95\x5C", 0, 2},
        {"\x95\x5C", 1, 1},                       // the trail byte read alone
        {"\x88\x9F\x88", 1, 2},                  // a lead-range byte is also a trail byte
        {"\x88", 0, 1},                          // a lead byte at the end
        {"\x88\r\n", 0, 1},                      // nor do CR and LF pair with one
        {std::string_view("\x88\0", 2), 0, 1},   // nor byte 0
        {"\x88\x7F", 0, 1},
        {"a\x40", 0, 1},                          // a trail byte after a single byte
        {"\r\n", 0, 1},                           // CR LF is a line's end, not a character
    };
    for (const Case& each : cases)
        EXPECT_EQ(Cp932CharLength(each.bytes, each.at), each.length) << each.at << " of " << each.bytes.size();
}

} // namespace
