// The About box: opened by its command with or without documents, its texts and pictures,
// and the keys that close it.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/about_dlg.h"
#include "app/tavix_app.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"

namespace {

// Gives null when the control at that index is not a QLabel, so callers check the result before
// using it.
QLabel* Label(CDialog& dialog, size_t templateIndex)
{
    return qobject_cast<QLabel*>(dialog.GetControls().at(templateIndex));
}

class AboutTest : public EditorTest {};

TEST_F(AboutTest, CommandShowsTheAboutBoxWithAndWithoutDocuments)
{
    // The pass with documents has to come first: the other one closes them all and nothing opens
    // them again.
    for (bool withDocument : {true, false}) {
        SCOPED_TRACE(withDocument);
        if (!withDocument) {
            app->CloseAllDocuments();
            ProcessEvents();
        }
        ASSERT_EQ(Documents().empty(), !withDocument);
        EXPECT_TRUE(State(ID_APP_ABOUT).enabled);
        bool shown = false;
        // The answer is queued before the command because it is used while the command runs. It
        // writes to shown by reference, which is read only after Command has returned.
        modal.dialogAnswers.push_back([&](CDialog& dialog) {
            shown = dynamic_cast<CAboutDlg*>(&dialog) != nullptr;
            return IDOK;
        });
        Command(ID_APP_ABOUT);
        EXPECT_TRUE(shown);
        // Stops the test here when nothing was recorded, since back() on an empty list is
        // undefined.
        ASSERT_FALSE(modal.calls.empty());
        EXPECT_EQ(modal.calls.back().dialogId, IDD_ABOUTBOX);
    }
}

TEST_F(AboutTest, ShowsCaptionVersionDescriptionIconAndBanner)
{
    modal.dialogAnswers.push_back([](CDialog& dialog) {
        EXPECT_EQ(dialog.GetDialogWindow()->windowTitle(), QStringLiteral("Tavixpadの説明とﾊﾞｰｼﾞｮﾝ情報"));
        QLabel* icon = Label(dialog, 0);
        QLabel* version = Label(dialog, 1);
        QLabel* description = Label(dialog, 3);
        QLabel* banner = Label(dialog, 4);
        // The ASSERT macros return without a value and so do not compile in a lambda that returns
        // an int. The check is therefore an EXPECT, and the early return after it keeps null
        // labels from being used.
        EXPECT_TRUE(icon && version && description && banner);
        if (!icon || !version || !description || !banner)
            return IDCANCEL;
        EXPECT_EQ(version->text(), "Tavix Version 1.2");
        EXPECT_EQ(description->text(),
                  QStringLiteral("UNIX CGI用のﾏﾙﾁﾌｧｲﾙｴﾃﾞｨﾀｰです.\n"
                                 "保存する際にCR,LFをLFに置き換え、EOFも付けません.\n"
                                 "(保存するときWinﾎﾞﾀﾝが押されていれば、CR,LFで保存し、\n"
                                 "EOFも付けます.)"));
        EXPECT_NE(description->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
        EXPECT_FALSE(banner->pixmap().isNull());
        EXPECT_EQ(banner->pixmap().size(), QSize(241, 23));
        // QWidget::focusWidget tells which child holds the focus within its window, so this does
        // not depend on the window being the active one.
        EXPECT_EQ(dialog.GetDialogWindow()->focusWidget(), dialog.GetDlgItem(IDOK));
        return IDOK;
    });
    Command(ID_APP_ABOUT);
}

TEST_F(AboutTest, EnterOkEscAndCloseBoxCloseIt)
{
    enum class Action { Enter, OkButton, Escape, CloseBox };
    for (Action action : {Action::Enter, Action::OkButton, Action::Escape, Action::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(action));
        // Each action ends its dialog, so every pass builds a new one. It is shown with show() and
        // not run modally, which leaves the test in control to send the event.
        CAboutDlg dialog;
        ASSERT_TRUE(dialog.CreateDialogWindow());
        QDialog* window = dialog.GetDialogWindow();
        window->show();
        ProcessEvents();
        QWidget* focus = window->focusWidget();
        ASSERT_NE(focus, nullptr);
        // sendEvent delivers at once and does not take ownership, so both events can live on the
        // stack.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        switch (action) {
        case Action::Enter: QApplication::sendEvent(focus, &enter); break;
        case Action::OkButton: qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK))->click(); break;
        case Action::Escape: QApplication::sendEvent(focus, &escape); break;
        case Action::CloseBox: window->close(); break;
        }
        EXPECT_FALSE(window->isVisible());
        // Enter and the OK button must give IDOK; Escape and the close box must give IDCANCEL.
        EXPECT_EQ(window->result(), action == Action::Enter || action == Action::OkButton ? IDOK : IDCANCEL);
    }
}

}  // namespace
