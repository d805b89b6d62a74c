#pragma once
// A text buffer's bytes laid out for a printer or a preview page, as a view lays them out:
// every byte shown as itself, wrapped at the printable width, tab stops every 8 average
// character widths of the printer's font. Pages are cut between rows, never through one.

#include <QFont>
#include <QSizeF>
#include <memory>
#include <vector>

class LineLayout;
class QPaintDevice;
class QPainter;
class TextBuffer;

class TextPrintPages {
public:
    // pageSize is the printable area in the device's pixels.
    TextPrintPages(const TextBuffer& buffer, const QFont& font, const QSizeF& pageSize, QPaintDevice* device);
    ~TextPrintPages();

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Paints page (from 1) with its top left at the painter's origin.
    void DrawPage(QPainter& painter, int page) const;

    // The first byte printed on a page, for tests and page ranges.
    size_t PageStartOffset(int page) const;
    // Where the character at a byte starts, in the device's pixels from the left margin.
    qreal XOf(size_t offset) const;

private:
    // A run of rows of one line on a page.
    struct Piece {
        size_t line = 0;
        int firstRow = 0;
        int rows = 0;
        qreal y = 0;  // the piece's top on its page
    };
    std::vector<std::unique_ptr<LineLayout>> m_lines;
    std::vector<size_t> m_lineStarts;
    std::vector<std::vector<Piece>> m_pages;
    qreal m_width = 0;
};
