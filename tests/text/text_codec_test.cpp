/*
 * Checks that the text codecs for code page 932, UTF-8 and EUC-JP turn bytes into UTF-16 and back
 * without losing a byte. Text follows one notation throughout: a line feed is the byte pair CR LF,
 * U+240D, U+240A and U+2400 are a lone CR, LF and NUL, and U+F0000 to U+FFFFF are escapes that
 * carry raw bytes. Tables pin known sequences, loops try small input spaces in full, and seeded
 * generators draw bytes or text. The random tests compare Decode, Encode, EncodedLength and
 * Sanitize with one another, so they need no stored answers. The first half mostly goes through
 * DocumentCodec, the second picks a codec by Reading.
 */
#include "tests/support/files.h"
#include "text/reading.h"
#include "text/text_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

// Byte fixtures were written by hand from the layout of code page 932; the characters they are
// expected to decode to are the ones glibc's iconv "CP932" converter gives for them, and for
// each pair of duplicates the one that iconv encodes the character back to is its character.

namespace {


// Lets the tables write an escape as one code point instead of two surrogates. Values below
// 0x10000 are copied as they are, a lone surrogate included, and nothing checks that the input
// stays within U+10FFFF.
std::u16string Utf16(std::u32string_view codePoints)
{
    std::u16string text;
    for (char32_t codePoint : codePoints) {
        if (codePoint < 0x10000) {
            text.push_back(static_cast<char16_t>(codePoint));
        } else {
            // For U+F0082 the offset is 0xE0082: its upper bits 0x380 give 0xDB80 here, and its
            // low ten bits 0x082 give 0xDC82 on the next line.
            text.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }
    return text;
}

// Takes ints because 0x82 does not fit a signed char in a braced list, and because a plain string
// literal would end at the first zero byte when turned into a std::string. Values are meant to lie
// in 0 to 0xFF; the cast keeps just the low eight bits.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The tests' Hex of bytes stays visible beside this one of UTF-16 units.
using ::Hex;

// Failure messages print units as numbers, so lone surrogates, controls and escapes stay readable
// where the raw text would not be.
std::string Hex(std::u16string_view text)
{
    std::string hex;
    for (char16_t unit : text) {
        // Four digits, a space and the terminator take six of the eight characters, and a 16-bit
        // unit cannot need more digits.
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
    // Zero is a possible length, so the empty string is drawn as well.
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 0xFF);
    std::uniform_int_distribution<int> lowLead(0x81, 0x9F);
    std::uniform_int_distribution<int> highLead(0xE0, 0xFC);
    // The span includes 0x7F, which is no trail byte in code page 932, so a lead can also meet a
    // byte here that it cannot join.
    std::uniform_int_distribution<int> trail(0x40, 0xFC);
    std::string bytes;
    for (int count = length(random); count > 0; --count) {
        // The limits below are cumulative: 15 in 100 are low leads, 15 high leads, 20 trails, 10
        // CR, 10 LF, 5 NUL, and the remaining 25 are drawn from the whole byte range. Changing one
        // limit therefore also changes the share of the branch after it.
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
    // Written as a list because U'\0' would cut a string literal short. It mixes characters that
    // have a duplicate sequence in code page 932, the signs for CR, LF and NUL, escapes of one and
    // of two bytes, and U+EFFFF and U+100000, which lie just outside the escape range on either
    // side.
    static const std::u32string pool = {
        U'a', U'$', U'\\', U'~', U'?', U'\t', U'\n', U'\r', U'\0',
        U'\u3042', U'\u6F22', U'\uFF76', U'\u7E8A', U'\u2252', U'\uE000', U'\uFFE2',
        U'\u2400', U'\u240A', U'\u240D', U'\u00E9', U'\u00A5', U'\u2028', U'\u2029', U'\uFFFF',
        U'\U0001F600', U'\U000F0082', U'\U000FED40', U'\U000FFFFF', U'\U000EFFFF',
        U'\U00100000',
    };
    std::uniform_int_distribution<int> length(0, 48);
    // Both ends of the range can be drawn, so three choices lie past the pool: a random CJK
    // character, a lone high surrogate and a lone low surrogate.
    std::uniform_int_distribution<size_t> pick(0, pool.size() + 2);
    std::uniform_int_distribution<int> cjk(0x4E00, 0x9FFF);
    std::u16string text;
    for (int count = length(random); count > 0; --count) {
        // If the high surrogate 0xD83D is drawn right before 0xDE00, the two join into U+1F600, so
        // pairs also arise from separate draws.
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

// Loading and then saving has to reproduce the file whatever it holds, even when it is not valid
// in the code page. ASSERT stops at the first string that fails and prints its bytes.
TEST(TextCodecRoundTrip, RandomByteStringsComeBackByteForByte)
{
    // The fixed seed makes a failure repeatable. The standard leaves the algorithms of the
    // distributions open, so another standard library may draw other strings from the same seed.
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

// Tries all 256 single bytes and all 65536 pairs, so each lead byte meets each possible follower,
// among them CR, LF and NUL, without relying on chance.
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
    // An escape is 0xF0000 plus the bytes it carries: a lone 0x82 becomes U+F0082 and the pair
    // 0xED 0x40 becomes U+FED40. Reading goes from left to right, so in 0x82 0x82 0xA0 the first
    // two bytes join and 0xA0 is left alone, and in CR CR LF the second CR joins the LF.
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
    // Each row is checked in both directions, so a row belongs here only if its text encodes back
    // to exactly the same bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentCodec().Decode(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(DocumentCodec().Encode(c.text), c.bytes) << Hex(c.bytes);
    }
}

// Covers the 63 bytes from 0xA1 to 0xDF, which need no trail byte in code page 932.
TEST(TextCodecDecode, HalfWidthKatakanaAreSingleBytes)
{
    for (int byte = 0xA1; byte <= 0xDF; ++byte) {
        const std::string bytes = Bytes({byte});
        // The two ranges run in parallel at a constant distance: 0xB6 is 0x15 past 0xA1, which
        // gives U+FF76.
        const std::u16string text(1, static_cast<char16_t>(0xFF61 + byte - 0xA1));
        EXPECT_EQ(DocumentCodec().Decode(bytes), text) << Hex(bytes);
        EXPECT_EQ(DocumentCodec().Encode(text), bytes) << Hex(bytes);
    }
}

// Checked in one direction only, because a "?" does not tell which character it replaced.
TEST(TextCodecEncode, KnownTexts)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    // An escape up to U+F00FF writes one byte and a higher one writes two, high byte first, so
    // U+F0100 gives 0x01 0x00. A valid surrogate pair costs a single "?", while surrogates that
    // are alone or in the wrong order cost one each. The letter after \xD83D must not be a hex
    // digit, or it would become part of the escape sequence; z is not.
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
        // The length has to count CR LF as two bytes and each replaced character as one, just as
        // Encode writes them.
        EXPECT_EQ(DocumentCodec().EncodedLength(c.text), c.bytes.size()) << Hex(c.text);
    }
}

// What the screen shows is what will be saved: an encodable character survives a save and a
// load, and any other becomes the "?" that the load will show.
TEST(TextCodecEncode, EveryBmpCharacterSavesAsItIsShown)
{
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop. Surrogate
    // values are included, each as a text of one lone unit.
    for (char32_t codePoint = 0; codePoint < 0x10000; ++codePoint) {
        const std::u16string text(1, static_cast<char16_t>(codePoint));
        const std::string bytes = DocumentCodec().Encode(text);
        if (DocumentCodec().CanEncode(codePoint))
            ASSERT_EQ(DocumentCodec().Decode(bytes), text) << Hex(text);
        else
            ASSERT_EQ(bytes, "?") << Hex(text);
    }
}

// Random texts often hold characters that cannot be encoded, so they would not survive a round
// trip; the size of Encode's result serves as the reference instead.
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
    // CR and NUL are refused although their bytes exist, since text holds them as U+240D and
    // U+2400; the line feed is accepted because it is the line end. Surrogates are written as
    // plain numbers because a universal character name may not denote one.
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
    // A character outside the BMP takes two units but is replaced by one "?", so the sanitized
    // text can be shorter than the original. Escapes pass through unchanged, or the bytes they
    // carry would be lost.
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

// Sanitizing before a save must not alter what is saved, and sanitizing twice must equal
// sanitizing once. Random texts fit here because they contain lone surrogates and characters the
// code page lacks.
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
    // Comparing addresses shows that both calls return the same codec object and not two equal
    // ones.
    EXPECT_EQ(&TextCodec::ForCodePage(932), &TextCodec::ForCodePage(kDocumentCodePage));
}

// UTF-8 and EUC-JP: the expected characters are what glibc's iconv "UTF-8" and "EUC-JP" give.

const TextCodec& Utf8() { return TextCodec::ForReading(Reading::Utf8); }
const TextCodec& EucJp() { return TextCodec::ForReading(Reading::EucJp); }

const char* Name(Reading reading) { return ReadingName(reading); }

// Bytes shaped for one reading: its lead and continuation bytes, cut sequences, line ends and
// byte 0 far more often than in real text.
std::string RandomBytesFor(Reading reading, std::mt19937& random)
{
    // Code page 932 keeps its own generator; the distributions below are shaped for UTF-8 and
    // EUC-JP.
    if (reading == Reading::Cp932)
        return RandomBytes(random);
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 0xFF);
    std::uniform_int_distribution<int> high(0xA1, 0xFE);
    std::uniform_int_distribution<int> continuation(0x80, 0xBF);
    // The range also takes in 0xC0, 0xC1 and 0xF5 to 0xF7, which no well-formed UTF-8 sequence
    // contains, so impossible leads are drawn along with real ones.
    std::uniform_int_distribution<int> utf8Lead(0xC0, 0xF7);
    std::string bytes;
    for (int count = length(random); count > 0; --count) {
        // One roll serves both steps. Below 60 it picks a byte typical of the reading; from 60 on,
        // byte stays -1 and the same roll is split again: 60 to 69 is CR, 70 to 77 LF, 78 to 81
        // NUL and the rest any byte. Moving the limit of 60 would also change the share of CR.
        const int roll = kind(random);
        int byte;
        if (reading == Reading::Utf8)
            byte = roll < 35 ? continuation(random) : roll < 60 ? utf8Lead(random) : -1;
        else
            byte = roll < 45 ? high(random) : roll < 52 ? 0x8E : roll < 60 ? 0x8F : -1;
        if (byte < 0)
            byte = roll < 70 ? 0x0D : roll < 78 ? 0x0A : roll < 82 ? 0x00 : anyByte(random);
        bytes.push_back(static_cast<char>(byte));
    }
    // Whole characters too, so that valid runs meet the broken ones.
    if (reading == Reading::Utf8 && kind(random) < 50)
        bytes += "\xE6\x97\xA5\xF0\x9F\x98\x80\xC2\xA9\xE2\x90\x8D\xF3\xB0\x80\x80";
    // The run appended for UTF-8 ends with U+240D and U+F0000, which the codec reserves, so
    // well-formed bytes that still decode to escapes turn up often.
    return bytes;
}

