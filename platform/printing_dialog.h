#pragma once
// The dialog shown while a printout goes to its printer (template 30722): the document,
// the printer, where the output goes, the page being printed, and Cancel. It is modeless:
// the printing loop runs on and lets the events through between pages, while the dialog's
// modality keeps input away from the windows it would change.

#include "platform/dialog.h"

class CPrintingDialog : public CDialog {
public:
    // target: where the output goes ("%1 へ出力中" of the printer's place, or "%1 へ" of a file).
    CPrintingDialog(const CString& document, const CString& printer, const CString& target);
    ~CPrintingDialog() override;

    // Builds and shows the dialog; FALSE when its template is missing (printing goes on).
    BOOL Show();
    // Shows the page line for that page.
    void SetPage(UINT page);
    // TRUE once Cancel (the button, Esc or the close box) was pressed.
    bool Cancelled() const { return m_bCancelled; }

    // The printing dialog shown now, or null.
    static CPrintingDialog* Current();

    void OnCancel() override;

private:
    CString m_strDocument;
    CString m_strPrinter;
    CString m_strTarget;
    bool m_bCancelled = false;
};

constexpr UINT AFX_IDD_PRINTDLG = 30722;
constexpr int AFX_IDC_PRINT_DOCNAME = 1100;
constexpr int AFX_IDC_PRINT_PRINTERNAME = 1101;
constexpr int AFX_IDC_PRINT_PORTNAME = 1102;
constexpr int AFX_IDC_PRINT_PAGENUM = 1103;
