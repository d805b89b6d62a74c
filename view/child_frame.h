#pragma once
// A document window: the platform's default frame around one editor view.

#include "platform/frame.h"

class CChildFrame : public CMDIChildWnd {
public:
    CChildFrame() = default;
    ~CChildFrame() override = default;
};
