#include "platform/frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include "platform/document.h"
#include "platform/file.h"
#include "platform/key_state.h"
#include "platform/modal.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "platform/view.h"
#include "platform/winapp.h"

namespace {

const char* const kCommandIdProperty = "tavixCommandId";

// The local files of a drag, as the file system's bytes, in the order given; other URLs are
// left out.
std::vector<CString> DroppedFiles(const QMimeData* data)
{
    std::vector<CString> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.emplace_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    return files;
}

// Takes drags of files on a window: they open as documents (through the main frame) and are
// never handed to the widget, so an edit control does not insert their names as text.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QObject* parent, CMDIFrameWnd* frame) : QObject(parent), m_frame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (event->type() == QEvent::DragEnter)
                m_dragFiles = DroppedFiles(drag->mimeData());
            if (m_dragFiles.empty())
                return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::DragLeave:
            m_dragFiles.clear();
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<CString> files = DroppedFiles(drop->mimeData());
            // An X drag source may no longer hand out its data once it has dropped; the
            // files read from the same drag on entering stand in for it then.
            if (files.empty())
                files = std::move(m_dragFiles);
            m_dragFiles.clear();
            if (files.empty())
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Opened after the drop has been answered, so the drag source is not kept
            // waiting by a file error's message box.
            QTimer::singleShot(0, m_frame->GetMainWindow(), [frame = m_frame, files] { frame->OnDropFiles(files); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    CMDIFrameWnd* m_frame;
    std::vector<CString> m_dragFiles;   // of the drag now over the window
};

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

// Reflects a CCmdUI onto a QAction.
class ActionCmdUI : public CCmdUI {
public:
    ActionCmdUI(UINT id, QAction* action) : CCmdUI(id), m_action(action) {}
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
    void SetText(const CString& text) override
    {
        CCmdUI::SetText(text);
        m_action->setText(ToQString(text));
    }

private:
    QAction* m_action;
};

UINT ActionCommandId(const QAction* action)
{
    QVariant id = action->property(kCommandIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}

}  // namespace

void UpdateActionState(CCmdTarget& route, UINT id, QAction* action)
{
    ActionCmdUI ui(id, action);
    route.UpdateCommandUI(ui);
    // An update handler that says nothing about enabling leaves the command enabled.
    action->setEnabled(ui.m_bEnabled);
}

//--------------------------------------------------------------------------------------
// CMDIChildWnd

CMDIChildWnd::~CMDIChildWnd() = default;

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const
{
    return static_cast<QMdiSubWindow*>(GetWidget());
}

BOOL CMDIChildWnd::Create(CView* view, CDocument* document)
{
    CMDIFrameWnd* mainFrame = AfxGetMainWnd();
    if (!mainFrame || !PreCreateWindow())
        return FALSE;
    auto* subWindow = new QMdiSubWindow;
    subWindow->setWindowIcon(AfxLoadIcon(129));
    subWindow->setProperty("tavixChildFrame", QVariant::fromValue(static_cast<void*>(this)));
    AttachWidget(subWindow);
    m_pView = view;
    view->Create(subWindow);
    subWindow->setWidget(view->GetWidget());
    subWindow->installEventFilter(new CloseInterceptor(subWindow, [this] { OnClose(); }));
    // Qt gives each window's menu Ctrl+F4 and Ctrl+W of its own; the frame's document-window
    // keys are the only ones, so that one key is never bound twice.
    if (QMenu* systemMenu = subWindow->systemMenu())
        for (QAction* action : systemMenu->actions())
            action->setShortcuts({});
    if (mainFrame->AcceptsDroppedFiles()) {
        QWidget* viewWidget = view->GetWidget();
        viewWidget->installEventFilter(new FileDropFilter(viewWidget, mainFrame));
        if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(viewWidget))
            scrollArea->viewport()->installEventFilter(new FileDropFilter(scrollArea->viewport(), mainFrame));
    }
    QRect geometry = mainFrame->NextChildGeometry();
    mainFrame->GetMdiArea()->addSubWindow(subWindow);
    subWindow->setGeometry(geometry);
    // The caption carries the document's title only while its window is not maximized.
    QObject::connect(subWindow, &QMdiSubWindow::windowStateChanged, mainFrame->GetMainWindow(),
                     [mainFrame] { mainFrame->OnUpdateFrameTitle(); });
    document->AddView(view);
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
    if (CMDIFrameWnd* mainFrame = AfxGetMainWnd(); subWindow && mainFrame) {
        mainFrame->GetMdiArea()->setActiveSubWindow(subWindow);
        mainFrame->OnActiveChildChanged();
    }
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    QMdiSubWindow* subWindow = GetSubWindow();
    CDocument* document = m_pView ? m_pView->GetDocument() : nullptr;
    if (!subWindow || !document)
        return;
    QString title = ToQString(document->GetTitle());
    const auto& views = document->GetViews();
    if (views.size() > 1) {
        auto position = std::find(views.begin(), views.end(), m_pView);
        title += QStringLiteral(":%1").arg(position - views.begin() + 1);
    }
    subWindow->setWindowTitle(title);
    if (CMDIFrameWnd* mainFrame = AfxGetMainWnd())
        mainFrame->OnUpdateFrameTitle();
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (m_pView && m_pView->OnCmdMsg(id, msg, ui))
        return TRUE;
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, msg, ui);
}

