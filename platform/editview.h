#pragma once
// The framework's edit view: a multi-line edit control (QPlainTextEdit) that holds the
// document's text. Its window text is the document's bytes in code page 932 with CR LF
// line ends; the control shows them through the lossless codec.

#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <optional>

#include "platform/view.h"

class CEditView;

class SharedEditText;

// Where text the user inserts comes from: typed or from another program, it passes the code
// page filter; the editor's own clipboard format carries a document's exact bytes.
enum class TextSource { User, ExactBytes };

// The edit control itself. Every way text enters it (keys, input-method commits, paste,
// drop, Replace) passes one path: the code page filter (a character the code page cannot
// hold, a placeholder or a private-use escape becomes "?") and the length limit.
class CEditControl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CEditControl(CEditView* owner, QWidget* parent);
    ~CEditControl() override;

    // The most the user may bring the text to, in bytes of the document's text.
    static constexpr size_t kTextLimit = 1048575;
    // The clipboard format that carries the selection's bytes from one edit control to another.
    static const QString& ExactBytesMimeType();
    // The text's length in bytes: known since the last count, or counted now.
    size_t TextLength() const;

    // Replaces the selection with text from source, as much of it as fits under the limit;
    // beeps when some or all of it is refused. True when anything was inserted.
    bool InsertText(const QString& text, TextSource source);
    // text as the user's input reaches the document: each character the code page cannot
    // hold, each placeholder and each private-use escape becomes "?".
    static QString FilterInput(const QString& text);

    // The text this control shows; every control of one document shares it.
    SharedEditText& Text();
    void ShowText(const std::shared_ptr<SharedEditText>& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct Fitting {
        QString text;
        std::optional<size_t> lengthAfter;  // the text's length once inserted, when counted
    };
    // The part of clean text that fits under the limit in place of the current selection.
    Fitting Fit(const QString& clean);
    friend class CEditView;
    CEditView* m_owner;
    std::shared_ptr<SharedEditText> m_text;
};

class CFindReplaceDialog;
class CTextPages;

// The platform's beep, for a search that finds nothing and a key the length limit refuses.
void AfxBeep();
// Test hook: called in place of the beep; an empty hook restores it.
void AfxSetBeepHook(std::function<void()> hook);

class CEditView : public CView {
public:
    CEditView();
    ~CEditView() override;

    void Create(QWidget* parent) override;
    // Shows the text of the document's other windows, when it has any.
    void OnInitialUpdate() override;
    CEditControl* GetEditCtrl() const;

    // The whole text as the document's bytes.
    CString GetWindowText() const;
    // Replaces the whole text; the document's modified flag is not touched, undo starts afresh.
    void SetWindowText(const CString& text);

    // Applies a font and sets the tab stops again for it.
    void SetFont(const QFont& font);

    // Prints the control's text: the print dialog, pagination with the screen font scaled
    // to the printer, each page, then the pages are let go.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    // The font the printout uses on that printer: the screen font scaled by the printer's
    // pixels per inch over the screen's, height and width apart; the printer's default font
    // when the screen font is the system font.
    QFont PrinterFont(const QPaintDevice& printer) const;

    // The search settings all edit views share: the last find and replace texts, match
    // case, direction, and whether a search was asked for yet.
    struct FindState {
        QString find;
        QString replace;
        bool matchCase = false;
        bool next = true;
        bool given = false;
    };
    static FindState& GetFindState();
    // The Find or Replace dialog now open, or null.
    static CFindReplaceDialog* GetFindReplaceDialog();

    // Searches for text from the selection, forward from its start (past it when it is the
    // text) or backward before it, without wrapping; selects the match. FALSE: none.
    bool FindText(const QString& text, bool next, bool matchCase);
    // Replaces the selection as the user's typing would (the code page, the length limit).
    void ReplaceSel(const QString& text);
    // Replaces every match in the whole text as one undo step; the number replaced.
    int ReplaceAll(const QString& find, const QString& replace, bool matchCase);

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

    virtual void OnTextChangedByUser();
    virtual void OnTextNotFound(const QString& text);

    DECLARE_MESSAGE_MAP()

private:
    friend class CEditControl;
    void OpenFindReplace(bool replace);
    // Closes the Find or Replace dialog when it searches in this view.
    void EndFindReplace();
    void OnFindNext();
    void OnReplaceSel();
    void OnReplaceAll();
    bool SameAsSelected(const QString& text, bool matchCase) const;
    void TakeDialogSettings();

    std::unique_ptr<CTextPages> m_printPages;
};
