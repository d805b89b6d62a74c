#pragma once
// The command-line record of the framework and the parser that fills it: an optional file
// name and the switches p, pt, dde, Unregister, Embedding and Automation after "-" or "/".

#include <string>

#include "files/cstring.h"
#include "files/types.h"

class CCommandLineInfo {
public:
    // The start-up action.
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

    virtual ~CCommandLineInfo() = default;

    // Takes one argument: a switch (isFlag, its "-" or "/" already dropped) or a parameter.
    // isLast marks the last argument, after which ParseLast settles the record.
    virtual void ParseParam(const char* param, BOOL isFlag, BOOL isLast);

    BOOL m_bShowSplash = TRUE;    // show the splash screen
    BOOL m_bRunEmbedded = FALSE;  // started with the switch Embedding
    BOOL m_bRunAutomated = FALSE; // started with the switch Automation
    int m_nShellCommand = FileNew;
    CString m_strFileName;    // the first parameter
    CString m_strPrinterName; // for /pt: the parameter after the file name
    CString m_strDriverName;  // for /pt: the next one
    CString m_strPortName;    // for /pt: the next one
    // Set by dde, Embedding and Automation: the program was started by the system, not by the
    // user, so it may close itself after a print that the shell asked for.
    BOOL m_bNotUnderUserControl = FALSE;

protected:
    void ParseParamFlag(const char* flag);
    void ParseParamNotFlag(const char* param);
    // After the last argument: a file name turns FileNew into FileOpen, and the splash shows
    // unless the start is embedded or automated.
    void ParseLast(BOOL isLast);
};

// Fills info from the program's arguments; argv[0], the program, is skipped. An argument that
// begins with "-" is a switch. One that begins with "/" is a switch too unless it holds a
// further "/": that is an absolute path, which on this platform also begins with "/".
void ParseCommandLine(CCommandLineInfo& info, int argc, const char* const argv[]);
