// The main frame: its toolbar, status bar, prompts, idle update, view menu, caption and the
// window commands, in a whole editor started offscreen.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/key_state.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"

namespace {

// Drives a whole editor with commands, clicks and keys, then reads what the frame's bars, caption
// and document windows show. The helpers ask MainFrame() anew on each call, so they work only once
// the fixture has started the editor, which is why each test first asserts started. Where a test
// needs fresh button states, check marks or panes it calls OnIdleUpdateCmdUI() itself instead of
// waiting for the event loop to go idle.
class MainFrameTest : public EditorTest {
protected:
    CToolBar& ToolBar() { return MainFrame()->m_wndToolBar; }
    CStatusBar& StatusBar() { return MainFrame()->m_wndStatusBar; }
    QMainWindow* Window() { return MainFrame()->GetMainWindow(); }
    QString Caption() { return Window()->windowTitle(); }
    CString MessagePane() { return StatusBar().GetPaneText(0); }

    // Finds a button by command id, not by position. A miss is recorded with ADD_FAILURE because
    // the ASSERT macros cannot be used in a function that returns a value.
    QAction* Button(UINT id)
    {
        for (int index = 0; index < ToolBar().GetCount(); ++index)
            if (ToolBar().GetItemID(index) == id)
                return ToolBar().GetButtonAction(index);
        ADD_FAILURE() << "no button " << id;
        return nullptr;
    }

    // Goes from the document through one of its views to the frame around that view. The index
    // counts the document's own windows from 0, and at() throws for an index past the last one.
    QMdiSubWindow* SubWindowOf(CTavixDoc* document, size_t view = 0)
    {
        return document->GetViews().at(view)->GetParentFrame()->GetSubWindow();
    }

