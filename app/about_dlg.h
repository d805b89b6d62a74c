#pragma once
// The About box (template 100): icon, banner, version line and description; OK, Esc and
// the close box end it.

#include "platform/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;
};
