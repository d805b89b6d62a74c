/*
 * Plays the user for the modal calls of a test: an override describes its call and names the
 * answer that means cancel, and Take records the call and pops the next answer. Optional answers
 * then pass through Chosen, which turns them into the caller's result and output value. Both print
 * dialogs draw on one queue, so their answers must be queued in the order the dialogs open.
 */
#include "tests/support/scripted_modal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dialog.h"

namespace {

std::string Describe(const ModalCall& call)
{
    // Indexed by ModalCall::Kind, so the order must match the enum's.
    static const char* const kinds[] = {"message box", "file dialog", "font dialog",
        "folder browser", "print dialog", "print setup dialog", "dialog"};
    std::string what = kinds[static_cast<int>(call.kind)];
    if (!call.text.empty())
        what += ": " + call.text;
    if (call.kind == ModalCall::Kind::Dialog)
        what += " " + std::to_string(call.dialogId);
    return what;
}

// A chosen value goes to where the caller reads it; nullopt is the user's cancel.
template <class Value>
bool Chosen(const std::optional<Value>& answer, Value& into)
{
    // On a cancel the caller's value stays as it was.
    if (!answer)
        return false;
    into = *answer;
    return true;
}

} // namespace

template <class Answer>
Answer ScriptedModalUi::Take(std::deque<Answer>& answers, const ModalCall& call, Answer cancelled)
{
    // Recorded before the queue is looked at, so an unexpected call shows in `calls` too.
    calls.push_back(call);
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << Describe(call);
        return cancelled;
    }
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

int ScriptedModalUi::MessageBox(const CString& text, const CString& caption, UINT type)
{
    // A box with only an OK button cannot be cancelled, so its fallback is IDOK.
    return Take(messageAnswers,
        {.kind = ModalCall::Kind::MessageBox, .text = text, .caption = caption, .type = type},
        (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
}

bool ScriptedModalUi::FileDialog(const FileDialogRequest& request, CString& path)
{
    return Chosen(Take(fileAnswers,
        {.kind = ModalCall::Kind::FileDialog, .text = request.title, .request = request},
        std::optional<CString>()), path);
}

bool ScriptedModalUi::FontDialog(QFont& font)
{
    return Chosen(Take(fontAnswers, {.kind = ModalCall::Kind::FontDialog}, std::optional<QFont>()),
        font);
}

bool ScriptedModalUi::BrowseForFolder(const CString& title, CString& path)
{
    return Chosen(Take(folderAnswers, {.kind = ModalCall::Kind::BrowseForFolder, .text = title},
        std::optional<CString>()), path);
}

bool ScriptedModalUi::PrintDialog(QPrinter&)
{
    return Take(printAnswers, {.kind = ModalCall::Kind::PrintDialog}, false);
}

bool ScriptedModalUi::PrintSetupDialog(QPrinter&)
{
    return Take(printAnswers, {.kind = ModalCall::Kind::PrintSetupDialog}, false);
}

// The queued function stands in for the whole run of the dialog: it can work on the dialog object,
// and its return value is the result. The callback that would show the dialog is never called.
// Take has already removed the function when it runs, so a dialog raised from inside it gets the
// next answer.
int ScriptedModalUi::RunDialog(CDialog& dialog, const std::function<int()>&)
{
    std::function<int(CDialog&)> cancel = [](CDialog&) { return IDCANCEL; };
    return Take(dialogAnswers, {.kind = ModalCall::Kind::Dialog, .dialogId = dialog.m_nIDTemplate},
        cancel)(dialog);
}

std::vector<ModalCall> ScriptedModalUi::MessageBoxes() const
{
    std::vector<ModalCall> boxes;
    for (const ModalCall& call : calls)
        if (call.kind == ModalCall::Kind::MessageBox)
            boxes.push_back(call);
    return boxes;
}
