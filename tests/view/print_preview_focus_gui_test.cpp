// The keyboard in print preview: the focus stays in the preview and its bar, and nothing
// reaches the document's view it covers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <set>

#include "platform/print.h"
#include "platform/print_preview.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"

// Qt's own hook for delivering a key press through the shortcut map, as the platform does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key,
                                               Qt::KeyboardModifiers modifiers, const QString& text,
                                               bool autoRepeat, ushort count);

namespace {

class PreviewFocus : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AfxSetDirectPrinter("");
        AfxSetPreviewPages(0);
    }
    void TearDown() override
    {
        if (CPreviewView* preview = CPreviewView::Current())
            preview->OnPreviewClose();
        ProcessEvents();
        ViewTest::TearDown();
    }

    // A key as the desktop delivers it to the focus: the shortcut map first, then the press.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (!qt_sendShortcutOverrideEvent(focus, 0, key, modifiers, text, false, 1)) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
            QApplication::sendEvent(focus, &press);
        }
        ProcessEvents();
    }
};

TEST_F(PreviewFocus, TabStaysInThePreviewAndKeysNeverReachTheView)
{
    ActiveView()->SetWindowText("#!/usr/bin/perl\r\n");
    Command(ID_FILE_PRINT_PREVIEW);
    QPointer<CPreviewView> preview = CPreviewView::Current();
    ASSERT_NE(preview, nullptr);
    QApplication::setActiveWindow(preview->window());
    ProcessEvents();
    QWidget* view = ActiveView()->GetEditCtrl();

    std::set<QWidget*> reached;
    for (int step = 0; step < 12; ++step) {
        Press(step % 4 == 3 ? Qt::Key_Backtab : Qt::Key_Tab, step % 4 == 3 ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && preview->isAncestorOf(focus)) << "step " << step;
        reached.insert(focus);
    }
    EXPECT_TRUE(reached.count(preview->Button(ID_FILE_PRINT)));
    EXPECT_TRUE(reached.count(preview->Button(AFX_ID_PREVIEW_CLOSE)));

    // The focus given to the view behind (by a window coming back, say) goes to the pages, and
    // a key sent to the view changes nothing.
    view->setFocus(Qt::ActiveWindowFocusReason);
    ProcessEvents();
    EXPECT_TRUE(preview->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == preview->PreviewWidget());
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
    QApplication::sendEvent(view, &typed);
    Press(Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("#!/usr/bin/perl\r\n"));

    // Nor do the window's accelerators of the edit commands.
    QApplication::clipboard()->setText(QStringLiteral("Z"));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("#!/usr/bin/perl\r\n"));

    Press(Qt::Key_Escape);
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(QApplication::focusWidget(), view);
    // The preview gone, the same keys edit again.
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("Z#!/usr/bin/perl\r\n"));
}

} // namespace
