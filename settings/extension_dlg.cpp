// The preferred-extension dialog's data exchange.
#include "settings/extension_dlg.h"

#include "res/resource.h"

CExtensionDlg::CExtensionDlg() : CDialog(IDD_EXTENSION) {}

CExtensionDlg::~CExtensionDlg() = default;

void CExtensionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // One call serves both directions: the member fills the edit, and on OK the edit's text comes
    // back into it.
    DDX_Text(pDX, IDC_EDIT_VALUE, m_strExtension);
}
