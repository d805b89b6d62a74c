#pragma once
// Paths as the file layer and the documents name files: the file-name part, the folder
// part, and the full path with symlinks resolved.

#include "files/cstring.h"

// The part after the last "/": the whole path when it has none.
CString FileNameOf(const CString& path);
// The part before the last "/": "." when there is none, "/" for a file directly under it.
CString FolderOf(const CString& path);

// The path with every symlink resolved, as paths are compared; the path itself when it
// cannot be resolved (a file not there yet).
CString CanonicalPath(const CString& path);
// As CanonicalPath, but a file not there yet gets its path from the root, with "." and ".."
// resolved by the text alone, so that it can be named in a message.
CString FullPath(const CString& path);
