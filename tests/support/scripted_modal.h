#pragma once
// The modal seam of the GUI tests: records what was asked and answers from queues, so no
// test opens a real dialog.

#include <QFont>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/modal.h"

class CDialog;

struct ModalCall {
    enum class Kind { MessageBox, FileDialog, FontDialog, BrowseForFolder, PrintDialog, PrintSetupDialog, Dialog };
    Kind kind;
    CString text{};     // message text, or the dialog's title
    CString caption{};
    UINT type = 0;      // message-box buttons and icon
    FileDialogRequest request{};
    UINT dialogId = 0;
};

class ScriptedModalUi : public CModalUi {
public:
    std::vector<ModalCall> calls;
    // Answers, taken in order. A call with no answer left fails the test and cancels.
    std::deque<int> messageAnswers;
    std::deque<std::optional<CString>> fileAnswers;       // nullopt: cancelled
    std::deque<std::optional<QFont>> fontAnswers;
    std::deque<std::optional<CString>> folderAnswers;
    std::deque<bool> printAnswers;                        // both print dialogs
    std::deque<std::function<int(CDialog&)>> dialogAnswers;

    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    bool FileDialog(const FileDialogRequest& request, CString& path) override;
    bool FontDialog(QFont& font) override;
    bool BrowseForFolder(const CString& title, CString& path) override;
    bool PrintDialog(QPrinter& printer) override;
    bool PrintSetupDialog(QPrinter& printer) override;
    int RunDialog(CDialog& dialog, const std::function<int()>& showOnScreen) override;

    std::vector<ModalCall> MessageBoxes() const;

private:
    // Records the call and takes the next answer from its queue; with none left, fails the
    // test and gives the cancelling answer.
    template <class Answer>
    Answer Take(std::deque<Answer>& answers, const ModalCall& call, Answer cancelled);
};
