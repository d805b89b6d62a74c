#pragma once
// The splash picture shown while the main window is created; it goes after two seconds or
// at the first key or mouse-button press, which it swallows.

#include "platform/wnd.h"

class QEvent;
class QObject;

class CSplashWnd : public CWnd {
public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(BOOL enable);
    static void ShowSplashScreen(CWnd* owner);
    // TRUE when the event ended the splash and is to be dropped.
    static BOOL PreTranslateAppMessage(QObject* receiver, QEvent* event);
    void HideSplashScreen();

    static BOOL s_bSplashEnabled;
    static CSplashWnd* s_pSplashWnd;

protected:
    void PostNcDestroy() override;

private:
    CSplashWnd() = default;
};
