#pragma once
// A file's text converted apart in pieces, as a large file's pieces are on the load's threads:
// each measured first, converted with the byte in front of it into room of exactly that
// length, and put together. The tests and the fuzz target hold it against the whole.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/text_form.h"

// The text of the file whose pieces, in order, these are; empty when a piece wrote other than
// it measured.
inline std::optional<std::string> ConvertedApart(const std::vector<std::string_view>& pieces)
{
    struct Into : FileTextConverter::Sink {
        std::span<char> Room() override { return {room.data() + used, room.size() - used}; }
        void Filled(size_t count) override { used += count; }
        std::string room;
        size_t used = 0;
    };
    std::string text;
    bool taken = false;
    char lastTaken = 0;
    char before = 0;
    for (std::string_view piece : pieces) {
        const FileTextMeasure measure = MeasureFileText(piece, before);
        Into into;
        into.room.assign(measure.length, '\0');
        if (measure.length > 0) {
            FileTextConverter converter(into, before);
            converter.Feed(piece);
        }
        if (into.used != measure.length)
            return std::nullopt;
        text += into.room;
        if (measure.taken > 0) {
            taken = true;
            lastTaken = piece[measure.taken - 1];
        }
        if (measure.ended)
            break;
        if (!piece.empty())
            before = piece.back();
    }
    // Only a final LF spares the last line its own CR LF.
    if (taken && lastTaken != '\n')
        text += "\r\n";
    return text;
}
