#pragma once
// The framework's edit view: a multi-line edit control (QPlainTextEdit) that holds the
// document's text. Its window text is the document's bytes in code page 932 with CR LF
// line ends; the control shows them through the lossless codec.

#include <QPlainTextEdit>

#include "platform/view.h"

class CEditView;

// The edit control itself. Typed, pasted and dropped text passes the codec's filter (a
// character the code page cannot hold becomes "?") and the length limit.
class CEditControl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CEditControl(CEditView* owner, QWidget* parent);

    // The most the user may bring the text to, in bytes of the document's text.
    static constexpr size_t kTextLimit = 1048575;
    size_t TextLength() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The part of text that fits under the limit in place of the current selection.
    QString FitText(const QString& text) const;
    CEditView* m_owner;
};

class CEditView : public CView {
public:
    CEditView();
    ~CEditView() override;

    void Create(QWidget* parent) override;
    CEditControl* GetEditCtrl() const;

    // The whole text as the document's bytes.
    CString GetWindowText() const;
    // Replaces the whole text; the document's modified flag is not touched, undo starts afresh.
    void SetWindowText(const CString& text);

    // Applies a font and sets the tab stops again for it.
    void SetFont(const QFont& font);

    // The find text of the last search, and whether one was given.
    const QString& LastFindText() const { return m_strFind; }

protected:
    void OnEditUndo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditClear();
    void OnEditSelectAll();
    void OnEditFind();
    void OnEditReplace();
    void OnEditRepeat();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateNeedSel(CCmdUI* ui);
    void OnUpdateEditPaste(CCmdUI* ui);
    void OnUpdateNeedText(CCmdUI* ui);
    void OnUpdateNeedFind(CCmdUI* ui);

    // Searches from the selection; beeps when nothing is found.
    bool FindText(const QString& text, bool next, bool matchCase);
    void ReplaceSel(const QString& text);

    virtual void OnTextChangedByUser();

    DECLARE_MESSAGE_MAP()

    QString m_strFind;
    QString m_strReplace;
    bool m_bMatchCase = false;
    bool m_bNext = true;
    bool m_bFindGiven = false;

private:
    friend class CEditControl;
    bool m_bSettingText = false;
    bool m_bCanUndo = false;
};
