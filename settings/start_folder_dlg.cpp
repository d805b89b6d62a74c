// The start-folder dialog's data exchange and its browse button.
#include "settings/start_folder_dlg.h"

#include "platform/modal.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CStartFolderDlg, CDialog)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CStartFolderDlg::CStartFolderDlg() : CDialog(IDD_START_FOLDER) {}

CStartFolderDlg::~CStartFolderDlg() = default;

void CStartFolderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_VALUE, m_strFolder);
}

void CStartFolderDlg::OnBrowse()
{
    // The browser opens on nothing in particular: the folder in the edit is not handed to it.
    CString folder;
    if (!AfxBrowseForFolder("最初に開くフォルダを指定してください.", folder))
        return;
    m_strFolder = folder;
    UpdateData(FALSE);
}
