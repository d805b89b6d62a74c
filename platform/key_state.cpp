// The lock keys' state, as the X keyboard extension reports it.
#include "platform/key_state.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <array>

// Xlib's headers define macros (None, Bool, Status, ...) that clash with Qt's: they come last.
#include <X11/XKBlib.h>

namespace {

constexpr std::array<const char*, 4> kIndicatorNames{"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};

// A private connection to the X server that listens for indicator changes only.
class IndicatorWatcher : public QObject {
public:
    explicit IndicatorWatcher(QObject* parent) : QObject(parent) { Open(); }
    ~IndicatorWatcher() override
    {
        delete m_notifier;
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool IsOpen() const { return m_display != nullptr; }
    bool IsOn(LockKey key) const
    {
        unsigned int mask = m_masks[static_cast<size_t>(key)];
        return mask != 0 && (m_state & mask) != 0;
    }

private:
    void Open()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11)
            return;
        Display* qtDisplay = x11->display();
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        int errorBase = 0;
        int reason = 0;
        m_display = XkbOpenDisplay(qtDisplay ? DisplayString(qtDisplay) : nullptr, &m_eventBase, &errorBase,
                                   &major, &minor, &reason);
        if (!m_display)
            return;
        for (size_t key = 0; key < kIndicatorNames.size(); ++key) {
            Atom name = XInternAtom(m_display, kIndicatorNames[key], True);
            int index = 0;
            Bool on = False;
            if (name != None && XkbGetNamedIndicator(m_display, name, &index, &on, nullptr, nullptr))
                m_masks[key] = 1u << index;
        }
        XkbSelectEvents(m_display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
        XkbGetIndicatorState(m_display, XkbUseCoreKbd, &m_state);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadNotices(); });
        ReadNotices();
    }

    void ReadNotices()
    {
        // Xlib may already hold queued events the socket will not announce again: drain them all.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != m_eventBase)
                continue;
            auto* notice = reinterpret_cast<XkbEvent*>(&event);
            if (notice->any.xkb_type == XkbIndicatorStateNotify)
                m_state = notice->indicators.state;
        }
    }

    Display* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    int m_eventBase = 0;
    unsigned int m_state = 0;
    std::array<unsigned int, 4> m_masks{};
};

IndicatorWatcher* Watcher()
{
    // One per application object; it goes with the application.
    static QPointer<IndicatorWatcher> watcher;
    if (!watcher && qGuiApp)
        watcher = new IndicatorWatcher(qGuiApp);
    return watcher.data();
}

}  // namespace

bool IsLockKeyOn(LockKey key)
{
    IndicatorWatcher* watcher = Watcher();
    return watcher && watcher->IsOn(key);
}

bool CanReadLockKeys()
{
    IndicatorWatcher* watcher = Watcher();
    return watcher && watcher->IsOpen();
}
