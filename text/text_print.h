#pragma once
// A text buffer's bytes laid out for a printer or a preview page, as a view lays them out:
// every byte shown as itself, wrapped at the printable width, tab stops every 8 average
// character widths of the printer's font. Pages are cut between rows, never through one.
//
// Pages are laid out as they are asked for and only a few are kept: what stays of the pages
// before is where each starts, so a printout of any length holds about one page's layouts
// (its layout cache keeps the lines of the pages kept).

#include <QFont>
#include <QSizeF>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "text/layout_cache.h"

class LineLayout;
class QPaintDevice;
class QPainter;
class TextBuffer;

class TextPrintPages {
public:
    // pageSize is the printable area in the device's pixels.
    TextPrintPages(const TextBuffer& buffer, const QFont& font, const QSizeF& pageSize, QPaintDevice* device);
    ~TextPrintPages();

    // Whether the text reaches that page (from 1; the first always exists, also for no
    // text). Lays out the pages before it that were not laid out yet.
    bool HasPage(int page);
    // The pages of the whole text: lays out every page not laid out yet, keeping none.
    int PageCount();
    // Paints page (from 1) with its top left at the painter's origin.
    void DrawPage(QPainter& painter, int page);

    // The first byte printed on a page, for tests and page ranges; 0 for a page not there.
    size_t PageStartOffset(int page);
    // Where the character at a byte starts, in the device's pixels from the left margin.
    qreal XOf(size_t offset) const;
    // The lines whose layouts are kept now, for tests of what a printout holds.
    size_t KeptLayouts() const;

private:
    // Where a page starts: a line, and the byte in it where the page's first row starts.
    struct Start {
        size_t line = 0;
        size_t byte = 0;
    };
    // A run of rows of one line on a page, in a layout of the line from some byte on.
    struct Piece {
        std::shared_ptr<const LineLayout> layout;
        size_t line = 0;
        int firstRow = 0;
        int rows = 0;
        qreal y = 0;  // the piece's top on its page
    };
    // The layout of the line a page ends in, for the next page to go on with from a row, so
    // that a long line is not laid out again for every page.
    struct Carry {
        std::shared_ptr<const LineLayout> layout;
        size_t start = 0;  // the line's byte where the layout starts
        int row = 0;
    };
    struct Page {
        int number = 0;
        size_t firstLine = 0;
        size_t lastLine = 0;
        std::vector<Piece> pieces;
        Carry carry;
    };

    // The page laid out (page <= m_starts.size()); finds the next page's start on the way.
    const Page& LayOutPage(int page);
    // Lays out the rows of a line from a byte onwards at y, going on with carried when
    // given. When the page fills before the line ends, next and carry say where the next
    // page starts.
    Piece LayOutPiece(const Start& from, const Carry* carried, qreal y, std::optional<Start>& next,
                      Carry& carry) const;
    // Starts again from the first page when the text changed since the pages were laid out.
    void FollowText();
    // Lets the layout cache go of the lines of pages no longer kept.
    void TrimLayouts();

    const TextBuffer& m_buffer;
    LayoutCache m_layouts;
    qreal m_width = 0;
    qreal m_height = 0;
    size_t m_length = 0;     // the text's length and lines as the pages were laid out
    size_t m_lineCount = 0;
    std::vector<Start> m_starts;  // page n starts at m_starts[n - 1]
    bool m_complete = false;      // m_starts holds every page
    std::deque<Page> m_kept;      // the pages laid out last, newest at the back
};
