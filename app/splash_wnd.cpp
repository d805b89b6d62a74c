// The splash screen: its picture, its timer and the first key or click that ends it.
#include "app/splash_wnd.h"

#include <QEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/frame.h"
#include "platform/resources.h"
#include "platform/winapp.h"
#include "res/resource.h"

namespace {

constexpr int kSplashMilliseconds = 2000;

// The splash's window: no border, no caption, the picture drawn over its whole area.
class SplashWindow : public QWidget {
public:
    SplashWindow(CSplashWnd* owner, QWidget* parent)
        : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_owner(owner)
    {
        // The picture covers the window, so nothing is erased first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_owner->OnPaint(painter);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate))
            QTimer::singleShot(0, this, [this] { raise(); });
        return QWidget::eventFilter(watched, event);
    }

private:
    CSplashWnd* m_owner;
};

// Centres the window on its owner when that is shown and not minimised, else on the
// screen's work area; in both cases the window stays inside the work area.
void CenterWindow(QWidget* window)
{
    QWidget* owner = window->parentWidget();
    const bool onOwner = owner && owner->isVisible() && !owner->isMinimized();
    QScreen* screen = onOwner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect workArea = screen->availableGeometry();
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(onOwner ? owner->frameGeometry().center() : workArea.center());
    int left = std::min(placed.left(), workArea.right() + 1 - placed.width());
    int top = std::min(placed.top(), workArea.bottom() + 1 - placed.height());
    window->move(std::max(left, workArea.left()), std::max(top, workArea.top()));
}

bool IsWindowObject(QObject* receiver)
{
    return receiver && (receiver->isWidgetType() || receiver->isWindowType());
}

}  // namespace

BOOL CSplashWnd::s_bSplashEnabled = FALSE;
CSplashWnd* CSplashWnd::s_pSplashWnd = nullptr;

CSplashWnd::CSplashWnd()
{
    s_pSplashWnd = this;
}

CSplashWnd::~CSplashWnd()
{
    if (s_pSplashWnd == this)
        s_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(BOOL enable)
{
    s_bSplashEnabled = enable;
}

void CSplashWnd::ShowSplashScreen(CWnd* owner)
{
    if (!s_bSplashEnabled || s_pSplashWnd)
        return;
    auto* splash = new CSplashWnd;
    if (!splash->Create(owner)) {
        // A failed creation may already have ended the object with its window.
        if (s_pSplashWnd == splash)
            delete splash;
        return;
    }
    splash->UpdateWindow();
}

BOOL CSplashWnd::Create(CWnd* owner)
{
    m_bitmap = AfxLoadBitmap(IDB_SPLASH);
    if (m_bitmap.isNull())
        return FALSE;
    QWidget* ownerWidget = owner ? owner->GetWidget() : nullptr;
    auto* window = new SplashWindow(this, ownerWidget);
    AttachWidget(window);
    window->setFixedSize(m_bitmap.deviceIndependentSize().toSize());
    if (ownerWidget) {
        // Qt makes the splash transient for its owner when it shows, but only when the owner,
        // shown only later, has its native window by then. (Asking the splash itself for its
        // window id would turn the owner's child widgets into native windows.)
        ownerWidget->window()->winId();
        // A window manager may still stack the owner on top when it maps later; the splash
        // goes back above it each time the owner shows or comes to the front.
        ownerWidget->window()->installEventFilter(window);
    }
    if (OnCreate() == -1) {
        delete window;
        return FALSE;
    }
    window->show();
    return TRUE;
}

int CSplashWnd::OnCreate()
{
    CenterWindow(GetWidget());
    m_timer = new QTimer(GetWidget());
    m_timer->setInterval(kSplashMilliseconds);
    QObject::connect(m_timer, &QTimer::timeout, GetWidget(), [this] { OnTimer(); });
    m_timer->start();
    return 0;
}

void CSplashWnd::OnPaint(QPainter& painter)
{
    painter.drawPixmap(0, 0, m_bitmap);
}

void CSplashWnd::OnTimer()
{
    HideSplashScreen();
}

BOOL CSplashWnd::PreTranslateAppMessage(QObject* receiver, QEvent* event)
{
    if (!s_pSplashWnd || s_pSplashWnd->m_bEnded || !IsWindowObject(receiver))
        return FALSE;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        s_pSplashWnd->HideSplashScreen();
        return TRUE;
    case QEvent::ShortcutOverride:
        // Taken by the window, so that an accelerator's key arrives as a key press, which
        // ends the splash and goes no further, instead of running its command.
        event->accept();
        return TRUE;
    default:
        return FALSE;
    }
}

void CSplashWnd::HideSplashScreen()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (m_timer)
        m_timer->stop();
    if (IsWindow()) {
        // The window is deleted at the next turn of the event loop, as the event that ended
        // the splash may still be on its way to it; PostNcDestroy then ends this object.
        DestroyWindow();
    } else {
        delete this;
    }
    if (CMDIFrameWnd* mainWindow = AfxGetMainWnd())
        mainWindow->UpdateWindow();
}

void CSplashWnd::PostNcDestroy()
{
    delete this;
}
