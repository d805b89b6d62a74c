#include "tests/support/files.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

// Byte fixtures were written by hand from the layout of code page 932; the characters they are
// expected to decode to are the ones glibc's iconv "CP932" converter gives for them, and for
// each pair of duplicates the one that iconv encodes the character back to is its character.

namespace {


std::u16string Utf16(std::u32string_view codePoints)
{
    std::u16string text;
    for (char32_t codePoint : codePoints) {
        if (codePoint < 0x10000) {
            text.push_back(static_cast<char16_t>(codePoint));
        } else {
            text.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }
    return text;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The tests' Hex of bytes stays visible beside this one of UTF-16 units.
using ::Hex;

std::string Hex(std::u16string_view text)
{
    std::string hex;
    for (char16_t unit : text) {
        char buffer[8];
        snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
        hex += buffer;
    }
    return hex;
}

// Bytes that exercise the codec's corners: lead bytes, line ends and byte 0 come far more
// often than in real text, so lead bytes meet CR, LF and the end of the string.
std::string RandomBytes(std::mt19937& random)
{
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 0xFF);
    std::uniform_int_distribution<int> lowLead(0x81, 0x9F);
    std::uniform_int_distribution<int> highLead(0xE0, 0xFC);
    std::uniform_int_distribution<int> trail(0x40, 0xFC);
    std::string bytes;
    for (int count = length(random); count > 0; --count) {
        const int roll = kind(random);
        int byte;
        if (roll < 15)
            byte = lowLead(random);
        else if (roll < 30)
            byte = highLead(random);
        else if (roll < 50)
            byte = trail(random);
        else if (roll < 60)
            byte = 0x0D;
        else if (roll < 70)
            byte = 0x0A;
        else if (roll < 75)
            byte = 0x00;
        else
            byte = anyByte(random);
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

// Text as the view might hold it, mixed with what typing and pasting can bring in.
std::u16string RandomText(std::mt19937& random)
{
    static const std::u32string pool = {
        U'a', U'$', U'\\', U'~', U'?', U'\t', U'\n', U'\r', U'\0',
        U'\u3042', U'\u6F22', U'\uFF76', U'\u7E8A', U'\u2252', U'\uE000', U'\uFFE2',
        U'\u2400', U'\u240A', U'\u240D', U'\u00E9', U'\u00A5', U'\u2028', U'\u2029', U'\uFFFF',
        U'\U0001F600', U'\U000F0082', U'\U000FED40', U'\U000FFFFF', U'\U000EFFFF',
        U'\U00100000',
    };
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<size_t> pick(0, pool.size() + 2);
    std::uniform_int_distribution<int> cjk(0x4E00, 0x9FFF);
    std::u16string text;
    for (int count = length(random); count > 0; --count) {
        const size_t choice = pick(random);
        if (choice < pool.size())
            text += Utf16(std::u32string(1, pool[choice]));
        else if (choice == pool.size())
            text.push_back(static_cast<char16_t>(cjk(random)));
        else if (choice == pool.size() + 1)
            text.push_back(u'\xD83D');
        else
            text.push_back(u'\xDE00');
    }
    return text;
}

TEST(TextCodecRoundTrip, RandomByteStringsComeBackByteForByte)
{
    std::mt19937 random(932);
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = RandomBytes(random);
        const std::u16string text = DocumentCodec().Decode(bytes);
        ASSERT_EQ(DocumentCodec().Encode(text), bytes) << Hex(bytes);
        ASSERT_EQ(DocumentCodec().EncodedLength(text), bytes.size()) << Hex(bytes);
        // The view must be able to hold a loaded text without changing it.
        ASSERT_EQ(DocumentCodec().Sanitize(text), text) << Hex(bytes);
    }
}

TEST(TextCodecRoundTrip, EveryByteAndEveryBytePairComesBack)
{
    for (int first = 0; first < 0x100; ++first) {
        const std::string single = Bytes({first});
        ASSERT_EQ(DocumentCodec().Encode(DocumentCodec().Decode(single)), single) << Hex(single);
        for (int second = 0; second < 0x100; ++second) {
            const std::string pair = Bytes({first, second});
            ASSERT_EQ(DocumentCodec().Encode(DocumentCodec().Decode(pair)), pair) << Hex(pair);
        }
    }
}

TEST(TextCodecDecode, KnownSequences)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"print;\r\n", u"print;\n"},
        {"\r\n\r\n", u"\n\n"},
        {"a\rb", u"a\u240Db"},
        {"a\nb", u"a\u240Ab"},
        {"\n\r", u"\u240A\u240D"},
        {"\r\r\n", u"\u240D\n"},
        {Bytes({'a', 0, 'b'}), u"a\u2400b"},
        {Bytes({0x82, 0xA0}), u"\u3042"},
        {Bytes({0x8A, 0xBF, 0x8E, 0x9A}), u"\u6F22\u5B57"},
        {"\\~", u"\\~"},
        {Bytes({0x1A}), u"\u001A"},
        {Bytes({0xF0, 0x40}), u"\uE000"},
        // A lead byte at the end, or before a byte that cannot follow it, stands alone.
        {Bytes({'a', 0x82}), Utf16(U"a\U000F0082")},
        {Bytes({0x82, 0x0D, 0x0A}), Utf16(U"\U000F0082\n")},
        {Bytes({0x82, 0x0A}), Utf16(U"\U000F0082\u240A")},
        {Bytes({0x82, 0x00}), Utf16(U"\U000F0082\u2400")},
        {Bytes({0x82, 0x82, 0xA0}), Utf16(U"\uFF42\U000F00A0")},
        {Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}),
         Utf16(U"\U000F0080\U000F00A0\U000F00FD\U000F00FE\U000F00FF")},
        // A lead and trail byte that the code page leaves unassigned.
        {Bytes({0x85, 0x40}), Utf16(U"\U000F8540")},
        // NEC-selected IBM extension and IBM extension: one character, two sequences.
        {Bytes({0xFA, 0x5C}), u"\u7E8A"},
        {Bytes({0xED, 0x40}), Utf16(U"\U000FED40")},
        // JIS symbol and its NEC row 13 duplicate.
        {Bytes({0x81, 0xE0}), u"\u2252"},
        {Bytes({0x87, 0x90}), Utf16(U"\U000F8790")},
        {Bytes({0x81, 0xCA}), u"\uFFE2"},
        {Bytes({0xEE, 0xF9}), Utf16(U"\U000FEEF9")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentCodec().Decode(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(DocumentCodec().Encode(c.text), c.bytes) << Hex(c.bytes);
    }
}