void CMDIChildWnd::OnClose()
{
    CDocument* document = m_pView ? m_pView->GetDocument() : nullptr;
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
    if (m_pView && m_pView->GetDocument())
        m_pView->GetDocument()->RemoveView(m_pView);
    // The widget outlives this frame for a moment; nothing may find the frame through it.
    if (QMdiSubWindow* subWindow = GetSubWindow())
        subWindow->setProperty("tavixChildFrame", QVariant());
    CWnd::DestroyWindow();
    if (CMDIFrameWnd* mainFrame = AfxGetMainWnd())
        mainFrame->OnActiveChildChanged();
}

void CMDIChildWnd::PostNcDestroy()
{
    delete this;
}

//--------------------------------------------------------------------------------------
// CMDIFrameWnd

namespace {

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(CMDIFrameWnd* frame) : m_frame(frame) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The frame decides; it destroys the window itself when the close goes ahead.
        event->ignore();
        m_frame->OnClose();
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

CMDIChildWnd* ChildFrameOf(QMdiSubWindow* subWindow)
{
    if (!subWindow)
        return nullptr;
    return static_cast<CMDIChildWnd*>(subWindow->property("tavixChildFrame").value<void*>());
}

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
        bar->m_pFrame = nullptr;
}

QMainWindow* CMDIFrameWnd::GetMainWindow() const
{
    return static_cast<QMainWindow*>(GetWidget());
}

BOOL CMDIFrameWnd::LoadFrame(UINT resourceId)
{
    if (!PreCreateWindow())
        return FALSE;
    m_nResourceId = resourceId;
    auto* window = new MainWindow(this);
    AttachWidget(window);
    m_mdiArea = new QMdiArea(window);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    window->setCentralWidget(m_mdiArea);
    QObject::connect(m_mdiArea, &QMdiArea::subWindowActivated, [this](QMdiSubWindow*) { OnActiveChildChanged(); });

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
    // Toolbar and status bar follow the state whenever the queue is about to wait.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, window,
                     [this] { OnIdleUpdateCmdUI(); });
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
        window->installEventFilter(new FileDropFilter(window, this));
    else
        for (FileDropFilter* filter : window->findChildren<FileDropFilter*>(Qt::FindDirectChildrenOnly))
            delete filter;
}

void CMDIFrameWnd::OnDropFiles(const std::vector<CString>& files)
{
    if (QMainWindow* window = GetMainWindow()) {
        window->raise();
        window->activateWindow();
    }
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (const CString& file : files) {
        try {
            app->OpenDocumentFile(file.c_str());
        } catch (const CFileException& error) {
            // The error is reported once; the files after it are not opened.
            AfxReportFileError(error);
            return;
        }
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
    CMDIChildWnd* child = ChildFrameOf(m_mdiArea->currentSubWindow());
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
        if (CMDIChildWnd* child = ChildFrameOf(subWindow); child && !subWindow->isHidden())
            frames.push_back(child);
    return frames;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, msg, ui))
        return TRUE;
    if (DispatchOwnMap(id, msg, ui))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, msg, ui);
}

void CMDIFrameWnd::OnCommand(UINT id)
{
    // File errors leave commands and are reported here, where the message loop would.
    try {
        ExecuteCommand(id);
    } catch (const CFileException& error) {
        AfxReportFileError(error);
    }
}

void CMDIFrameWnd::UpdateMenu(QMenu* menu)
{
    UpdateRecentFileItems(menu);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        if (UINT id = ActionCommandId(action))
            UpdateActionState(*this, id, action);
    }
    if (menu == m_windowMenu)
        UpdateWindowList();
}

