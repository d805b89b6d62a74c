/*
 * Keeps the program's print settings in file-level variables, the printer names as given and the
 * preview page count limited to 0, 1 or 2.
 */
#include "platform/print.h"

#include <QPrinter>


namespace {

CString g_directPrinter;
CString g_setupPrinter;
int g_previewPages = 0;

}  // namespace

CPrintInfo::CPrintInfo() = default;
CPrintInfo::~CPrintInfo() = default;

void AfxSetDirectPrinter(const CString& printerName)
{
    g_directPrinter = printerName;
}

const CString& AfxGetDirectPrinter()
{
    return g_directPrinter;
}

void AfxSetSetupPrinter(const CString& printerName)
{
    g_setupPrinter = printerName;
}

const CString& AfxGetSetupPrinter()
{
    return g_setupPrinter;
}

int AfxGetPreviewPages()
{
    return g_previewPages;
}

void AfxSetPreviewPages(int pages)
{
    // Any other count, such as 3, becomes 0, which stands for no choice.
    g_previewPages = pages == 1 || pages == 2 ? pages : 0;
}