// Looks for the high surrogates 0xDB80 to 0xDBBF, which are exactly those of U+F0000 to U+FFFFF.
// The low half is not checked, so the text should be well-formed UTF-16, as decoded text is
// expected to be.
bool HasEscape(std::u16string_view text)
{
    // Writing i + 1 < size() instead of i < size() - 1 keeps an empty text from wrapping round to
    // a huge bound. The last unit can be left out because a high surrogate needs a unit after it.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] >= 0xDB80 && text[i] <= 0xDBBF)
            return true;
    return false;
}

TEST(ReadingsRoundTrip, RandomByteStringsComeBackInEveryReading)
{
    // One generator runs through all readings, so removing or reordering a reading changes the
    // strings drawn for those after it.
    std::mt19937 random(20932);
    for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp}) {
        const TextCodec& codec = TextCodec::ForReading(reading);
        for (int round = 0; round < 20000; ++round) {
            const std::string bytes = RandomBytesFor(reading, random);
            const std::u16string text = codec.Decode(bytes);
            ASSERT_EQ(codec.Encode(text), bytes) << Name(reading) << ' ' << Hex(bytes);
            ASSERT_EQ(codec.EncodedLength(text), bytes.size()) << Name(reading) << ' ' << Hex(bytes);
            ASSERT_EQ(codec.Sanitize(text), text) << Name(reading) << ' ' << Hex(bytes);
            // The view decodes only what it shows, one character at a time.
            std::u16string pieces;
            for (size_t at = 0; at < bytes.size();) {
                // The length has to cover all the bytes that affect the result: CR LF must come as
                // one piece of two bytes, or it would decode to two signs instead of a line feed.
                const size_t length = codec.CharacterLength(bytes, at);
                // Checked before the position moves on, since a length of zero would keep this
                // loop running forever. Four is the longest UTF-8 sequence.
                ASSERT_TRUE(length >= 1 && length <= 4 && at + length <= bytes.size()) << Hex(bytes);
                pieces += codec.Decode(std::string_view(bytes).substr(at, length));
                at += length;
            }
            ASSERT_EQ(pieces, text) << Name(reading) << ' ' << Hex(bytes);
            // Walking back from any byte finds the start that the walk forward found.
            for (size_t at = 0, start = 0; at < bytes.size(); ++at) {
                // start moves only when at reaches the end of the current character. For the
                // EUC-JP bytes 0xA4 0xA2 0x41 it is 0 at the first two positions and 2 at the
                // third.
                if (at == start + codec.CharacterLength(bytes, start))
                    start = at;
                ASSERT_EQ(codec.CharacterStart(bytes, 0, at), start)
                    << Name(reading) << ' ' << Hex(bytes) << " at " << at;
                // Giving a known character start in place of 0 must not change the answer.
                ASSERT_EQ(codec.CharacterStart(bytes, start, at), start) << Name(reading) << ' ' << Hex(bytes);
            }
            // UTF-8's reserved characters are well-formed yet escaped; elsewhere validity is
            // exactly a decoding without escapes.
            if (reading == Reading::Utf8)
                ASSERT_TRUE(HasEscape(text) || codec.IsValid(bytes)) << Hex(bytes);
            else
                ASSERT_EQ(codec.IsValid(bytes), !HasEscape(text)) << Name(reading) << ' ' << Hex(bytes);
        }
    }
}

