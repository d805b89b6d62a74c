/*
 * Passes a view's accessibility events, and two notices about the view, to replaceable callbacks
 * shared by the whole program; each setter overwrites the callback set before, and a notice
 * without a callback does nothing.
 */
#include "text/text_editor_events.h"

#include <QAccessible>

namespace {

std::function<void(QAccessibleEvent*)> g_eventHook;
std::function<void(QObject*)> g_goingHook;
std::function<void(QObject*)> g_readingHook;

} // namespace

bool TextEditorEventsWanted()
{
    return g_eventHook || QAccessible::isActive();
}

void SendTextViewEvent(QAccessibleEvent* event)
{
    // The hook stands in for the toolkit's delivery, so an event never goes to both.
    if (g_eventHook)
        g_eventHook(event);
    else
        QAccessible::updateAccessibility(event);
}

void SetTextViewEventHook(std::function<void(QAccessibleEvent*)> hook)
{
    g_eventHook = std::move(hook);
}

void TextEditorGoing(QObject* view)
{
    if (g_goingHook)
        g_goingHook(view);
}

void SetTextViewGoingHook(std::function<void(QObject*)> hook)
{
    g_goingHook = std::move(hook);
}

void TextEditorReadingChanged(QObject* view)
{
    if (g_readingHook)
        g_readingHook(view);
}

void SetTextViewReadingHook(std::function<void(QObject*)> hook)
{
    g_readingHook = std::move(hook);
}