    // Compares the whole label, so the text passed in must carry the mnemonic too, as in
    // "Windows(&W)". The first match wins.
    QAction* Item(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    void CloseAllWindows()
    {
        // Cleared flags keep the close command from asking about changes. The loop below ends only
        // when the last document is gone, so a refused close would keep it running.
        for (CTavixDoc* document : Documents())
            document->SetModifiedFlag(FALSE);
        // Documents() is asked again on each turn because every close can shorten the list, and a
        // document with two windows needs two closes.
        while (!Documents().empty())
            Command(ID_FILE_CLOSE);
    }
};

void Hover(QWidget* widget)
{
    // The event goes straight to the widget without a real pointer, and sendEvent() returns after
    // it is handled, so a caller can check the message pane at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
}

void Unhover(QWidget* widget)
{
    // A leave carries no position, so a plain QEvent is enough here.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

}  // namespace

TEST_F(MainFrameTest, ToolbarHoldsTheTwelvePositionsInOrderWithButtonsOfImagePlusSeven)
{
    ASSERT_TRUE(started);
    const std::vector<UINT> expected{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR,
                                     ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR,
                                     ID_MODE_WINDOWS_BAR, ID_MODE_UNIX_BAR, ID_FILE_PRINT, ID_APP_ABOUT};
    // The loop below indexes expected by toolbar position, so a count that differs has to end the
    // test here.
    ASSERT_EQ(ToolBar().GetCount(), static_cast<int>(expected.size()));
    QToolBar* bar = ToolBar().GetToolBarCtrl();
    const QList<QAction*> barActions = bar->actions();
    ASSERT_EQ(barActions.size(), static_cast<qsizetype>(expected.size()));
    for (int index = 0; index < ToolBar().GetCount(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ToolBar().GetItemID(index), expected[index]);
        EXPECT_EQ(barActions[index]->isSeparator(), expected[index] == ID_SEPARATOR);
        // A separator position gives no action. It is covered by the isSeparator() check above and
        // has no icon or size to compare.
        if (QAction* action = ToolBar().GetButtonAction(index)) {
            EXPECT_EQ(action, barActions[index]);
            EXPECT_FALSE(action->icon().isNull());
            // The size is the image plus seven each way: 16 + 7 = 23 wide and 15 + 7 = 22 high.
            EXPECT_EQ(bar->widgetForAction(action)->size(), QSize(23, 22));
        }
    }
    EXPECT_EQ(bar->iconSize(), QSize(16, 15));
}

TEST_F(MainFrameTest, ButtonImagesAreTheStripCutInSixteenPixelSteps)
{
    ASSERT_TRUE(started);
    const QImage strip = AfxLoadBitmap(IDB_TOOLBAR).toImage();
    // Ten images of 16 pixels make the width of 160.
    ASSERT_EQ(strip.size(), QSize(160, 15));
    // Counts buttons, not positions, so a separator uses up no image. Cut stands at position 4 but
    // is the fourth button, so its image is number 3 and starts at x = 48.
    int image = 0;
    for (int index = 0; index < ToolBar().GetCount(); ++index) {
        QAction* action = ToolBar().GetButtonAction(index);
        if (!action)
            continue;
        SCOPED_TRACE(index);
        // QImage's comparison also takes in the format, so the icon's pixels are brought to the
        // strip's format first.
        const QImage shown = action->icon().pixmap(QSize(16, 15)).toImage().convertToFormat(strip.format());
        EXPECT_EQ(shown, strip.copy(image++ * 16, 0, 16, 15));
    }
    // Shows that the whole strip was used: twelve positions less two separators.
    EXPECT_EQ(image, 10);
}

TEST_F(MainFrameTest, ButtonsCarryTheToolTipAndPromptOfTheirCommand)
{
    ASSERT_TRUE(started);
    EXPECT_EQ(Button(ID_EDIT_COPY)->toolTip(), QStringLiteral("ｺﾋﾟ-"));
    EXPECT_EQ(Button(ID_MODE_WINDOWS_BAR)->toolTip(), QStringLiteral("Windowsﾃｷｽﾄでｾｰﾌﾞ"));
    EXPECT_EQ(Button(ID_FILE_NEW)->toolTip(), QStringLiteral("新規ﾌｧｲﾙ"));
    // Comparing with the mask itself demands all three bits. A test for non-zero would pass with
    // just one of them set.
    EXPECT_EQ(ToolBar().GetBarStyle() & 0x34u, 0x34u);
    for (int index = 0; index < ToolBar().GetCount(); ++index) {
        if (QAction* action = ToolBar().GetButtonAction(index)) {
            // The expected text comes from the command's own prompt, so this checks that the
            // prompt reaches the button and not how it is worded.
            EXPECT_EQ(action->statusTip(), ToQString(AfxCommandPrompt(ToolBar().GetItemID(index))));
        }
    }
}

TEST_F(MainFrameTest, ToolbarDocksAtTheTopAndMayMoveToEveryEdgeOrFloat)
{
    ASSERT_TRUE(started);
    QToolBar* bar = ToolBar().GetToolBarCtrl();
    EXPECT_EQ(Window()->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    EXPECT_TRUE(ToolBar().IsVisible());
    EXPECT_TRUE(StatusBar().IsVisible());
    // The pointers are compared because QMainWindow::statusBar() makes an empty bar when none has
    // been set, so a non-null result would prove nothing.
    EXPECT_EQ(Window()->statusBar(), StatusBar().GetStatusBarCtrl());
    EXPECT_TRUE(StatusBar().GetStatusBarCtrl()->isSizeGripEnabled());
}

TEST_F(MainFrameTest, ButtonClickSendsItsCommand)
{
    ASSERT_TRUE(started);
    ASSERT_EQ(Documents().size(), 1u);
    // trigger() does nothing on a disabled action, so the buttons' states are brought up to date
    // before the click.
    MainFrame()->OnIdleUpdateCmdUI();
    Button(ID_FILE_NEW)->trigger();
    ProcessEvents();
    EXPECT_EQ(Documents().size(), 2u);
    // The new document is the active one now, and the form button has to be enabled for it before
    // it can be clicked.
    MainFrame()->OnIdleUpdateCmdUI();
    Button(ID_MODE_WINDOWS_BAR)->trigger();
    ProcessEvents();
    // A new document starts in Unix form, so the cleared flag shows that the click reached it.
    EXPECT_FALSE(ActiveDocument()->m_bUnixMode);
}

TEST_F(MainFrameTest, DocumentButtonsAreDisabledWithoutADocumentWindow)
{
    ASSERT_TRUE(started);
    // With text on the clipboard, Paste can be disabled only for want of a document, and it can be
    // enabled again once there is one.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    CloseAllWindows();
    MainFrame()->OnIdleUpdateCmdUI();
    const std::vector<std::pair<UINT, bool>> cases{
        {ID_FILE_NEW, true},       {ID_FILE_OPEN, true},         {ID_FILE_SAVE, false},
        {ID_EDIT_CUT, false},      {ID_EDIT_COPY, false},        {ID_EDIT_PASTE, false},
        {ID_MODE_WINDOWS_BAR, false}, {ID_MODE_UNIX_BAR, false}, {ID_FILE_PRINT, false},
        {ID_APP_ABOUT, true},
    };
    for (auto [id, enabled] : cases)
        EXPECT_EQ(Button(id)->isEnabled(), enabled) << id;

    // Opening a document enables them again, although the form buttons' update handlers
    // only set check marks.
    Command(ID_FILE_NEW);
    // Opening a document does not by itself refresh the buttons for this check; the update is run
    // by hand, so the states below are those of the new document.
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_TRUE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(ID_MODE_WINDOWS_BAR)->isEnabled());
    EXPECT_TRUE(Button(ID_MODE_UNIX_BAR)->isEnabled());
    EXPECT_TRUE(Button(ID_EDIT_PASTE)->isEnabled());
}

TEST_F(MainFrameTest, FormButtonsAndModeMenuFollowTheActiveDocument)
{
    ASSERT_TRUE(started);
    CTavixDoc* windowsDoc = ActiveDocument();
    // Only the first document is switched to Windows form. The second keeps the Unix form it
    // starts with, so the two differ and a mark left over from the other document shows up.
    Command(ID_MODE_WINDOWS);
    Command(ID_FILE_NEW);
    CTavixDoc* unixDoc = ActiveDocument();
    ASSERT_NE(windowsDoc, unixDoc);

    // Checks one form in both places that show it, the toolbar buttons and the mode menu. The two
    // marks must be opposite each time, so a state with both or neither set fails.
    auto expectForm = [&](bool windows) {
        MainFrame()->OnIdleUpdateCmdUI();
        EXPECT_TRUE(Button(ID_MODE_WINDOWS_BAR)->isCheckable());
        EXPECT_EQ(Button(ID_MODE_WINDOWS_BAR)->isChecked(), windows);
        EXPECT_EQ(Button(ID_MODE_UNIX_BAR)->isChecked(), !windows);
        QMenu* mode = OpenPopup(QStringLiteral("モード(&M)"));
        // Inside the lambda this leaves only the lambda, so the test goes on with its next step
        // after a failure here.
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(Item(mode, QStringLiteral("Windows(&W)"))->isChecked(), windows);
        EXPECT_EQ(Item(mode, QStringLiteral("Unix(&U)"))->isChecked(), !windows);
        // The popup is closed before the next window is activated, so that each call opens the
        // menu afresh and reads marks made for the document active then.
        mode->hide();
        ProcessEvents();
    };
    expectForm(false);
    SubWindowOf(windowsDoc)->widget()->setFocus();
    MainFrame()->GetMdiArea()->setActiveSubWindow(SubWindowOf(windowsDoc));
    ProcessEvents();
    // Makes sure that the switch itself worked; otherwise wrong marks below could come from the
    // wrong document being active.
    ASSERT_EQ(ActiveDocument(), windowsDoc);
    expectForm(true);
    MainFrame()->GetMdiArea()->setActiveSubWindow(SubWindowOf(unixDoc));
    ProcessEvents();
    expectForm(false);
}

TEST_F(MainFrameTest, IdleUpdateRunsWhenTheEventLoopWaits)
{
    ASSERT_TRUE(started);
    // Gives the buttons a known state first, so that the change seen at the end must come from the
    // loop.
    MainFrame()->OnIdleUpdateCmdUI();
    ASSERT_TRUE(Button(ID_MODE_UNIX_BAR)->isChecked());
    // A change that no command announces: only the idle update can show it.
    ActiveDocument()->m_bUnixMode = FALSE;
    // exec() blocks once nothing is pending, which is the moment the idle update is meant for. The
    // timer ends the wait after 20 ms, and OnIdleUpdateCmdUI() is not called by hand again.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(Button(ID_MODE_WINDOWS_BAR)->isChecked());
    EXPECT_FALSE(Button(ID_MODE_UNIX_BAR)->isChecked());
}

TEST_F(MainFrameTest, ATypedKeyIsPaintedBeforeTheIdleUpdateAndTheBarsFollowBeforeTheLoopWaits)
{
    ASSERT_TRUE(started);
    CEditControl* edit = ActiveDocument()->GetView()->GetEditCtrl();
    edit->setFocus();
    Type("ab");
    // With both letters selected the caret stands in column 3 and Cut is enabled. Typing x then
    // replaces them, which moves the caret to column 2 and leaves no selection, so one key changes
    // both the pane and the button.
    edit->SetSelection(0, 2);
    ProcessEvents();
    MainFrame()->OnIdleUpdateCmdUI();
    // The pane is looked up by id, so the test does not depend on the order of the panes.
    int positionPane = -1;
    for (int index = 0; index < StatusBar().GetCount(); ++index)
        if (StatusBar().GetItemID(index) == ID_INDICATOR_POSITION)
            positionPane = index;
    ASSERT_GE(positionPane, 0);
    ASSERT_EQ(StatusBar().GetPaneText(positionPane), "行 1, 桁 3");
    ASSERT_TRUE(Button(ID_EDIT_CUT)->isEnabled());

    // What the status bar showed whenever the text was painted.
    std::vector<CString> shownAtPaint;
    class PaintWatch : public QObject {
    public:
        explicit PaintWatch(std::function<void()> seen) : m_seen(std::move(seen)) {}
        // The filter runs before the viewport handles the event, so the text noted is what the bar
        // holds as painting begins. Returning false lets the paint go ahead.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                m_seen();
            return false;
        }

    private:
        std::function<void()> m_seen;
    } watch([&] { shownAtPaint.push_back(StatusBar().GetPaneText(positionPane)); });
    // Paint events of a scrolling widget arrive at its viewport, so a filter on the edit control
    // itself would miss them.
    edit->viewport()->installEventFilter(&watch);

