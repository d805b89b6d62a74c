#include "platform/winapp.h"

#include <cstdlib>

#include "platform/document.h"
#include "platform/file.h"
#include "platform/frame.h"
#include "platform/modal.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "platform/view.h"

namespace {

CWinApp* g_app = nullptr;

CString CanonicalPath(const CString& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    CString result = resolved ? CString(resolved) : path;
    ::free(resolved);
    return result;
}

}  // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CMDIFrameWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

CDocument* CWinApp::OpenDocumentFile(const char* pathName)
{
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    if (!docTemplate || !pathName)
        return nullptr;
    CString name = pathName;
    // A name in double quotes is taken up to the closing quote.
    if (!name.empty() && name.front() == '"') {
        name.erase(0, 1);
        name = CString(name.substr(0, name.find('"')));
    }
    CString path = CanonicalPath(name);
    for (CDocument* document : docTemplate->GetDocuments()) {
        if (CanonicalPath(document->GetPathName()) == path && !document->GetPathName().empty()) {
            if (CView* view = document->GetFirstView(); view && view->GetParentFrame())
                view->GetParentFrame()->ActivateFrame();
            return document;
        }
    }
    return docTemplate->OpenDocumentFile(path.c_str());
}

void CWinApp::AddToRecentFileList(const CString&) {}

BOOL CWinApp::SaveAllModified()
{
    for (auto& docTemplate : m_templates)
        if (!docTemplate->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments()
{
    for (auto& docTemplate : m_templates)
        docTemplate->CloseAllDocuments();
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT titleId, BOOL open, CDocTemplate* docTemplate)
{
    FileDialogRequest request;
    request.open = open != FALSE;
    request.title = AfxLoadString(titleId);
    request.fileMustExist = open != FALSE;
    request.pathMustExist = true;
    if (docTemplate) {
        CString extension = docTemplate->GetDocString(DocStringIndex::filterExt);
        request.filter = docTemplate->GetDocString(DocStringIndex::filterName) + "|*" + extension + "|";
        if (!extension.empty() && extension.front() == '.')
            request.defaultExtension = CString(extension.substr(1));
        if (!open && !fileName.empty() && fileName.find('.') == std::string::npos)
            fileName += extension;
    }
    request.filter += AfxLoadString(AFX_IDS_ALLFILTER) + "|*.*||";
    request.initialName = fileName;
    return AfxFileDialog(request, fileName);
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* docTemplate = GetFirstDocTemplate())
        docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString path;
    if (!DoPromptFileName(path, AFX_IDS_OPENFILE, TRUE, GetFirstDocTemplate()))
        return;
    OpenDocumentFile(path.c_str());
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->OnClose();
}
