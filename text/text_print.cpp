#include "text/text_print.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "text/text_buffer.h"
#include "text/text_layout.h"

namespace {

// A page's first line is laid out from the page's first row, and only a window of it: a line
// of megabytes costs what a page of it shows. The window doubles when a page needs more.
constexpr size_t kWindow = 64 * 1024;
// A row ending this close to the window's cut might break otherwise with the bytes after it.
constexpr size_t kCutSlack = 1024;
// Two pages side by side in preview, and the one after them, looked at for the bar.
constexpr size_t kKeptPages = 3;

}  // namespace

TextPrintPages::TextPrintPages(const TextBuffer& buffer, const QFont& font, const QSizeF& pageSize, QPaintDevice* device)
    : m_buffer(buffer), m_layouts(buffer, BoxDigits::Text), m_width(pageSize.width()), m_height(pageSize.height())
{
    // The layout works in the device's pixels with the font made as large in screen terms:
    // a font resolved for the device would have Qt scale the tab stops again by the device's
    // resolution over the screen's, putting them several times too far.
    // A font already made for the device (the printer's default font) is made again as a
    // screen font first, since the layout would scale by the resolution it carries.
    QFont screenFont;
    screenFont.fromString(font.toString());
    const qreal scale = QFontMetricsF(QFont(font, device), device).height() / QFontMetricsF(screenFont).height();
    if (font.pixelSize() > 0)
        screenFont.setPixelSize(static_cast<int>(font.pixelSize() * scale + 0.5));
    else
        screenFont.setPointSizeF(font.pointSizeF() * scale);
    m_layouts.SetFont(screenFont);
    m_layouts.SetWidth(m_width);
    m_length = m_buffer.Length();
    m_lineCount = m_buffer.LineCount();
    m_starts.push_back({});
}

TextPrintPages::~TextPrintPages() = default;

void TextPrintPages::FollowText()
{
    if (m_buffer.Length() == m_length && m_buffer.LineCount() == m_lineCount)
        return;
    m_length = m_buffer.Length();
    m_lineCount = m_buffer.LineCount();
    m_starts.assign(1, Start{});
    m_complete = false;
    m_kept.clear();
    m_layouts.Clear();
}

void TextPrintPages::TrimLayouts()
{
    m_layouts.KeepOnly([this](size_t line) {
        return std::any_of(m_kept.begin(), m_kept.end(),
                           [&](const Page& kept) { return line >= kept.firstLine && line <= kept.lastLine; });
    });
}

TextPrintPages::Piece TextPrintPages::LayOutPiece(const Start& from, const Carry* carried, qreal y,
                                                  std::optional<Start>& next, Carry& carry) const
{
    const size_t lineStart = m_buffer.LineStart(from.line);
    const size_t lineLength = m_buffer.LineEnd(from.line) - lineStart;
    const size_t first = std::min(from.byte, lineLength);
    // The rows of layout from firstRow on, or nothing when they come too close to where
    // the layout's window cuts the line.
    auto rowsOf = [&](std::shared_ptr<const LineLayout> layout, size_t start, int firstRow) -> std::optional<Piece> {
        const bool cut = start + static_cast<size_t>(layout->Length()) < lineLength;
        const qreal rowHeight = layout->RowHeight();
        Piece piece{layout, from.line, firstRow, 0, y};
        // Asking for a row lays the line out that far, so the count of rows, estimated at
        // first, is exact by the time the end is reached.
        for (int row = firstRow; row < layout->RowCount(); ++row) {
            const size_t rowStart = static_cast<size_t>(layout->RowStart(row));
            const qreal top = y + piece.rows * rowHeight;
            // A row taller than the page still gets a page of its own rather than none.
            if (top > 0 && top + rowHeight > m_height) {
                next = Start{from.line, start + rowStart};
                carry = Carry{std::move(layout), start, row};
                return piece;
            }
            if (cut && static_cast<size_t>(layout->RowEnd(row)) + kCutSlack > static_cast<size_t>(layout->Length()))
                return std::nullopt;
            ++piece.rows;
        }
        return piece;
    };
    if (carried && carried->layout)
        if (std::optional<Piece> piece = rowsOf(carried->layout, carried->start, carried->row))
            return std::move(*piece);
    for (size_t window = kWindow;; window *= 2) {
        const size_t length = std::min(lineLength - first, window);
        auto layout = first == 0 && length == lineLength ? m_layouts.SharedLayoutOf(from.line)
                                                         : m_layouts.LayoutOfPart(from.line, first, length);
        if (std::optional<Piece> piece = rowsOf(std::move(layout), first, 0))
            return std::move(*piece);
    }
}

