// The application: start-up (the command line, the profile, the document template, the main
// window) and the action the command line asks for; the About box.
#include "app/tavix_app.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSessionManager>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/recovery.h"
#include "app/request_service.h"
#include "app/splash_wnd.h"
#include "document/recovery_store.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/write_journal.h"
#include "platform/dialog.h"
#include "platform/document.h"
#include "platform/modal.h"
#include "platform/print.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "settings/program_dir.h"
#include "view/child_frame.h"
#include "view/tavix_view.h"

namespace {

// Every event of the application passes the splash screen's filter first.
class MessageFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return CSplashWnd::PreTranslateAppMessage(receiver, event) != FALSE;
    }
};

}  // namespace

BEGIN_MESSAGE_MAP(CTavixApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CTavixApp::CTavixApp() = default;

CTavixApp::~CTavixApp()
{
    delete m_pMessageFilter;
}

void CTavixApp::ParseCommandLine(CCommandLineInfo& info) const
{
    std::vector<const char*> argv;
    for (const std::string& argument : GetArguments())
        argv.push_back(argument.c_str());
    ::ParseCommandLine(info, static_cast<int>(argv.size()), argv.data());
}

BOOL CTavixApp::InitInstance()
{
    // Before any document is opened, so that none is loaded half-written.
    RepairInterruptedWrites();
    {
        CCommandLineInfo splashInfo;
        ParseCommandLine(splashInfo);
        CSplashWnd::EnableSplashScreen(splashInfo.m_bShowSplash);
    }
    if (!GetArguments().empty()) {
        const std::string& program = GetArguments().front();
        m_strExeName = FileNameOf(program);
    }
    if (!m_pMessageFilter && qApp) {
        m_pMessageFilter = new MessageFilter;
        qApp->installEventFilter(m_pMessageFilter);
    }

    LoadStdProfileSettings(16);
    AfxSetPreviewPages(m_nNumPreviewPages);

    AddDocTemplate(new CMultiDocTemplate(
        IDR_TAVIXTYPE, [] { return new CTavixDoc; }, [] { return new CChildFrame; },
        [] { return new CTavixView; }));

    auto* mainFrame = new CMainFrame;
    if (!mainFrame->LoadFrame(IDR_MAINFRAME, this)) {
        delete mainFrame;
        return FALSE;
    }
    m_pMainWnd = mainFrame;
    AfxSetModalParent(mainFrame->GetMainWindow());
    if (qApp) {
        // The desktop session's end asks the same questions; Cancel refuses it.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, mainFrame->GetMainWindow(),
                         [this](QSessionManager& manager) {
                             if (manager.allowsInteraction() && !SaveAllModified())
                                 manager.cancel();
                         });
    }

    mainFrame->DragAcceptFiles(TRUE);
    EnableShellOpen();
    m_strLauncherPath = GetProgramFolder() + "tavix-launch";
    RegisterShellFileTypes(TRUE);

    CCommandLineInfo info;
    ParseCommandLine(info);
    if (info.m_bNotUnderUserControl)
        m_bUnderUserControl = FALSE;
    if (!ProcessShellCommand(info))
        return FALSE;

    if (m_nCmdShow != SW_HIDE) {
        mainFrame->GetMainWindow()->show();
        mainFrame->UpdateWindow();
    }
    // Once the command line's files are open and the window shows, before the user works.
    RecoverUnsavedWork();
    return TRUE;
}

void CTavixApp::RecoverUnsavedWork()
{
    if (!GetFirstDocTemplate())
        return;
    m_pRecovery = StartRecovery(*GetFirstDocTemplate());
    // A start for the desktop's requests alone has nobody to ask.
    if (m_nCmdShow != SW_HIDE) {
        // The splash screen would take the first key, meant for the question.
        OfferRecoveredDocuments(*GetFirstDocTemplate(), [] {
            if (CSplashWnd::s_pSplashWnd)
                CSplashWnd::s_pSplashWnd->HideSplashScreen();
        });
    }
}

void CTavixApp::RepairInterruptedWrites()
{
    write_journal::ReplayJournals();
}

BOOL CTavixApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    try {
        switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            OnFileNew();
            return TRUE;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
        case CCommandLineInfo::FilePrint:
        case CCommandLineInfo::FilePrintTo: {
            m_nCmdShow = SW_HIDE;
            if (!OpenDocumentFile(info.m_strFileName.c_str()))
                return FALSE;
            AfxSetDirectPrinter(info.m_nShellCommand == CCommandLineInfo::FilePrintTo ? info.m_strPrinterName
                                                                                      : CString());
            m_pMainWnd->OnCommand(ID_FILE_PRINT_DIRECT);
            AfxSetDirectPrinter(CString());
            return FALSE;
        }
        case CCommandLineInfo::FileDDE:
            // Waiting hidden makes sense only while this copy takes the requests; when another
            // copy serves them, they go there and this one ends.
            if (!IsShellOpenEnabled()) {
                m_nExitCode = 1;
                return FALSE;
            }
            m_nDdeCmdShow = m_nCmdShow;
            m_nCmdShow = SW_HIDE;
            return TRUE;
        case CCommandLineInfo::AppUnregister: {
            BOOL removed = Unregister();
            if (!info.m_bRunEmbedded)
                AfxMessageBox(removed ? AFX_IDP_UNREG_DONE : AFX_IDP_UNREG_FAILURE);
            return FALSE;
        }
        }
    } catch (const CFileException& error) {
        // Reported as a command's file error is, and the start ends in order.
        AfxReportFileError(error);
        m_nExitCode = 1;
        return FALSE;
    }
    return TRUE;
}

int CTavixApp::ExitInstance()
{
    m_pRequestService.reset();
    // Every document is closed by now: their removals are finished, and the lock goes.
    m_pRecovery.reset();
    return CWinApp::ExitInstance();
}

void CTavixApp::OnAppAbout()
{
    CAboutDlg().DoModal();
}
