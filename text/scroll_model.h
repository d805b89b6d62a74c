#pragma once
// Where a view of a buffer is scrolled to: the top row, as a line and the byte in it where
// that row starts (a long line's row numbers may change as more of it is laid out, its bytes
// never do), with row arithmetic across the lines of a layout cache.
//
// A scroll bar counts rows: the rows before a line are estimated from its offset (a byte is
// about one average character width), and a move by a few rows goes by laid-out rows, after
// which the bar is set again from the top, so that wrong estimates never move the text.

#include <QtGlobal>
#include <cstddef>

#include "text/text_buffer.h"

class LayoutCache;

// Where an offset goes with a change: unmoved before it, moved by its length after it, to the
// end of the inserted bytes inside what it removed.
size_t OffsetAfterChange(size_t offset, const TextBuffer::Change& change);

class ScrollModel {
public:
    ScrollModel(const TextBuffer& buffer, const LayoutCache& layouts) : m_buffer(buffer), m_layouts(layouts) {}

    size_t TopLine() const { return m_topLine; }
    // Where the top row starts, counted from its line's start.
    size_t TopByte() const { return m_topByte; }
    int TopRow() const;
    // The top row's distance below its line's top, which the lines above the window take.
    qreal TopRowY() const;
    void SetTop(size_t line, int row);
    // Moves the top by rows, down for more than 0, as far as the text's start or last row.
    void MoveByRows(long rows);
    // Puts the top at a row as the scroll bar counts it.
    void JumpToRow(long row);

    // The estimated rows before a line, and of the whole text.
    long EstimatedRowsBefore(size_t line) const;
    long EstimatedRows() const;
    // Whether the text from the top ends within rows.
    bool EndWithin(int rows) const;
    // The rows from the top down to a line's row, counted up to limit at most (0 for a row at
    // or above the top).
    long RowsDownTo(size_t line, int row, long limit) const;
    // The scroll bar for a window of rows: its value, and its maximum, where the estimate is
    // corrected by what is in sight.
    struct Bar {
        long value = 0;
        long maximum = 0;
    };
    Bar BarFor(int rowsInView) const;

    // Keeps the same text at the top after a change of the buffer (a new text as a whole
    // starts at its top), once the layout cache has followed it.
    void FollowChange(const TextBuffer::Change& change);

private:
    const TextBuffer& m_buffer;
    const LayoutCache& m_layouts;
    size_t m_topLine = 0;
    size_t m_topByte = 0;
    size_t m_topOffset = 0;  // the same place in the text, which an edit moves
};
