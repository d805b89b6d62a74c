#pragma once
// Words of a text in its reading, as Japanese editors find them: a run of characters of one
// class (kanji, hiragana, katakana, half-width katakana, letters and digits, blanks), each
// punctuation mark or symbol a word alone, and never across a line break. Double-click,
// Ctrl+Left and Ctrl+Right and a screen reader's word all use this one rule.

#include <cstddef>

class TextBuffer;

enum class WordClass {
    Blank,          // space, tab, the full-width space
    LineBreak,      // CR LF, a lone CR or LF
    Kanji,          // with 々 〆 仝 〇
    Hiragana,       // with ゝ ゞ
    Katakana,       // with ー ヽ ヾ
    HalfKatakana,   // ｦ to ﾟ, with ｰ
    LetterOrDigit,  // ASCII, full-width, Greek and Cyrillic letters, digits and "_"
    Alone,          // every other character: a punctuation mark or symbol, a stray byte
};

// The class of one character of code page 932: its lead byte and, for a double-byte
// character, its trail byte (0 for a single byte). Other readings class by code point.
WordClass WordClassOf(unsigned char lead, unsigned char trail);

struct WordSpan {
    size_t start = 0;
    size_t end = 0;
};

// The word holding the character at offset (a character boundary below the text's length):
// the run of its class in its line, or the character alone. A line break is a word of its own.
WordSpan WordAt(const TextBuffer& buffer, size_t offset);
// Where Ctrl+Right goes: past the rest of the word at offset and the blanks after it, but no
// further than the line's end; from the line's end, to the next line's start.
size_t NextWordStart(const TextBuffer& buffer, size_t offset);
// Where Ctrl+Left goes: back over blanks to the start of the word before, within the line;
// from the line's start, to the previous line's end.
size_t PreviousWordStart(const TextBuffer& buffer, size_t offset);
