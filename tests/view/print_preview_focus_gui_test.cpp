// The keyboard in print preview: the focus stays in the preview and its bar, and nothing
// reaches the document's view it covers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>
#include <set>
#include <vector>

#include "platform/command_ui.h"
#include "platform/find_dialog.h"
#include "platform/print.h"
#include "platform/print_preview.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"

namespace {

class PreviewFocus : public PrintoutTest {
protected:
    // Finds a menu item by its command number, so the tests do not depend on its wording or
    // position. Returns null when the menu has no such item, which callers check before use.
    static QAction* ItemOf(QMenu* menu, UINT id)
    {
        for (QAction* action : menu->actions())
            if (CommandIdOf(action) == id)
                return action;
        return nullptr;
    }
};

TEST_F(PreviewFocus, TabStaysInThePreviewAndKeysNeverReachTheView)
{
    ActiveView()->SetWindowText("#!/usr/bin/perl\r\n");
    Command(ID_FILE_PRINT_PREVIEW);
    // A QPointer turns null when the preview is destroyed, which is how the test later sees that
    // Escape closed it.
    QPointer<CPreviewView> preview = CPreviewView::Current();
    ASSERT_NE(preview, nullptr);
    // Qt reports a focus widget only while one of its windows is active, so the preview's window
    // is activated before any key is pressed.
    QApplication::setActiveWindow(preview->window());
    ProcessEvents();
    QWidget* view = ActiveView()->GetEditCtrl();

    std::set<QWidget*> reached;
    for (int step = 0; step < 12; ++step) {
        // Three steps forward and one back, repeated three times. Shift+Tab arrives in Qt as
        // Backtab with the Shift modifier, so both directions are tried.
        PressAtFocus(step % 4 == 3 ? Qt::Key_Backtab : Qt::Key_Tab, step % 4 == 3 ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && preview->isAncestorOf(focus)) << "step " << step;
        reached.insert(focus);
    }
    // Staying inside is not enough, since a focus that never moved would pass too. Both buttons
    // must have been reached along the way.
    EXPECT_TRUE(reached.count(preview->Button(ID_FILE_PRINT)));
    EXPECT_TRUE(reached.count(preview->Button(AFX_ID_PREVIEW_CLOSE)));

    // The focus given to the view behind (by a window coming back, say) goes to the pages, and
    // a key sent to the view changes nothing.
    view->setFocus(Qt::ActiveWindowFocusReason);
    ProcessEvents();
    EXPECT_TRUE(preview->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == preview->PreviewWidget());
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
    // Sent straight to the view, past the focus, so the view itself has to ignore the key. The
    // next line presses the same key where the focus really is.
    QApplication::sendEvent(view, &typed);
    PressAtFocus(Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("#!/usr/bin/perl\r\n"));

    // Nor do the window's accelerators of the edit commands.
    QApplication::clipboard()->setText(QStringLiteral("Z"));
    // Accelerators belong to the window and work wherever the focus is, so they need a check apart
    // from plain typing. A paste getting through would put the Z into the text.
    PressAtFocus(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("#!/usr/bin/perl\r\n"));

    PressAtFocus(Qt::Key_Escape);
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(QApplication::focusWidget(), view);
    // The preview gone, the same keys edit again.
    PressAtFocus(Qt::Key_V, Qt::ControlModifier);
    // The Z lands at the very start, which also shows that the keys pressed during the preview did
    // not move the caret.
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("Z#!/usr/bin/perl\r\n"));
}