    QTest::keyClick(edit, Qt::Key_X);
    // The event loop turns until it waits with the bars up to date.
    QEventLoop loop;
    QTimer poll;
    // Looks at the pane every millisecond and ends the loop as soon as the new column shows.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (StatusBar().GetPaneText(positionPane) == "行 1, 桁 2")
            loop.quit();
    });
    poll.start(1);
    // Ends the loop when the pane never changes, so that the test fails on its last checks instead
    // of hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    edit->viewport()->removeEventFilter(&watch);

    EXPECT_EQ(ActiveDocument()->GetView()->GetWindowText(), "x");
    // front() needs at least one entry, and without a paint there would be no order to check.
    ASSERT_FALSE(shownAtPaint.empty());
    // The key's line reached the screen while the bar still showed the earlier place.
    EXPECT_EQ(shownAtPaint.front(), "行 1, 桁 3");
    EXPECT_EQ(StatusBar().GetPaneText(positionPane), "行 1, 桁 2");
    EXPECT_FALSE(Button(ID_EDIT_CUT)->isEnabled());
}

TEST_F(MainFrameTest, StatusBarHasTheMessagePaneTheDocumentsPanesAndFourIndicators)
{
    ASSERT_TRUE(started);
    // Each pane is as wide as its string; the document's panes show the new document's place
    // and reading, the indicators their key's name.
    struct Pane {
        UINT id;
        QString widthText;
        QString shown;
    };
    const std::vector<Pane> panes{
        {ID_SEPARATOR, QString(), QString()},
        {ID_INDICATOR_POSITION, QStringLiteral("行 99999, 桁 999"), QStringLiteral("行 1, 桁 1")},
        {ID_INDICATOR_READING, QStringLiteral("UTF-8"), QStringLiteral("SJIS")},
        {ID_INDICATOR_KANA, QStringLiteral("ｶﾅ"), QStringLiteral("ｶﾅ")},
        {ID_INDICATOR_CAPS, QStringLiteral("CAP"), QStringLiteral("CAP")},
        {ID_INDICATOR_NUM, QStringLiteral("NUM"), QStringLiteral("NUM")},
        {ID_INDICATOR_SCRL, QStringLiteral("SCRL"), QStringLiteral("SCRL")},
    };
    // Both the panes table and the keys list are indexed from this count, so it has to hold before
    // the loop.
    ASSERT_EQ(StatusBar().GetCount(), 7);
    MainFrame()->OnIdleUpdateCmdUI();
    const std::vector<LockKey> keys{LockKey::Kana, LockKey::Caps, LockKey::Num, LockKey::Scroll};
    // Pane 0 is left out because it has no text of its own to set its width; it is compared with
    // another pane after the loop.
    for (int index = 1; index < 7; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(StatusBar().GetItemID(index), panes[index].id);
        QLabel* label = StatusBar().GetPaneLabel(index);
        const int textWidth = label->fontMetrics().horizontalAdvance(panes[index].widthText);
        EXPECT_GE(label->width(), textWidth);
        // The upper bound allows 20 pixels around the text. Without it a pane that stretched
        // across the bar would pass as well.
        EXPECT_LE(label->width(), textWidth + 20);
        // Offscreen there is no key state: every indicator stays empty.
        const bool lit = index < 3 || (CanReadLockKeys() && IsLockKeyOn(keys[index - 3]));
        EXPECT_EQ(ToQString(StatusBar().GetPaneText(index)), lit ? panes[index].shown : QString());
    }
    // The message pane takes the rest of the bar.
    EXPECT_GT(StatusBar().GetPaneLabel(0)->width(), StatusBar().GetPaneLabel(3)->width() * 4);
}

