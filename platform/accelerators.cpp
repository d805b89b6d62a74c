// The main frame's keys: the accelerator table and the desktop's document-window keys.
#include "platform/frame.h"

#include <QKeySequence>
#include <QShortcut>

#include "platform/qtstring.h"
#include "platform/resources.h"

void CMDIFrameWnd::InstallAccelerators(UINT tableId)
{
    const res::AcceleratorTable* table = AfxFindAccelerators(tableId);
    if (!table)
        return;
    for (const res::Accelerator& entry : table->entries) {
        auto* shortcut = new QShortcut(QKeySequence(ToQString(entry.key)), GetMainWindow());
        UINT id = entry.command;
        SetCommandId(shortcut, id);
        QObject::connect(shortcut, &QShortcut::activated, [this, id] { OnCommand(id); });
        m_shortcuts.push_back(shortcut);
    }
}

void CMDIFrameWnd::InstallDocumentWindowKeys()
{
    // The desktop's keys for document windows, after the accelerators: next, previous, close.
    // Qt reports Shift+Tab as Backtab, so both spellings are bound.
    const std::pair<const char*, void (CMDIFrameWnd::*)()> keys[] = {
        {"Ctrl+F6", &CMDIFrameWnd::MDINext},
        {"Ctrl+Tab", &CMDIFrameWnd::MDINext},
        {"Ctrl+Shift+F6", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+Shift+Tab", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+Shift+Backtab", &CMDIFrameWnd::MDIPrev},
        {"Ctrl+F4", &CMDIFrameWnd::MDICloseActive},
    };
    for (const auto& [key, handler] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), GetMainWindow());
        QObject::connect(shortcut, &QShortcut::activated, [this, handler = handler] { AfxRunCommand([this, handler] { (this->*handler)(); }); });
        m_shortcuts.push_back(shortcut);
    }
}

void CMDIFrameWnd::MDINext()
{
    if (m_mdiArea && MDIGetActive())
        m_mdiArea->activateNextSubWindow();
}

void CMDIFrameWnd::MDIPrev()
{
    if (m_mdiArea && MDIGetActive())
        m_mdiArea->activatePreviousSubWindow();
}

void CMDIFrameWnd::MDICloseActive()
{
    // The same path as the window's close box.
    if (CMDIChildWnd* active = MDIGetActive())
        active->OnClose();
}