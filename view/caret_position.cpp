// The caret's line and column.
#include "view/caret_position.h"

#include "text/text_buffer.h"

namespace {

size_t Cp932Characters(std::string_view bytes)
{
    size_t count = 0;
    for (size_t at = 0; at < bytes.size(); ++count) {
        const bool pair = IsCp932LeadByte(static_cast<unsigned char>(bytes[at])) && at + 1 < bytes.size()
                          && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]));
        at += pair ? 2 : 1;
    }
    return count;
}

}  // namespace

size_t CharactersIn(std::string_view bytes, Reading reading)
{
    // Every reading counts as code page 932 until the other readings' codecs count their own.
    (void)reading;
    return Cp932Characters(bytes);
}

CaretPosition CaretPositionOf(const TextBuffer& text, size_t offset, Reading reading)
{
    const size_t line = text.LineFromOffset(offset);
    const size_t start = text.LineStart(line);
    return {line + 1, CharactersIn(text.Text(start, offset - start), reading) + 1};
}
