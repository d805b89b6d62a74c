// The main frame: its window and document area, the command route's end, the control bars
// and the message pane, dropped files, and the window commands.
#include "platform/frame.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <new>

#include "files/display_name.h"
#include "files/file.h"
#include "files/file_drop.h"
#include "files/file_reserve.h"
#include "platform/key_state.h"
#include "platform/modal.h"
#include "platform/print_preview.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "platform/view.h"

namespace {

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(CMDIFrameWnd* frame) : m_frame(frame) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The frame decides; it destroys the window itself when the close goes ahead.
        event->ignore();
        AfxRunCommand([this] { m_frame->OnClose(); });
    }

    bool event(QEvent* event) override
    {
        // Prompts go to the frame's message pane; QMainWindow would make a status bar of its own.
        if (event->type() == QEvent::StatusTip) {
            m_frame->OnStatusTip(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        }
        return QMainWindow::event(event);
    }

private:
    CMDIFrameWnd* m_frame;
};

}  // namespace

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CWnd)
    ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
    ON_COMMAND(ID_WINDOW_CASCADE, OnWindowCascade)
    ON_COMMAND(ID_WINDOW_TILE_HORZ, OnWindowTileHorz)
    ON_COMMAND(ID_WINDOW_TILE_VERT, OnWindowTileVert)
    ON_COMMAND(ID_WINDOW_ARRANGE, OnWindowArrange)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
    ON_COMMAND_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_KANA, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd()
{
    // Bars that outlive the frame object must not call back into it.
    for (CControlBar* bar : m_controlBars)
        bar->ReleaseFrame();
}

QMainWindow* CMDIFrameWnd::GetMainWindow() const
{
    return static_cast<QMainWindow*>(GetWidget());
}

BOOL CMDIFrameWnd::LoadFrame(UINT resourceId, CFrameOwner* owner)
{
    m_pOwner = owner;
    m_nResourceId = resourceId;
    auto* window = new MainWindow(this);
    AttachWidget(window);
    m_mdiArea = new QMdiArea(window);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    window->setCentralWidget(m_mdiArea);
    QObject::connect(m_mdiArea, &QMdiArea::subWindowActivated, &m_signalReceiver,
                     [this](QMdiSubWindow*) { OnActiveChildChanged(); });

    const CString& caption = AfxLoadString(resourceId);
    m_strTitle = CString(caption.substr(0, caption.find('\n')));
    window->setWindowIcon(AfxLoadIcon(resourceId));
    PlaceOnScreen(window);
    SetMenuResource(resourceId);
    InstallAccelerators(resourceId);
    InstallDocumentWindowKeys();
    OnUpdateFrameTitle();

    if (OnCreate() == -1) {
        CWnd::DestroyWindow();
        return FALSE;
    }
    // Toolbar and status bar follow the state whenever the queue is about to wait. The glib
    // dispatcher says so before it sends the posted events, the paints among them: they go
    // first, so that a key's line reaches the screen without waiting for the bars.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &m_signalReceiver,
                     [this] {
                         QCoreApplication::sendPostedEvents();
                         OnIdleUpdateCmdUI();
                     });
    return TRUE;
}

void CMDIFrameWnd::PlaceOnScreen(QMainWindow* window)
{
    // The preferred first size, made smaller where the screen's free area (without panels)
    // cannot hold it with the window manager's frame, and the frame centred in that area.
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size(900, 680);
    if (!screen) {
        window->resize(size);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize frameAllowance(16, 48);
    size = size.boundedTo(available.size() - frameAllowance).expandedTo(QSize(320, 240));
    window->resize(size);
    const QSize outer = size + frameAllowance;
    window->move(available.left() + std::max(0, (available.width() - outer.width()) / 2),
                 available.top() + std::max(0, (available.height() - outer.height()) / 2));
}

void CMDIFrameWnd::DragAcceptFiles(BOOL accept)
{
    QMainWindow* window = GetMainWindow();
    if (!window || (accept != FALSE) == m_bAcceptFiles)
        return;
    m_bAcceptFiles = accept != FALSE;
    window->setAcceptDrops(m_bAcceptFiles);
    if (m_bAcceptFiles)
        AcceptFileDrops(window, window, [this](const std::vector<CString>& files) { OnDropFiles(files); });
    else
        RefuseFileDrops(window);
}

void CMDIFrameWnd::OnDropFiles(const std::vector<CString>& files)
{
    if (QMainWindow* window = GetMainWindow()) {
        window->raise();
        window->activateWindow();
    }
    if (!m_pOwner)
        return;
    for (const CString& file : files) {
        bool opened = false;
        AfxRunCommand([&] {
            m_pOwner->OpenDocumentFile(file.c_str());
            opened = true;
        });
        // The error is reported once; the files after it are not opened.
        if (!opened)
            return;
    }
}

int CMDIFrameWnd::OnCreate()
{
    return 0;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    if (!m_mdiArea)
        return nullptr;
    // The current window stays current while the main window itself is inactive.
    CMDIChildWnd* child = CMDIChildWnd::FromSubWindow(m_mdiArea->currentSubWindow());
    if (child && child->GetSubWindow() && !child->GetSubWindow()->isHidden())
        return child;
    return nullptr;
}

QRect CMDIFrameWnd::NextChildGeometry() const
{
    return m_mdiArea ? ChildGeometry(static_cast<int>(m_mdiArea->subWindowList().size())) : QRect();
}

QRect CMDIFrameWnd::ChildGeometry(int index) const
{
    QMainWindow* window = GetMainWindow();
    if (!window || !m_mdiArea)
        return {};
    // Before the window first shows, its layout has not placed the client area yet.
    if (window->layout())
        window->layout()->activate();
    const QSize area = m_mdiArea->contentsRect().size();
    const QSize size(std::max(area.width() * 3 / 4, 160), std::max(area.height() * 3 / 4, 120));
    const int step = std::max(m_mdiArea->style()->pixelMetric(QStyle::PM_TitleBarHeight), 16);
    // Each further window one title bar down and right, starting again at the corner when the
    // next step would push it out of the area.
    const int steps = std::max(1, std::min(area.width() - size.width(), area.height() - size.height()) / step + 1);
    const int offset = (index % steps) * step;
    return QRect(QPoint(offset, offset), size);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    if (!m_mdiArea)
        return frames;
    for (QMdiSubWindow* subWindow : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (CMDIChildWnd* child = CMDIChildWnd::FromSubWindow(subWindow); child && !subWindow->isHidden())
            frames.push_back(child);
    return frames;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    // A print preview routes the commands to itself first, for menus, buttons and keys alike.
    if (CPreviewView* preview = CPreviewView::Covering(GetMainWindow()); preview && preview->OnCmdMsg(id, msg, ui))
        return TRUE;
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, msg, ui))
        return TRUE;
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    return m_pOwner && m_pOwner->OnCmdMsg(id, msg, ui);
}

