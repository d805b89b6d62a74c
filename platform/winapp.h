#pragma once
// The framework's application object: one per process. It owns the document templates,
// the main window and the recent-file list, runs the event loop, and ends the route of
// every command before the main frame.

#include <memory>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/frame_owner.h"
#include "platform/recent_file_list.h"

// It ends the main frame's command route and is the host of its document templates.
class CWinApp : public CFrameOwner, public CDocTemplateHost {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // The arguments of the start, the program's own name first.
    void SetArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    const std::vector<std::string>& GetArguments() const { return m_arguments; }
    // Writes the profile; returns the exit code.
    virtual int ExitInstance();

    void AddDocTemplate(CDocTemplate* docTemplate);   // owns it, and is its host
    CDocTemplate* GetFirstDocTemplate() const;
    // Opens the file into a new window, or activates the window of the document that has it.
    CDocument* OpenDocumentFile(const char* pathName) override;
    // The open document of that file, or null.
    CDocument* FindOpenDocument(const char* pathName) const;
    void AddToRecentFileList(const CString& pathName) override;
    // Asks about every modified document; FALSE when the user cancelled.
    BOOL SaveAllModified() override;
    // Closes every document, oldest first.
    void CloseAllDocuments() override;
    // The platform's save dialog for a document without a writable file; FALSE when cancelled.
    BOOL DoPromptFileName(CString& fileName, UINT titleId, BOOL open, CDocTemplate* docTemplate) override;
    CMDIFrameWnd* GetMainFrame() const override { return m_pMainWnd; }

    // Reads the recent-file list (of that many entries) and "PreviewPages" from the profile.
    void LoadStdProfileSettings(size_t maxRecentFiles);
    // Writes them back: the recent-file section rewritten whole, "PreviewPages" when not 0.
    void SaveStdProfileSettings();
    // The profile file: the exe name with ".INI", in $XDG_CONFIG_HOME (default ~/.config).
    CString GetProfilePath() const;
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // $XDG_CONFIG_HOME, with its default: where the profile lives.
    static CString ConfigHome();

    CMDIFrameWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;
    // How the main window is shown at the end of the start (SW_HIDE: never).
    int m_nCmdShow = 1;
    // The base name of the program file.
    CString m_strExeName = "Tavix";
    int m_nNumPreviewPages = 0;
    BOOL m_bWriteProfileAtExit = TRUE;

protected:
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    // The printer-setup dialog; the chosen printer is where later prints start.
    void OnFilePrintSetup();
    void OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<std::string> m_arguments;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
};

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

CWinApp* AfxGetApp();
CMDIFrameWnd* AfxGetMainWnd();
