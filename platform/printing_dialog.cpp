#include "platform/printing_dialog.h"

#include <QDialog>
#include <QString>

#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"

namespace {

CPrintingDialog* g_current = nullptr;

}  // namespace

CPrintingDialog::CPrintingDialog(const CString& document, const CString& printer, const CString& target)
    : CDialog(AFX_IDD_PRINTDLG), m_strDocument(document), m_strPrinter(printer), m_strTarget(target)
{
}

CPrintingDialog::~CPrintingDialog()
{
    if (g_current == this)
        g_current = nullptr;
}

BOOL CPrintingDialog::Show()
{
    if (!CreateDialogWindow())
        return FALSE;
    QDialog* window = GetDialogWindow();
    window->setWindowTitle(ToQString(AfxLoadString(AFX_IDS_APP_TITLE)));
    SetDlgItemText(AFX_IDC_PRINT_DOCNAME, m_strDocument);
    SetDlgItemText(AFX_IDC_PRINT_PRINTERNAME, m_strPrinter);
    SetDlgItemText(AFX_IDC_PRINT_PORTNAME, m_strTarget);
    // Held like a modal dialog without a loop of its own: the windows behind it still paint
    // but take no input, so nothing can change or close the text being printed.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    g_current = this;
    return TRUE;
}

void CPrintingDialog::SetPage(UINT page)
{
    QString line = ToQString(AfxLoadString(AFX_IDS_PRINTPAGENUM));
    line.replace(QStringLiteral("%u"), QString::number(page));
    SetDlgItemText(AFX_IDC_PRINT_PAGENUM, FromQString(line));
}

CPrintingDialog* CPrintingDialog::Current()
{
    return g_current;
}

void CPrintingDialog::OnCancel()
{
    m_bCancelled = true;
}
