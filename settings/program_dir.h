#pragma once
// The program directory: the folder of the running program's file, where the settings file
// and the font file live.

#include "platform/cstring.h"

// The folder of the running program's file (/proc/self/exe), ending with "/". Computed afresh
// on every call, unless a folder was set for testing.
CString GetProgramDirectory();

// Makes GetProgramDirectory return dir (with a '/' appended when missing), so that tests keep
// their files in a folder of their own; an empty dir restores the real rule.
void SetProgramDirectoryForTesting(const CString& dir);

// The folder part of a program path: everything up to and including the last '/'; a path
// without any '/' (or an empty one) gives "/", as the rule always ends with a separator.
CString ProgramDirectoryOf(const CString& programPath);
