#pragma once
// The file-type filters of the document's Open and Save As dialogs, ordered by the
// preferred extension.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/cstring.h"

enum class FileDialogKind { Open, Save };

// The filter text in the framework's form: descriptions and patterns alternate, each followed
// by '|', ending with "||". The extension (without a dot) is compared with pl, cgi and txt
// ignoring the case of A to Z; any other extension is inserted as stored.
CString BuildFileFilter(const CString& extension, FileDialogKind kind);

// The Open dialog's initial file name: the wildcard patterns in the extension's order.
CString BuildOpenPattern(const CString& extension);