TEST(TextCodecDecode, HalfWidthKatakanaAreSingleBytes)
{
    for (int byte = 0xA1; byte <= 0xDF; ++byte) {
        const std::string bytes = Bytes({byte});
        const std::u16string text(1, static_cast<char16_t>(0xFF61 + byte - 0xA1));
        EXPECT_EQ(DocumentCodec().Decode(bytes), text) << Hex(bytes);
        EXPECT_EQ(DocumentCodec().Encode(text), bytes) << Hex(bytes);
    }
}

TEST(TextCodecEncode, KnownTexts)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"a\nb\n", "a\r\nb\r\n"},
        {u"\u240D\u240A\u2400", Bytes({0x0D, 0x0A, 0x00})},
        {u"\u3042", Bytes({0x82, 0xA0})},
        {Utf16(U"\U000F0000\U000F00FF\U000F0100\U000F8140\U000FFFFF"),
         Bytes({0x00, 0xFF, 0x01, 0x00, 0x81, 0x40, 0xFF, 0xFF})},
        // Characters the code page lacks, and text the view never holds as itself.
        {u"caf\u00E9", "caf?"},
        {Utf16(U"x\U0001F600y"), "x?y"},
        {u"\u00A5", "?"},
        {u"\u2028\u2029", "??"},
        {u"a\rb", "a?b"},
        {std::u16string(1, u'\0'), "?"},
        {u"\xD83Dz", "?z"},
        {u"z\xDE00", "z?"},
        {u"\xDE00\xD83D", "??"},
        {Utf16(U"\U000EFFFF\U00100000"), "??"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentCodec().Encode(c.text), c.bytes) << Hex(c.text);
        EXPECT_EQ(DocumentCodec().EncodedLength(c.text), c.bytes.size()) << Hex(c.text);
    }
}

