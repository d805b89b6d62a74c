// The splash screen: when it shows, what it shows, which events end it (and are dropped),
// its timer, and its place in a started editor.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/main_frame.h"
#include "app/splash_wnd.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"

// Delivers a key as the window system does: the shortcut step first, then the key press.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorepeat = false, ushort count = 1);

namespace {

// A window that owns the splash, as the main frame does at start-up.
class OwnerWnd : public CWnd {
public:
    // The widget is never shown here; the splash is a top-level window of its own and appears
    // although its owner is hidden.
    OwnerWnd() { AttachWidget(new QWidget); }
};

// Brings the static splash state back to "none shown, switched off". Hiding comes first, as it
// only asks for the deletion; the flush then carries it out. A test that wants another splash
// afterwards has to switch it on again.
void EndAnySplash()
{
    if (CSplashWnd::s_pSplashWnd)
        CSplashWnd::s_pSplashWnd->HideSplashScreen();
    // Without a running event loop, processEvents() may leave deferred deletions waiting. Naming
    // the event type carries them out, and the null receiver means for every object.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CSplashWnd::EnableSplashScreen(FALSE);
}

// Null when there is no splash. Fetch it again after events have run, since the window may have
// been deleted by then.
QWidget* SplashWindow()
{
    return CSplashWnd::s_pSplashWnd ? CSplashWnd::s_pSplashWnd->GetWidget() : nullptr;
}

// True once the splash object is gone, after the deferred deletion of its window.
bool SplashGoneAfterEvents()
{
    // This does more than look: it runs the pending deletions, so checks on the window itself have
    // to come before it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return CSplashWnd::s_pSplashWnd == nullptr;
}

// The switch and the splash pointer are static in CSplashWnd and outlive a test, so SetUp turns
// the switch on and TearDown clears both.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { CSplashWnd::EnableSplashScreen(TRUE); }
    void TearDown() override { EndAnySplash(); }

    // A member is destroyed after TearDown, so the splash has been ended by its own route before
    // its owner goes.
    OwnerWnd owner;
};

TEST_F(SplashTest, ShowsThePictureFramelessInTheMiddleOfTheWorkArea)
{
    CSplashWnd::ShowSplashScreen(&owner);
    QWidget* window = SplashWindow();
    ASSERT_NE(window, nullptr);
    const QPixmap picture = AfxLoadBitmap(IDB_SPLASH);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), picture.size());
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of play, because QRect::center() rounds down. With a work area 1921 wide (centre
    // 960) and a picture 400 wide placed at 760, the picture's centre is 959.
    EXPECT_LE(std::abs(window->geometry().center().x() - workArea.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - workArea.center().y()), 1);
    // Images in different formats compare as unequal, so both are brought to RGB32, which also
    // leaves alpha out of the comparison.
    EXPECT_EQ(window->grab().toImage().convertToFormat(QImage::Format_RGB32),
              picture.toImage().convertToFormat(QImage::Format_RGB32));
    const QTimer* timer = CSplashWnd::s_pSplashWnd->GetTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
}

// The second call has to leave the first splash in place. The child count catches a second window
// that the static pointer would not reveal; findChildren() searches the whole tree, so the splash
// may have no child widgets either.
TEST_F(SplashTest, NeverASecondSplash)
{
    CSplashWnd::ShowSplashScreen(&owner);
    CSplashWnd* first = CSplashWnd::s_pSplashWnd;
    ASSERT_NE(first, nullptr);
    CSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, first);
    EXPECT_EQ(owner.GetWidget()->findChildren<QWidget*>().size(), 1);
}

TEST_F(SplashTest, DisabledShowsNothing)
{
    CSplashWnd::EnableSplashScreen(FALSE);
    CSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
    EXPECT_TRUE(owner.GetWidget()->findChildren<QWidget*>().isEmpty());
}

