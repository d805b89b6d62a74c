// A command's check mark as its menu item and its toolbar button show it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>

#include "platform/cmdtarget.h"
#include "platform/command_ui.h"

namespace {

constexpr UINT kForm = 100;

class Target : public CCmdTarget {
public:
    void OnForm() {}
    // Reads the flag at each update, so the test changes the mark by setting m_checked and
    // updating again.
    void OnUpdateForm(CCmdUI* ui) { ui->SetCheck(m_checked ? 1 : 0); }
    bool m_checked = false;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Target, CCmdTarget)
    ON_COMMAND(kForm, OnForm)
    ON_UPDATE_COMMAND_UI(kForm, OnUpdateForm)
END_MESSAGE_MAP()

// What the style is asked to draw for an item.
class Menu : public QMenu {
public:
    // initStyleOption is protected in QMenu, hence the subclass. The check type it fills in tells
    // the style whether to draw a box, which isChecked() alone does not show.
    QStyleOptionMenuItem::CheckType CheckTypeOf(QAction* action) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.checkType;
    }
};

TEST(CommandCheckMark, AMenuItemShowsNoBoxWhileUncheckedAndAButtonStaysTwoState)
{
    Target target;
    Menu menu;
    QAction* item = menu.addAction(QStringLiteral("Windows(&W)"));
    QToolBar bar;
    QAction* button = bar.addAction(QStringLiteral("Win"));
    // The second false matters: an item that was checked once must lose its box again, not keep an
    // empty one.
    for (bool checked : {false, true, false}) {
        SCOPED_TRACE(checked);
        target.m_checked = checked;
        UpdateActionState(target, kForm, item);
        UpdateActionState(target, kForm, button);
        EXPECT_EQ(item->isChecked(), checked);
        EXPECT_EQ(menu.CheckTypeOf(item), checked ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable);
        EXPECT_EQ(button->isChecked(), checked);
        // The toolbar makes its own button for the action; that widget is what the user sees, so
        // its state is checked as well as the action's.
        auto* tool = qobject_cast<QToolButton*>(bar.widgetForAction(button));
        ASSERT_NE(tool, nullptr);
        // Unlike the menu item, the button has to stay checkable while it is unchecked.
        EXPECT_TRUE(tool->isCheckable());
        EXPECT_EQ(tool->isChecked(), checked);
    }
}

}  // namespace
