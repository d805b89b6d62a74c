#pragma once
// The framework's window object: a command target that owns one Qt widget. Frames and
// views end with their widgets (PostNcDestroy deletes them), as the system expects.

#include <QPointer>
#include <QWidget>

#include "platform/cmdtarget.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    QWidget* GetWidget() const { return m_widget.data(); }
    bool IsWindow() const { return !m_widget.isNull(); }

    // Ends the widget now; PostNcDestroy follows when it is gone.
    virtual void DestroyWindow();
    void UpdateWindow();

protected:
    // Takes the widget; when it is destroyed, PostNcDestroy runs.
    void AttachWidget(QWidget* widget);
    // The last call on a window object; frames and views delete themselves here.
    virtual void PostNcDestroy() {}

private:
    QPointer<QWidget> m_widget;
    QMetaObject::Connection m_destroyedConnection;
};
