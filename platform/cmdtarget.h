#pragma once
// Command tables (message maps) and command routing.
//
// A class that handles commands declares a static table of entries: a command id (or a
// range), a handler, or an update handler that sets the state of the command's menu items
// and buttons through a CCmdUI. A target searches its own table, then its base classes'
// tables; OnCmdMsg overrides pass a command along the route of further targets.

#include "files/cstring.h"
#include "files/types.h"

class CCmdTarget;

// The state of one command's user-interface items, as its update handler sets it.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE) { m_bEnabled = on != FALSE; }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    // A check among exclusive choices: a menu shows it as a radio item.
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    virtual void SetText(const CString& text) {}

    UINT m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
};

enum class CmdMsg {
    Execute,     // run the command handler
    Update,      // run the update handler with the given CCmdUI
    HasHandler,  // only tell whether a command handler exists
};

struct CMessageEntry {
    UINT firstId;
    UINT lastId;
    void (*command)(CCmdTarget* target, UINT id);
    void (*update)(CCmdTarget* target, CCmdUI* ui);
};

struct CMessageMap {
    const CMessageMap* (*base)();
    const CMessageEntry* entries;   // ends with an entry whose handlers are both null
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // TRUE when this target or a target further along its route took the message.
    virtual BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui);

    // The whole update step for one command: its update handler on the route sets the
    // state; a command with no update handler is enabled exactly when it has a handler.
    void UpdateCommandUI(CCmdUI& ui);
    // Runs the command when the route has a handler and the update step leaves it enabled.
    BOOL ExecuteCommand(UINT id);

    static const CMessageMap* GetThisMessageMap();

protected:
    virtual const CMessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    // Searches this object's own table chain only.
    BOOL DispatchOwnMap(UINT id, CmdMsg msg, CCmdUI* ui);
};

#define DECLARE_MESSAGE_MAP()                         \
public:                                               \
    static const CMessageMap* GetThisMessageMap();    \
                                                      \
protected:                                            \
    const CMessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const CMessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const CMessageMap* theClass::GetThisMessageMap()                                    \
    {                                                                                   \
        using ThisClass [[maybe_unused]] = theClass;                                    \
        using TheBaseClass = baseClass;                                                 \
        static const CMessageEntry entries[] = {

#define ON_COMMAND(id, memberFn)                                                                   \
    {(id), (id), [](CCmdTarget* target, UINT) { (static_cast<ThisClass*>(target)->*(&ThisClass::memberFn))(); }, \
     nullptr},

#define ON_COMMAND_RANGE(firstId, lastId, memberFn)                                              \
    {(firstId), (lastId),                                                                         \
     [](CCmdTarget* target, UINT id) { (static_cast<ThisClass*>(target)->*(&ThisClass::memberFn))(id); }, \
     nullptr},

#define ON_UPDATE_COMMAND_UI(id, memberFn)                                                          \
    {(id), (id), nullptr,                                                                           \
     [](CCmdTarget* target, CCmdUI* ui) { (static_cast<ThisClass*>(target)->*(&ThisClass::memberFn))(ui); }},

#define ON_UPDATE_COMMAND_UI_RANGE(firstId, lastId, memberFn)                                       \
    {(firstId), (lastId), nullptr,                                                                  \
     [](CCmdTarget* target, CCmdUI* ui) { (static_cast<ThisClass*>(target)->*(&ThisClass::memberFn))(ui); }},

#define END_MESSAGE_MAP()                                                     \
    {0, 0, nullptr, nullptr}};                                                \
    static const CMessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                              \
    }
