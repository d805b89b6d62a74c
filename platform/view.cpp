// The view: its place on the command route, and printing through its printing hooks.
#include "platform/view.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/modal.h"
#include "platform/print.h"
#include "platform/qtstring.h"
#include "platform/stdids.h"

namespace {

// The printer a direct print goes to: the one named, else the default, else the first
// there is (a desktop without a default still prints somewhere). Null when none.
QPrinterInfo DirectPrinter(const CString& name)
{
    if (!name.empty())
        return QPrinterInfo::printerInfo(ToQString(name));
    if (!AfxGetSetupPrinter().empty()) {
        QPrinterInfo chosen = QPrinterInfo::printerInfo(ToQString(AfxGetSetupPrinter()));
        if (!chosen.isNull())
            return chosen;
    }
    QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (!printers.isEmpty())
            printer = printers.constFirst();
    }
    return printer;
}

}  // namespace

CView::~CView()
{
    if (m_pSite)
        m_pSite->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, long)
{
    if (QWidget* widget = GetWidget())
        widget->update();
}

BOOL CView::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    return m_pSite && m_pSite->OnCmdMsg(id, msg, ui);
}

void CView::PostNcDestroy()
{
    delete this;
}

BOOL CView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    info->m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& printer = *info->m_pPrinter;
    if (info->m_bPreview)
        return TRUE;
    if (info->m_bDirect) {
        const QPrinterInfo target = DirectPrinter(AfxGetDirectPrinter());
        if (target.isNull()) {
            AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK);
            return FALSE;
        }
        printer.setPrinterName(target.printerName());
    } else if (!AfxGetSetupPrinter().empty()) {
        printer.setPrinterName(ToQString(AfxGetSetupPrinter()));
    }
    if (!info->m_bDirect && !AfxPrintDialog(printer)) {
        return FALSE;
    }
    if (!printer.isValid()) {
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CView::PrintPages(QPainter& painter, CPrintInfo& info, UINT fromPage, UINT toPage)
{
    QPrinter& printer = *info.m_pPrinter;
    CDC dc(painter, printer);
    OnBeginPrinting(&dc, &info);
    const UINT first = std::max(1u, fromPage);
    const UINT last = toPage == 0 ? info.GetMaxPage() : std::min(toPage, info.GetMaxPage());
    for (UINT page = first; page <= last; ++page) {
        if (page != first)
            printer.newPage();
        info.m_nCurPage = page;
        painter.save();
        OnPrint(&dc, &info);
        painter.restore();
    }
    OnEndPrinting(&dc, &info);
}

void CView::OnFilePrint(UINT id)
{
    CPrintInfo info;
    info.m_bDirect = id == ID_FILE_PRINT_DIRECT;
    if (!OnPreparePrinting(&info))
        return;
    QPrinter& printer = *info.m_pPrinter;
    QPainter painter;
    if (!painter.begin(&printer)) {
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK);
        return;
    }
    const bool range = printer.printRange() == QPrinter::PageRange;
    PrintPages(painter, info, range ? static_cast<UINT>(printer.fromPage()) : 0,
               range ? static_cast<UINT>(printer.toPage()) : 0);
    painter.end();
}

void CView::OnFilePrintPreview()
{
    CPreviewView::Open(this);
}
