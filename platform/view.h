#pragma once
// The framework's view: a window that shows a document inside a document window.

#include "platform/wnd.h"

class CDocument;
class CMDIChildWnd;
class QPrinter;

class CView : public CWnd {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CMDIChildWnd* GetParentFrame() const { return m_pFrame; }

    // Makes the view's widget as a child of the frame's.
    virtual void Create(QWidget* parent) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, long hint);

    // The document first, then the view's own table.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override;

protected:
    void PostNcDestroy() override;

private:
    friend class CDocument;
    friend class CDocTemplate;
    CDocument* m_pDocument = nullptr;
    CMDIChildWnd* m_pFrame = nullptr;
};
