#pragma once
// The application: start-up, the document template and the four commands of its own.

#include "platform/winapp.h"

class CTavixApp : public CWinApp {
public:
    CTavixApp();
    ~CTavixApp() override;

    BOOL InitInstance() override;

    void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CTavixApp theApp;
