#pragma once
// The framework's view: a window that shows a document inside a document window, and
// prints it: the print commands call the printing hooks, which a view overrides.

#include <vector>

#include "platform/print_preview.h"
#include "platform/wnd.h"

class CDocument;
class CMDIChildWnd;
class CView;
class CDC;
struct CPrintInfo;
class QPainter;

// A document as its windows see it: the next stop of their commands, its title, its views
// in order, and what closing one of its windows does. CDocument is the one.
class CViewSite : public CCmdTarget {
public:
    virtual const CString& GetTitle() const = 0;
    virtual const std::vector<CView*>& GetViews() const = 0;
    virtual void RemoveView(CView* view) = 0;
    // TRUE when the frame may close: the document's last frame asks about its changes first.
    virtual BOOL CanCloseFrame(CMDIChildWnd* frame) = 0;
    virtual void OnCloseDocument() = 0;
    // Opens a further window on the document and activates it; FALSE when none can be made.
    virtual BOOL OpenNewFrame() = 0;
};

class CView : public CWnd, public CPrintout {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The same document, as this view and its frame call it.
    CViewSite* GetSite() const { return m_pSite; }
    CMDIChildWnd* GetParentFrame() const { return m_pFrame; }

    // Makes the view's widget as a child of the frame's.
    virtual void Create(QWidget* parent) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, long hint);

    // The document first, then the view's own table.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override;

    // Printing hooks, in the order they run: choose the printer (FALSE stops), begin, then
    // for each page say whether it exists (OnPrepareDC sets info->m_bContinuePrinting) and
    // print it, clean up. OnPrint paints info->m_nCurPage.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) {}
    // By default a page exists up to the last page set.
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info) {}
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) {}

    // Makes info's printer: print preview takes the default printer, a direct print the
    // printer of AfxGetDirectPrinter, else the print dialog chooses. FALSE when cancelled
    // or when no printer can be had, which "printing cannot start" has told the user.
    BOOL DoPreparePrinting(CPrintInfo* info);
    // The printout through the hooks, for print preview.
    void BeginPrintout(CPrintInfo& info) override;
    void EndPrintout(CPrintInfo& info) override;
    bool HasPage(CPrintInfo& info, UINT page) override;
    void PrintPages(QPainter& painter, CPrintInfo& info, UINT fromPage = 0, UINT toPage = 0) override;

    // ID_FILE_PRINT (with the print dialog) and ID_FILE_PRINT_DIRECT (without): the pages
    // go out one by one under the printing dialog, whose Cancel aborts the printer's job.
    void OnFilePrint(UINT id) override;
    void OnFilePrintPreview();
    QWidget* GetPrintoutWidget() const override { return GetWidget(); }

protected:
    void PostNcDestroy() override;

private:
    friend class CDocument;
    friend class CDocTemplate;
    CDocument* m_pDocument = nullptr;
    CViewSite* m_pSite = nullptr;
    CMDIChildWnd* m_pFrame = nullptr;
};
