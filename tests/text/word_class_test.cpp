#include "text/word_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/reading.h"
#include "text/text_buffer.h"
#include "text/text_codec.h"

// Fixtures are written as Unicode and encoded with the code page, so each character below is
// the code page's own (a line break, "\n", becomes CR LF); the codes in the class table were read off the code page's layout.

namespace {

std::string Bytes(std::u16string_view text)
{
    return TextCodec::ForCodePage(kDocumentCodePage).Encode(text);
}

std::u16string Unicode(const TextBuffer& buffer, size_t start, size_t end)
{
    return buffer.Codec().Decode(buffer.Text(start, end - start));
}

// The words of the buffer from its start to its end, one WordAt after the other.
std::vector<std::u16string> Words(const TextBuffer& buffer)
{
    std::vector<std::u16string> words;
    for (size_t at = 0; at < buffer.Length();) {
        const WordSpan word = WordAt(buffer, at);
        EXPECT_LE(word.start, at);
        EXPECT_GT(word.end, at);
        if (word.end <= at)
            break;
        // Asked anywhere inside, the word is the same.
        const WordSpan again = WordAt(buffer, buffer.PrevChar(word.end));
        EXPECT_EQ(again.start, word.start);
        EXPECT_EQ(again.end, word.end);
        words.push_back(Unicode(buffer, word.start, word.end));
        at = word.end;
    }
    return words;
}

TEST(WordClassTest, EachCharacterHasTheClassOfItsCodeRange)
{
    struct Case {
        unsigned code;  // one byte, or lead << 8 | trail
        WordClass expected;
    };
    const Case cases[] = {
        {' ', WordClass::Blank},          {'\t', WordClass::Blank},         {0x8140, WordClass::Blank},
        {'\r', WordClass::LineBreak},     {'\n', WordClass::LineBreak},
        {'a', WordClass::LetterOrDigit},  {'Z', WordClass::LetterOrDigit},  {'0', WordClass::LetterOrDigit},
        {'_', WordClass::LetterOrDigit},  {0x824F, WordClass::LetterOrDigit} /* ０ */,
        {0x8260, WordClass::LetterOrDigit} /* Ａ */, {0x829A, WordClass::LetterOrDigit} /* ｚ */,
        {0x839F, WordClass::LetterOrDigit} /* Α */, {0x8491, WordClass::LetterOrDigit} /* я */,
        {0x829F, WordClass::Hiragana} /* ぁ */,    {0x82F1, WordClass::Hiragana} /* ん */,
        {0x8154, WordClass::Hiragana} /* ゝ */,
        {0x8340, WordClass::Katakana} /* ァ */,    {0x8396, WordClass::Katakana} /* ヶ */,
        {0x815B, WordClass::Katakana} /* ー */,    {0x8152, WordClass::Katakana} /* ヽ */,
        {0xA6, WordClass::HalfKatakana} /* ｦ */,   {0xB0, WordClass::HalfKatakana} /* ｰ */,
        {0xDF, WordClass::HalfKatakana} /* ﾟ */,
        {0x889F, WordClass::Kanji} /* 亜 */,       {0x9FFC, WordClass::Kanji},
        {0xEAA4, WordClass::Kanji} /* 熙 */,       {0xED40, WordClass::Kanji} /* 纊 */,
        {0xFA5C, WordClass::Kanji} /* 纊 */,       {0xFC4B, WordClass::Kanji} /* 黑 */,
        {0x8158, WordClass::Kanji} /* 々 */,       {0x8159, WordClass::Kanji} /* 〆 */,
        // Next to the ranges: signs, numerals and punctuation stand alone.
        {'$', WordClass::Alone},          {'-', WordClass::Alone},          {0x7F, WordClass::Alone},
        {0xA1, WordClass::Alone} /* ｡ */,  {0xA5, WordClass::Alone} /* ･ */, {0x80, WordClass::Alone},
        {0x8141, WordClass::Alone} /* 、 */, {0x8146, WordClass::Alone} /* ： */,
        {0x8151, WordClass::Alone} /* ＿ */, {0x8258, WordClass::LetterOrDigit} /* ９ */,
        {0x8259, WordClass::Alone},       {0x82F2, WordClass::Alone},       {0x8397, WordClass::Alone},
        {0x889E, WordClass::Alone},       {0x849F, WordClass::Alone} /* ─ */,
        {0x8740, WordClass::Alone} /* ① */, {0xEEEF, WordClass::Alone} /* ⅰ */,
        {0xFA40, WordClass::Alone} /* ⅰ */, {0xFA5B, WordClass::Alone} /* ∵ */,
        {0x81, WordClass::Alone} /* a lead byte without its trail */,
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.code));
        const unsigned char lead = static_cast<unsigned char>(each.code > 0xFF ? each.code >> 8 : each.code);
        const unsigned char trail = static_cast<unsigned char>(each.code > 0xFF ? each.code & 0xFF : 0);
        EXPECT_EQ(WordClassOf(lead, trail), each.expected);
    }
}

