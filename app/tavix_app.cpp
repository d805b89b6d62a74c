#include "app/tavix_app.h"

#include "app/main_frame.h"
#include "doc/tavix_doc.h"
#include "platform/document.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "view/child_frame.h"
#include "view/tavix_view.h"

BEGIN_MESSAGE_MAP(CTavixApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CTavixApp::CTavixApp() = default;
CTavixApp::~CTavixApp() = default;

BOOL CTavixApp::InitInstance()
{
    AddDocTemplate(new CMultiDocTemplate(
        IDR_TAVIXTYPE, [] { return new CTavixDoc; }, [] { return new CChildFrame; },
        [] { return new CTavixView; }));
    auto* mainFrame = new CMainFrame;
    if (!mainFrame->LoadFrame(IDR_MAINFRAME)) {
        delete mainFrame;
        return FALSE;
    }
    m_pMainWnd = mainFrame;
    OnFileNew();
    mainFrame->GetMainWindow()->show();
    return TRUE;
}

void CTavixApp::OnAppAbout() {}
