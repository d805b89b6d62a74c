#pragma once
// Printing settings the application hands to the views: the printer a print request names
// (empty: the default printer) and the print preview's one-or-two-pages choice.

#include "platform/cstring.h"

void AfxSetDirectPrinter(const CString& printerName);
const CString& AfxGetDirectPrinter();

// 1 or 2 pages side by side; 0 = not chosen yet.
int AfxGetPreviewPages();
void AfxSetPreviewPages(int pages);
