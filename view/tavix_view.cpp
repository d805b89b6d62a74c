#include "view/tavix_view.h"

#include "platform/stdids.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CTavixView, CEditView)
    ON_COMMAND(ID_TOOLS_FONT, OnToolsFont)
END_MESSAGE_MAP()

CTavixView::CTavixView() = default;
CTavixView::~CTavixView() = default;

void CTavixView::Create(QWidget* parent)
{
    CEditView::Create(parent);
}

void CTavixView::OnInitialUpdate()
{
    CEditView::OnInitialUpdate();
}

void CTavixView::OnToolsFont() {}