// The words of each text from its start to its end, in each reading.
TEST(WordClassTest, ATextFallsIntoWordsByClassWithinItsLines)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {u"# 日本語のコメント：表示と…", {u"#", u" ", u"日本語", u"の", u"コメント", u"：", u"表示", u"と", u"…"}},
        {u"人々〆切ひらがなカタカナー", {u"人々〆切", u"ひらがな", u"カタカナー"}},
        {u"ｶﾀｶﾅｰ　全角ＡＢＣ１２abc_9", {u"ｶﾀｶﾅｰ", u"　", u"全角", u"ＡＢＣ１２abc_9"}},
        {u"$row->[0];", {u"$", u"row", u"-", u">", u"[", u"0", u"]", u";"}},
        {u"print\n\n  x", {u"print", u"\n", u"\n", u"  ", u"x"}},
        {u"語\n語", {u"語", u"\n", u"語"}},
    };
    for (const Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp}) {
        for (const Case& each : cases) {
            SCOPED_TRACE(ReadingName(reading));
            TextBuffer buffer;
            buffer.SetReading(reading);
            buffer.SetText(TextCodec::ForReading(reading).Encode(each.text));
            EXPECT_EQ(Words(buffer), each.words);
        }
    }
}

// Characters that only UTF-8 holds, and bytes that decode to nothing, which stand alone.
TEST(WordClassTest, UnicodeTextFallsIntoWordsByCodePoint)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {u"café naïve", {u"café", u" ", u"naïve"}},
        {u"𠀋𠀋語x×y", {u"𠀋𠀋語", u"x", u"×", u"y"}},
        {u"ab\U000F0080cd", {u"ab", u"\U000F0080", u"cd"}},  // a stray byte 0x80
        {u"ゔぁ・ヷ", {u"ゔぁ", u"・", u"ヷ"}},
    };
    for (const Case& each : cases) {
        TextBuffer buffer;
        buffer.SetText(TextCodec::ForReading(Reading::Utf8).Encode(each.text));
        buffer.SetReading(Reading::Utf8);
        EXPECT_EQ(Words(buffer), each.words);
    }
}

// Ctrl+Right from the start to the end and Ctrl+Left back, as the text before each stop.
TEST(WordClassTest, WordMotionStopsAtWordStartsAndLineEnds)
{
    TextBuffer buffer;
    buffer.SetText(Bytes(u"my $日本語の = 1;\n  次へ"));
    std::vector<std::u16string> forward;
    for (size_t at = 0; at < buffer.Length();) {
        const size_t next = NextWordStart(buffer, at);
        ASSERT_GT(next, at);
        forward.push_back(Unicode(buffer, 0, next));
        at = next;
    }
    const std::vector<std::u16string> expectedForward = {
        u"my ", u"my $", u"my $日本語", u"my $日本語の ", u"my $日本語の = ", u"my $日本語の = 1",
        u"my $日本語の = 1;", u"my $日本語の = 1;\n", u"my $日本語の = 1;\n  ", u"my $日本語の = 1;\n  次",
        u"my $日本語の = 1;\n  次へ",
    };
    EXPECT_EQ(forward, expectedForward);

    std::vector<std::u16string> backward;
    for (size_t at = buffer.Length(); at > 0;) {
        const size_t previous = PreviousWordStart(buffer, at);
        ASSERT_LT(previous, at);
        backward.push_back(Unicode(buffer, 0, previous));
        at = previous;
    }
    const std::vector<std::u16string> expectedBackward = {
        u"my $日本語の = 1;\n  次", u"my $日本語の = 1;\n  ", u"my $日本語の = 1;\n", u"my $日本語の = 1;",
        u"my $日本語の = 1", u"my $日本語の = ", u"my $日本語の ", u"my $日本語", u"my $", u"my ", u"",
    };
    EXPECT_EQ(backward, expectedBackward);
}

} // namespace
