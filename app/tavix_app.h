#pragma once
// The application: start-up, the document template and the commands of its own.

#include "app/command_line.h"
#include "platform/winapp.h"

class QObject;

class CTavixApp : public CWinApp {
public:
    CTavixApp();
    ~CTavixApp() override;

    // Reads the command line, builds the template and the main window, carries out the
    // start-up action and shows the main window last. FALSE ends the program.
    BOOL InitInstance() override;

    void OnAppAbout();

    DECLARE_MESSAGE_MAP()

private:
    // The start-up action of the command line; FALSE ends the program.
    BOOL ProcessShellCommand(const CCommandLineInfo& info);
    void ParseCommandLine(CCommandLineInfo& info) const;
    QObject* m_pMessageFilter = nullptr;
};
