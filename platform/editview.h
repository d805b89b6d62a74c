#pragma once
// The framework's edit view: a text view over the document's text, which every edit view of
// the document shares. Its window text is the document's bytes in code page 932 with CR LF
// line ends, exactly as the buffer holds them.

#include <functional>
#include <map>
#include <memory>

#include "platform/view.h"
#include "text/text_editor.h"

// The edit control itself: the text view, whose one insertion path (keys, input-method
// commits, paste, drop, Replace) applies the code page filter and the length limit, and
// beeps when that limit refuses some or all of what came.
class CEditControl : public TextEditor {
    Q_OBJECT
public:
    CEditControl(std::shared_ptr<TextBuffer> text, QWidget* parent);

    // The clipboard format that carries a code page 932 selection's bytes from one edit control
    // to another (TextEditor::BytesMimeType gives each reading's).
    static const QString& ExactBytesMimeType();
};

class CFindReplaceDialog;
class TextPrintPages;

// The platform's beep, for a search that finds nothing and a key the length limit refuses.
void AfxBeep();
// Test hook: called in place of the beep; an empty hook restores it.
void AfxSetBeepHook(std::function<void()> hook);

class CEditView : public CView {
public:
    CEditView();
    ~CEditView() override;

    // Shows the document's text, or a text of its own for a view made without a document.
    void Create(QWidget* parent) override;
    CEditControl* GetEditCtrl() const;

    // The whole text as the document's bytes.
    CString GetWindowText() const;
    // Replaces the whole text, which is then unmodified; undo starts afresh.
    void SetWindowText(const CString& text);
    // The same with a text put together piece by piece (a file as it is read).
    void SetWindowText(TextBuffer::Builder&& text);

    // Applies a font; the tab stops follow it.
    void SetFont(const QFont& font);

    // Prints the text: the print dialog, pagination with the screen font scaled
    // to the printer, each page, then the pages are let go.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override;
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

    virtual void OnTextNotFound(const QString& text);

    DECLARE_MESSAGE_MAP()

private:
    void OpenFindReplace(bool replace);
    // Closes the Find or Replace dialog when it searches in this view.
    void EndFindReplace();
    void OnFindNext();
    void OnReplaceSel();
    void OnReplaceAll();
    bool SameAsSelected(const QString& text, bool matchCase) const;
    void TakeDialogSettings();

    std::shared_ptr<TextBuffer> m_text;
    // The pages of each printout under way: print preview and a print may run at once.
    std::map<const CPrintInfo*, std::unique_ptr<TextPrintPages>> m_printPages;
};
