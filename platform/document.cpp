// The document (its name, title, modified flag, views and the save question) and the
// document template that makes documents with their windows.
#include "platform/document.h"

#include <algorithm>
#include <sys/stat.h>

#include "files/file.h"
#include "platform/frame.h"
#include "platform/modal.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "text/text_buffer.h"

namespace {

// Any failure of stat counts as missing, a dangling symlink or an unreadable directory included,
// so DoFileSave then turns to the save dialog.
bool FileExists(const CString& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

//--------------------------------------------------------------------------------------
// CDocument

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
END_MESSAGE_MAP()

CDocument::CDocument() : m_text(std::make_shared<TextBuffer>()) {}

// The views are detached, not deleted, so that none keeps a pointer to a dead document. A template
// that is itself being destroyed has cleared m_pDocTemplate first, and then the list is left
// alone.
CDocument::~CDocument()
{
    for (CView* view : m_views) {
        view->m_pDocument = nullptr;
        view->m_pSite = nullptr;
    }
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

// The title is taken from the canonical path, not from the path as given, and it replaces an
// untitled document's numbered title.
void CDocument::SetPathName(const CString& path, BOOL addToMRU)
{
    m_strPathName = CanonicalPath(path);
    SetTitle(FileNameOf(m_strPathName));
    if (addToMRU && m_pDocTemplate)
        m_pDocTemplate->AddToRecentFileList(m_strPathName);
}

void CDocument::SetTitle(const CString& title)
{
    m_strTitle = title;
    for (CView* view : m_views)
        if (CMDIChildWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

BOOL CDocument::IsModified() const
{
    return m_text->IsModified() ? TRUE : FALSE;
}

void CDocument::SetModifiedFlag(BOOL modified)
{
    if (modified)
        m_text->SetModified();
    else
        m_text->SetSavePoint();
}

// A view is to be added once only: duplicates are not looked for, and RemoveView erases a single
// entry.
void CDocument::AddView(CView* view)
{
    m_views.push_back(view);
    view->m_pDocument = this;
    view->m_pSite = this;
    for (CView* each : m_views)
        if (CMDIChildWnd* frame = each->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

void CDocument::RemoveView(CView* view)
{
    auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found == m_views.end())
        return;
    m_views.erase(found);
    view->m_pDocument = nullptr;
    view->m_pSite = nullptr;
    for (CView* each : m_views)
        if (CMDIChildWnd* frame = each->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

// A null sender updates every view. The loop runs over the live list, so an OnUpdate must not add
// or remove views of this document.
void CDocument::UpdateAllViews(CView* sender, long hint)
{
    for (CView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender, hint);
}

BOOL CDocument::OnNewDocument()
{
    // Cleared directly, because SetPathName would also replace the title that OpenDocumentFile has
    // just set.
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char*)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base writes nothing and only moves the save point. An override that does the writing may
// throw CFileException, which DoSave reports.
BOOL CDocument::OnSaveDocument(const char*)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Asks nothing about unsaved changes, so callers settle that first, as OnFileClose does. The
// object is gone on return and must not be touched again.
void CDocument::OnCloseDocument()
{
    // Should destroying a frame lead back here, the nested call returns at once and the document
    // is deleted only once.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // Copy: each frame leaves the list as it goes.
    std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (CMDIChildWnd* frame = view->GetParentFrame())
            frame->DestroyWindow();
    delete this;
}

int CDocument::AskToSaveChanges() const
{
    CString name = m_strPathName.empty() ? m_strTitle : FileNameOf(m_strPathName);
    return AfxMessageBox(AfxFormatString1(AFX_IDP_ASK_TO_SAVE, name), MB_YESNOCANCEL);
}

BOOL CDocument::SaveModified()
{
    return SaveModifiedBy([this] { return DoFileSave(); });
}

BOOL CDocument::SaveModifiedBy(const std::function<BOOL()>& save)
{
    if (!IsModified())
        return TRUE;
    switch (AskToSaveChanges()) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // The result of the save decides: a cancelled save dialog or a failed write gives FALSE
        // and keeps the document open, just as Cancel does.
        return save();
    default:
        // Reached by No: the changes stay flagged as modified, so a second call would ask again.
        return TRUE;
    }
}

BOOL CDocument::DoFileSave()
{
    // An empty path handed to DoSave means "ask for a name". That happens for an untitled
    // document, a file that has since disappeared and one without write permission bits.
    if (m_strPathName.empty() || !FileExists(m_strPathName) || CFile::HasNoWriteBits(m_strPathName))
        return DoSave(CString());
    if (!CanOverwriteFileOnDisk(m_strPathName))
        return FALSE;
    return DoSave(m_strPathName);
}

void CDocument::ActivateFirstFrame()
{
    if (CView* view = GetFirstView(); view && view->GetParentFrame())
        view->GetParentFrame()->ActivateFrame();
}

// With replace FALSE the document keeps its path and title after the save. A failed or cancelled
// save keeps them too, since SetPathName runs last.
BOOL CDocument::DoSave(const CString& path, BOOL replace)
{
    CString newName = path;
    if (newName.empty()) {
        // The dialog starts with a bare name, a.txt for /tmp/a.txt, and overwrites newName with
        // the user's choice.
        newName = m_strPathName.empty() ? m_strTitle : FileNameOf(m_strPathName);
        if (!m_pDocTemplate || !m_pDocTemplate->DoPromptFileName(newName, AFX_IDS_SAVEFILE, FALSE))
            return FALSE;
    }
    // Only file errors are reported here; other exceptions pass on to the caller.
    try {
        if (!OnSaveDocument(newName.c_str()))
            return FALSE;
    } catch (const CFileException& error) {
        AfxReportFileError(error);
        return FALSE;
    }
    if (replace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CMDIChildWnd* frame)
{
    // One view in another frame is enough to close without a question. With two windows open,
    // closing the first returns TRUE here and closing the second reaches SaveModified.
    for (CView* view : m_views)
        if (view->GetParentFrame() != frame)
            return TRUE;
    return SaveModified();
}

BOOL CDocument::OpenNewFrame()
{
    CMDIChildWnd* frame = m_pDocTemplate ? m_pDocTemplate->CreateNewFrame(this) : nullptr;
    if (!frame)
        return FALSE;
    // A frame can only have come from the template, so m_pDocTemplate is not null here.
    m_pDocTemplate->InitialUpdateFrame(frame, this);
    return TRUE;
}

// The document's own handlers come first; the template sees only what they leave unhandled.
BOOL CDocument::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, msg, ui);
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

//--------------------------------------------------------------------------------------
// CDocTemplate

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                           ViewFactory newView)
    : m_nIDResource(resourceId),
      m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView))
{
}

// Clearing the back pointer keeps each document's destructor from calling RemoveDocument on this
// template while it is being destroyed. Nobody is asked about unsaved changes.
CDocTemplate::~CDocTemplate()
{
    std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents) {
        document->m_pDocTemplate = nullptr;
        delete document;
    }
}

void CDocTemplate::AddToRecentFileList(const CString& pathName)
{
    if (m_pHost)
        m_pHost->AddToRecentFileList(pathName);
}

BOOL CDocTemplate::DoPromptFileName(CString& fileName, UINT titleId, BOOL open)
{
    return m_pHost && m_pHost->DoPromptFileName(fileName, titleId, open, this);
}

// Fields are separated by line feeds. In "Main\nDoc\nNew", docName (1) moves start to 5, the next
// line feed is at 8, and substr(5, 3) gives "Doc". For the last field find returns npos, and
// substr stops at the end of the text. A field beyond the last is empty.
CString CDocTemplate::GetDocString(DocStringIndex index) const
{
    const CString& text = AfxLoadString(m_nIDResource);
    size_t start = 0;
    for (int field = 0; field < static_cast<int>(index); ++field) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return CString(text.substr(start, text.find('\n', start) - start));
}

CDocument* CDocTemplate::OpenDocumentFile(const char* pathName, BOOL makeVisible)
{
    CDocument* document = m_newDocument ? m_newDocument() : nullptr;
    if (!document) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    // Listed before anything can fail; deleting the document on a later failure takes it off the
    // list again through its destructor.
    AddDocument(document);

    CMDIChildWnd* frame = CreateNewFrame(document);
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete document;
        return nullptr;
    }
    // The frame goes first, while the document its view shows still exists.
    auto discard = [&] {
        frame->DestroyWindow();
        delete document;
    };

    if (pathName == nullptr) {
        // The number is used up only on success: if the first new document fails, the next is
        // again number 1. Closing a document does not free its number.
        document->SetTitle(GetDocString(DocStringIndex::docName) + CString::Format("%u", m_nUntitledCount + 1));
        if (!document->OnNewDocument()) {
            discard();
            return nullptr;
        }
        ++m_nUntitledCount;
    } else {
        try {
            if (!document->OnOpenDocument(pathName)) {
                discard();
                return nullptr;
            }
        } catch (...) {
            discard();
            throw;
        }
        // Set only after the load succeeded, so a file that fails to open does not enter the
        // recent-file list.
        document->SetPathName(pathName);
    }
    // Comes after the load, so the view's initial update finds the text in place.
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

CDocument* CDocTemplate::FindDocument(const CString& path, const CDocument* except) const
{
    const CString wanted = CanonicalPath(path);
    // Untitled documents are passed over, as their empty path names no file.
    for (CDocument* document : m_documents)
        if (document != except && !document->GetPathName().empty() &&
            CanonicalPath(document->GetPathName()) == wanted)
            return document;
    return nullptr;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    CMDIChildWnd* frame = m_newFrame ? m_newFrame() : nullptr;
    CView* view = m_newView ? m_newView() : nullptr;
    if (!frame || !view) {
        delete frame;
        delete view;
        return nullptr;
    }
    CMDIFrameWnd* mainFrame = m_pHost ? m_pHost->GetMainFrame() : nullptr;
    view->m_pFrame = frame;
    // The view knows its document while it is made: an edit view shows the document's text.
    document->AddView(view);
    // Until Create succeeds, the frame and the view are both this function's to delete.
    if (!frame->Create(mainFrame, view)) {
        delete view;
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* frame, CDocument* document, BOOL makeVisible)
{
    if (CView* view = frame->GetActiveView())
        view->OnInitialUpdate();
    frame->OnUpdateFrameTitle();
    if (makeVisible)
        frame->ActivateFrame();
}

// Stops at the first FALSE, which a failed save gives as well as Cancel; documents already saved
// stay saved. Nothing is closed here.
BOOL CDocTemplate::SaveAllModified()
{
    std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents)
        if (!document->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments()
{
    // A copy, because each close deletes its document, whose destructor erases it from
    // m_documents.
    std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents)
        document->OnCloseDocument();
}

// The document must come from new and be added once, since the template's destructor deletes every
// entry.
void CDocTemplate::AddDocument(CDocument* document)
{
    document->m_pDocTemplate = this;
    m_documents.push_back(document);
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    auto found = std::find(m_documents.begin(), m_documents.end(), document);
    if (found != m_documents.end())
        m_documents.erase(found);
}