void CMDIFrameWnd::UpdateRecentFileItems(QMenu* menu)
{
    // The recent-file entries stand in the place of the first one's item, one item each;
    // an entry's update handler enables it exactly while the list has it.
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
        UINT id = ActionCommandId(action);
        if (id == ID_FILE_MRU_FILE1)
            first = action;
        else if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
            delete action;
    }
    if (!first)
        return;
    QAction* previous = first;
    for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id) {
        auto* action = new QAction(menu);
        UpdateActionState(*this, id, action);
        if (!action->isEnabled()) {
            delete action;
            break;
        }
        action->setProperty(kCommandIdProperty, id);
        action->setStatusTip(ToQString(AfxCommandPrompt(id)));
        QObject::connect(action, &QAction::triggered, [this, id] { OnCommand(id); });
        QList<QAction*> actions = menu->actions();
        qsizetype after = actions.indexOf(previous) + 1;
        menu->insertAction(after < actions.size() ? actions.at(after) : nullptr, action);
        previous = action;
    }
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_bInIdleUpdate || !GetMainWindow())
        return;
    m_bInIdleUpdate = true;
    if (m_messageSource == MessageSource::MenuPrompt && !QApplication::activePopupWidget())
        m_messageSource = MessageSource::Idle;
    if (m_messageSource == MessageSource::Idle)
        SetMessagePane(ToQString(AfxLoadString(AFX_IDS_IDLEMESSAGE)));
    for (CControlBar* bar : m_controlBars)
        if (bar->IsVisible())
            bar->OnUpdateCmdUI(this);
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

void CMDIFrameWnd::SetMessageText(const CString& text)
{
    m_messageSource = MessageSource::Prompt;
    SetMessagePane(ToQString(text));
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

QMenuBar* CMDIFrameWnd::GetMenuBar() const
{
    QMainWindow* window = GetMainWindow();
    return window ? window->menuBar() : nullptr;
}

QMenu* CMDIFrameWnd::BuildPopup(const res::MenuItem& popup, QWidget* parent)
{
    auto* menu = new QMenu(ToQString(popup.text), parent);
    for (const res::MenuItem& item : popup.children) {
        switch (item.kind) {
        case res::MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case res::MenuItem::Kind::Popup:
            menu->addMenu(BuildPopup(item, menu));
            break;
        case res::MenuItem::Kind::Command: {
            QAction* action = menu->addAction(ToQString(item.text));
            action->setProperty(kCommandIdProperty, item.id);
            action->setStatusTip(ToQString(AfxCommandPrompt(item.id)));
            action->setEnabled(!item.grayed);
            UINT id = item.id;
            QObject::connect(action, &QAction::triggered, [this, id] { OnCommand(id); });
            break;
        }
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, [this, menu] {
        // The popup itself is highlighted now; it has no prompt.
        m_messageSource = MessageSource::MenuPrompt;
        SetMessagePane(QString());
        UpdateMenu(menu);
    });
    return menu;
}

void CMDIFrameWnd::SetMenuResource(UINT menuId)
{
    QMainWindow* window = GetMainWindow();
    const res::Menu* menu = AfxFindMenu(menuId);
    if (!window || !menu || menuId == m_nMenuId)
        return;
    m_nMenuId = menuId;
    auto* bar = new QMenuBar(window);
    m_windowMenu = nullptr;
    m_windowListActions.clear();
    for (const res::MenuItem& popup : menu->popups) {
        QMenu* built = BuildPopup(popup, bar);
        bar->addMenu(built);
        // The window list goes into the rightmost popup that holds window commands.
        for (const res::MenuItem& item : popup.children)
            if (item.kind == res::MenuItem::Kind::Command && item.id >= ID_WINDOW_NEW && item.id < ID_APP_ABOUT)
                m_windowMenu = built;
    }
    window->setMenuBar(bar);
}

std::vector<CommandAction> CMDIFrameWnd::MenuActions() const
{
    std::vector<CommandAction> result;
    QMenuBar* bar = GetMenuBar();
    if (!bar)
        return result;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (UINT id = ActionCommandId(action))
                result.push_back({id, action});
        }
    };
    for (QAction* top : bar->actions())
        if (top->menu())
            collect(top->menu());
    return result;
}

