// The document window: a QMdiSubWindow in the main frame's MDI area around one view, its
// caption, its place on the command route and its close box.
#include "platform/frame.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMenu>

#include "files/display_name.h"
#include "files/file_drop.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/view.h"

namespace {

const char* const kChildFrameProperty = "tavixChildFrame";

// Sends the close box to the frame's own close logic, which may keep the window open.
class CloseInterceptor : public QObject {
public:
    CloseInterceptor(QObject* parent, std::function<void()> onClose)
        : QObject(parent), m_onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched == parent()) {
            event->ignore();
            m_onClose();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClose;
};

}  // namespace

CMDIChildWnd::~CMDIChildWnd() = default;

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const
{
    return static_cast<QMdiSubWindow*>(GetWidget());
}

BOOL CMDIChildWnd::Create(CMDIFrameWnd* mainFrame, CView* view)
{
    if (!mainFrame || !mainFrame->GetMdiArea())
        return FALSE;
    m_pMDIFrame = mainFrame;
    auto* subWindow = new QMdiSubWindow;
    subWindow->setWindowIcon(AfxLoadIcon(129));
    subWindow->setProperty(kChildFrameProperty, QVariant::fromValue(static_cast<void*>(this)));
    AttachWidget(subWindow);
    m_pView = view;
    view->Create(subWindow);
    subWindow->setWidget(view->GetWidget());
    subWindow->installEventFilter(new CloseInterceptor(subWindow, [this] { AfxRunCommand([this] { OnClose(); }); }));
    // Qt gives each window's menu Ctrl+F4 and Ctrl+W of its own; the frame's document-window
    // keys are the only ones, so that one key is never bound twice.
    if (QMenu* systemMenu = subWindow->systemMenu())
        for (QAction* action : systemMenu->actions())
            action->setShortcuts({});
    if (mainFrame->AcceptsDroppedFiles()) {
        auto open = [mainFrame](const std::vector<CString>& files) { mainFrame->OnDropFiles(files); };
        QWidget* viewWidget = view->GetWidget();
        AcceptFileDrops(viewWidget, mainFrame->GetMainWindow(), open);
        if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(viewWidget))
            AcceptFileDrops(scrollArea->viewport(), mainFrame->GetMainWindow(), open);
    }
    QRect geometry = mainFrame->NextChildGeometry();
    mainFrame->GetMdiArea()->addSubWindow(subWindow);
    subWindow->setGeometry(geometry);
    // The caption carries the document's title only while its window is not maximized.
    QObject::connect(subWindow, &QMdiSubWindow::windowStateChanged, mainFrame->SignalReceiver(),
                     [mainFrame] { mainFrame->OnUpdateFrameTitle(); });
    return TRUE;
}

void CMDIChildWnd::ActivateFrame()
{
    QMdiSubWindow* subWindow = GetSubWindow();
    if (!subWindow)
        return;
    subWindow->show();
    MDIActivate();
}

void CMDIChildWnd::MDIActivate()
{
    QMdiSubWindow* subWindow = GetSubWindow();
    if (subWindow && m_pMDIFrame) {
        m_pMDIFrame->GetMdiArea()->setActiveSubWindow(subWindow);
        m_pMDIFrame->OnActiveChildChanged();
    }
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    QMdiSubWindow* subWindow = GetSubWindow();
    CViewSite* document = m_pView ? m_pView->GetSite() : nullptr;
    if (!subWindow || !document)
        return;
    QString title = DisplayNameOf(document->GetTitle());
    const auto& views = document->GetViews();
    if (views.size() > 1) {
        auto position = std::find(views.begin(), views.end(), m_pView);
        title += QStringLiteral(":%1").arg(position - views.begin() + 1);
    }
    subWindow->setWindowTitle(title);
    if (m_pMDIFrame)
        m_pMDIFrame->OnUpdateFrameTitle();
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (m_pView && m_pView->OnCmdMsg(id, msg, ui))
        return TRUE;
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    CFrameOwner* owner = m_pMDIFrame ? m_pMDIFrame->GetOwner() : nullptr;
    return owner && owner->OnCmdMsg(id, msg, ui);
}

void CMDIChildWnd::OnClose()
{
    CViewSite* document = m_pView ? m_pView->GetSite() : nullptr;
    if (document) {
        if (!document->CanCloseFrame(this))
            return;
        if (document->GetViews().size() == 1) {
            document->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CMDIChildWnd::DestroyWindow()
{
    // The view leaves its document at once, so the document's view list is true immediately.
    if (m_pView && m_pView->GetSite())
        m_pView->GetSite()->RemoveView(m_pView);
    // The widget outlives this frame for a moment; nothing may find the frame through it.
    if (QMdiSubWindow* subWindow = GetSubWindow())
        subWindow->setProperty(kChildFrameProperty, QVariant());
    CWnd::DestroyWindow();
    if (m_pMDIFrame)
        m_pMDIFrame->OnActiveChildChanged();
}

void CMDIChildWnd::PostNcDestroy()
{
    delete this;
}

CMDIChildWnd* CMDIChildWnd::FromSubWindow(QMdiSubWindow* subWindow)
{
    if (!subWindow)
        return nullptr;
    return static_cast<CMDIChildWnd*>(subWindow->property(kChildFrameProperty).value<void*>());
}
