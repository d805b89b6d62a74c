// Edits, undos and redos on the text buffer, read from the input as a little program, with
// the buffer, its line index and its character boundaries checked against a plain string
// after every step.
//
// The first byte picks the reading (% 3: code page 932, UTF-8, EUC-JP), set before the text
// or (/ 3 % 2) after it. Each step is one byte of operation and its operands:
//   op % 6 == 0, 1: replace at a, of length b, with the next c bytes of input
//   op % 6 == 2:    insert a run of (b * 64 + c) % 5000 copies of the next byte (crosses block
//                   seams)
//   op % 6 == 3:    undo        op % 6 == 4: redo        op % 6 == 5: typing a byte at a
// where a, b, c are the following bytes scaled to the text. An op byte of 0x80 or more also
// saves first (a save point), and "modified" is checked against the model's undo depth.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/text_buffer.h"
#include "text/text_codec.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    unsigned Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    size_t Scaled(size_t bound) { return bound == 0 ? 0 : (Byte() << 8 | Byte()) % (bound + 1); }
    std::string Bytes(size_t count)
    {
        std::string bytes;
        while (count-- > 0 && !Empty())
            bytes.push_back(static_cast<char>(Byte()));
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::vector<size_t> LineStarts(std::string_view text)
{
    std::vector<size_t> starts{0};
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '\r' && text[at + 1] == '\n')
            starts.push_back(at + 2);
    }
    return starts;
}

// The length of the character at model[at]: code page 932's written out byte by byte, the
// others' by the codec, whose decoding walks the text the same way.
size_t CharacterLength(Reading reading, const std::string& model, size_t at)
{
    if (reading != Reading::Cp932)
        return TextCodec::ForReading(reading).CharacterLength(model, at);
    const auto first = static_cast<unsigned char>(model[at]);
    const bool pair = at + 1 < model.size()
        && ((IsCp932LeadByte(first) && IsCp932TrailByte(static_cast<unsigned char>(model[at + 1])))
            || (first == '\r' && model[at + 1] == '\n'));
    return pair ? 2 : 1;
}