// Two bytes are too few for the three-byte sequences of either reading, so this also covers leads
// such as 0xE6 and 0x8F that are cut off by the end of the string.
TEST(ReadingsRoundTrip, EveryByteAndEveryBytePairComesBack)
{
    for (Reading reading : {Reading::Utf8, Reading::EucJp}) {
        const TextCodec& codec = TextCodec::ForReading(reading);
        for (int first = 0; first < 0x100; ++first) {
            for (int second = 0; second < 0x100; ++second) {
                const std::string pair = Bytes({first, second});
                ASSERT_EQ(codec.Encode(codec.Decode(pair)), pair) << Name(reading) << ' ' << Hex(pair);
            }
        }
    }
}

TEST(ReadingsDecode, KnownUtf8Sequences)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // A hex escape swallows every hex digit after it, which is why "\xE6\x97" and "A" are separate
    // literals. Of the reserved characters, 0xF3 0xB0 0x81 0x81 is U+F0041; kept as that character
    // it would be saved as the single byte 0x41, so each of its four bytes gets an escape of its
    // own.
    const Case cases[] = {
        {"print;\r\n", u"print;\n"},
        {"a\rb\nc", u"a\u240Db\u240Ac"},
        {Bytes({'a', 0}), u"a\u2400"},
        {"\xC2\xA9 2014", u"\u00A9 2014"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
        {"\xEF\xBB\xBF#", u"\uFEFF#"},
        {"\xF0\x9F\x98\x80", Utf16(U"\U0001F600")},
        {"\xF4\x8F\xBF\xBF", Utf16(U"\U0010FFFF")},
        // Not UTF-8: each byte is its own escape, and the next one is read afresh.
        {"caf\xE9", Utf16(U"caf\U000F00E9")},
        {"\xC0\xAF", Utf16(U"\U000F00C0\U000F00AF")},
        {"\xE0\x80\xAF", Utf16(U"\U000F00E0\U000F0080\U000F00AF")},
        {"\xED\xA0\x80", Utf16(U"\U000F00ED\U000F00A0\U000F0080")},
        {"\xF4\x90\x80\x80", Utf16(U"\U000F00F4\U000F0090\U000F0080\U000F0080")},
        {"\xF5\xFF", Utf16(U"\U000F00F5\U000F00FF")},
        {"\xE6\x97\r\n", Utf16(U"\U000F00E6\U000F0097\n")},
        {"\xE6\x97" "A", Utf16(U"\U000F00E6\U000F0097A")},
        {"\xE6\xE6\x97\xA5", Utf16(U"\U000F00E6\u65E5")},
        // Characters the codec reserves would come back as other bytes: kept as their bytes.
        {"\xE2\x90\x8D", Utf16(U"\U000F00E2\U000F0090\U000F008D")},
        {"\xF3\xB0\x81\x81", Utf16(U"\U000F00F3\U000F00B0\U000F0081\U000F0081")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8().Decode(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(Utf8().Encode(c.text), c.bytes) << Hex(c.bytes);
    }
}

TEST(ReadingsDecode, KnownEucJpSequences)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // After 0x8F 0xB0 the byte 0x41 cannot complete a sequence, so both earlier bytes stand alone
    // and 0x41 is read as A. In the expected text, \U takes exactly eight digits, so the A behind
    // it is a separate character. U+FF5E and U+301C look alike but come from different sequences
    // and must stay apart.
    const Case cases[] = {
        {"\\~\r\n", u"\\~\n"},
        {"a\rb\nc", u"a\u240Db\u240Ac"},
        {Bytes({0xA4, 0xA2, 0xB4, 0xC1}), u"\u3042\u6F22"},
        {Bytes({0x8E, 0xB6, 0x8E, 0xDF}), u"\uFF76\uFF9F"},
        {Bytes({0x8F, 0xB0, 0xA1}), u"\u4E02"},
        {Bytes({0x8F, 0xA2, 0xB7, 0xA1, 0xC1}), u"\uFF5E\u301C"},
        // An unassigned pair stays one escape; an unassigned supplement sequence is the lead's
        // escape and the pair's.
        {Bytes({0xA9, 0xA1}), Utf16(U"\U000FA9A1")},
        {Bytes({0x8E, 0xE0}), Utf16(U"\U000F8EE0")},
        {Bytes({0x8F, 0xA1, 0xA1}), Utf16(U"\U000F008F\U000FA1A1")},
        // Leads that nothing follows, and bytes that start nothing.
        {Bytes({0x8F, 0xB0}), Utf16(U"\U000F008F\U000F00B0")},
        {Bytes({0x8F, 0xB0, 0x41}), Utf16(U"\U000F008F\U000F00B0A")},
        {Bytes({0xA4, 0x0D, 0x0A}), Utf16(U"\U000F00A4\n")},
        {Bytes({0x8E, 0x0A}), Utf16(U"\U000F008E\u240A")},
        {Bytes({0x80, 0x8D, 0xA0, 0xFF}), Utf16(U"\U000F0080\U000F008D\U000F00A0\U000F00FF")},
        {Bytes({0x82, 0xA0}), Utf16(U"\U000F0082\U000F00A0")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EucJp().Decode(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(EucJp().Encode(c.text), c.bytes) << Hex(c.bytes);
    }
}

TEST(ReadingsDecode, CharacterLengthIsTheSequenceDecodeReads)
{
    struct Case {
        Reading reading;
        std::string bytes;
        size_t at;
        size_t length;
    };
    // The length counts bytes read as one unit, not characters produced: 0x8F 0xA1 0xA1 has length
    // 3 although it decodes to two escapes. Reserved UTF-8 such as 0xE2 0x90 0x8D has length 1,
    // since its bytes are escaped one by one. A position inside a character is taken as a start,
    // so 0x97 at offset 1 has length 1.
    const Case cases[] = {
        {Reading::Cp932, Bytes({0x82, 0xA0}), 0, 2},
        {Reading::Cp932, Bytes({0x85, 0x40}), 0, 2},
        {Reading::Cp932, Bytes({0x82, 0x0A}), 0, 1},
        {Reading::Cp932, "\r\n", 0, 2},
        {Reading::Cp932, "\r\r\n", 0, 1},
        {Reading::Utf8, "a\xC2\xA9", 1, 2},
        {Reading::Utf8, "\xE6\x97\xA5", 0, 3},
        {Reading::Utf8, "\xF0\x9F\x98\x80", 0, 4},
        {Reading::Utf8, "\xE6\x97" "A", 0, 1},
        {Reading::Utf8, "\xE6\x97\xA5", 1, 1},
        {Reading::Utf8, "\xE2\x90\x8D", 0, 1},
        {Reading::Utf8, "\r\n", 0, 2},
        {Reading::EucJp, Bytes({0xA4, 0xA2}), 0, 2},
        {Reading::EucJp, Bytes({0xA9, 0xA1}), 0, 2},
        {Reading::EucJp, Bytes({0x8E, 0xB6}), 0, 2},
        {Reading::EucJp, Bytes({0x8F, 0xB0, 0xA1}), 0, 3},
        {Reading::EucJp, Bytes({0x8F, 0xA1, 0xA1}), 0, 3},
        {Reading::EucJp, Bytes({0x8F, 0xB0}), 0, 1},
        {Reading::EucJp, Bytes({0x8F, 0xB0, 0x41}), 0, 1},
        {Reading::EucJp, Bytes({0x80, 0xA1}), 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextCodec::ForReading(c.reading).CharacterLength(c.bytes, c.at), c.length)
            << Name(c.reading) << ' ' << Hex(c.bytes) << " at " << c.at;
}

// What typing or pasting writes into a document of each reading.
TEST(ReadingsEncode, KnownTexts)
{
    struct Case {
        Reading reading;
        std::u16string text;
        std::string bytes;
    };
    // Escapes write their raw bytes whatever the reading, so U+F8140 gives 0x81 0x40 in UTF-8 too,
    // where those bytes are not valid.
    const Case cases[] = {
        {Reading::Utf8, u"\u65E5\u672C\u8A9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {Reading::EucJp, u"\u65E5\u672C\u8A9E", Bytes({0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC})},
        {Reading::Cp932, u"\u65E5\u672C\u8A9E", Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA})},
        {Reading::Utf8, u"a\nb\n", "a\r\nb\r\n"},
        {Reading::EucJp, u"a\nb\n", "a\r\nb\r\n"},
        {Reading::Utf8, u"\u240D\u240A\u2400", Bytes({0x0D, 0x0A, 0x00})},
        {Reading::EucJp, u"\u240D\u240A\u2400", Bytes({0x0D, 0x0A, 0x00})},
        {Reading::Utf8, Utf16(U"\U000F00E9\U000F8140"), Bytes({0xE9, 0x81, 0x40})},
        {Reading::EucJp, Utf16(U"\U000F008F\U000FA1A1"), Bytes({0x8F, 0xA1, 0xA1})},
        {Reading::EucJp, u"\uFF76\u4E02\u00A6", Bytes({0x8E, 0xB6, 0x8F, 0xB0, 0xA1, 0x8F, 0xA2, 0xC3})},
        // UTF-8 holds every character; EUC-JP lacks the NEC and IBM extensions, emoji, the euro
        // sign, and holds é only in JIS X 0212.
        {Reading::Utf8, Utf16(U"\u00E9\U0001F600\u2460\u2028"),
         "\xC3\xA9\xF0\x9F\x98\x80\xE2\x91\xA0\xE2\x80\xA8"},
        {Reading::EucJp, Utf16(U"\u2460\U0001F600\uFFE4"), "???"},
        {Reading::EucJp, u"caf\u00E9 \u20AC", "caf\x8F\xAB\xB1 ?"},
        // What the view never holds as itself.
        {Reading::Utf8, u"a\rb", "a?b"},
        {Reading::Utf8, std::u16string(1, u'\0'), "?"},
        {Reading::Utf8, u"\xD83Dz\xDE00", "?z?"},
        {Reading::EucJp, u"\xD83Dz", "?z"},
    };
    for (const Case& c : cases) {
        const TextCodec& codec = TextCodec::ForReading(c.reading);
        EXPECT_EQ(codec.Encode(c.text), c.bytes) << Name(c.reading) << ' ' << Hex(c.text);
        EXPECT_EQ(codec.EncodedLength(c.text), c.bytes.size()) << Name(c.reading) << ' ' << Hex(c.text);
        // Sanitizing first must lead to the same bytes, also in the rows that end in "?".
        EXPECT_EQ(codec.Encode(codec.Sanitize(c.text)), c.bytes) << Name(c.reading) << ' ' << Hex(c.text);
    }
}

TEST(ReadingsEncode, EveryBmpCharacterSavesAsItIsShown)
{
    for (Reading reading : {Reading::Utf8, Reading::EucJp}) {
        const TextCodec& codec = TextCodec::ForReading(reading);
        // Without this count, a CanEncode that refused everything would pass the loop as long as
        // Encode wrote "?" each time. For UTF-8 the exact figure is 65536 - 2048 - 2 = 63486; for
        // EUC-JP a lower bound is enough.
        size_t encodable = 0;
        for (char32_t codePoint = 0; codePoint < 0x10000; ++codePoint) {
            const std::u16string text(1, static_cast<char16_t>(codePoint));
            const std::string bytes = codec.Encode(text);
            if (codec.CanEncode(codePoint)) {
                ++encodable;
                // The line feed passes as well: it is written as CR LF, which decodes to one line
                // feed.
                ASSERT_EQ(codec.Decode(bytes), text) << Name(reading) << ' ' << Hex(text);
            } else {
                ASSERT_EQ(bytes, "?") << Name(reading) << ' ' << Hex(text);
            }
        }
        // UTF-8 lacks only the surrogates, CR and NUL; EUC-JP holds JIS X 0208 and 0212.
        if (reading == Reading::Utf8)
            EXPECT_EQ(encodable, 0x10000u - 0x800 - 2);
        else
            EXPECT_GT(encodable, 12000u);
    }
}

// Compares the methods with Encode's own result, so texts with characters that EUC-JP lacks are as
// useful here as clean ones.
TEST(ReadingsEncode, EncodedLengthAndSanitizeAgreeWithEncodeOnRandomTexts)
{
    std::mt19937 random(65001);
    for (Reading reading : {Reading::Utf8, Reading::EucJp}) {
        const TextCodec& codec = TextCodec::ForReading(reading);
        for (int round = 0; round < 5000; ++round) {
            const std::u16string text = RandomText(random);
            const std::string encoded = codec.Encode(text);
            ASSERT_EQ(codec.EncodedLength(text), encoded.size()) << Name(reading) << ' ' << Hex(text);
            const std::u16string sanitized = codec.Sanitize(text);
            ASSERT_EQ(codec.Encode(sanitized), encoded) << Name(reading) << ' ' << Hex(text);
            ASSERT_EQ(codec.Sanitize(sanitized), sanitized) << Name(reading) << ' ' << Hex(text);
        }
    }
}

TEST(ReadingsCanEncode, KnownCodePoints)
{
    struct Case {
        Reading reading;
        char32_t codePoint;
        bool encodable;
    };
    // 0x110000 is given as a number because it lies past the last code point. U+F0041 is encodable
    // in both readings because it is an escape for the byte 0x41. U+0080 is not in EUC-JP, where
    // the byte 0x80 decodes to U+F0080 instead.
    const Case cases[] = {
        {Reading::Utf8, U'\u00E9', true},      {Reading::Utf8, U'\U0001F600', true},
        {Reading::Utf8, U'\U0010FFFF', true},  {Reading::Utf8, 0x110000, false},
        {Reading::Utf8, 0xDC00, false},        {Reading::Utf8, U'\r', false},
        {Reading::Utf8, U'\U000F0041', true},  {Reading::EucJp, U'\u4E02', true},
        {Reading::EucJp, U'\uFF76', true},     {Reading::EucJp, U'\u2460', false},
        {Reading::EucJp, U'\u0080', false},    {Reading::EucJp, U'\r', false},
        {Reading::EucJp, U'\U0001F600', false}, {Reading::EucJp, U'\U000F0041', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextCodec::ForReading(c.reading).CanEncode(c.codePoint), c.encodable)
            << Name(c.reading) << " U+" << std::hex << static_cast<unsigned>(c.codePoint);
}

TEST(ReadingsDecode, DecodedByCodePageSeesThroughEscapes)
{
    struct Case {
        Reading reading;
        unsigned code;
        char32_t decoded;
    };
    // The code packs a sequence into one number, first byte highest, so 0x8F 0xB0 0xA1 is
    // 0x8FB0A1, and 0 as a result means no character. Sequences that Decode escapes still give
    // their character here: 0xED40 gives U+7E8A and 0xE2908D gives U+240D.
    const Case cases[] = {
        {Reading::Cp932, 0xED40, U'\u7E8A'},     {Reading::Cp932, 0x8540, 0},
        {Reading::EucJp, 'A', U'A'},             {Reading::EucJp, 0xA4A2, U'\u3042'},
        {Reading::EucJp, 0x8EB6, U'\uFF76'},     {Reading::EucJp, 0x8FB0A1, U'\u4E02'},
        {Reading::EucJp, 0x8FA1A1, 0},           {Reading::EucJp, 0xA9A1, 0},
        {Reading::EucJp, 0x80, 0},               {Reading::Utf8, 0xC2A9, U'\u00A9'},
        {Reading::Utf8, 0xE2908D, U'\u240D'},    {Reading::Utf8, 0xF09F9880, U'\U0001F600'},
        {Reading::Utf8, 0xC0AF, 0},              {Reading::Utf8, 0x0D, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextCodec::ForReading(c.reading).DecodedByCodePage(c.code), c.decoded)
            << Name(c.reading) << ' ' << std::hex << c.code;
}

TEST(ReadingsCodec, EachReadingHasOneCodec)
{
    // The lookup by reading and the lookup by code page must lead to one and the same object for
    // code page 932.
    EXPECT_EQ(&TextCodec::ForReading(Reading::Cp932), &TextCodec::ForCodePage(kDocumentCodePage));
    for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp})
        EXPECT_EQ(TextCodec::ForReading(reading).GetReading(), reading);
}

} // namespace