TEST_F(SplashTest, PressesEndItAndAreDroppedOtherInputIsNot)
{
    // Events are held by pointer so that key and mouse events fit in one table and each row owns
    // its own.
    auto key = [](QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return std::make_unique<QKeyEvent>(type, code, modifiers);
    };
    auto mouse = [](QEvent::Type type, Qt::MouseButton button) {
        return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    };
    struct Case {
        const char* name;
        std::unique_ptr<QEvent> event;
        // Expected both as the return value, meaning the event is dropped, and as the end of the
        // splash.
        bool ends;
    };
    // In a real double click a plain press comes first and would already have ended the splash, so
    // the double-click event itself need not.
    Case cases[] = {
        {"key", key(QEvent::KeyPress, Qt::Key_A), true},
        {"Alt+F", key(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier), true},
        {"F10", key(QEvent::KeyPress, Qt::Key_F10), true},
        {"left button", mouse(QEvent::MouseButtonPress, Qt::LeftButton), true},
        {"right button", mouse(QEvent::MouseButtonPress, Qt::RightButton), true},
        {"middle button", mouse(QEvent::MouseButtonPress, Qt::MiddleButton), true},
        {"caption click", mouse(QEvent::NonClientAreaMouseButtonPress, Qt::LeftButton), true},
        {"key release", key(QEvent::KeyRelease, Qt::Key_A), false},
        {"button release", mouse(QEvent::MouseButtonRelease, Qt::LeftButton), false},
        {"double click", mouse(QEvent::MouseButtonDblClick, Qt::LeftButton), false},
        {"mouse move", mouse(QEvent::MouseMove, Qt::NoButton), false},
    };
    // Belongs neither to the splash nor to its owner: a press ends the splash whichever window it
    // is meant for.
    QWidget otherWindow;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSplashWnd::ShowSplashScreen(&owner);
        ASSERT_NE(CSplashWnd::s_pSplashWnd, nullptr);
        EXPECT_EQ(CSplashWnd::PreTranslateAppMessage(&otherWindow, c.event.get()), c.ends ? TRUE : FALSE);
        // Has to come before SplashGoneAfterEvents(), which deletes the window. Until then an
        // ended splash may still exist but must be hidden.
        EXPECT_EQ(SplashWindow() && SplashWindow()->isVisible(), !c.ends) << "the window goes at once";
        EXPECT_EQ(SplashGoneAfterEvents(), c.ends);
        // The rows that do not end the splash leave it up, so it is cleared here. That also turns
        // the switch off, hence the next line; otherwise the following row would get no splash.
        EndAnySplash();
        CSplashWnd::EnableSplashScreen(TRUE);
    }
}

TEST_F(SplashTest, PressOnTheSplashItselfEndsIt)
{
    CSplashWnd::ShowSplashScreen(&owner);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The target of the press is the very window that is going away, so its deletion has to wait
    // until the event has been handled.
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(SplashWindow(), &press));
    EXPECT_TRUE(SplashGoneAfterEvents());
}

// No deletions are run between the two calls. The end of the splash must therefore be noted at the
// first press, or the user's next key would be swallowed too.
TEST_F(SplashTest, OnlyTheFirstPressIsDropped)
{
    CSplashWnd::ShowSplashScreen(&owner);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(owner.GetWidget(), &press));
    // The window waits for deletion, and the next press already acts.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(owner.GetWidget(), &press));
}

TEST_F(SplashTest, TimerEndsIt)
{
    CSplashWnd::ShowSplashScreen(&owner);
    ASSERT_NE(CSplashWnd::s_pSplashWnd, nullptr);
    QElapsedTimer waited;
    waited.start();
    // The timer is set to 2000 ms; the limit of 10000 ms leaves room for a slow machine and keeps
    // a dead timer from hanging the run.
    while (CSplashWnd::s_pSplashWnd && waited.elapsed() < 10000) {
        // Lets the timer fire. The deletion it leads to is flushed separately on the next line.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
}

TEST_F(SplashTest, EndsWithItsOwner)
{
    auto shortLivedOwner = std::make_unique<OwnerWnd>();
    CSplashWnd::ShowSplashScreen(shortLivedOwner.get());
    ASSERT_NE(CSplashWnd::s_pSplashWnd, nullptr);
    shortLivedOwner.reset();
    // No events are run after the owner is destroyed: its destruction alone must clear the static
    // pointer, which would otherwise dangle.
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
}

//--------------------------------------------------------------------------------------

class SplashInEditorTest : public EditorTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which starts the editor.
        keepSplash = true;
        EditorTest::SetUp();
        // A failed assertion in SetUp skips the test body, so the tests below can use the main
        // window and the splash without checking them again.
        ASSERT_TRUE(started);
        ASSERT_NE(CSplashWnd::s_pSplashWnd, nullptr);
    }
    void TearDown() override
    {
        // The main window owns the splash, so the splash is ended while the editor is still whole.
        EndAnySplash();
        EditorTest::TearDown();
    }

    CEditControl* EditControl() const { return ActiveDocument()->GetView()->GetEditCtrl(); }
};