void Check(const TextBuffer& buffer, const std::string& model, std::optional<size_t> savedDepth, size_t depth)
{
    FuzzCheck(buffer.IsModified() == (savedDepth != depth), "modified is the distance from the save point");
    FuzzCheck(buffer.Length() == model.size(), "the length is the model's");
    FuzzCheck(buffer.GetText() == model, "the bytes are the model's");
    const std::vector<size_t> starts = LineStarts(model);
    FuzzCheck(buffer.LineCount() == starts.size(), "the line count is the model's");
    // Long texts are probed near every line start and their end, and at a stride between.
    auto probed = [&](size_t offset, size_t line) {
        return model.size() <= 2048 || offset % 61 == 0 || offset - starts[line] < 3
            || (line + 1 < starts.size() && starts[line + 1] - offset < 3) || model.size() - offset < 3;
    };
    size_t line = 0;
    for (size_t offset = 0; offset <= model.size(); ++offset) {
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        if (starts[line] == offset)
            FuzzCheck(buffer.LineStart(line) == offset, "each line starts where the model's does");
        if (probed(offset, line))
            FuzzCheck(buffer.LineFromOffset(offset) == line, "each offset is on the model's line");
    }
    size_t boundary = 0;
    size_t characters = 0;  // those before boundary
    struct {
        size_t offset = 0;
        size_t characters = 0;
    } counted;
    line = 0;
    for (size_t offset = 0; offset <= model.size(); ++offset) {
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        if (offset > boundary) {
            boundary += CharacterLength(buffer.GetReading(), model, boundary);
            ++characters;
        }
        if (probed(offset, line)) {
            FuzzCheck(buffer.IsCharBoundary(offset) == (offset == boundary), "boundaries are the model's");
            if (offset == boundary && offset < model.size())
                FuzzCheck(buffer.NextChar(offset) == offset + CharacterLength(buffer.GetReading(), model, offset),
                          "the next character is the model's");
            // A small text's characters are counted between each two boundaries probed; a large
            // one's from the start and from its middle to its end, across every block between
            // (counting everywhere would cost a walk of the text at each step).
            if (offset == boundary && model.size() <= 300) {
                FuzzCheck(buffer.CharactersBetween(counted.offset, offset) == characters - counted.characters,
                          "the characters counted are the model's");
                counted = {offset, characters};
            } else if (offset == boundary && counted.offset == 0 && offset >= model.size() / 2) {
                counted = {offset, characters};
            }
            if (offset == model.size()) {
                FuzzCheck(buffer.CharactersBetween(0, offset) == characters, "the characters counted are the model's");
                FuzzCheck(buffer.CharactersBetween(counted.offset, offset) == characters - counted.characters,
                          "the characters counted are the model's");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    TextBuffer buffer;
    const unsigned readingByte = input.Byte();
    const Reading readings[] = {Reading::Cp932, Reading::Utf8, Reading::EucJp};
    const Reading reading = readings[readingByte % 3];
    const bool readingFirst = readingByte / 3 % 2 == 0;
    if (readingFirst)
        buffer.SetReading(reading);
    std::string model = input.Bytes(input.Byte());
    buffer.SetText(model);
    if (!readingFirst)
        buffer.SetReading(reading);
    std::vector<std::string> undo;
    std::vector<std::string> redo;
    std::optional<size_t> typingEnd;
    // The undo depth of the saved text; none once the steps that led back to it are dropped.
    std::optional<size_t> savedDepth = 0;
    for (int steps = 0; !input.Empty() && steps < 64; ++steps) {
        const unsigned opByte = input.Byte();
        const unsigned op = opByte % 6;
        if (opByte >= 0x80) {
            buffer.SetSavePoint();
            savedDepth = undo.size();
            typingEnd.reset();
        }
        if (op == 3) {
            FuzzCheck(buffer.Undo().has_value() == !undo.empty(), "undo is there when an edit was made");
            if (!undo.empty()) {
                typingEnd.reset();
                redo.push_back(model);
                model = undo.back();
                undo.pop_back();
            }
        } else if (op == 4) {
            FuzzCheck(buffer.Redo().has_value() == !redo.empty(), "redo is there after an undo");
            if (!redo.empty()) {
                typingEnd.reset();
                undo.push_back(model);
                model = redo.back();
                redo.pop_back();
            }
        } else {
            const size_t offset = input.Scaled(model.size());
            size_t length = 0;
            std::string inserted;
            TextBuffer::Merge merge = TextBuffer::Merge::No;
            if (op == 5) {
                inserted = input.Bytes(1);
                if (inserted.empty())
                    continue;
                merge = TextBuffer::Merge::Typing;
            } else if (op == 2) {
                const size_t count = (input.Byte() * 64 + input.Byte()) % 5000;
                inserted.assign(count, static_cast<char>(input.Byte()));
            } else {
                length = input.Scaled(model.size() - offset);
                inserted = input.Bytes(input.Byte() % 16);
            }
            if ((length == 0 && inserted.empty()) || model.size() + inserted.size() > 16000)
                continue;
            // Typing right where the last typing ended joins its undo step.
            const bool joins = merge == TextBuffer::Merge::Typing && typingEnd == offset;
            buffer.Replace(offset, length, inserted, merge);
            if (savedDepth && *savedDepth > undo.size())
                savedDepth.reset();
            if (!joins)
                undo.push_back(model);
            redo.clear();
            model.replace(offset, length, inserted);
            typingEnd = merge == TextBuffer::Merge::Typing ? std::optional(offset + inserted.size()) : std::nullopt;
            Check(buffer, model, savedDepth, undo.size());
            continue;
        }
        // An undo or redo with nothing to take leaves a typing run open.
        Check(buffer, model, savedDepth, undo.size());
    }
    return 0;
}
