#pragma once
// How a text view's accessibility events reach a screen reader, and the tests' way in.

#include <functional>

class QAccessibleEvent;
class QObject;

// Whether a screen reader listens, or the test hook does.
bool TextEditorEventsWanted();
void SendTextViewEvent(QAccessibleEvent* event);
// Test hook: the events go to hook, screen reader or not; an empty hook restores them.
void SetTextViewEventHook(std::function<void(QAccessibleEvent*)> hook);

// A view's destructor tells its accessible interface to end while the view's buffer lives;
// the interface's side sets the hook.
void TextEditorGoing(QObject* view);
void SetTextViewGoingHook(std::function<void(QObject*)> hook);
// A view's text is read by another reading now: its accessible interface decodes it afresh.
void TextEditorReadingChanged(QObject* view);
void SetTextViewReadingHook(std::function<void(QObject*)> hook);
