#include "app/splash_wnd.h"

BOOL CSplashWnd::s_bSplashEnabled = FALSE;
CSplashWnd* CSplashWnd::s_pSplashWnd = nullptr;

CSplashWnd::~CSplashWnd()
{
    s_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(BOOL enable)
{
    s_bSplashEnabled = enable;
}

void CSplashWnd::ShowSplashScreen(CWnd*) {}

BOOL CSplashWnd::PreTranslateAppMessage(QObject*, QEvent*)
{
    return FALSE;
}

void CSplashWnd::HideSplashScreen() {}

void CSplashWnd::PostNcDestroy()
{
    delete this;
}
