#pragma once
// The framework's document and document template. A document keeps its path name, title,
// modified flag and the list of its views; the template creates documents with their
// frames and views, numbers new documents and owns the open ones.

#include <functional>
#include <memory>
#include <vector>

#include "platform/view.h"

class CMDIChildWnd;
class CMDIFrameWnd;
class CDocTemplate;
class TextBuffer;

class CDocument : public CViewSite {
public:
    CDocument();
    ~CDocument() override;

    const CString& GetPathName() const { return m_strPathName; }
    // Sets path name and title (the file's name); with addToMRU the path joins the recent-file list.
    virtual void SetPathName(const CString& path, BOOL addToMRU = TRUE);
    const CString& GetTitle() const override { return m_strTitle; }
    virtual void SetTitle(const CString& title);

    // Read from the text's save point: undoing back to the saved text clears it, and a text
    // that is set (a load) is unmodified. FALSE puts the save point at the text as it stands;
    // TRUE makes the text modified until the next save point, wherever undo takes it.
    BOOL IsModified() const;
    void SetModifiedFlag(BOOL modified = TRUE);

    // Views in the order they were attached; the first is the document's view.
    const std::vector<CView*>& GetViews() const override { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void AddView(CView* view);
    void RemoveView(CView* view) override;
    void UpdateAllViews(CView* sender, long hint = 0);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // The document's text, which every one of its edit views shows and edits.
    const std::shared_ptr<TextBuffer>& GetTextBuffer() const { return m_text; }

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char* pathName);
    virtual BOOL OnSaveDocument(const char* pathName);
    // Closes every window of the document, then deletes it.
    void OnCloseDocument() override;

    // The question before a modified document closes: TRUE to go on (saved or not), FALSE to stay.
    virtual BOOL SaveModified();
    // The same question with the save it leads to given: TRUE to go on (saved, or not to
    // be saved), FALSE to stay (cancelled, or save said FALSE). Unmodified: nothing is asked.
    BOOL SaveModifiedBy(const std::function<BOOL()>& save);
    // Save to the path name when its file can be written, else through the save dialog.
    // FALSE also when CanOverwriteFileOnDisk said no.
    BOOL DoFileSave();
    // Asked before a save onto the document's own file (never by a save to a name chosen
    // in the save dialog): FALSE leaves the file and the changes as they are.
    virtual BOOL CanOverwriteFileOnDisk(const CString& path) { return TRUE; }
    // Activates the document's first window (and the main window with it).
    void ActivateFirstFrame();
    // Save to path, or, with an empty path, to a name asked in the save dialog.
    BOOL DoSave(const CString& path, BOOL replace = TRUE);
    // TRUE when the frame may close: the document's last frame asks SaveModified first.
    BOOL CanCloseFrame(CMDIChildWnd* frame) override;
    // A further window with its own view, made by the template.
    BOOL OpenNewFrame() override;

    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override;

protected:
    void OnFileClose();

    DECLARE_MESSAGE_MAP()

private:
    friend class CDocTemplate;
    // Asks "save the changes?" about this document: IDYES, IDNO or IDCANCEL.
    int AskToSaveChanges() const;
    CString m_strPathName;
    CString m_strTitle;
    std::vector<CView*> m_views;
    std::shared_ptr<TextBuffer> m_text;
    CDocTemplate* m_pDocTemplate = nullptr;
    bool m_bClosing = false;
};

// Field indexes of the document string.
enum class DocStringIndex { windowTitle = 0, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

// What a template's documents and windows need of the application around them: the
// recent-file list, the save dialog, and the main frame their windows go in. CWinApp is the
// one; a template without one adds nothing to a list, saves no untitled document and makes
// no window.
class CDocTemplateHost {
public:
    virtual void AddToRecentFileList(const CString& pathName) = 0;
    // The save (or open) dialog; FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT titleId, BOOL open, CDocTemplate* docTemplate) = 0;
    virtual CMDIFrameWnd* GetMainFrame() const = 0;

protected:
    ~CDocTemplateHost() = default;
};

class CDocTemplate : public CCmdTarget {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
    ~CDocTemplate() override;

    void SetHost(CDocTemplateHost* host) { m_pHost = host; }
    // The host's recent-file list and save dialog, as the documents reach them.
    void AddToRecentFileList(const CString& pathName);
    BOOL DoPromptFileName(CString& fileName, UINT titleId, BOOL open);
    CString GetDocString(DocStringIndex index) const;

    // Documents in the order they were created.
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }
    // The open document with this file (paths compared with symlinks resolved), or null;
    // except is never the answer.
    CDocument* FindDocument(const CString& path, const CDocument* except = nullptr) const;
    // A new window with a new document; with a path the file is loaded into it. Null on failure;
    // a file error raised by the load leaves this function after the window is gone.
    CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE);
    // A further window with its own view on the document; null when it cannot be made.
    CMDIChildWnd* CreateNewFrame(CDocument* document);
    void InitialUpdateFrame(CMDIChildWnd* frame, CDocument* document, BOOL makeVisible = TRUE);

    // Asks about every modified document, oldest first; FALSE when the user cancelled.
    BOOL SaveAllModified();
    // Closes every document, oldest first.
    void CloseAllDocuments();

    // Takes a new document into the template's list; the template deletes it at its end.
    void AddDocument(CDocument* document);
    void RemoveDocument(CDocument* document);

private:
    UINT m_nIDResource;
    CDocTemplateHost* m_pHost = nullptr;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::vector<CDocument*> m_documents;
    UINT m_nUntitledCount = 0;
};

using CMultiDocTemplate = CDocTemplate;
