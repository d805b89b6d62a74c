// The window object's hold on its widget, and its end with it.
#include "platform/wnd.h"

CWnd::~CWnd()
{
    // Disconnecting first keeps the delete below from running AttachWidget's handler, which would
    // call PostNcDestroy on an object already being destroyed.
    QObject::disconnect(m_destroyedConnection);
    if (QWidget* widget = m_widget.data()) {
        m_widget.clear();
        delete widget;
    }
}

void CWnd::AttachWidget(QWidget* widget)
{
    m_widget = widget;
    m_destroyedConnection = QObject::connect(widget, &QObject::destroyed, [this] {
        m_widget.clear();
        PostNcDestroy();
    });
}

void CWnd::DestroyWindow()
{
    if (QWidget* widget = m_widget.data()) {
        widget->hide();
        // The widget dies later, from the event loop, so PostNcDestroy runs after this call has
        // returned.
        widget->deleteLater();
    }
}

void CWnd::UpdateWindow()
{
    if (QWidget* widget = m_widget.data())
        widget->repaint();
}