void AfxRunCommand(const std::function<void()>& command)
{
    // Nothing a command throws may reach Qt's event loop, which would end the program with
    // every unsaved document.
    try {
        command();
    } catch (const CFileException& error) {
        AfxReportFileError(error);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_OK | MB_ICONSTOP);
    } catch (...) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE, MB_OK | MB_ICONSTOP);
    }
}

void CMDIFrameWnd::OnCommand(UINT id)
{
    AfxRunCommand([this, id] { ExecuteCommand(id); });
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_bInIdleUpdate || !GetMainWindow())
        return;
    m_bInIdleUpdate = true;
    ReplenishFileDescriptorReserve();
    if (m_messageSource == MessageSource::MenuPrompt && !QApplication::activePopupWidget())
        m_messageSource = MessageSource::Idle;
    if (m_messageSource == MessageSource::Idle)
        SetMessagePane(ToQString(AfxLoadString(AFX_IDS_IDLEMESSAGE)));
    for (CControlBar* bar : m_controlBars)
        if (bar->IsVisible())
            bar->OnUpdateCmdUI(*this);
    m_bInIdleUpdate = false;
}

void CMDIFrameWnd::AddControlBar(CControlBar* bar)
{
    m_controlBars.push_back(bar);
}

void CMDIFrameWnd::RemoveControlBar(CControlBar* bar)
{
    std::erase(m_controlBars, bar);
}

CControlBar* CMDIFrameWnd::GetControlBar(UINT id) const
{
    for (CControlBar* bar : m_controlBars)
        if (bar->GetDlgCtrlID() == id)
            return bar;
    return nullptr;
}

CStatusBar* CMDIFrameWnd::GetMessageBar() const
{
    return dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR));
}

void CMDIFrameWnd::EnableDocking(DWORD dockStyle)
{
    m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY;
}

void CMDIFrameWnd::DockControlBar(CControlBar* bar)
{
    QMainWindow* window = GetMainWindow();
    auto* toolBar = bar ? qobject_cast<QToolBar*>(bar->GetWidget()) : nullptr;
    if (!window || !toolBar)
        return;
    const DWORD allowed = bar->GetDockStyle() & m_dwDockStyle;
    constexpr std::pair<DWORD, Qt::ToolBarArea> kEdges[] = {
        {CBRS_ALIGN_TOP, Qt::TopToolBarArea},
        {CBRS_ALIGN_BOTTOM, Qt::BottomToolBarArea},
        {CBRS_ALIGN_LEFT, Qt::LeftToolBarArea},
        {CBRS_ALIGN_RIGHT, Qt::RightToolBarArea},
    };
    for (auto [edge, area] : kEdges) {
        if (allowed & edge) {
            window->addToolBar(area, toolBar);
            toolBar->setVisible(bar->IsVisible());
            return;
        }
    }
}

void CMDIFrameWnd::ShowControlBar(CControlBar* bar, BOOL show)
{
    if (QWidget* widget = bar ? bar->GetWidget() : nullptr)
        widget->setVisible(show != FALSE);
}

void CMDIFrameWnd::SetMessagePane(const QString& text)
{
    if (CStatusBar* bar = GetMessageBar(); bar && bar->GetCount() > 0)
        bar->SetPaneText(0, FromQString(text));
}

