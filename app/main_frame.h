#pragma once
// The main window: the MDI frame with its toolbar and status bar.

#include "platform/controlbars.h"
#include "platform/frame.h"

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the toolbar and the status bar, docks the toolbar, shows the splash; -1 when a
    // bar cannot be made.
    int OnCreate() override;

    // Declared status bar first, so the toolbar goes first when the frame is destroyed.
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
};
