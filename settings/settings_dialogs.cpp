/*
 * Gives two command handlers of CTavixDoc empty bodies, so calling either changes nothing.
 */
#include "doc/tavix_doc.h"

void CTavixDoc::OnToolsExtension() {}

void CTavixDoc::OnToolsStartFolder() {}