void CMDIFrameWnd::UpdateWindowList()
{
    for (QAction* action : m_windowListActions)
        delete action;
    m_windowListActions.clear();
    std::vector<CMDIChildWnd*> frames = GetChildFrames();
    if (frames.empty() || !m_windowMenu)
        return;
    m_windowListActions.push_back(m_windowMenu->addSeparator());
    CMDIChildWnd* active = MDIGetActive();
    int number = 1;
    for (CMDIChildWnd* frame : frames) {
        QString title = frame->GetSubWindow()->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
        action->setStatusTip(ToQString(AfxLoadString(AFX_IDS_MDICHILD)));
        action->setCheckable(true);
        action->setChecked(frame == active);
        QObject::connect(action, &QAction::triggered, [frame] { frame->MDIActivate(); });
        m_windowListActions.push_back(action);
    }
}

void CMDIFrameWnd::InstallAccelerators(UINT tableId)
{
    const res::AcceleratorTable* table = AfxFindAccelerators(tableId);
    if (!table)
        return;
    for (const res::Accelerator& entry : table->entries) {
        auto* shortcut = new QShortcut(QKeySequence(ToQString(entry.key)), GetMainWindow());
        UINT id = entry.command;
        shortcut->setProperty(kCommandIdProperty, id);
        QObject::connect(shortcut, &QShortcut::activated, [this, id] { OnCommand(id); });
        m_shortcuts.push_back(shortcut);
    }
}

void CMDIFrameWnd::InstallDocumentWindowKeys()
{
    // The desktop's keys for document windows, after the accelerators: next, previous, close.
    // Qt reports Shift+Tab as Backtab, so both spellings are bound.
    const std::pair<const char*, void (CMDIFrameWnd::*)()> keys[] = {
        {"Ctrl+F6", &CMDIFrameWnd::MDINext},
        {"Ctrl+Tab", &CMDIFrameWnd::MDINext},
        {"Ctrl+Shift+F6", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+Shift+Tab", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+Shift+Backtab", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+F4", &CMDIFrameWnd::MDICloseActive},
    };
    for (const auto& [key, handler] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), GetMainWindow());
        QObject::connect(shortcut, &QShortcut::activated, [this, handler = handler] { (this->*handler)(); });
        m_shortcuts.push_back(shortcut);
    }
}

void CMDIFrameWnd::MDINext()
{
    if (m_mdiArea && MDIGetActive())
        m_mdiArea->activateNextSubWindow();
}

void CMDIFrameWnd::MDIPrev()
{
    if (m_mdiArea && MDIGetActive())
        m_mdiArea->activatePreviousSubWindow();
}

void CMDIFrameWnd::MDICloseActive()
{
    // The same path as the window's close box.
    if (CMDIChildWnd* active = MDIGetActive())
        active->OnClose();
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
        active->GetActiveView()->GetDocument())
        title += QStringLiteral(" - ") + ToQString(active->GetActiveView()->GetDocument()->GetTitle());
    window->setWindowTitle(title);
}

void CMDIFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app && !app->SaveAllModified())
        return;
    if (QMainWindow* window = GetMainWindow())
        window->hide();
    if (app)
        app->CloseAllDocuments();
    CWnd::DestroyWindow();
    QApplication::exit(0);
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* active = MDIGetActive();
    CDocument* document = active && active->GetActiveView() ? active->GetActiveView()->GetDocument() : nullptr;
    CDocTemplate* docTemplate = document ? document->GetDocTemplate() : nullptr;
    CMDIChildWnd* frame = docTemplate ? docTemplate->CreateNewFrame(document) : nullptr;
    if (!frame) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    docTemplate->InitialUpdateFrame(frame, document);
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
    // One above the other: each window takes the full width.
    std::vector<CMDIChildWnd*> frames = GetChildFrames();
    if (frames.empty())
        return;
    QRect area = m_mdiArea->viewport()->rect();
    int height = area.height() / static_cast<int>(frames.size());
    int top = 0;
    for (CMDIChildWnd* frame : frames) {
        frame->GetSubWindow()->showNormal();
        frame->GetSubWindow()->setGeometry(0, top, area.width(), height);
        top += height;
    }
}

void CMDIFrameWnd::OnWindowTileVert()
{
    // Side by side: each window takes the full height.
    std::vector<CMDIChildWnd*> frames = GetChildFrames();
    if (frames.empty())
        return;
    QRect area = m_mdiArea->viewport()->rect();
    int width = area.width() / static_cast<int>(frames.size());
    int left = 0;
    for (CMDIChildWnd* frame : frames) {
        frame->GetSubWindow()->showNormal();
        frame->GetSubWindow()->setGeometry(left, 0, width, area.height());
        left += width;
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