TEST_F(SplashInEditorTest, StartShowsTheSplashOwnedByTheMainWindow)
{
    QWidget* window = SplashWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), MainFrame()->GetMainWindow());
    // The window manager learns the owner: the splash is transient for the main window.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), MainFrame()->GetMainWindow()->windowHandle());
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::SplashScreen));
    // The main window's own widgets stay inside its one native window.
    for (QWidget* child : MainFrame()->GetMainWindow()->findChildren<QWidget*>()) {
        // The splash is itself among the children found. It is a window in its own right and
        // rightly native, so windows are passed over.
        if (!child->isWindow()) {
            EXPECT_FALSE(child->testAttribute(Qt::WA_NativeWindow)) << child->metaObject()->className();
        }
    }
    // The main window was not shown yet when the splash came up.
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window->geometry().center().x() - workArea.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - workArea.center().y()), 1);
}

TEST_F(SplashInEditorTest, FirstKeyOnlyEndsTheSplashTheNextTypes)
{
    auto type = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent() goes through the application object, so an application-wide filter sees the
        // key before the edit control does.
        QApplication::sendEvent(EditControl(), &press);
        ProcessEvents();
    };
    type();
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
    // Still empty: the first "a" was dropped and not merely delivered late, since events have been
    // processed.
    EXPECT_EQ(ActiveDocument()->GetView()->GetWindowText(), "");
    type();
    EXPECT_EQ(ActiveDocument()->GetView()->GetWindowText(), "a");
}

TEST_F(SplashInEditorTest, AcceleratorOnlyEndsTheSplash)
{
    QMainWindow* mainWindow = MainFrame()->GetMainWindow();
    // Shortcuts are matched against the active window, so without this the second Ctrl+N could
    // fail for a reason unrelated to the splash.
    mainWindow->activateWindow();
    ProcessEvents();
    auto pressCtrlN = [&] {
        // A key press given to sendEvent() would bypass the shortcut step, and the accelerator
        // would not be tried at all.
        qt_handleKeyEvent(mainWindow->windowHandle(), QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
        qt_handleKeyEvent(mainWindow->windowHandle(), QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier);
        ProcessEvents();
    };
    pressCtrlN();
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
    EXPECT_EQ(Documents().size(), 1u);
    pressCtrlN();
    EXPECT_EQ(Documents().size(), 2u) << "with the splash gone the accelerator acts";
}

TEST_F(SplashInEditorTest, MainWindowIsRepaintedWhenTheSplashEnds)
{
    QMainWindow* mainWindow = MainFrame()->GetMainWindow();
    // A hidden window gets no paint events, so the count below would mean nothing.
    ASSERT_TRUE(mainWindow->isVisible());
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a paint event and 0 for others; returning false lets the
            // event go on to the window.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    mainWindow->installEventFilter(&counter);
    CSplashWnd::s_pSplashWnd->HideSplashScreen();
    // No events are processed between the two lines, so a repaint that was only queued would leave
    // the count at 0.
    EXPECT_GT(counter.paints, 0) << "painted before the call returned";
    mainWindow->removeEventFilter(&counter);
}

class SplashCommandLineTest : public EditorTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // Looks at the first character: an empty parameter stands for a start without arguments.
        if (*GetParam())
            arguments = {GetParam()};
        keepSplash = true;
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        EndAnySplash();
        EditorTest::TearDown();
    }
};

TEST_P(SplashCommandLineTest, EmbeddedOrAutomatedStartShowsNoSplash)
{
    const bool shows = std::string(GetParam()).empty();
    EXPECT_EQ(CSplashWnd::s_bSplashEnabled, shows ? TRUE : FALSE);
    EXPECT_EQ(CSplashWnd::s_pSplashWnd != nullptr, shows);
    if (!shows) {
        // Asking again after start-up shows that the switch itself is off, not just that the start
        // skipped the splash.
        CSplashWnd::ShowSplashScreen(MainFrame());
        EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr) << "disabled for the rest of the run";
    }
}

// One flag is given with a slash and one with a dash, so both prefixes are covered.
INSTANTIATE_TEST_SUITE_P(Flags, SplashCommandLineTest, ::testing::Values("", "/Embedding", "-Automation"));

}  // namespace
