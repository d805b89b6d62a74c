#pragma once
// The dialog of the start folder (template 132): one edit bound to m_strFolder and a
// button that fills the edit from the folder browser.

#include "platform/dialog.h"

class CStartFolderDlg : public CDialog {
public:
    CStartFolderDlg();
    ~CStartFolderDlg() override;

    // The folder shown in the edit and, after OK, as typed or browsed there.
    CString m_strFolder;

    // Button 1001: a folder chosen in the browser replaces the edit's text; a cancelled
    // browser leaves it as it is.
    void OnBrowse();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
