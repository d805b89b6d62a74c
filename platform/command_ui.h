#pragma once
// Menu items, accelerators and toolbar buttons as commands: the command id an action stands
// for, and the update step that shows a command's state on it.

#include "platform/cmdtarget.h"

class QAction;
class QObject;

// A QAction that stands for one command id.
struct CommandAction {
    UINT id;
    QAction* action;
};

// Marks the object (an action or a shortcut) as sending that command.
void SetCommandId(QObject* object, UINT id);
// The command the object sends, or 0.
UINT CommandIdOf(const QObject* object);

// Runs the update step of one command along the route and shows the result on the action:
// enabled, check mark (which makes it checkable) and text.
void UpdateActionState(CCmdTarget& route, UINT id, QAction* action);