TEST_F(MainFrameTest, IndicatorsFailWhenAPaneTextIsMissing)
{
    ASSERT_TRUE(started);
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(MainFrame(), WS_CHILD | CBRS_BOTTOM, 4242));
    // The first two ids are the usable kind, so the failure must come from the last: one pane
    // without a text makes the whole call fail.
    const UINT missing[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, 4243};
    EXPECT_FALSE(bar.SetIndicators(missing, 3));
    // The same bar is used again, which shows that a failed call does not stop a later one from
    // succeeding.
    const UINT present[] = {ID_SEPARATOR, ID_INDICATOR_OVR};
    EXPECT_TRUE(bar.SetIndicators(present, 2));

    CToolBar toolBar;
    ASSERT_TRUE(toolBar.Create(MainFrame(), WS_CHILD | CBRS_TOP, 4244));
    // An id without a toolbar resource must give FALSE and leave the bar empty, not half filled.
    EXPECT_FALSE(toolBar.LoadToolBar(4245));
    EXPECT_EQ(toolBar.GetCount(), 0);
}

TEST_F(MainFrameTest, MessagePaneShowsIdleTextAndTheButtonPromptUnderTheMouse)
{
    ASSERT_TRUE(started);
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_EQ(MessagePane(), CString("ﾚﾃﾞｨ"));
    QWidget* copy = ToolBar().GetToolBarCtrl()->widgetForAction(Button(ID_EDIT_COPY));
    // No idle update runs between this and the check, so the prompt must appear from the enter
    // event alone.
    Hover(copy);
    EXPECT_EQ(MessagePane(), CString("選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存"));
    // The prompt stays while the mouse rests there, idle or not.
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_EQ(MessagePane(), CString("選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存"));
    Unhover(copy);
    // Leaving the button brings the idle text back at once, again without an idle update.
    EXPECT_EQ(MessagePane(), CString("ﾚﾃﾞｨ"));
}

