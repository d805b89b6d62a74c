#include "platform/print.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

namespace {

CString g_directPrinter;
CString g_setupPrinter;
int g_previewPages = 0;

// How far a tab distance reaches on the device for each unit asked: Qt's layout scales it by
// the device's resolution over the screen's, which puts a printer's tab stops many times too
// far. Measured rather than assumed.
qreal TabScale(const QFont& font, QPaintDevice* device)
{
    constexpr qreal kProbe = 100;
    QTextLayout probe(QStringLiteral("\t"), font, device);
    QTextOption option;
    option.setTabStopDistance(kProbe);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1e9);
    probe.endLayout();
    const qreal reached = line.cursorToX(1);
    return reached > 0 ? reached / kProbe : 1;
}

}  // namespace

CPrintInfo::CPrintInfo() = default;
CPrintInfo::~CPrintInfo() = default;

void AfxSetDirectPrinter(const CString& printerName)
{
    g_directPrinter = printerName;
}

const CString& AfxGetDirectPrinter()
{
    return g_directPrinter;
}

void AfxSetSetupPrinter(const CString& printerName)
{
    g_setupPrinter = printerName;
}

const CString& AfxGetSetupPrinter()
{
    return g_setupPrinter;
}

int AfxGetPreviewPages()
{
    return g_previewPages;
}

void AfxSetPreviewPages(int pages)
{
    g_previewPages = pages == 1 || pages == 2 ? pages : 0;
}

//--------------------------------------------------------------------------------------
// CTextPages

CTextPages::CTextPages(const QString& text, const QFont& font, const QSizeF& pageSize, QPaintDevice* device)
{
    const QFont deviceFont(font, device);
    const QFontMetricsF metrics(deviceFont, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(metrics.averageCharWidth() * 8 / TabScale(deviceFont, device));

    m_pageStarts.push_back(0);
    qreal y = 0;
    auto place = [&](qreal height) {
        // A line taller than the page still gets a page of its own rather than none.
        if (y > 0 && y + height > pageSize.height()) {
            m_pageStarts.push_back(m_lines.size());
            y = 0;
        }
        const qreal top = y;
        y += height;
        return top;
    };

    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        auto layout = std::make_unique<QTextLayout>(paragraph, deviceFont, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const int block = static_cast<int>(m_blocks.size());
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(pageSize.width());
            line.setPosition(QPointF(0, place(line.height())));
            m_lines.push_back({block, line.lineNumber()});
        }
        layout->endLayout();
        if (layout->lineCount() == 0) {
            place(metrics.height());
            m_lines.push_back({block, -1});
        }
        m_blocks.push_back(std::move(layout));
    }
}

CTextPages::~CTextPages() = default;

qreal CTextPages::CursorX(int paragraph, int column) const
{
    if (paragraph < 0 || paragraph >= static_cast<int>(m_blocks.size()))
        return -1;
    const QTextLayout& layout = *m_blocks[static_cast<size_t>(paragraph)];
    const QTextLine line = layout.lineForTextPosition(column);
    return line.isValid() ? line.cursorToX(column) : -1;
}

void CTextPages::DrawPage(QPainter& painter, int page) const
{
    if (page < 1 || page > PageCount())
        return;
    const size_t first = m_pageStarts[static_cast<size_t>(page - 1)];
    const size_t end = page < PageCount() ? m_pageStarts[static_cast<size_t>(page)] : m_lines.size();
    painter.setPen(Qt::black);
    for (size_t index = first; index < end; ++index) {
        const LineRef& ref = m_lines[index];
        if (ref.line >= 0)
            m_blocks[static_cast<size_t>(ref.block)]->lineAt(ref.line).draw(&painter, QPointF(0, 0));
    }
}
