#pragma once
// Where the program's own files are and where its settings live: the folder of the running
// program's file, and the program directory that holds the settings file and the font file.

#include "files/cstring.h"

// The folder of the running program's file (/proc/self/exe), ending with "/": where the
// programs installed beside it (tavix-launch) are found.
CString GetProgramFolder();

// The program directory, ending with "/": the program's folder unless it refuses the user
// running it (EACCES, EPERM, EROFS; a folder that is gone stays, so its writes fail) or is an
// installed program's (<prefix>/bin/ beside <prefix>/share/applications/Tavix.desktop);
// otherwise $XDG_CONFIG_HOME/Tavix/ (default ~/.config/Tavix/), made for the user alone when
// missing, into which a settings file or font file left beside the program is copied while
// the user has none. Computed afresh on every call.
CString GetProgramDirectory();

// Where a document's start folder points until the settings file says otherwise: the program
// directory when it is the program's folder, else the user's home folder (ending with "/"),
// since scripts are not kept among settings.
CString GetDefaultStartFolder();

// Makes GetProgramFolder return dir (with a '/' appended when missing) in place of the running
// program's folder, so that tests keep their files in a folder of their own; the program
// directory still follows from it by the rule. An empty dir restores the real folder.
void SetProgramFolderForTesting(const CString& dir);

// The folder part of a program path: everything up to and including the last '/'; a path
// without any '/' (or an empty one) gives "/", as the rule always ends with a separator.
CString ProgramDirectoryOf(const CString& programPath);
