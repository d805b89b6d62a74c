/*
 * Sorts characters into classes and finds words as runs of one class. ClassAt picks the route:
 * code page 932 goes by its bytes through WordClassOf, while other readings are decoded and go by
 * code point. The functions that find words step through the buffer by whole characters and ask
 * ClassAt about each neighbour. They keep no state between calls, so the cost grows with the
 * length of the run crossed.
 */
#include "text/word_class.h"

#include <algorithm>
#include <string>

#include "text/cp932_bytes.h"
#include "text/text_buffer.h"

namespace {

bool Within(unsigned code, unsigned first, unsigned last)
{
    return code >= first && code <= last;
}

WordClass ClassOfSingleByte(unsigned char byte)
{
    if (byte == ' ' || byte == '\t')
        return WordClass::Blank;
    if (byte == '\r' || byte == '\n')
        return WordClass::LineBreak;
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_')
        return WordClass::LetterOrDigit;
    // 0xA1 to 0xA5 are half-width punctuation, so they stay out of the range and end up Alone.
    if (byte == 0xB0 || Within(byte, 0xA6, 0xDF))
        return WordClass::HalfKatakana;
    return WordClass::Alone;
}

WordClass ClassOfPair(unsigned code)
{
    if (code == 0x8140)
        return WordClass::Blank;
    // These signs lie in the symbol row, outside the ranges tested below, so they have to be named
    // one by one.
    if (code == 0x8158 || code == 0x8159 || code == 0x8157 || code == 0x815A)  // 々 〆 仝 〇
        return WordClass::Kanji;
    if (code == 0x8154 || code == 0x8155)  // ゝ ゞ
        return WordClass::Hiragana;
    if (code == 0x815B || code == 0x8152 || code == 0x8153)  // ー ヽ ヾ
        return WordClass::Katakana;
    if (Within(code, 0x824F, 0x8258) || Within(code, 0x8260, 0x8279) || Within(code, 0x8281, 0x829A)
        || Within(code, 0x839F, 0x83B6) || Within(code, 0x83BF, 0x83D6) || Within(code, 0x8440, 0x8460)
        || Within(code, 0x8470, 0x8491))
        return WordClass::LetterOrDigit;
    if (Within(code, 0x829F, 0x82F1))
        return WordClass::Hiragana;
    if (Within(code, 0x8340, 0x8396))
        return WordClass::Katakana;
    // JIS levels 1 and 2, and the NEC-selected and IBM extensions without their numerals and signs.
    if (Within(code, 0x889F, 0x9FFC) || Within(code, 0xE040, 0xEAA4) || Within(code, 0xED40, 0xEEEC)
        || Within(code, 0xFA5C, 0xFC4B))
        return WordClass::Kanji;
    return WordClass::Alone;
}

// The class of a character by what it is, for the readings other than code page 932.
WordClass ClassOfCodePoint(char32_t code)
{
    // Only ASCII may share the byte rule: half-width katakana have code points from 0xFF66 here,
    // not the byte values 0xA6 to 0xDF.
    if (code < 0x80)
        return ClassOfSingleByte(static_cast<unsigned char>(code));
    if (code == 0x3000)
        return WordClass::Blank;
    if (code == 0x3005 || code == 0x3006 || code == 0x3007)  // 々 〆 〇 (仝 is a kanji)
        return WordClass::Kanji;
    if (code == 0x309D || code == 0x309E)  // ゝ ゞ
        return WordClass::Hiragana;
    if (Within(code, 0x30FC, 0x30FE))  // ー ヽ ヾ
        return WordClass::Katakana;
    if (Within(code, 0xFF10, 0xFF19) || Within(code, 0xFF21, 0xFF3A) || Within(code, 0xFF41, 0xFF5A)
        || Within(code, 0x0391, 0x03A9) || Within(code, 0x03B1, 0x03C9) || Within(code, 0x0400, 0x045F))
        return WordClass::LetterOrDigit;
    // Latin letters with marks, which only UTF-8 holds: "café" is one word.
    if ((Within(code, 0x00C0, 0x024F) && code != 0x00D7 && code != 0x00F7))
        return WordClass::LetterOrDigit;
    if (Within(code, 0x3041, 0x3096))
        return WordClass::Hiragana;
    if (Within(code, 0x30A1, 0x30FA) || Within(code, 0x31F0, 0x31FF))
        return WordClass::Katakana;
    if (Within(code, 0xFF66, 0xFF9F))
        return WordClass::HalfKatakana;
    // The last range lies above 0xFFFF and is reached only because ClassAt joins surrogate pairs
    // first.
    if (Within(code, 0x4E00, 0x9FFF) || Within(code, 0x3400, 0x4DBF) || Within(code, 0xF900, 0xFAFF)
        || Within(code, 0x20000, 0x3FFFF))
        return WordClass::Kanji;
    // Punctuation, symbols, and the escapes of bytes that decode to nothing.
    return WordClass::Alone;
}

WordClass ClassAt(const TextBuffer& buffer, size_t offset)
{
    const unsigned char lead = buffer.ByteAt(offset);
    // The first byte settles a line break, so the pair test below cannot take CR LF for a
    // double-byte character.
    if (lead == '\r' || lead == '\n')
        return WordClass::LineBreak;
    if (buffer.GetReading() != Reading::Cp932) {
        const std::u16string text = buffer.Codec().Decode(buffer.Text(offset, buffer.NextChar(offset) - offset));
        // A character that decodes to nothing becomes code 0, which is classed Alone.
        char32_t code = text.empty() ? 0 : text[0];
        // Joins a surrogate pair: 0xD840 0xDC00 gives 0x10000 + (0x40 << 10) + 0 = 0x20000, a
        // kanji.
        if (code >= 0xD800 && code < 0xDC00 && text.size() > 1)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[1] - 0xDC00);
        return ClassOfCodePoint(code);
    }
    const bool pair = buffer.NextChar(offset) == offset + 2;
    return WordClassOf(lead, pair ? buffer.ByteAt(offset + 1) : 0);
}