// What the screen shows is what will be saved: an encodable character survives a save and a
// load, and any other becomes the "?" that the load will show.
TEST(TextCodecEncode, EveryBmpCharacterSavesAsItIsShown)
{
    for (char32_t codePoint = 0; codePoint < 0x10000; ++codePoint) {
        const std::u16string text(1, static_cast<char16_t>(codePoint));
        const std::string bytes = DocumentCodec().Encode(text);
        if (DocumentCodec().CanEncode(codePoint))
            ASSERT_EQ(DocumentCodec().Decode(bytes), text) << Hex(text);
        else
            ASSERT_EQ(bytes, "?") << Hex(text);
    }
}

TEST(TextCodecEncode, EncodedLengthMatchesEncodeOnRandomTexts)
{
    std::mt19937 random(1048575);
    for (int round = 0; round < 5000; ++round) {
        const std::u16string text = RandomText(random);
        ASSERT_EQ(DocumentCodec().EncodedLength(text), DocumentCodec().Encode(text).size()) << Hex(text);
    }
}

TEST(TextCodecCanEncode, KnownCodePoints)
{
    struct Case {
        char32_t codePoint;
        bool encodable;
    };
    const Case cases[] = {
        {U'A', true},          {U'\n', true},        {U'\r', false},       {U'\0', false},
        {U'\u2400', true},     {U'\u240A', true},    {U'\u240D', true},    {U'\u3042', true},
        {U'\uFF61', true},     {U'\u00E9', false},   {U'\u2028', false},   {0xD800, false},
        {0xDFFF, false},       {U'\U000F0000', true}, {U'\U000FFFFF', true},
        {U'\U000EFFFF', false}, {U'\U00100000', false}, {U'\U0001F600', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentCodec().CanEncode(c.codePoint), c.encodable)
            << "U+" << std::hex << static_cast<unsigned>(c.codePoint);
}

TEST(TextCodecSanitize, KnownTexts)
{
    struct Case {
        std::u16string text;
        std::u16string sanitized;
    };
    const Case cases[] = {
        {u"print \"\u3042\";\n", u"print \"\u3042\";\n"},
        {u"caf\u00E9", u"caf?"},
        {Utf16(U"a\U0001F600b"), u"a?b"},
        {Utf16(U"\U000F0082\U000FED40"), Utf16(U"\U000F0082\U000FED40")},
        {u"\u240D\u240A\u2400", u"\u240D\u240A\u2400"},
        {u"\r\u2029", u"??"},
        {u"\xD83D", u"?"},
        {u"\xDE00\xD83D", u"??"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentCodec().Sanitize(c.text), c.sanitized) << Hex(c.text);
}

TEST(TextCodecSanitize, SanitizedTextEncodesAsTheOriginalAndNeedsNoMore)
{
    std::mt19937 random(2029);
    for (int round = 0; round < 5000; ++round) {
        const std::u16string text = RandomText(random);
        const std::u16string sanitized = DocumentCodec().Sanitize(text);
        ASSERT_EQ(DocumentCodec().Encode(sanitized), DocumentCodec().Encode(text)) << Hex(text);
        ASSERT_EQ(DocumentCodec().Sanitize(sanitized), sanitized) << Hex(text);
    }
}

TEST(TextCodec, OtherCodePagesAreRejected)
{
    EXPECT_THROW(TextCodec::ForCodePage(1252), std::invalid_argument);
    EXPECT_EQ(&TextCodec::ForCodePage(932), &TextCodec::ForCodePage(kDocumentCodePage));
}

} // namespace