TEST_F(MainFrameTest, MessagePaneShowsTheHighlightedMenuItemsPrompt)
{
    ASSERT_TRUE(started);
    MainFrame()->OnIdleUpdateCmdUI();
    QMenu* tools = OpenPopup(QStringLiteral("ﾂｰﾙ(&T)"));
    ASSERT_NE(tools, nullptr);
    // The popup's own title has no prompt.
    EXPECT_EQ(MessagePane(), CString());
    // setActiveAction() highlights the item as a pointer or arrow key would, without sending
    // input. An item with a prompt comes first, so that the empty pane after the next item shows
    // that the old prompt was cleared.
    tools->setActiveAction(Item(tools, QStringLiteral("フォント設定(&F)")));
    EXPECT_EQ(MessagePane(), CString("フォントを設定します."));
    tools->setActiveAction(Item(tools, QStringLiteral("拡張子指定(&E)")));
    EXPECT_EQ(MessagePane(), CString());
    // While the menu is open the idle update leaves the pane alone.
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_EQ(MessagePane(), CString());
    tools->hide();
    ProcessEvents();
    // Once the menu is closed the idle update may write to the pane again, and it puts the idle
    // text back.
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_EQ(MessagePane(), CString("ﾚﾃﾞｨ"));

    QMenu* mode = OpenPopup(QStringLiteral("モード(&M)"));
    ASSERT_NE(mode, nullptr);
    mode->setActiveAction(Item(mode, QStringLiteral("Windows(&W)")));
    EXPECT_EQ(MessagePane(), AfxCommandPrompt(ID_MODE_WINDOWS));
    mode->hide();
    ProcessEvents();
}

