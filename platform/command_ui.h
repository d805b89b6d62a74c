#pragma once
// Menu items, accelerators and toolbar buttons as commands: the command id an action stands
// for, and the update step that shows a command's state on it.

#include "platform/cmdtarget.h"

class QAction;
class QObject;
class QString;

// A QAction that stands for one command id.
struct CommandAction {
    UINT id;
    QAction* action;
};

// Marks the object (an action or a shortcut) as sending that command.
void SetCommandId(QObject* object, UINT id);
// The command the object sends, or 0.
UINT CommandIdOf(const QObject* object);

// Shows a menu text ("label\tkey") on an action: the label as its text, the key as its
// shortcut, which the menu shows and a screen reader speaks as the item's key. The key never
// fires the action: the accelerator table alone binds keys.
void SetActionText(QAction* action, const QString& text);

// Runs the update step of one command along the route and shows the result on the action:
// enabled, check mark (which makes it checkable) and text.
void UpdateActionState(CCmdTarget& route, UINT id, QAction* action);
