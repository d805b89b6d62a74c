/*
 * Checks the conversion between a LOGFONTA and its 60-byte form, and the reading and setting of
 * the face name inside it. SampleFont and SampleBytes describe the same record twice, once as
 * fields and once as bytes written out by hand, so packing and unpacking are each tested against a
 * fixed expectation and not merely against each other. Further tests send arbitrary bytes through
 * both directions and try lengths around the limit. The face name is treated as code page 932 text
 * in a 32-byte field, where a cut must not leave half of a two-byte character.
 */
#include "view/font_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::array<std::uint8_t, kLogFontSize>;

// "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E" is a common Japanese face name in code
// page 932 (full-width M S, a blank, five katakana): 15 bytes.
const char kFaceName[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

// Every field distinct, negative numbers and bytes above 0x7F included; the face name is
// followed by bytes that carry no meaning but must survive.
LOGFONTA SampleFont()
{
    LOGFONTA font;
    font.lfHeight = -16;
    // Four different bytes, so a wrong byte order cannot go unnoticed: in the file they read 04 03
    // 02 01.
    font.lfWidth = 0x01020304;
    font.lfEscapement = 900;
    font.lfOrientation = -1;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfUnderline = 2;
    font.lfStrikeOut = 3;
    font.lfCharSet = 128;
    font.lfOutPrecision = 4;
    font.lfClipPrecision = 5;
    font.lfQuality = 6;
    font.lfPitchAndFamily = 0x31;
    std::memset(font.lfFaceName, 0xAA, kFaceNameSize);
    // The copy takes the closing NUL along, 14 bytes in all, so 18 bytes of 0xAA remain behind the
    // name.
    std::memcpy(font.lfFaceName, kFaceName, sizeof kFaceName);
    return font;
}

Bytes SampleBytes()
{
    Bytes bytes{};
    // Five 4-byte numbers and eight single bytes make 28, so the face name starts at offset 28 and
    // its 32 bytes end the record at 60.
    const std::uint8_t head[28] = {
        0xF0, 0xFF, 0xFF, 0xFF, // lfHeight -16
        0x04, 0x03, 0x02, 0x01, // lfWidth
        0x84, 0x03, 0x00, 0x00, // lfEscapement 900
        0xFF, 0xFF, 0xFF, 0xFF, // lfOrientation -1
        0xBC, 0x02, 0x00, 0x00, // lfWeight 700
        1, 2, 3, 128, 4, 5, 6, 0x31,
    };
    std::memcpy(bytes.data(), head, sizeof head);
    std::memset(&bytes[28], 0xAA, kFaceNameSize);
    std::memcpy(&bytes[28], kFaceName, sizeof kFaceName);
    return bytes;
}

std::string AsString(const Bytes& bytes)
{
    // The length is given explicitly because the record contains zero bytes, at which a string
    // built from the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(PackLogFont, LaysOutEveryFieldLittleEndian)
{
    const Bytes packed = PackLogFont(SampleFont());
    const Bytes expected = SampleBytes();
    // Compared one by one so that a failure names the offset, and with it the field.
    for (size_t offset = 0; offset < kLogFontSize; ++offset)
        EXPECT_EQ(packed[offset], expected[offset]) << "offset " << offset;
}

TEST(UnpackLogFont, ReadsEveryField)
{
    const std::optional<LOGFONTA> font = UnpackLogFont(AsString(SampleBytes()));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->lfHeight, -16);
    EXPECT_EQ(font->lfWidth, 0x01020304);
    EXPECT_EQ(font->lfEscapement, 900);
    EXPECT_EQ(font->lfOrientation, -1);
    EXPECT_EQ(font->lfWeight, 700);
    EXPECT_EQ(font->lfItalic, 1);
    EXPECT_EQ(font->lfUnderline, 2);
    EXPECT_EQ(font->lfStrikeOut, 3);
    EXPECT_EQ(font->lfCharSet, 128);
    EXPECT_EQ(font->lfOutPrecision, 4);
    EXPECT_EQ(font->lfClipPrecision, 5);
    EXPECT_EQ(font->lfQuality, 6);
    EXPECT_EQ(font->lfPitchAndFamily, 0x31);
    EXPECT_EQ(FaceNameOf(*font), kFaceName);
    // FaceNameOf stops at the NUL, so the whole field is compared as well to see that the 0xAA
    // bytes behind the name survived.
    EXPECT_EQ(std::memcmp(font->lfFaceName, SampleFont().lfFaceName, kFaceNameSize), 0);
}

TEST(UnpackLogFont, RoundTripKeepsAllSixtyBytes)
{
    // The values fall by 7 and wrap below zero: index 36 gives 3, index 37 gives 252. All 60 are
    // different and none is zero, so the face name field has no NUL and must still come back
    // whole.
    Bytes arbitrary{};
    for (size_t i = 0; i < kLogFontSize; ++i)
        arbitrary[i] = static_cast<std::uint8_t>(0xFF - i * 7);
    const std::optional<LOGFONTA> font = UnpackLogFont(AsString(arbitrary));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(PackLogFont(*font), arbitrary);
}

TEST(UnpackLogFont, NeedsSixtyBytesAndUsesOnlyTheFirstSixty)
{
    const std::string record = AsString(SampleBytes());
    EXPECT_FALSE(UnpackLogFont("").has_value());
    // One byte short is already too little; there is no partly filled record.
    EXPECT_FALSE(UnpackLogFont(record.substr(0, kLogFontSize - 1)).has_value());

    const std::optional<LOGFONTA> longer = UnpackLogFont(record + "trailing bytes");
    ASSERT_TRUE(longer.has_value());
    EXPECT_EQ(PackLogFont(*longer), SampleBytes());
}

TEST(FaceNameOf, EndsAtTheFirstNulOrAfterThirtyTwoBytes)
{
    LOGFONTA font;
    // The 10 bytes are both words and two NULs. The rest of the field is left unset, which does no
    // harm because reading ends at the first NUL.
    std::memcpy(font.lfFaceName, "Mono\0Sans", 10);
    EXPECT_EQ(FaceNameOf(font), "Mono");

    // A full field without a NUL can come out of a file, so the reader has to stop at the field's
    // end by itself.
    std::memset(font.lfFaceName, 'x', kFaceNameSize);
    EXPECT_EQ(FaceNameOf(font), std::string(kFaceNameSize, 'x'));

    std::memset(font.lfFaceName, 0, kFaceNameSize);
    EXPECT_EQ(FaceNameOf(font), "");
}

TEST(SetFaceName, ZeroFillsAfterTheName)
{
    // The sample's 0xAA bytes behind the old name would show through if the rest of the field were
    // not cleared.
    LOGFONTA font = SampleFont();
    SetFaceName(font, "IPAGothic");
    char expected[kFaceNameSize] = "IPAGothic";
    EXPECT_EQ(std::memcmp(font.lfFaceName, expected, kFaceNameSize), 0);
    EXPECT_EQ(font.lfHeight, -16) << "only the face name changes";
}

TEST(SetFaceName, CutsToThirtyOneBytesWithoutSplittingACharacter)
{
    const std::string katakana = "\x83\x53"; // one double-byte character
    // A name of 29 letters plus a two-byte character makes exactly 31 and stays whole. With 30
    // letters only the character's first byte would fit, so it is dropped entirely. In the row of
    // 0x83 bytes each can be a first or a second half, so only counting from the start finds the
    // boundaries: 1 + 15 * 2 = 31. A NUL inside the given name ends it.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'a'), std::string(31, 'a')},
        {std::string(29, 'a') + katakana + "b", std::string(29, 'a') + katakana},
        {std::string(30, 'a') + katakana, std::string(30, 'a')},
        {"a" + std::string(16 * 2, '\x83'), "a" + std::string(30, '\x83')},
        {kFaceName, kFaceName},
        {std::string("Mono\0Sans", 9), "Mono"},
        {"", ""},
    };
    for (const auto& [given, kept] : cases) {
        LOGFONTA font = SampleFont();
        SetFaceName(font, given);
        EXPECT_EQ(FaceNameOf(font), kept) << given;
        // No kept name is longer than 31 bytes, so this loop sees at least the closing NUL.
        for (size_t i = kept.size(); i < kFaceNameSize; ++i)
            EXPECT_EQ(font.lfFaceName[i], '\0') << given << " at " << i;
    }
}

} // namespace