TEST_F(MainFrameTest, MessagePaneIsEmptyOnSeparatorsAndNamesWindowListEntries)
{
    ASSERT_TRUE(started);
    QMenu* file = OpenPopup(QStringLiteral("ﾌｧｲﾙ(&F)"));
    ASSERT_NE(file, nullptr);
    // Puts a prompt in the pane first; otherwise the empty pane on the separator could simply be
    // one that was never filled.
    file->setActiveAction(Item(file, QStringLiteral("閉じる(&C)")));
    EXPECT_EQ(MessagePane(), CString("作業中のﾌｧｲﾙを閉じる"));
    QAction* separator = nullptr;
    for (QAction* action : file->actions())
        if (action->isSeparator() && !separator)
            separator = action;
    ASSERT_NE(separator, nullptr);
    // The separator is reached by a mouse move to its middle. The event needs that point twice, in
    // the menu's own coordinates and in the screen's.
    QPoint onSeparator = file->actionGeometry(separator).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(onSeparator), QPointF(file->mapToGlobal(onSeparator)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(file, &move);
    EXPECT_EQ(MessagePane(), CString());
    file->hide();
    ProcessEvents();

    QMenu* window = OpenPopup(QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"));
    ASSERT_NE(window, nullptr);
    // The entry is made from the open window, its number as mnemonic and then its title. It
    // therefore shares one general prompt with the other windows instead of having its own.
    window->setActiveAction(Item(window, QStringLiteral("&1 Tavix1")));
    EXPECT_EQ(MessagePane(), CString("指定のｳｨﾝﾄﾞｳを表示"));
    window->hide();
    ProcessEvents();
}

TEST_F(MainFrameTest, ViewMenuHidesAndShowsEachBarWithItsCheckMark)
{
    ASSERT_TRUE(started);
    // Pointers to the common base let both bars go through the same steps: shown and checked,
    // hidden and unchecked, then shown again.
    const std::vector<std::pair<UINT, CControlBar*>> bars{{ID_VIEW_TOOLBAR, &ToolBar()},
                                                          {ID_VIEW_STATUS_BAR, &StatusBar()}};
    for (auto [id, bar] : bars) {
        SCOPED_TRACE(id);
        EXPECT_EQ(State(id).check, 1);
        Command(id);
        EXPECT_FALSE(bar->IsVisible());
        EXPECT_EQ(State(id).check, 0);
        // A hidden bar's command has to stay enabled, or the bar could not be brought back.
        EXPECT_TRUE(State(id).enabled);
        Command(id);
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_EQ(State(id).check, 1);
    }
    // The menu item shows the mark, with and without a document window.
    Command(ID_VIEW_TOOLBAR);
    CloseAllWindows();
    QMenu* view = OpenPopup(QStringLiteral("表示(&V)"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(Item(view, QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"))->isChecked());
    EXPECT_TRUE(Item(view, QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"))->isChecked());
    view->hide();
    ProcessEvents();
}

TEST_F(MainFrameTest, CaptionNamesTheActiveDocumentOnlyWhileItsWindowIsNotMaximized)
{
    ASSERT_TRUE(started);
    EXPECT_EQ(Caption(), QStringLiteral("Tavixpad - Tavix1"));
    QMdiSubWindow* first = SubWindowOf(ActiveDocument());
    first->showMaximized();
    ProcessEvents();
    // Maximized, the document window's own title joins in the system's form.
    EXPECT_EQ(Caption(), QStringLiteral("Tavixpad - [Tavix1]"));
    Command(ID_FILE_NEW);
    // The first window was maximized, so the new one opens maximized too and the caption takes its
    // title in brackets.
    EXPECT_EQ(Caption(), QStringLiteral("Tavixpad - [Tavix2]"));
    SubWindowOf(ActiveDocument())->showNormal();
    ProcessEvents();
    EXPECT_EQ(Caption(), QStringLiteral("Tavixpad - Tavix2"));
    CloseAllWindows();
    // With no document window left, the separator goes along with the title.
    EXPECT_EQ(Caption(), QStringLiteral("Tavixpad"));
}

TEST_F(MainFrameTest, NewDocumentWindowsTakeThreeQuartersOfTheAreaCascaded)
{
    ASSERT_TRUE(started);
    const QSize area = MainFrame()->GetMdiArea()->contentsRect().size();
    QMdiSubWindow* first = SubWindowOf(ActiveDocument());
    // The product is taken before the division, so only the final fraction is dropped: a width of
    // 803 gives 2409 / 4 = 602, while dividing first would give 600.
    EXPECT_EQ(first->geometry(), QRect(QPoint(0, 0), QSize(area.width() * 3 / 4, area.height() * 3 / 4)));
    Command(ID_FILE_NEW);
    QMdiSubWindow* second = SubWindowOf(ActiveDocument());
    EXPECT_EQ(second->size(), first->size());
    EXPECT_GT(second->x(), 0);
    // The offset is the same to the right and down, without fixing how large the step is.
    EXPECT_EQ(second->x(), second->y());
}

TEST_F(MainFrameTest, TheMainWindowStartsInsideTheScreensFreeArea)
{
    ASSERT_TRUE(started);
    const QRect available = Window()->screen()->availableGeometry();
    // frameGeometry() takes in the title bar and borders, so a window whose contents fit but whose
    // frame sticks out still fails. The sizes are printed on failure because they depend on the
    // screen.
    EXPECT_TRUE(available.contains(Window()->frameGeometry()))
        << Window()->frameGeometry().width() << "x" << Window()->frameGeometry().height() << " in "
        << available.width() << "x" << available.height();
}

TEST_F(MainFrameTest, CascadeGivesEveryWindowTheSizeOfANewOne)
{
    ASSERT_TRUE(started);
    Command(ID_FILE_NEW);
    Command(ID_FILE_NEW);
    std::vector<CTavixDoc*> documents = Documents();
    // One window is made too small and one is maximized while the middle one stays as it was, so
    // the command has to undo both kinds of change.
    SubWindowOf(documents[0])->resize(100, 80);
    SubWindowOf(documents[2])->showMaximized();
    ProcessEvents();
    Command(ID_WINDOW_CASCADE);
    const QSize area = MainFrame()->GetMdiArea()->contentsRect().size();
    const QSize usable(area.width() * 3 / 4, area.height() * 3 / 4);
    for (size_t index = 0; index < documents.size(); ++index) {
        SCOPED_TRACE(index);
        QMdiSubWindow* window = SubWindowOf(documents[index]);
        EXPECT_FALSE(window->isMaximized());
        EXPECT_EQ(window->size(), usable);
        if (index > 0) {
            // Each window must lie lower than the one made before it, so the cascade follows the
            // order of creation.
            EXPECT_GT(window->pos().y(), SubWindowOf(documents[index - 1])->pos().y());
        }
    }
    // Rearranging must not activate another window along the way.
    EXPECT_EQ(ActiveDocument(), documents[2]);
}

TEST_F(MainFrameTest, DocumentWindowKeysGoToTheNextAndPreviousWindow)
{
    ASSERT_TRUE(started);
    Command(ID_FILE_NEW);
    Command(ID_FILE_NEW);
    const std::vector<CTavixDoc*> documents = Documents();
    ASSERT_EQ(ActiveDocument(), documents[2]);
    // Each step starts where the one before ended, beginning at window 2. The first goes forward
    // past the last window to 0, and the final one goes back from 0 to 2, so both directions are
    // checked for wrapping around.
    const struct {
        const char* keys;
        size_t active;
    } steps[] = {
        {"Ctrl+F6", 0}, {"Ctrl+Tab", 1}, {"Ctrl+Tab", 2}, {"Ctrl+Shift+F6", 1},
        {"Ctrl+Shift+F6", 0}, {"Ctrl+Shift+Tab", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        // The key goes to the edit control that has the focus, which must let it pass.
        ActiveDocument()->GetView()->GetEditCtrl()->setFocus();
        EXPECT_TRUE(PressKey(QKeySequence(QString::fromLatin1(step.keys))));
        ProcessEvents();
        EXPECT_EQ(ActiveDocument(), documents[step.active]);
    }
    // The text is still empty, so Ctrl+Tab did not put a tab into the document that is active at
    // the end.
    EXPECT_EQ(ActiveDocument()->GetView()->GetWindowText(), CString());
}

TEST_F(MainFrameTest, CtrlF4ClosesTheActiveWindowAsItsCloseBoxDoes)
{
    ASSERT_TRUE(started);
    CTavixDoc* document = ActiveDocument();
    Type("changed");
    // The changed document now has two windows, so closing one loses nothing and closing the other
    // would.
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(document->GetViews().size(), 2u);
    // Qt's own close key of a document window is not one of the editor's.
    PressKey(QKeySequence(QStringLiteral("Ctrl+W")));
    ProcessEvents();
    ASSERT_EQ(document->GetViews().size(), 2u);

    // Not the document's last window: it goes without a question.
    EXPECT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+F4"))));
    ProcessEvents();
    EXPECT_EQ(document->GetViews().size(), 1u);
    EXPECT_TRUE(modal.calls.empty());

    // The last window asks first; Cancel keeps it.
    modal.messageAnswers = {IDCANCEL};
    EXPECT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+F4"))));
    ProcessEvents();
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.MessageBoxes()[0].text, CString("Tavix1 への変更を保存しますか？"));
    EXPECT_EQ(Documents().size(), 1u);

    // No drops the change, so this time the document closes with its last window.
    modal.messageAnswers = {IDNO};
    EXPECT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+F4"))));
    ProcessEvents();
    EXPECT_TRUE(Documents().empty());
}

TEST_F(MainFrameTest, NewWindowAddsASecondViewOfTheActiveDocumentsText)
{
    ASSERT_TRUE(started);
    CTavixDoc* document = ActiveDocument();
    document->GetView()->SetWindowText("text");
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(document->GetViews().size(), 2u);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(ActiveDocument(), document);
    // The numbers after the colon tell two windows of one document apart; a single window shows
    // the title alone.
    EXPECT_EQ(SubWindowOf(document, 0)->windowTitle(), QStringLiteral("Tavix1:1"));
    EXPECT_EQ(SubWindowOf(document, 1)->windowTitle(), QStringLiteral("Tavix1:2"));
    // The second view is reached through the list, and the cast gives access to its text. Equal
    // text shows that the new window was filled from the document.
    EXPECT_EQ(static_cast<CEditView*>(document->GetViews()[1])->GetWindowText(), "text");
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(MainFrameTest, TileCommandsShareTheAreaAboveOrBesideEachOther)
{
    ASSERT_TRUE(started);
    Command(ID_FILE_NEW);
    std::vector<CTavixDoc*> documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    QMdiSubWindow* first = SubWindowOf(documents[0]);
    QMdiSubWindow* second = SubWindowOf(documents[1]);
    const QRect area = MainFrame()->GetMdiArea()->viewport()->rect();

    Command(ID_WINDOW_TILE_HORZ);
    // One above the other, both at full width. The half is a whole number: a height of 301 gives
    // two windows of 150 and leaves one row free.
    EXPECT_EQ(first->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(second->geometry(), QRect(0, area.height() / 2, area.width(), area.height() / 2));

    Command(ID_WINDOW_TILE_VERT);
    EXPECT_EQ(first->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(second->geometry(), QRect(area.width() / 2, 0, area.width() / 2, area.height()));

    Command(ID_WINDOW_CASCADE);
    // Cascading after tiling has to move both windows, since tiled windows share either their x or
    // their y.
    EXPECT_LT(first->pos().x(), second->pos().x());
    EXPECT_LT(first->pos().y(), second->pos().y());
}

TEST_F(MainFrameTest, ArrangeIconsLinesMinimizedWindowsAlongTheBottom)
{
    ASSERT_TRUE(started);
    Command(ID_FILE_NEW);
    Command(ID_FILE_NEW);
    std::vector<CTavixDoc*> documents = Documents();
    QMdiSubWindow* first = SubWindowOf(documents[0]);
    QMdiSubWindow* third = SubWindowOf(documents[2]);
    QMdiSubWindow* middle = SubWindowOf(documents[1]);
    // The windows on either side of the middle one are minimized, so the row must close the gap
    // that the middle window leaves.
    first->showMinimized();
    third->showMinimized();
    ProcessEvents();
    // Taken after the others are minimized and just before the command, so that a difference later
    // can come only from the command.
    const QRect normalBefore = middle->geometry();
    Command(ID_WINDOW_ARRANGE);
    const int bottom = MainFrame()->GetMdiArea()->viewport()->rect().bottom();
    EXPECT_EQ(first->geometry().bottom(), bottom);
    EXPECT_EQ(third->geometry().bottom(), bottom);
    EXPECT_EQ(first->x(), 0);
    // The second icon starts where the first ends, with no gap between them.
    EXPECT_EQ(third->x(), first->width());
    EXPECT_EQ(middle->geometry(), normalBefore);
}
