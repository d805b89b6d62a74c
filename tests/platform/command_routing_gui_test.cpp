// Command tables and routing on a small fixture of targets: a chain view -> document -> frame
// -> application, each with a table of its own.
#include <gtest/gtest.h>

#include <QAction>

#include "platform/cmdtarget.h"

namespace {

constexpr UINT kOnlyInApp = 100;
constexpr UINT kInViewAndApp = 101;
constexpr UINT kNowhere = 102;
constexpr UINT kChecked = 103;
constexpr UINT kRangeFirst = 200;
constexpr UINT kRangeLast = 215;
// Has an update entry in View's table but no ON_COMMAND entry in any of the three tables.
constexpr UINT kUpdateOnly = 104;

// Shared by reference between the targets, so one list shows which of them ran and in what order.
struct Log {
    std::vector<std::string> calls;
};

class App : public CCmdTarget {
public:
    explicit App(Log& log) : m_log(log) {}
    void OnOnlyInApp() { m_log.calls.push_back("app:only"); }
    void OnShared() { m_log.calls.push_back("app:shared"); }
    // Logs the offset in the range, not the id: 203 gives "app:range3".
    void OnRange(UINT id) { m_log.calls.push_back("app:range" + std::to_string(id - kRangeFirst)); }
    Log& m_log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(App, CCmdTarget)
    ON_COMMAND(kOnlyInApp, OnOnlyInApp)
    ON_COMMAND(kInViewAndApp, OnShared)
    ON_COMMAND_RANGE(kRangeFirst, kRangeLast, OnRange)
END_MESSAGE_MAP()

// A base with a handler that a derived class inherits through its table's base.
class ViewBase : public CCmdTarget {
public:
    explicit ViewBase(Log& log) : m_log(log) {}
    void OnBaseChecked() { m_log.calls.push_back("view-base:checked"); }
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(m_checked ? 1 : 0); }
    bool m_checked = true;
    Log& m_log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ViewBase, CCmdTarget)
    ON_COMMAND(kChecked, OnBaseChecked)
    ON_UPDATE_COMMAND_UI(kChecked, OnUpdateChecked)
END_MESSAGE_MAP()

class View : public ViewBase {
public:
    View(Log& log, CCmdTarget& next) : ViewBase(log), m_next(next) {}
    void OnShared() { m_log.calls.push_back("view:shared"); }
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
    // Tries this object's tables first and passes the message on only if they did not take it. The
    // short circuit is what makes the view's handler hide the application's for the same id; the
    // result is false when neither end of the route takes it.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override
    {
        return DispatchOwnMap(id, msg, ui) || m_next.OnCmdMsg(id, msg, ui);
    }
    CCmdTarget& m_next;
    DECLARE_MESSAGE_MAP()
};

// Naming ViewBase as the base table is what lets a View find the kChecked entries, which it does
// not repeat.
BEGIN_MESSAGE_MAP(View, ViewBase)
    ON_COMMAND(kInViewAndApp, OnShared)
    ON_UPDATE_COMMAND_UI(kUpdateOnly, OnUpdateDisabled)
END_MESSAGE_MAP()

class ActionUI : public CCmdUI {
public:
    // Mirrors the state into a QAction. Each override calls the base first, so that the CCmdUI's
    // own state and the action agree.
    ActionUI(UINT id, QAction& action) : CCmdUI(id), m_action(action) {}
    void Enable(BOOL on) override { CCmdUI::Enable(on); m_action.setEnabled(on); }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        // An action has to be checkable before it can show a check mark, so this precedes
        // setChecked.
        m_action.setCheckable(true);
        m_action.setChecked(check != 0);
    }
    QAction& m_action;
};

class CommandRouting : public ::testing::Test {
protected:
    Log log;
    // Members are built in declaration order: log and app must stand before view, which keeps
    // references to both.
    App app{log};
    View view{log, app};
};

TEST_F(CommandRouting, FirstHandlerOnTheRouteWins)
{
    EXPECT_TRUE(view.ExecuteCommand(kInViewAndApp));
    EXPECT_TRUE(view.ExecuteCommand(kOnlyInApp));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"view:shared", "app:only"}));
}

TEST_F(CommandRouting, CommandWithoutHandlerIsDisabledAndDoesNothing)
{
    // Neither the view's tables nor the application's list this id, so the whole route is walked
    // without a match.
    CCmdUI ui(kNowhere);
    view.UpdateCommandUI(ui);
    EXPECT_FALSE(ui.m_bEnabled);
    EXPECT_FALSE(view.ExecuteCommand(kNowhere));
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(CommandRouting, HandlerWithoutUpdateHandlerIsEnabled)
{
    CCmdUI ui(kOnlyInApp);
    // Starts out disabled, so that the true below can only come from the update finding the
    // application's command handler.
    ui.m_bEnabled = false;
    view.UpdateCommandUI(ui);
    EXPECT_TRUE(ui.m_bEnabled);
}

TEST_F(CommandRouting, UpdateHandlerThatDisablesStopsTheCommand)
{
    CCmdUI ui(kUpdateOnly);
    view.UpdateCommandUI(ui);
    EXPECT_FALSE(ui.m_bEnabled);
    EXPECT_FALSE(view.ExecuteCommand(kUpdateOnly));
}

TEST_F(CommandRouting, BaseClassTableIsSearchedAndItsCheckMarkReachesTheAction)
{
    QAction action;
    ActionUI ui(kChecked, action);
    view.UpdateCommandUI(ui);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_TRUE(action.isChecked());
    // The same ui and action are updated again, which shows that a mark already set is also taken
    // away.
    view.m_checked = false;
    view.UpdateCommandUI(ui);
    EXPECT_FALSE(action.isChecked());
    EXPECT_TRUE(view.ExecuteCommand(kChecked));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"view-base:checked"}));
}

TEST_F(CommandRouting, RangeEntryGetsTheCommandId)
{
    EXPECT_TRUE(view.ExecuteCommand(kRangeFirst + 3));
    EXPECT_TRUE(view.ExecuteCommand(kRangeLast));
    // The range includes both ends: 215 is still handled and logs offset 15, while 216 is the
    // first id past it.
    EXPECT_FALSE(view.ExecuteCommand(kRangeLast + 1));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"app:range3", "app:range15"}));
}

}  // namespace
