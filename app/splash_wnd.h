#pragma once
// The splash picture shown while the main window is created; it goes after two seconds or
// at the first key or mouse-button press, which it swallows.

#include <QPixmap>

#include "platform/wnd.h"

class QEvent;
class QObject;
class QPainter;
class QTimer;

class CSplashWnd : public CWnd {
public:
    ~CSplashWnd() override;

    // Whether a splash may be shown in this run.
    static void EnableSplashScreen(BOOL enable);
    // Shows the splash over the owner (null: none), unless disabled or one already exists.
    static void ShowSplashScreen(CWnd* owner);
    // TRUE when the event is to be dropped: a key or mouse-button press that ended the splash.
    static BOOL PreTranslateAppMessage(QObject* receiver, QEvent* event);
    // Ends the splash: the window goes now, the object with it once the window is deleted.
    void HideSplashScreen();

    // The window's handlers: centre it and start the timer; draw the picture; end at the timer.
    int OnCreate();
    void OnPaint(QPainter& painter);
    void OnTimer();

    // Timer 1, which ends the splash; it lives as long as the window.
    const QTimer* GetTimer() const { return m_timer; }

    // The splash picture, bitmap resource 104; it decides the window's size.
    QPixmap m_bitmap;

    static BOOL s_bSplashEnabled;
    // The one splash object in existence, or null.
    static CSplashWnd* s_pSplashWnd;

protected:
    void PostNcDestroy() override;

private:
    CSplashWnd();
    BOOL Create(CWnd* owner);

    QTimer* m_timer = nullptr;
    // Set when the splash was ended and its window waits for deletion.
    bool m_bEnded = false;
};
