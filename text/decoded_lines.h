#pragma once
// A text decoded for a screen reader (one UTF-16 unit a character but a surrogate pair past the
// BMP, "\n" a line break), kept in blocks of whole lines so that an edit rewrites the blocks of
// its lines alone and finding a line or a unit walks the blocks' sizes, never the text.

#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

class DecodedLines {
public:
    // About the units a block is built with, and half what it may grow to before it is cut.
    static constexpr size_t kBlockUnits = 16384;

    void Clear() { m_blocks.clear(); }
    // Whole lines after the others; last: they end the text (which may end with "\n", then
    // an empty last line follows).
    void Append(QString text, bool last) { m_blocks.push_back(MakeBlock(std::move(text), last)); }

    int Length() const;
    // The line holding a unit (the last line for the length), and a line's units: from its
    // start to past its break.
    size_t LineOfUnit(int unit) const;
    int LineUnit(size_t line) const;
    std::pair<int, int> LineSpan(size_t line) const;
    QString Slice(int start, int end) const;
    // Puts now, whole lines as decoded after an edit, in place of lines first..lastOld.
    void ReplaceLines(size_t first, size_t lastOld, const QString& now);

private:
    // Every block but the last ends with "\n"; lineStarts holds where each of its lines starts.
    struct Block {
        QString text;
        std::vector<int> lineStarts;
    };
    struct Place {
        size_t block = 0;
        size_t lineInBlock = 0;
        int blockUnit = 0;  // where the block starts in the whole text
    };
    static Block MakeBlock(QString text, bool last);
    Place PlaceOfLine(size_t line) const;

    std::vector<Block> m_blocks;
};
