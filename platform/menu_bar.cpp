// The main frame's menu bar: the menus of the resources, their update as they open, the
// recent-file items and the window list.
#include "platform/frame.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"

// Runs each time a popup opens. The recent-file items come first, because that step deletes and
// inserts actions, and the loop then takes a fresh list that includes the new ones. Separators and
// submenus are skipped; a submenu gets its own update when it opens.
void CMDIFrameWnd::UpdateMenu(QMenu* menu)
{
    UpdateRecentFileItems(menu);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        if (UINT id = CommandIdOf(action))
            UpdateActionState(*this, id, action);
    }
    if (menu == m_windowMenu)
        UpdateWindowList();
}

// Rebuilds the entries after the first on each opening. With three files in the list, the second
// and third entries come out enabled and are inserted, the fourth comes out disabled and ends the
// loop. The first item itself is left to the loop in UpdateMenu.
void CMDIFrameWnd::UpdateRecentFileItems(QMenu* menu)
{
    // The recent-file entries stand in the place of the first one's item, one item each;
    // an entry's update handler enables it exactly while the list has it.
    QAction* first = nullptr;
    // actions() returns a copy of the list, so deleting an action, which also takes it out of the
    // menu, does not disturb the loop.
    for (QAction* action : menu->actions()) {
        UINT id = CommandIdOf(action);
        if (id == ID_FILE_MRU_FILE1)
            first = action;
        else if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
            delete action;
    }
    if (!first)
        return;
    QAction* previous = first;
    for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id) {
        // Until insertAction the new action has the menu only as its owner and is not shown, so it
        // can serve as a probe of the update handler.
        auto* action = new QAction(menu);
        UpdateActionState(*this, id, action);
        if (!action->isEnabled()) {
            delete action;
            break;
        }
        SetCommandId(action, id);
        action->setStatusTip(ToQString(AfxCommandPrompt(id)));
        QObject::connect(action, &QAction::triggered, [this, id] { OnCommand(id); });
        QList<QAction*> actions = menu->actions();
        // If the previous entry is at index 4 of 9, the new one goes before index 5; if it is the
        // last, the null argument appends.
        qsizetype after = actions.indexOf(previous) + 1;
        menu->insertAction(after < actions.size() ? actions.at(after) : nullptr, action);
        previous = action;
    }
}

QMenuBar* CMDIFrameWnd::GetMenuBar() const
{
    QMainWindow* window = GetMainWindow();
    return window ? window->menuBar() : nullptr;
}

// Nested popups are built by recursion with the outer menu as parent, so deleting the menu bar
// deletes the whole tree.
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
            QAction* action = menu->addAction(QString());
            SetActionText(action, ToQString(item.text));
            SetCommandId(action, item.id);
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
    // Set only once the window and the resource are known to exist, so a failed call leaves the
    // present menu and its id in force.
    m_nMenuId = menuId;
    auto* bar = new QMenuBar(window);
    // These point into the old bar, which goes away when setMenuBar replaces it; UpdateWindowList
    // would otherwise delete actions that are already gone.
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

// Collects depth first, in menu order, the actions that carry a command id. The pointers hold only
// until the next menu update or menu change, since recent-file actions are deleted and made anew.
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
            else if (UINT id = CommandIdOf(action))
                result.push_back({id, action});
        }
    };
    for (QAction* top : bar->actions())
        if (top->menu())
            collect(top->menu());
    return result;
}

// The old entries go first, their separator included, so with no window open nothing of the list
// remains.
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
        // A single ampersand would mark an access key: "R&D" must be passed as "R&&D". The title
        // is filled in after the number, so a "%1" within it stays as it is.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
        action->setStatusTip(ToQString(AfxLoadString(AFX_IDS_MDICHILD)));
        action->setCheckable(true);
        action->setChecked(frame == active);
        QObject::connect(action, &QAction::triggered, [frame] { frame->MDIActivate(); });
        m_windowListActions.push_back(action);
    }
}
