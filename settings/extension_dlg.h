#pragma once
// The dialog of the preferred extension (template 131): one edit bound to m_strExtension.

#include "platform/dialog.h"

class CExtensionDlg : public CDialog {
public:
    CExtensionDlg();
    ~CExtensionDlg() override;

    // The extension shown in the edit and, after OK, as typed there.
    CString m_strExtension;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
