// The caret's line and column.
#include "view/caret_position.h"

#include "text/text_buffer.h"

CaretPosition CaretPositionOf(const TextBuffer& text, size_t offset)
{
    const size_t line = text.LineFromOffset(offset);
    // Both numbers start at 1: a caret at its line's start is in column 1.
    return {line + 1, text.CharactersBetween(text.LineStart(line), offset) + 1};
}