TEST_F(PreviewFocus, MenuItemsThatEditTheCoveredViewAreGreyedAndDoNothing)
{
    Type("print 1;");
    // With typed text, a selection and a filled clipboard the edit commands have something to work
    // on, so a greyed item is due to the preview and not to a lack of material.
    Select(ActiveView(), 0, 5);
    QApplication::clipboard()->setText(QStringLiteral("Z"));
    const CString text = ActiveView()->GetWindowText();
    Command(ID_FILE_PRINT_PREVIEW);
    QPointer<CPreviewView> preview = CPreviewView::Current();
    ASSERT_NE(preview, nullptr);

    const struct {
        const char* popup;
        std::vector<UINT> items;
    } menus[] = {
        {"編集(&E)", {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}},
        {"検索(&S)", {ID_EDIT_FIND, ID_EDIT_REPEAT, ID_EDIT_REPLACE}},
    };
    for (const auto& menu : menus) {
        for (UINT id : menu.items) {
            SCOPED_TRACE(id);
            // The popup is opened afresh for every item, so each state is judged as the user would
            // find it.
            QMenu* popup = OpenPopup(QString::fromUtf8(menu.popup));
            ASSERT_NE(popup, nullptr);
            QAction* item = ItemOf(popup, id);
            ASSERT_NE(item, nullptr);
            EXPECT_FALSE(item->isEnabled());
            // Clicked all the same, it changes nothing and opens nothing.
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(item).center());
            ProcessEvents();
            popup->hide();
            // Sending the command directly goes round the greyed menu item, so the command itself
            // has to do nothing while the preview is up.
            MainFrame()->OnCommand(id);
            ProcessEvents();
            EXPECT_EQ(ActiveView()->GetWindowText(), text);
            EXPECT_EQ(ActiveView()->GetEditCtrl()->SelectionStart(), 0u);
            EXPECT_EQ(ActiveView()->GetEditCtrl()->SelectionEnd(), 5u);
            // No dialog or message may have been asked for, and the same preview must still be in
            // front.
            EXPECT_TRUE(ui.calls.empty());
            EXPECT_EQ(CEditView::GetFindReplaceDialog(), nullptr);
            EXPECT_EQ(preview.data(), CPreviewView::Current());
        }
    }
    // The document's own commands stay in reach.
    EXPECT_TRUE(State(ID_MODE_UNIX).enabled);

    preview->OnPreviewClose();
    ProcessEvents();
    QMenu* edit = OpenPopup(QStringLiteral("編集(&E)"));
    ASSERT_NE(edit, nullptr);
    QAction* paste = ItemOf(edit, ID_EDIT_PASTE);
    ASSERT_TRUE(paste && paste->isEnabled());
    // The selection of "print" has outlasted the preview, so the paste replaces it and "print 1;"
    // becomes "Z 1;".
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(paste).center());
    ProcessEvents();
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("Z 1;"));
}

TEST_F(PreviewFocus, AReplaceDialogLeftOpenChangesNothingBehindThePreview)
{
    Type("print 1;");
    Command(ID_EDIT_REPLACE);
    CFindReplaceDialog* replace = CEditView::GetFindReplaceDialog();
    ASSERT_NE(replace, nullptr);
    // The text does contain a "1", at position 6, so a search or replacement that got through
    // would move the selection or alter the text.
    replace->FindEdit()->setText(QStringLiteral("1"));
    replace->ReplaceEdit()->setText(QStringLiteral("2"));
    Select(ActiveView(), 0, 5);
    Command(ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(CPreviewView::Current(), nullptr);
    // Its buttons beep and neither search nor replace.
    for (QPushButton* button : {replace->FindNextButton(), replace->ReplaceButton(), replace->ReplaceAllButton()})
        button->click();
    // One beep for each of the three buttons: the click is answered, but not carried out.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("print 1;"));
    EXPECT_EQ(ActiveView()->GetEditCtrl()->SelectionStart(), 0u);
    EXPECT_EQ(ActiveView()->GetEditCtrl()->SelectionEnd(), 5u);

    CPreviewView::Current()->OnPreviewClose();
    ProcessEvents();
    // The same dialog works again once the preview is closed, with both of its texts still filled
    // in, so it was only held back and not disconnected.
    replace->ReplaceAllButton()->click();
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("print 2;"));
    replace->close();
}

} // namespace
