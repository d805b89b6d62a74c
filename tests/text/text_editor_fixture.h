#pragma once
// The text widget shown offscreen with the focus, and the user's events sent to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <string>

#include "text/text_editor.h"
#include "text/text_editor_accessible.h"
#include "text/text_layout.h"

class TextEditorInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextEditorAccessible::Install();
        view = std::make_unique<TextEditor>(buffer);
        view->resize(400, 300);
        view->show();
        view->activateWindow();
        view->setFocus();
        QApplication::processEvents();
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &press);
    }
    void Type(const QString& text)
    {
        for (QChar character : text)
            Key(0, Qt::NoModifier, QString(character));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A move carries the buttons held; a release no longer holds its own.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
    }
    // The caret as it shows, in the viewport's coordinates.
    QRect ShownCaret() const
    {
        return static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(
            -view->viewport()->pos());
    }
    // Where a caret before byte would show, in the viewport's coordinates; moves the caret there.
    QPoint PointOf(size_t byte)
    {
        view->SetSelection(byte, byte);
        return ShownCaret().center();
    }
    // Lines of their numbers, so that each row is a line.
    void SetNumberedLines(int count)
    {
        std::string text;
        for (int line = 0; line < count; ++line)
            text += "line " + std::to_string(line) + "\r\n";
        buffer.SetText(text);
    }
    // The line laid out as the view lays it out.
    LineLayout LayoutOfLine(size_t line) const
    {
        const size_t start = buffer.LineStart(line);
        return LineLayout(buffer.Text(start, buffer.LineEnd(line) - start), view->font(), view->viewport()->width() - 4);
    }

    TextBuffer buffer;
    std::unique_ptr<TextEditor> view;
};
