/*
 * Maps line numbers to unit offsets and back over a text held as consecutive blocks, and swaps
 * runs of lines in place. A lookup walks the blocks, adding up line counts and text sizes until it
 * reaches the wanted block, then uses that block's line starts, which count from the block's own
 * start. A replacement joins the untouched ends of the affected blocks around the new text and
 * builds fresh blocks from the result. Line lookups and replacements need at least one block.
 */
#include "text/decoded_lines.h"

#include <QStringView>
#include <algorithm>
#include <iterator>

// A break at the very end opens an empty line only in the last block; elsewhere the line after it
// is the next block's first and would be counted twice. "ab\ncd\n" gives starts 0 and 3, and also
// 6 when last is set.
DecodedLines::Block DecodedLines::MakeBlock(QString text, bool last)
{
    Block block;
    block.lineStarts.assign(1, 0);
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
        if (at + 1 < text.size() || last)
            block.lineStarts.push_back(static_cast<int>(at + 1));
    block.text = std::move(text);
    return block;
}

int DecodedLines::Length() const
{
    int length = 0;
    for (const Block& block : m_blocks)
        length += static_cast<int>(block.text.size());
    return length;
}

DecodedLines::Place DecodedLines::PlaceOfLine(size_t line) const
{
    Place place;
    for (; place.block + 1 < m_blocks.size(); ++place.block) {
        const Block& block = m_blocks[place.block];
        if (line < block.lineStarts.size())
            break;
        line -= block.lineStarts.size();
        place.blockUnit += static_cast<int>(block.text.size());
    }
    // The walk stops at the last block, so a line number past the end lands on the text's last
    // line.
    place.lineInBlock = std::min(line, m_blocks[place.block].lineStarts.size() - 1);
    return place;
}

size_t DecodedLines::LineOfUnit(int unit) const
{
    size_t line = 0;
    int blockUnit = 0;
    size_t block = 0;
    for (; block + 1 < m_blocks.size(); ++block) {
        if (unit < blockUnit + static_cast<int>(m_blocks[block].text.size()))
            break;
        line += m_blocks[block].lineStarts.size();
        blockUnit += static_cast<int>(m_blocks[block].text.size());
    }
    const std::vector<int>& starts = m_blocks[block].lineStarts;
    return line + static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), unit - blockUnit) - starts.begin() - 1);
}

int DecodedLines::LineUnit(size_t line) const
{
    const Place place = PlaceOfLine(line);
    return place.blockUnit + m_blocks[place.block].lineStarts[place.lineInBlock];
}

std::pair<int, int> DecodedLines::LineSpan(size_t line) const
{
    const Place place = PlaceOfLine(line);
    const Block& block = m_blocks[place.block];
    const int end = place.lineInBlock + 1 < block.lineStarts.size() ? block.lineStarts[place.lineInBlock + 1]
                                                                     : static_cast<int>(block.text.size());
    return {place.blockUnit + block.lineStarts[place.lineInBlock], place.blockUnit + end};
}

QString DecodedLines::Slice(int start, int end) const
{
    QString slice;
    int blockUnit = 0;
    for (const Block& block : m_blocks) {
        const int blockEnd = blockUnit + static_cast<int>(block.text.size());
        if (blockEnd > start && blockUnit < end) {
            // Both ends are clamped to this block: with blocks of 10 units, the slice 8 to 13
            // takes 2 units from the first and 3 from the second.
            const int from = std::max(start, blockUnit) - blockUnit;
            slice += QStringView(block.text).mid(from, std::min(end, blockEnd) - blockUnit - from);
        }
        if (blockEnd >= end)
            break;
        blockUnit = blockEnd;
    }
    return slice;
}

void DecodedLines::ReplaceLines(size_t first, size_t lastOld, const QString& now)
{
    const Place from = PlaceOfLine(first);
    const Place to = PlaceOfLine(lastOld);
    const Block& head = m_blocks[from.block];
    const Block& tail = m_blocks[to.block];
    const int tailFrom = to.lineInBlock + 1 < tail.lineStarts.size() ? tail.lineStarts[to.lineInBlock + 1]
                                                                     : static_cast<int>(tail.text.size());
    QString merged = QStringView(head.text).left(head.lineStarts[from.lineInBlock]).toString();
    merged += now;
    merged += QStringView(tail.text).mid(tailFrom);
    // Must be worked out before the erase below changes the block count.
    const bool last = to.block + 1 == m_blocks.size();

    // Cut anew at line breaks when it grew, so that a block stays small enough to edit.
    std::vector<Block> pieces;
    qsizetype start = 0;
    while (merged.size() - start > 2 * static_cast<qsizetype>(kBlockUnits)) {
        const qsizetype cut = merged.indexOf(QLatin1Char('\n'), start + static_cast<qsizetype>(kBlockUnits));
        // A break that ends the merged text is no place to cut, as the piece after it would be
        // empty.
        if (cut < 0 || cut + 1 >= merged.size())
            break;
        pieces.push_back(MakeBlock(merged.mid(start, cut + 1 - start), false));
        start = cut + 1;
    }
    pieces.push_back(MakeBlock(start == 0 ? std::move(merged) : merged.mid(start), last));
    // head and tail refer into m_blocks and are dead from here on; merged already copied what was
    // needed of them.
    m_blocks.erase(m_blocks.begin() + static_cast<long>(from.block), m_blocks.begin() + static_cast<long>(to.block) + 1);
    m_blocks.insert(m_blocks.begin() + static_cast<long>(from.block), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}
