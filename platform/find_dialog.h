#pragma once
// The modeless Find and Replace dialogs of the edit view, laid out like the desktop's own:
// the find text, match case, the direction (Find only), and the buttons. They hold no
// search logic: each button calls the handler the view set.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindReplaceDialog : public QDialog {
public:
    enum class Kind { Find, Replace };

    CFindReplaceDialog(Kind kind, const QString& findText, const QString& replaceText, bool matchCase,
                       bool searchDown, QWidget* parent);

    Kind GetKind() const { return m_kind; }
    QString GetFindString() const;
    QString GetReplaceString() const;
    bool MatchCase() const;
    // Find: the direction chosen; Replace always searches down.
    bool SearchDown() const;

    // The view's handlers of the three buttons.
    std::function<void()> onFindNext;
    std::function<void()> onReplace;
    std::function<void()> onReplaceAll;

    QLineEdit* FindEdit() const { return m_findEdit; }
    QLineEdit* ReplaceEdit() const { return m_replaceEdit; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }
    QRadioButton* UpButton() const { return m_up; }
    QRadioButton* DownButton() const { return m_down; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* ReplaceButton() const { return m_replace; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void UpdateButtons();

    Kind m_kind;
    QLineEdit* m_findEdit = nullptr;
    QLineEdit* m_replaceEdit = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QPushButton* m_cancel = nullptr;
};
