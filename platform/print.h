#pragma once
// Printing: the device context and print information the framework hands a view's
// printing hooks, the pagination of a plain text, and the two settings the application
// keeps for printing (the printer of a print request, the pages of print preview).

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class QPainter;
class QPaintDevice;
class QPrinter;

// A printing device context: the painter on the printer, a page of a printout or of the
// preview. Painter coordinates start at the top left of the printable area.
class CDC {
public:
    CDC(QPainter& painter, QPrinter& printer) : m_painter(painter), m_printer(printer) {}
    QPainter& Painter() const { return m_painter; }
    QPrinter& Printer() const { return m_printer; }

private:
    QPainter& m_painter;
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
    UINT m_nMaxPage = 1;        // the last page, as the view's pagination found it
    UINT m_nCurPage = 1;        // the page being printed, 1 first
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

// A plain text laid out in pages: lines wrapped at the page width, tab stops every eight
// average character widths of the font, as many lines on a page as fit in its height.
class CTextPages {
public:
    // Lays the text out with the font as it is on that device; '\n' breaks lines.
    CTextPages(const QString& text, const QFont& font, const QSizeF& pageSize, QPaintDevice* device);
    ~CTextPages();

    int PageCount() const { return static_cast<int>(m_pageStarts.size()); }
    // All lines of all pages, wrapped lines counted one by one.
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    // Where the character at that column of that paragraph ('\n'-separated, 0 first) starts,
    // in device pixels from the left margin; -1 when there is no such place.
    qreal CursorX(int paragraph, int column) const;
    // Paints the page (1 first) with its top left corner at the painter's origin.
    void DrawPage(QPainter& painter, int page) const;

private:
    struct LineRef {
        int block;
        int line;
    };
    std::vector<std::unique_ptr<QTextLayout>> m_blocks;
    std::vector<LineRef> m_lines;
    std::vector<size_t> m_pageStarts;   // index into m_lines of each page's first line
};
