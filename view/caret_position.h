#pragma once
// Where an offset of a text lies as the status bar shows it: the line and the column, both
// counted from 1. The line comes from the buffer's line index, the column from the characters
// each block of the line counts once, so a caret costs the same at the end of any text and of
// any line.

#include <cstddef>

class TextBuffer;

struct CaretPosition {
    size_t line = 1;
    size_t column = 1;
    bool operator==(const CaretPosition&) const = default;
};

// The line and column of offset, a character boundary of text, as its reading reads it; a tab
// is one character.
CaretPosition CaretPositionOf(const TextBuffer& text, size_t offset);