void CMDIFrameWnd::OnStatusTip(const QString& tip)
{
    // Qt sends an empty tip both for an item without a prompt and when the pointer leaves an
    // item; only while a menu is open does the empty text stand for an item.
    const bool inMenu = QApplication::activePopupWidget() != nullptr;
    if (tip.isEmpty() && !inMenu) {
        m_messageSource = MessageSource::Idle;
        SetMessagePane(ToQString(AfxLoadString(AFX_IDS_IDLEMESSAGE)));
        return;
    }
    m_messageSource = inMenu ? MessageSource::MenuPrompt : MessageSource::Prompt;
    SetMessagePane(tip);
}

void CMDIFrameWnd::OnBarCheck(UINT id)
{
    if (CControlBar* bar = GetControlBar(id))
        ShowControlBar(bar, !bar->IsVisible());
}

void CMDIFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui)
{
    CControlBar* bar = GetControlBar(ui->m_nID);
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->IsVisible() ? 1 : 0);
}

void CMDIFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui)
{
    LockKey key = LockKey::Caps;
    switch (ui->m_nID) {
    case ID_INDICATOR_KANA: key = LockKey::Kana; break;
    case ID_INDICATOR_CAPS: key = LockKey::Caps; break;
    case ID_INDICATOR_NUM: key = LockKey::Num; break;
    case ID_INDICATOR_SCRL: key = LockKey::Scroll; break;
    default: ui->Enable(FALSE); return;
    }
    ui->Enable(IsLockKeyOn(key));
}

void CMDIFrameWnd::OnActiveChildChanged()
{
    SetMenuResource(MDIGetActive() ? m_nResourceId + 1 : m_nResourceId);
    OnUpdateFrameTitle();
}

void CMDIFrameWnd::OnUpdateFrameTitle()
{
    QMainWindow* window = GetMainWindow();
    if (!window)
        return;
    // While a document window is maximized, Qt itself appends " - [title]" to this text.
    QString title = ToQString(m_strTitle);
    CMDIChildWnd* active = MDIGetActive();
    if (active && !active->GetSubWindow()->isMaximized() && active->GetActiveView() &&
        active->GetActiveView()->GetSite())
        title += QStringLiteral(" - ") + DisplayNameOf(active->GetActiveView()->GetSite()->GetTitle());
    window->setWindowTitle(title);
}

void CMDIFrameWnd::OnClose()
{
    if (m_pOwner && !m_pOwner->SaveAllModified())
        return;
    if (QMainWindow* window = GetMainWindow())
        window->hide();
    if (m_pOwner)
        m_pOwner->CloseAllDocuments();
    CWnd::DestroyWindow();
    QApplication::exit(0);
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* active = MDIGetActive();
    CViewSite* document = active && active->GetActiveView() ? active->GetActiveView()->GetSite() : nullptr;
    if (!document || !document->OpenNewFrame())
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
}

void CMDIFrameWnd::OnWindowCascade()
{
    // Each window takes the size a new one gets, one title bar further down and right, the
    // active one in front.
    std::vector<CMDIChildWnd*> frames = GetChildFrames();
    CMDIChildWnd* active = MDIGetActive();
    int index = 0;
    for (CMDIChildWnd* frame : frames) {
        QMdiSubWindow* subWindow = frame->GetSubWindow();
        subWindow->showNormal();
        subWindow->setGeometry(ChildGeometry(index++));
        subWindow->raise();
    }
    if (active)
        active->GetSubWindow()->raise();
}

void CMDIFrameWnd::OnWindowTileHorz()
{
    Tile(Qt::Vertical);
}

void CMDIFrameWnd::OnWindowTileVert()
{
    Tile(Qt::Horizontal);
}

void CMDIFrameWnd::Tile(Qt::Orientation direction)
{
    // In a row along the direction, each window taking an equal share of the area that way and
    // the whole of it across.
    std::vector<CMDIChildWnd*> frames = GetChildFrames();
    if (frames.empty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const bool down = direction == Qt::Vertical;
    const int share = (down ? area.height() : area.width()) / static_cast<int>(frames.size());
    int offset = 0;
    for (CMDIChildWnd* frame : frames) {
        frame->GetSubWindow()->showNormal();
        frame->GetSubWindow()->setGeometry(down ? QRect(0, offset, area.width(), share)
                                                : QRect(offset, 0, share, area.height()));
        offset += share;
    }
}

void CMDIFrameWnd::OnWindowArrange()
{
    // Minimized windows line up along the bottom edge.
    QRect area = m_mdiArea->viewport()->rect();
    int left = 0;
    for (CMDIChildWnd* frame : GetChildFrames()) {
        QMdiSubWindow* subWindow = frame->GetSubWindow();
        if (!subWindow->isMinimized())
            continue;
        QSize size = subWindow->size();
        subWindow->move(left, area.height() - size.height());
        left += size.width();
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui)
{
    ui->Enable(MDIGetActive() != nullptr);
}
