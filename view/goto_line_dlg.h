#pragma once
// The dialog of the line to go to (template 133): one edit of digits bound to m_strLine.

#include "platform/dialog.h"

class CGotoLineDlg : public CDialog {
public:
    CGotoLineDlg();
    ~CGotoLineDlg() override;

    // Takes only digits in the edit, as many as a line number of the largest file needs.
    BOOL OnInitDialog() override;

    // The line number as typed; empty when nothing was.
    CString m_strLine;

    // The line the text asks for, from 1; 0 for an empty text or one of zeros.
    size_t LineNumber() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
