#pragma once
// A file's name as a window title and the recent-file list show it. Names are the file
// system's bytes: most are UTF-8, but files from Windows machines often carry code page 932.

#include <QString>

#include "files/cstring.h"

// The name as UTF-8 when it is valid UTF-8; else read as code page 932 through the codec,
// whose marks stand for the bytes that are no character there either.
QString DisplayNameOf(const CString& name);
