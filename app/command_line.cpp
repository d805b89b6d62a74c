// The command-line record's parser.
#include "app/command_line.h"

#include <cstring>

void CCommandLineInfo::ParseParam(const char* param, BOOL isFlag, BOOL isLast)
{
    if (isFlag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(isLast);
}

// Names are compared whole and with case, so a switch such as "P" matches nothing and is ignored.
// When several switches set the action, the last one wins: "/p /dde" ends as FileDDE.
void CCommandLineInfo::ParseParamFlag(const char* flag)
{
    const std::string_view name(flag);
    if (name == "pt") {
        m_nShellCommand = FilePrintTo;
    } else if (name == "p") {
        m_nShellCommand = FilePrint;
    } else if (name == "Unregister") {
        m_nShellCommand = AppUnregister;
    } else if (name == "dde") {
        m_nShellCommand = FileDDE;
        m_bNotUnderUserControl = TRUE;
    } else if (name == "Embedding") {
        m_bRunEmbedded = TRUE;
        // Holds only until the last argument, when ParseLast works the flag out again from the two
        // run flags.
        m_bShowSplash = FALSE;
        m_bNotUnderUserControl = TRUE;
    } else if (name == "Automation") {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
        m_bNotUnderUserControl = TRUE;
    }
}

// Looks at the action set so far, so pt has to come before the printer names. "/pt a.txt P D O"
// fills all four slots; without pt, what follows a.txt is dropped.
void CCommandLineInfo::ParseParamNotFlag(const char* param)
{
    // Each parameter fills the first slot still empty; the three printer slots exist only
    // while the action is a print to a named printer.
    if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else if (m_nShellCommand != FilePrintTo)
        return;
    else if (m_strPrinterName.IsEmpty())
        m_strPrinterName = param;
    else if (m_strDriverName.IsEmpty())
        m_strDriverName = param;
    else if (m_strPortName.IsEmpty())
        m_strPortName = param;
}

void CCommandLineInfo::ParseLast(BOOL isLast)
{
    if (!isLast)
        return;
    // Only the default action changes: "a.txt" alone becomes FileOpen, while "/p a.txt" stays
    // FilePrint.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

namespace {

bool IsSwitch(const char* argument)
{
    if (argument[0] == '-')
        return true;
    return argument[0] == '/' && std::strchr(argument + 1, '/') == nullptr;
}

} // namespace

void ParseCommandLine(CCommandLineInfo& info, int argc, const char* const argv[])
{
    // With argc 1 the loop never runs, nor does ParseLast, and the record keeps its defaults:
    // FileNew with the splash.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool isSwitch = IsSwitch(argument);
        info.ParseParam(isSwitch ? argument + 1 : argument, isSwitch ? TRUE : FALSE,
                        i == argc - 1 ? TRUE : FALSE);
    }
}
