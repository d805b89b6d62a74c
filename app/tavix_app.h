#pragma once
// The application: start-up, the document template, the commands of its own, and the
// desktop integration (the file type's entries and the desktop's requests).

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "platform/winapp.h"

class CRequestService;
class RecoveryStore;
class QObject;

class CTavixApp : public CWinApp {
public:
    CTavixApp();
    ~CTavixApp() override;

    // Reads the command line, builds the template and the main window, carries out the
    // start-up action and shows the main window last. FALSE ends the program.
    BOOL InitInstance() override;

    // Closes the request service before the profile is written.
    int ExitInstance() override;

    void OnAppAbout();

    // The desktop integration (app/shell_open.cpp, app/shell_registration.cpp).
    // Starts the service that takes the desktop's open and print requests, named after the
    // exe name with the topic "system". FALSE when another copy serves already or no
    // private place for it can be had.
    BOOL EnableShellOpen();
    BOOL IsShellOpenEnabled() const;
    // Writes the file type's entries for the desktop (desktop entry, icon, default
    // application, template); a write that fails ends it silently.
    void RegisterShellFileTypes(BOOL compat);
    // Removes what RegisterShellFileTypes wrote where it is still ours, and the profile;
    // TRUE when neither the entry, nor an association naming the type, nor the profile is
    // left. The profile is not written at exit afterwards.
    BOOL Unregister();
    // One request's command text; FALSE when it is none of the three forms.
    BOOL OnDDECommand(const CString& command);

    // The program the desktop entry runs for the file type.
    CString m_strLauncherPath;
    // The show state set aside by /dde for the first open request.
    std::optional<int> m_nDdeCmdShow;
    // FALSE while the program runs only for the system (/dde, /Embedding, /Automation): a
    // print request then ends it. An open request gives it to the user.
    BOOL m_bUnderUserControl = TRUE;

    DECLARE_MESSAGE_MAP()

private:
    // The start-up action of the command line; FALSE ends the program.
    BOOL ProcessShellCommand(const CCommandLineInfo& info);
    // Puts back the old bytes of files whose in-place write a kill stopped part way.
    static void RepairInterruptedWrites();
    void ParseCommandLine(CCommandLineInfo& info) const;
    void OnShellOpen(const CString& fileName);
    void OnShellPrint(const CString& fileName, const CString* printerName);
    // Takes this editor's place in the recovery folder and asks about the work that editors
    // no longer running left there (app/recovery.cpp).
    void RecoverUnsavedWork();
    QObject* m_pMessageFilter = nullptr;
    std::unique_ptr<CRequestService> m_pRequestService;
    std::unique_ptr<RecoveryStore> m_pRecovery;
};
