// The view: its place on the command route, and printing through its printing hooks.
#include "platform/view.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>

#include "files/display_name.h"
#include "platform/modal.h"
#include "platform/print.h"
#include "platform/printing_dialog.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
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

// Where a printer's output goes, for the printing dialog: its place when the print system
// knows one, else its name.
CString PrinterPlace(const QPrinter& printer)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.printerName());
    return FromQString(info.isNull() || info.location().isEmpty() ? printer.printerName() : info.location());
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

void CView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    // A view that never said how many pages it has prints one.
    const UINT last = info->GetMaxPage();
    info->m_bContinuePrinting = info->m_nCurPage <= last && (last != CPrintInfo::kUnknownPage || info->m_nCurPage == 1);
}

void CView::BeginPrintout(CPrintInfo& info)
{
    CDC dc(nullptr, *info.m_pPrinter);
    OnBeginPrinting(&dc, &info);
}

void CView::EndPrintout(CPrintInfo& info)
{
    CDC dc(nullptr, *info.m_pPrinter);
    OnEndPrinting(&dc, &info);
}

bool CView::HasPage(CPrintInfo& info, UINT page)
{
    CDC dc(nullptr, *info.m_pPrinter);
    info.m_nCurPage = page;
    OnPrepareDC(&dc, &info);
    return info.m_bContinuePrinting;
}

void CView::PrintPages(QPainter& painter, CPrintInfo& info, UINT fromPage, UINT toPage)
{
    QPrinter& printer = *info.m_pPrinter;
    CDC dc(&painter, printer);
    const UINT first = std::max(1u, fromPage);
    for (UINT page = first; toPage == 0 || page <= toPage; ++page) {
        info.m_nCurPage = page;
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        if (page != first)
            printer.newPage();
        painter.save();
        OnPrint(&dc, &info);
        painter.restore();
    }
}

void CView::OnFilePrint(UINT id)
{
    CPrintInfo info;
    info.m_bDirect = id == ID_FILE_PRINT_DIRECT;
    if (!OnPreparePrinting(&info))
        return;
    QPrinter& printer = *info.m_pPrinter;
    // The title as the window shows it, also for a name in code page 932.
    const QString title = m_pSite ? DisplayNameOf(m_pSite->GetTitle()) : QString();
    if (printer.docName().isEmpty())
        printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) {
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK);
        return;
    }
    const bool toFile = !printer.outputFileName().isEmpty();
    const CString target = toFile ? AfxFormatString1(AFX_IDS_PRINTTOFILE, PathFromQString(printer.outputFileName()))
                                  : AfxFormatString1(AFX_IDS_PRINTONPORT, PrinterPlace(printer));
    CPrintingDialog progress(FromQString(title), FromQString(printer.printerName()), target);
    progress.Show();
    // Requests from the desktop wait until the printout is done, as for a modal dialog.
    CModalStateScope modalState;
    const QPointer<QWidget> widget = GetWidget();

    const bool range = printer.printRange() == QPrinter::PageRange;
    const UINT first = range ? static_cast<UINT>(std::max(1, printer.fromPage())) : 1;
    const UINT last = range ? static_cast<UINT>(std::max(1, printer.toPage())) : CPrintInfo::kUnknownPage;
    CDC dc(&painter, printer);
    OnBeginPrinting(&dc, &info);
    bool cancelled = false;
    // The pages before a range are found one by one too, so that a range far into a long
    // text keeps the windows painted and can be cancelled on the way there.
    for (UINT page = 1; page <= last; ++page) {
        info.m_nCurPage = page;
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        if (page >= first)
            progress.SetPage(page);
        // The windows repaint and Cancel can be pressed before each page goes out.
        QCoreApplication::processEvents();
        if (!widget) {
            // The view went with its window: nothing of it may be touched any more.
            printer.abort();
            return;
        }
        if (progress.Cancelled()) {
            cancelled = true;
            break;
        }
        if (page < first)
            continue;
        if (page != first)
            printer.newPage();
        painter.save();
        OnPrint(&dc, &info);
        painter.restore();
    }
    OnEndPrinting(&dc, &info);
    if (!cancelled) {
        painter.end();
        return;
    }
    // A print system's job is withdrawn; a file that cannot be is not left half written.
    const bool aborted = printer.abort();
    painter.end();
    if (!aborted && toFile)
        QFile::remove(printer.outputFileName());
}

void CView::OnFilePrintPreview()
{
    CPreviewView::Open(this);
}
