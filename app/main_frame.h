#pragma once
// The main window: the MDI frame with its toolbar and status bar.

#include "platform/frame.h"

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow() override { return CMDIFrameWnd::PreCreateWindow(); }
    int OnCreate() override;
};
