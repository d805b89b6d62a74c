// The caret's line and column.
#include "view/caret_position.h"

#include "text/text_buffer.h"
#include "text/text_codec.h"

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
    if (reading == Reading::Cp932)
        return Cp932Characters(bytes);
    // A byte below 0x80 is one character, a CR before an LF too, as in code page 932.
    const TextCodec& codec = TextCodec::ForReading(reading);
    size_t count = 0;
    for (size_t at = 0; at < bytes.size(); ++count)
        at += static_cast<unsigned char>(bytes[at]) < 0x80 ? 1 : codec.CharacterLength(bytes, at);
    return count;
}

CaretPosition CaretPositionOf(const TextBuffer& text, size_t offset, Reading reading)
{
    const size_t line = text.LineFromOffset(offset);
    const size_t start = text.LineStart(line);
    return {line + 1, CharactersIn(text.Text(start, offset - start), reading) + 1};
}
