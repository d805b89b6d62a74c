#include "platform/view.h"

#include "platform/document.h"

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, long)
{
    if (QWidget* widget = GetWidget())
        widget->update();
}

BOOL CView::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, msg, ui);
}

void CView::PostNcDestroy()
{
    delete this;
}