bool Joins(WordClass kind)
{
    // Equal neighbours of these two classes still stay apart, so "!!" is two words.
    return kind != WordClass::Alone && kind != WordClass::LineBreak;
}

} // namespace

WordClass WordClassOf(unsigned char lead, unsigned char trail)
{
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    // A trail of 0 never completes a pair, so a stray lead byte is classed as a single byte. 0x82
    // with 0xA0 does form one, and is looked up as 0x82A0, hiragana.
    if (Cp932CharLength(std::string_view(pair, 2), 0) != 2)
        return ClassOfSingleByte(lead);
    return ClassOfPair(static_cast<unsigned>(lead) << 8 | trail);
}

WordSpan WordAt(const TextBuffer& buffer, size_t offset)
{
    // At or past the end there is no character to class, so the span is empty.
    if (offset >= buffer.Length())
        return {buffer.Length(), buffer.Length()};
    const size_t at = buffer.CharStart(offset);
    const WordClass kind = ClassAt(buffer, at);
    WordSpan word{at, buffer.NextChar(at)};
    if (!Joins(kind))
        return word;
    // A line break's class never equals a joining kind, which keeps both loops within the line.
    while (word.start > 0 && ClassAt(buffer, buffer.PrevChar(word.start)) == kind)
        word.start = buffer.PrevChar(word.start);
    while (word.end < buffer.Length() && ClassAt(buffer, word.end) == kind)
        word.end = buffer.NextChar(word.end);
    return word;
}

size_t NextWordStart(const TextBuffer& buffer, size_t offset)
{
    if (offset >= buffer.Length())
        return buffer.Length();
    size_t at = buffer.CharStart(offset);
    const WordClass kind = ClassAt(buffer, at);
    if (kind == WordClass::LineBreak)
        return buffer.NextChar(at);
    // From a blank only the blanks are skipped. In "ab  cd", offset 1 goes to the word's end at 2,
    // then over the blanks to 4.
    if (kind != WordClass::Blank)
        at = WordAt(buffer, at).end;
    while (at < buffer.Length() && ClassAt(buffer, at) == WordClass::Blank)
        at = buffer.NextChar(at);
    return at;
}

size_t PreviousWordStart(const TextBuffer& buffer, size_t offset)
{
    // The text's end is a valid start here, since only characters before the offset are classed.
    size_t at = buffer.CharStart(std::min(offset, buffer.Length()));
    if (at == 0)
        return 0;
    if (ClassAt(buffer, buffer.PrevChar(at)) == WordClass::LineBreak)
        return buffer.PrevChar(at);
    while (at > 0 && ClassAt(buffer, buffer.PrevChar(at)) == WordClass::Blank)
        at = buffer.PrevChar(at);
    // Blanks that open a line lead to the line's start, not into the line before.
    if (at == 0 || ClassAt(buffer, buffer.PrevChar(at)) == WordClass::LineBreak)
        return at;
    // Looks up the character before the caret: in "ab  cd", offset 5 gives 4, and offset 4 first
    // moves back to 2, then gives 0.
    return WordAt(buffer, buffer.PrevChar(at)).start;
}
