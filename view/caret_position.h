#pragma once
// Where an offset of a text lies as the status bar shows it: the line and the column, both
// counted from 1. The line comes from the buffer's line index; the column counts characters
// from the line's start only, so a caret costs the same at the end of any text.

#include <cstddef>
#include <string_view>

#include "text/reading.h"

class TextBuffer;

struct CaretPosition {
    size_t line = 1;
    size_t column = 1;
    bool operator==(const CaretPosition&) const = default;
};

// The characters in bytes that start at a character boundary, as the reading reads them; a
// tab is one character.
size_t CharactersIn(std::string_view bytes, Reading reading);

// The line and column of offset, a character boundary of text.
CaretPosition CaretPositionOf(const TextBuffer& text, size_t offset, Reading reading);
