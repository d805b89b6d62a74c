// The command id behind an action, and the update step that reflects a command on it.
#include "platform/command_ui.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QVariant>
#include <algorithm>

#include "files/display_name.h"

namespace {

const char* const kCommandIdProperty = "tavixCommandId";
const QString kRadioGroupName = QStringLiteral("tavixRadioItems");

bool OnlyInMenus(const QAction& action)
{
    const QList<QObject*> shownIn = action.associatedObjects();
    return !shownIn.isEmpty() && std::all_of(shownIn.begin(), shownIn.end(),
                                             [](const QObject* object) { return qobject_cast<const QMenu*>(object); });
}

// Takes the shortcut event from a menu item whose key is only shown.
class KeyShownOnly : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::Shortcut || QObject::eventFilter(watched, event);
    }
};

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
    void SetRadio(BOOL on) override
    {
        // The radio items of one menu join one exclusive group, which a menu draws as bullets.
        if (!m_action->actionGroup() && m_action->parent()) {
            QObject* owner = m_action->parent();
            auto* group = owner->findChild<QActionGroup*>(kRadioGroupName, Qt::FindDirectChildrenOnly);
            if (!group) {
                group = new QActionGroup(owner);
                group->setObjectName(kRadioGroupName);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            group->addAction(m_action);
        }
        CCmdUI::SetCheck(on ? 1 : 0);
        m_action->setCheckable(true);
        m_action->setChecked(on != FALSE);
    }
    // Texts from the resources are UTF-8; a recent file's name may be code page 932 bytes.
    void SetText(const CString& text) override
    {
        SetActionText(m_action, DisplayNameOf(text));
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

void SetActionText(QAction* action, const QString& text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    action->setText(tab < 0 ? text : text.left(tab));
    const QKeySequence key = tab < 0 ? QKeySequence() : QKeySequence::fromString(text.mid(tab + 1), QKeySequence::PortableText);
    if (key == action->shortcut())
        return;
    if (!key.isEmpty() && !action->findChild<KeyShownOnly*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Bound to the menu alone, so that it never competes with the window's accelerators.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->installEventFilter(new KeyShownOnly(action));
    }
    action->setShortcut(key);
}

void UpdateActionState(CCmdTarget& route, UINT id, QAction* action)
{
    ActionCmdUI ui(id, action);
    route.UpdateCommandUI(ui);
    // An update handler that says nothing about enabling leaves the command enabled.
    action->setEnabled(ui.m_bEnabled);
}