const TextPrintPages::Page& TextPrintPages::LayOutPage(int page)
{
    for (const Page& kept : m_kept)
        if (kept.number == page)
            return kept;
    const Carry* carried = nullptr;
    for (const Page& kept : m_kept)
        if (kept.number == page - 1)
            carried = &kept.carry;
    Page laid;
    laid.number = page;
    const Start at = m_starts[static_cast<size_t>(page - 1)];
    laid.firstLine = laid.lastLine = at.line;
    qreal y = 0;
    std::optional<Start> next;
    for (size_t line = at.line; line < m_lineCount && !next; ++line) {
        Piece piece = LayOutPiece({line, line == at.line ? at.byte : 0}, line == at.line ? carried : nullptr, y,
                                  next, laid.carry);
        y += piece.rows * piece.layout->RowHeight();
        if (piece.rows > 0) {
            laid.lastLine = line;
            laid.pieces.push_back(std::move(piece));
        }
    }
    if (static_cast<size_t>(page) == m_starts.size()) {
        if (next)
            m_starts.push_back(*next);
        else
            m_complete = true;
    }
    m_kept.push_back(std::move(laid));
    if (m_kept.size() > kKeptPages)
        m_kept.pop_front();
    TrimLayouts();
    return m_kept.back();
}

bool TextPrintPages::HasPage(int page)
{
    FollowText();
    if (page < 1)
        return false;
    while (static_cast<size_t>(page) > m_starts.size() && !m_complete)
        LayOutPage(static_cast<int>(m_starts.size()));
    return static_cast<size_t>(page) <= m_starts.size();
}

int TextPrintPages::PageCount()
{
    FollowText();
    while (!m_complete)
        LayOutPage(static_cast<int>(m_starts.size()));
    return static_cast<int>(m_starts.size());
}

size_t TextPrintPages::PageStartOffset(int page)
{
    if (!HasPage(page))
        return 0;
    const Start& start = m_starts[static_cast<size_t>(page - 1)];
    return m_buffer.LineStart(start.line) + start.byte;
}

qreal TextPrintPages::XOf(size_t offset) const
{
    const size_t line = m_buffer.LineFromOffset(std::min(offset, m_buffer.Length()));
    const size_t start = m_buffer.LineStart(line);
    // Laid out afresh: the pages, and the layouts they keep, may be of a text since changed.
    const auto layout = m_layouts.LayoutOfPart(line, 0, m_buffer.LineEnd(line) - start);
    return layout->CaretPoint(std::min(static_cast<int>(offset - start), layout->Length())).x();
}

size_t TextPrintPages::KeptLayouts() const
{
    // The cache's, and the pieces' layouts of part of a line.
    size_t layouts = m_layouts.Size();
    for (const Page& kept : m_kept)
        for (const Piece& piece : kept.pieces)
            if (!m_layouts.Keeps(piece.line) || m_layouts.SharedLayoutOf(piece.line) != piece.layout)
                ++layouts;
    return layouts;
}

void TextPrintPages::DrawPage(QPainter& painter, int page)
{
    if (!HasPage(page))
        return;
    const Page& laid = LayOutPage(page);
    painter.save();
    painter.setPen(Qt::black);
    for (const Piece& piece : laid.pieces) {
        const LineLayout& layout = *piece.layout;
        const qreal rowTop = layout.CaretPoint(layout.RowStart(piece.firstRow)).y();
        // Only this piece's rows: the rest of its layout belongs to the pages before and after.
        painter.setClipRect(QRectF(0, piece.y, m_width, piece.rows * layout.RowHeight()));
        layout.Draw(painter, QPointF(0, piece.y - rowTop), 0, 0, Qt::white, Qt::black);
    }
    painter.restore();
}
