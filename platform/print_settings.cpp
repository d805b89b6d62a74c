/*
 * Keeps two process-wide print settings as given, unchecked; the printer name is returned by
 * reference, so a later set shows through it.
 */
#include "platform/print_settings.h"

namespace {
CString g_directPrinter;
int g_previewPages = 0;
}  // namespace

void AfxSetDirectPrinter(const CString& printerName)
{
    g_directPrinter = printerName;
}

const CString& AfxGetDirectPrinter()
{
    return g_directPrinter;
}

int AfxGetPreviewPages()
{
    return g_previewPages;
}

void AfxSetPreviewPages(int pages)
{
    g_previewPages = pages;
}
