#pragma once
// The framework's application object: one per process. It owns the document templates,
// the main window and the recent-file list, runs the event loop, and ends the route of
// every command before the main frame.

#include <memory>
#include <vector>

#include "platform/cmdtarget.h"

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }

    void AddDocTemplate(CDocTemplate* docTemplate);   // owns it
    CDocTemplate* GetFirstDocTemplate() const;
    // Opens the file into a new window, or activates the window of the document that has it.
    virtual CDocument* OpenDocumentFile(const char* pathName);
    virtual void AddToRecentFileList(const CString& pathName);
    // Asks about every modified document; FALSE when the user cancelled.
    BOOL SaveAllModified();
    // Closes every document, oldest first.
    void CloseAllDocuments();
    // The platform's save dialog for a document without a writable file; FALSE when cancelled.
    BOOL DoPromptFileName(CString& fileName, UINT titleId, BOOL open, CDocTemplate* docTemplate);

    CMDIFrameWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;

protected:
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

CWinApp* AfxGetApp();
CMDIFrameWnd* AfxGetMainWnd();
