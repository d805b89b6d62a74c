// Printing of the edit view: the text laid out for the printer as the screen lays it out,
// with the screen font scaled to the printer, page by page as the pages are asked for.
#include "platform/editview.h"

#include <QApplication>
#include <QFontInfo>
#include <QPrinter>

#include "platform/print.h"
#include "text/text_print.h"

BOOL CEditView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

QFont CEditView::PrinterFont(const QPaintDevice& printer) const
{
    CEditControl* edit = GetEditCtrl();
    const QFont screenFont = edit->font();
    // The system font is a screen face; the printer has a default font of its own for it.
    if (screenFont == QApplication::font())
        return QFont(QApplication::font(), &printer);
    const qreal ratioY = static_cast<qreal>(printer.logicalDpiY()) / edit->logicalDpiY();
    const qreal ratioX = static_cast<qreal>(printer.logicalDpiX()) / edit->logicalDpiX();
    QFont printFont = screenFont;
    printFont.setPixelSize(std::max(1, static_cast<int>(std::lround(QFontInfo(screenFont).pixelSize() * ratioY))));
    if (ratioX != ratioY) {
        const int stretch = screenFont.stretch() > 0 ? screenFont.stretch() : 100;
        printFont.setStretch(std::clamp(static_cast<int>(std::lround(stretch * ratioX / ratioY)), 1, 4000));
    }
    return printFont;
}

void CEditView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    // Pages are laid out as they are asked for, so the count is not known before the end.
    QPrinter& printer = dc->Printer();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    m_printPages[info] = std::make_unique<TextPrintPages>(*m_text, PrinterFont(printer), QSizeF(page.size()), &printer);
}

void CEditView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    const auto pages = m_printPages.find(info);
    info->m_bContinuePrinting = pages != m_printPages.end() && pages->second->HasPage(static_cast<int>(info->m_nCurPage));
}

void CEditView::OnPrint(CDC* dc, CPrintInfo* info)
{
    const auto pages = m_printPages.find(info);
    if (pages != m_printPages.end())
        pages->second->DrawPage(dc->Painter(), static_cast<int>(info->m_nCurPage));
}

void CEditView::OnEndPrinting(CDC*, CPrintInfo* info)
{
    m_printPages.erase(info);
}
