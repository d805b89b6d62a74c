// The command id behind an action, and the update step that reflects a command on it.
#include "platform/command_ui.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <algorithm>

#include "platform/display_name.h"

namespace {

const char* const kCommandIdProperty = "tavixCommandId";

bool OnlyInMenus(const QAction& action)
{
    const QList<QObject*> shownIn = action.associatedObjects();
    return !shownIn.isEmpty() && std::all_of(shownIn.begin(), shownIn.end(),
                                             [](const QObject* object) { return qobject_cast<const QMenu*>(object); });
}

// Reflects a CCmdUI onto a QAction.
class ActionCmdUI : public CCmdUI {
public:
    ActionCmdUI(UINT id, QAction* action) : CCmdUI(id), m_action(action) {}
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        // A menu draws an empty box beside every checkable item that is not checked, where
        // an unchecked item should show nothing; a toolbar button stays a two-state button.
        m_action->setCheckable(check != 0 || !OnlyInMenus(*m_action));
        m_action->setChecked(check != 0);
    }
    // Texts from the resources are UTF-8; a recent file's name may be code page 932 bytes.
    void SetText(const CString& text) override
    {
        m_action->setText(DisplayNameOf(text));
    }

private:
    QAction* m_action;
};

}  // namespace

void SetCommandId(QObject* object, UINT id)
{
    object->setProperty(kCommandIdProperty, id);
}

UINT CommandIdOf(const QObject* object)
{
    QVariant id = object->property(kCommandIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}

void UpdateActionState(CCmdTarget& route, UINT id, QAction* action)
{
    ActionCmdUI ui(id, action);
    route.UpdateCommandUI(ui);
    // An update handler that says nothing about enabling leaves the command enabled.
    action->setEnabled(ui.m_bEnabled);
}
