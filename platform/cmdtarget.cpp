// Command tables: the search of a target's table and its bases', and the update and run of one
// command.
#include "platform/cmdtarget.h"

// Ends each table chain: the sole entry has two null handlers, so its scan stops at once, and the
// null base stops the walk.
const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    static const CMessageEntry entries[] = {{0, 0, nullptr, nullptr}};
    static const CMessageMap map{nullptr, entries};
    return &map;
}

BOOL CCmdTarget::DispatchOwnMap(UINT id, CmdMsg msg, CCmdUI* ui)
{
    // Goes from the most derived table towards the base, so a derived class's entry wins over a
    // base's for the same id.
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const CMessageEntry* entry = map->entries; entry->command || entry->update; ++entry) {
            if (id < entry->firstId || id > entry->lastId)
                continue;
            switch (msg) {
            case CmdMsg::Execute:
                if (entry->command) {
                    entry->command(this, id);
                    return TRUE;
                }
                // Leaves only the switch: an update-only entry for this id is passed over and the
                // search goes on to a later command entry.
                break;
            case CmdMsg::HasHandler:
                if (entry->command)
                    return TRUE;
                break;
            case CmdMsg::Update:
                if (entry->update) {
                    entry->update(this, ui);
                    return TRUE;
                }
                break;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    return DispatchOwnMap(id, msg, ui);
}

void CCmdTarget::UpdateCommandUI(CCmdUI& ui)
{
    if (!OnCmdMsg(ui.m_nID, CmdMsg::Update, &ui))
        ui.Enable(OnCmdMsg(ui.m_nID, CmdMsg::HasHandler, nullptr));
}

BOOL CCmdTarget::ExecuteCommand(UINT id)
{
    // Starts enabled, so an update handler that never calls Enable lets the command through; the
    // result is then FALSE if no command handler exists.
    CCmdUI state(id);
    UpdateCommandUI(state);
    if (!state.m_bEnabled)
        return FALSE;
    return OnCmdMsg(id, CmdMsg::Execute, nullptr);
}
