// The command id behind an action, and the update step that reflects a command on it.
#include "platform/command_ui.h"

#include <QAction>
#include <QVariant>

#include "platform/qtstring.h"

namespace {

const char* const kCommandIdProperty = "tavixCommandId";

// Reflects a CCmdUI onto a QAction.
class ActionCmdUI : public CCmdUI {
public:
    ActionCmdUI(UINT id, QAction* action) : CCmdUI(id), m_action(action) {}
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
    void SetText(const CString& text) override
    {
        m_action->setText(ToQString(text));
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
