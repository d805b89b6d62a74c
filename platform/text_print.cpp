#include "platform/text_print.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "platform/text_buffer.h"
#include "platform/text_layout.h"

TextPrintPages::TextPrintPages(const TextBuffer& buffer, const QFont& font, const QSizeF& pageSize, QPaintDevice* device)
    : m_width(pageSize.width())
{
    // The layout works in the device's pixels with the font made as large in screen terms:
    // a font resolved for the device would have Qt scale the tab stops again by the device's
    // resolution over the screen's, putting them several times too far.
    // A font already made for the device (the printer's default font) is made again as a
    // screen font first, since the layout would scale by the resolution it carries.
    QFont deviceFont;
    deviceFont.fromString(font.toString());
    const qreal scale = QFontMetricsF(QFont(font, device), device).height() / QFontMetricsF(deviceFont).height();
    if (font.pixelSize() > 0)
        deviceFont.setPixelSize(static_cast<int>(font.pixelSize() * scale + 0.5));
    else
        deviceFont.setPointSizeF(font.pointSizeF() * scale);
    m_pages.emplace_back();
    qreal y = 0;
    for (size_t line = 0; line < buffer.LineCount(); ++line) {
        const size_t start = buffer.LineStart(line);
        auto layout = std::make_unique<LineLayout>(buffer.Text(start, buffer.LineEnd(line) - start), deviceFont, m_width);
        const qreal rowHeight = layout->RowHeight();
        for (int row = 0; row < layout->RowCount(); ++row) {
            // Asking for the row lays the line out that far, so a long line's count of rows,
            // estimated at first, is exact by the time its end is reached.
            layout->RowStart(row);
            // A row taller than the page still gets a page of its own rather than none.
            if (y > 0 && y + rowHeight > pageSize.height()) {
                m_pages.emplace_back();
                y = 0;
            }
            std::vector<Piece>& page = m_pages.back();
            if (!page.empty() && page.back().line == line)
                ++page.back().rows;
            else
                page.push_back({line, row, 1, y});
            y += rowHeight;
        }
        m_lineStarts.push_back(start);
        m_lines.push_back(std::move(layout));
    }
}

TextPrintPages::~TextPrintPages() = default;

size_t TextPrintPages::PageStartOffset(int page) const
{
    if (page < 1 || page > PageCount() || m_pages[static_cast<size_t>(page - 1)].empty())
        return 0;
    const Piece& first = m_pages[static_cast<size_t>(page - 1)].front();
    return m_lineStarts[first.line] + static_cast<size_t>(m_lines[first.line]->RowStart(first.firstRow));
}

qreal TextPrintPages::XOf(size_t offset) const
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    if (after == m_lineStarts.begin())
        return 0;
    const size_t line = static_cast<size_t>(after - m_lineStarts.begin() - 1);
    const LineLayout& layout = *m_lines[line];
    return layout.CaretPoint(std::min(static_cast<int>(offset - m_lineStarts[line]), layout.Length())).x();
}

void TextPrintPages::DrawPage(QPainter& painter, int page) const
{
    if (page < 1 || page > PageCount())
        return;
    painter.save();
    painter.setPen(Qt::black);
    for (const Piece& piece : m_pages[static_cast<size_t>(page - 1)]) {
        const LineLayout& layout = *m_lines[piece.line];
        const qreal rowTop = layout.CaretPoint(layout.RowStart(piece.firstRow)).y();
        const qreal height = piece.rows * layout.RowHeight();
        // Only this piece's rows: the line's others belong to the pages before and after.
        painter.setClipRect(QRectF(0, piece.y, m_width, height));
        layout.Draw(painter, QPointF(0, piece.y - rowTop), 0, 0, Qt::white, Qt::black);
    }
    painter.restore();
}
