#pragma once
// Printing: the device context and print information the framework hands a view's
// printing hooks, and the settings the application keeps for printing (the printer of a
// print request, the printer chosen in setup, the pages of print preview).

#include <memory>
#include <vector>

#include "files/cstring.h"
#include "files/types.h"

class QPainter;
class QPaintDevice;
class QPrinter;

// A printing device context: the printer, with the painter on a page of a printout or of
// the preview. Painter coordinates start at the top left of the printable area. Without a
// painter it only measures (pagination before print preview paints).
class CDC {
public:
    CDC(QPainter* painter, QPrinter& printer) : m_painter(painter), m_printer(printer) {}
    QPainter& Painter() const { return *m_painter; }
    QPrinter& Printer() const { return m_printer; }

private:
    QPainter* m_painter;
    QPrinter& m_printer;
};

struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();

    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetMaxPage() const { return m_nMaxPage; }

    std::unique_ptr<QPrinter> m_pPrinter;
    bool m_bDirect = false;     // print at once, without the print dialog
    bool m_bPreview = false;    // pages go to print preview, not to a printer
    UINT m_nMaxPage = kUnknownPage;  // the last page, while the view's pagination knows it
    UINT m_nCurPage = 1;             // the page being printed, 1 first
    // Set by OnPrepareDC: whether m_nCurPage is a page of the printout.
    bool m_bContinuePrinting = true;

    static constexpr UINT kUnknownPage = 0xFFFF;
};

// The printer that ID_FILE_PRINT_DIRECT prints on: the one a print request named (set by
// the application), or, while it is empty, the default printer.
void AfxSetDirectPrinter(const CString& printerName);
const CString& AfxGetDirectPrinter();

// The printer chosen in the printer-setup dialog; empty while none was chosen. Prints
// start from it, and a direct print without a named printer goes to it.
void AfxSetSetupPrinter(const CString& printerName);
const CString& AfxGetSetupPrinter();

// The pages print preview shows side by side: 1 or 2, 0 while the user never chose. The
// application reads and writes it with its profile.
int AfxGetPreviewPages();
void AfxSetPreviewPages(int pages);
