#pragma once
// The plain model of a text that the engine's tests hold its units against: the text as one
// string, its lines and characters found by walking it from the start.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "text/cp932_bytes.h"
#include "text/text_codec.h"

struct TextModel {
    std::string text;
    Reading reading = Reading::Cp932;

    std::vector<size_t> LineStarts() const
    {
        std::vector<size_t> starts{0};
        for (size_t at = 0; at + 1 < text.size(); ++at) {
            if (text[at] == '\r' && text[at + 1] == '\n')
                starts.push_back(at + 2);
        }
        return starts;
    }

    // Code page 932's written out byte by byte rather than with the engine's own rule, so
    // that a fault in that rule shows here; the other readings' walk the whole text forward
    // with their codec, as its decoding does.
    std::vector<size_t> Boundaries() const
    {
        std::vector<size_t> boundaries;
        size_t at = 0;
        while (at < text.size()) {
            boundaries.push_back(at);
            if (reading != Reading::Cp932) {
                at += TextCodec::ForReading(reading).CharacterLength(text, at);
                continue;
            }
            const auto first = static_cast<unsigned char>(text[at]);
            const bool pair = at + 1 < text.size()
                && ((IsCp932LeadByte(first) && IsCp932TrailByte(static_cast<unsigned char>(text[at + 1])))
                    || (first == '\r' && text[at + 1] == '\n'));
            at += pair ? 2 : 1;
        }
        boundaries.push_back(text.size());
        return boundaries;
    }
};

// A text's bytes, line index and character boundaries (a TextStorage's or a TextBuffer's)
// against the model's, everywhere, and its steps from each boundary to the next and back.
template <typename Text>
void ExpectSameText(const Text& text, const TextModel& model)
{
    ASSERT_EQ(text.Length(), model.text.size());
    ASSERT_EQ(text.GetText(), model.text);
    const std::vector<size_t> starts = model.LineStarts();
    ASSERT_EQ(text.LineCount(), starts.size()) << Hex(model.text);
    for (size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(text.LineStart(line), starts[line]) << "line " << line;
        const size_t end = line + 1 < starts.size() ? starts[line + 1] - 2 : model.text.size();
        ASSERT_EQ(text.LineEnd(line), end) << "line " << line;
    }
    size_t line = 0;
    for (size_t offset = 0; offset <= model.text.size(); ++offset) {
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        ASSERT_EQ(text.LineFromOffset(offset), line) << "offset " << offset;
    }
    const std::vector<size_t> boundaries = model.Boundaries();
    size_t next = 0;
    for (size_t offset = 0; offset <= model.text.size(); ++offset) {
        while (boundaries[next] < offset)
            ++next;
        const bool boundary = boundaries[next] == offset;
        ASSERT_EQ(text.IsCharBoundary(offset), boundary) << "offset " << offset << " in " << Hex(model.text);
        ASSERT_EQ(text.CharStart(offset), boundary || offset == model.text.size() ? offset : boundaries[next - 1])
            << "offset " << offset;
    }
    for (size_t index = 0; index + 1 < boundaries.size(); ++index) {
        ASSERT_EQ(text.NextChar(boundaries[index]), boundaries[index + 1]) << "from " << boundaries[index];
        ASSERT_EQ(text.PrevChar(boundaries[index + 1]), boundaries[index]) << "from " << boundaries[index + 1];
    }
    // Characters counted from the start and to the end of every boundary (of every seventh in
    // a large text): each count spans the whole blocks between, as a column does. A count kept
    // from before an edit shows as a wrong sum here.
    const size_t characters = boundaries.size() - 1;
    const size_t stride = boundaries.size() > 8192 ? 7 : 1;
    for (size_t index = 0; index < boundaries.size(); index += stride) {
        ASSERT_EQ(text.CharactersBetween(0, boundaries[index]), index) << "to " << boundaries[index];
        ASSERT_EQ(text.CharactersBetween(boundaries[index], model.text.size()), characters - index)
            << "from " << boundaries[index];
    }
}
