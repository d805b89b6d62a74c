#include "text/scroll_model.h"

#include <algorithm>

#include "text/layout_cache.h"
#include "text/text_layout.h"

size_t OffsetAfterChange(size_t offset, const TextBuffer::Change& change)
{
    if (offset <= change.offset)
        return offset;
    if (offset >= change.offset + change.removed)
        return offset - change.removed + change.inserted;
    return change.offset + change.inserted;
}

int ScrollModel::TopRow() const
{
    return m_layouts.LayoutOf(m_topLine).RowOfByte(static_cast<int>(m_topByte));
}

qreal ScrollModel::TopRowY() const
{
    return m_layouts.LayoutOf(m_topLine).CaretPoint(static_cast<int>(m_topByte)).y();
}

void ScrollModel::SetTop(size_t line, int row)
{
    m_topLine = line;
    m_topByte = static_cast<size_t>(m_layouts.LayoutOf(line).RowStart(std::max(0, row)));
    m_topOffset = m_buffer.LineStart(line) + m_topByte;
}

void ScrollModel::MoveByRows(long rows)
{
    for (; rows > 0; --rows) {
        const int row = TopRow();
        if (row + 1 < m_layouts.LayoutOf(m_topLine).RowCount())
            SetTop(m_topLine, row + 1);
        else if (m_topLine + 1 < m_buffer.LineCount())
            SetTop(m_topLine + 1, 0);
        else
            break;
    }
    for (; rows < 0; ++rows) {
        const int row = TopRow();
        if (row > 0)
            SetTop(m_topLine, row - 1);
        else if (m_topLine > 0)
            SetTop(m_topLine - 1, m_layouts.LayoutOf(m_topLine - 1).RowCount() - 1);
        else
            break;
    }
}

long ScrollModel::EstimatedRowsBefore(size_t line) const
{
    return static_cast<long>(line)
        + static_cast<long>(static_cast<double>(m_buffer.LineStart(line)) * m_layouts.RowsPerByte());
}

long ScrollModel::EstimatedRows() const
{
    // The last line may be long; it is estimated like the others until it is laid out.
    return static_cast<long>(m_buffer.LineCount())
        + static_cast<long>(static_cast<double>(m_buffer.Length()) * m_layouts.RowsPerByte());
}

void ScrollModel::JumpToRow(long row)
{
    // The last line whose estimated start is at or before row.
    size_t low = 0;
    size_t high = m_buffer.LineCount() - 1;
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (EstimatedRowsBefore(middle) <= row)
            low = middle;
        else
            high = middle - 1;
    }
    SetTop(low, static_cast<int>(std::clamp<long>(row - EstimatedRowsBefore(low), 0,
                                                  m_layouts.LayoutOf(low).RowCount() - 1)));
}

bool ScrollModel::EndWithin(int rows) const
{
    long shown = -TopRow();
    for (size_t line = m_topLine; line < m_buffer.LineCount(); ++line) {
        shown += m_layouts.LayoutOf(line).RowCount();
        if (shown > rows)
            return false;
    }
    return true;
}

long ScrollModel::RowsDownTo(size_t line, int row, long limit) const
{
    long rowsDown = 0;
    size_t at = m_topLine;
    int atRow = TopRow();
    while ((at < line || atRow < row) && rowsDown < limit) {
        if (atRow + 1 < m_layouts.LayoutOf(at).RowCount())
            ++atRow;
        else
            ++at, atRow = 0;
        ++rowsDown;
    }
    return rowsDown;
}

ScrollModel::Bar ScrollModel::BarFor(int rowsInView) const
{
    const long value = EstimatedRowsBefore(m_topLine) + TopRow();
    // With the text's end on screen the bar stands at its end, and while more text follows it
    // never does.
    const long maximum = EndWithin(rowsInView) ? value : std::max(value + 1, EstimatedRows() - rowsInView);
    return {value, maximum};
}

void ScrollModel::FollowChange(const TextBuffer::Change& change)
{
    if (change.offset == 0 && change.inserted == m_buffer.Length()) {
        m_topLine = 0;
        m_topByte = 0;
        m_topOffset = 0;
    }
    // An edit before the top moves it with the text, onto the line the text is in now where
    // the edit broke or joined lines; the top's own text taken out, it goes to the edit's end.
    if (change.offset < m_topOffset) {
        const size_t top = std::min(OffsetAfterChange(m_topOffset, change), m_buffer.Length());
        m_topLine = m_buffer.LineFromOffset(top);
        m_topByte = top - m_buffer.LineStart(m_topLine);
    }
    m_topLine = std::min(m_topLine, m_buffer.LineCount() - 1);
    m_topByte = std::min<size_t>(m_topByte, static_cast<size_t>(m_layouts.LayoutOf(m_topLine).Length()));
    SetTop(m_topLine, TopRow());
}
