// Find and replace in the edit view: the one modeless dialog for the whole program, the
// search settings all edit views share, and searching and replacing in the control's text.
#include "platform/editview.h"

#include <QPointer>
#include <QTextDocument>

#include "platform/cp932_codec.h"
#include "platform/find_dialog.h"
#include "platform/modal.h"
#include "platform/qtstring.h"
#include "platform/wait_cursor.h"

namespace {

const TextCodec& Codec()
{
    return TextCodec::ForCodePage(kDocumentCodePage);
}

// The one Find or Replace dialog, and the view it searches in.
QPointer<CFindReplaceDialog> g_findDialog;
CEditView* g_findOwner = nullptr;

}  // namespace

void CEditView::EndFindReplace()
{
    if (g_findOwner == this) {
        g_findOwner = nullptr;
        if (g_findDialog)
            g_findDialog->close();
    }
}

CEditView::FindState& CEditView::GetFindState()
{
    static FindState state;
    return state;
}

CFindReplaceDialog* CEditView::GetFindReplaceDialog()
{
    if (g_findDialog && !g_findDialog->isVisible())
        return nullptr;
    return g_findDialog.data();
}

void CEditView::OnEditFind()
{
    OpenFindReplace(false);
}

void CEditView::OnEditReplace()
{
    OpenFindReplace(true);
}

void CEditView::OpenFindReplace(bool replace)
{
    const auto kind = replace ? CFindReplaceDialog::Kind::Replace : CFindReplaceDialog::Kind::Find;
    // A closed dialog lingers until its deferred deletion; it is gone for the user already.
    if (g_findDialog && !g_findDialog->isVisible())
        g_findDialog = nullptr;
    if (g_findDialog && g_findDialog->GetKind() == kind && g_findOwner == this) {
        g_findDialog->raise();
        g_findDialog->activateWindow();
        return;
    }
    if (g_findDialog) {
        g_findDialog->close();
        g_findDialog = nullptr;
    }
    FindState& state = GetFindState();
    // A selection within one line is what the user most likely wants to find.
    QString findText = GetEditCtrl()->textCursor().selectedText();
    if (findText.isEmpty() || findText.contains(QChar::ParagraphSeparator))
        findText = state.find;
    auto* dialog = new CFindReplaceDialog(kind, findText, state.replace, state.matchCase, state.next,
                                          AfxModalParent());
    dialog->onFindNext = [this] { OnFindNext(); };
    dialog->onReplace = [this] { OnReplaceSel(); };
    dialog->onReplaceAll = [this] { OnReplaceAll(); };
    g_findDialog = dialog;
    g_findOwner = this;
    dialog->show();
}

void CEditView::TakeDialogSettings()
{
    FindState& state = GetFindState();
    state.find = g_findDialog->GetFindString();
    state.matchCase = g_findDialog->MatchCase();
    state.next = g_findDialog->SearchDown();
    if (g_findDialog->GetKind() == CFindReplaceDialog::Kind::Replace)
        state.replace = g_findDialog->GetReplaceString();
    state.given = !state.find.isEmpty();
}

void CEditView::OnFindNext()
{
    TakeDialogSettings();
    const FindState& state = GetFindState();
    if (!FindText(state.find, state.next, state.matchCase))
        OnTextNotFound(state.find);
}

void CEditView::OnReplaceSel()
{
    TakeDialogSettings();
    const FindState& state = GetFindState();
    // The first press finds the text; the replacing starts once it is selected.
    if (!SameAsSelected(state.find, state.matchCase)) {
        if (!FindText(state.find, state.next, state.matchCase))
            OnTextNotFound(state.find);
        return;
    }
    ReplaceSel(state.replace);
    if (!FindText(state.find, state.next, state.matchCase))
        OnTextNotFound(state.find);
}

void CEditView::OnReplaceAll()
{
    TakeDialogSettings();
    const FindState& state = GetFindState();
    CWaitCursor wait;
    if (ReplaceAll(state.find, state.replace, state.matchCase) == 0)
        OnTextNotFound(state.find);
}

void CEditView::OnEditRepeat()
{
    const FindState& state = GetFindState();
    if (!FindText(state.find, state.next, state.matchCase))
        OnTextNotFound(state.find);
}

void CEditView::OnTextNotFound(const QString&)
{
    AfxBeep();
}

bool CEditView::SameAsSelected(const QString& text, bool matchCase) const
{
    const QString selected = GetEditCtrl()->textCursor().selectedText();
    return !selected.isEmpty() &&
           selected.compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

bool CEditView::FindText(const QString& text, bool next, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit || text.isEmpty())
        return false;
    // Document positions are the indexes of the plain text, one per line break.
    const QString all = edit->toPlainText();
    const QTextCursor selection = edit->textCursor();
    const qsizetype start = selection.selectionStart();
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype found = -1;
    if (next) {
        const bool skipSelection = selection.hasSelection() && SameAsSelected(text, matchCase);
        found = all.indexOf(text, start + (skipSelection ? 1 : 0), sensitivity);
    } else if (start > 0) {
        found = all.lastIndexOf(text, start - 1, sensitivity);
    }
    if (found < 0)
        return false;
    QTextCursor match(edit->document());
    match.setPosition(static_cast<int>(found));
    match.setPosition(static_cast<int>(found + text.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(match);
    edit->ensureCursorVisible();
    return true;
}

void CEditView::ReplaceSel(const QString& text)
{
    GetEditCtrl()->InsertText(text, TextSource::User);
}

int CEditView::ReplaceAll(const QString& find, const QString& replace, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit || find.isEmpty())
        return 0;
    const QString all = edit->toPlainText();
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString replacement = CEditControl::FilterInput(replace);
    const size_t replacementBytes = Codec().EncodedLength(Utf16View(replacement));

    // Left to right, as many matches as the length limit lets grow.
    std::vector<qsizetype> matches;
    size_t length = Codec().EncodedLength(Utf16View(all));
    bool cut = false;
    for (qsizetype at = all.indexOf(find, 0, sensitivity); at >= 0; at = all.indexOf(find, at + find.size(), sensitivity)) {
        const size_t matchBytes = Codec().EncodedLength(Utf16View(all.mid(at, find.size())));
        const size_t grown = length - matchBytes + replacementBytes;
        if (grown > CEditControl::kTextLimit && replacementBytes > matchBytes) {
            cut = true;
            break;
        }
        length = grown;
        matches.push_back(at);
    }
    if (matches.empty()) {
        if (cut)
            AfxBeep();
        return 0;
    }

    QTextCursor cursor(edit->document());
    cursor.beginEditBlock();
    for (auto at = matches.rbegin(); at != matches.rend(); ++at) {
        cursor.setPosition(static_cast<int>(*at));
        cursor.setPosition(static_cast<int>(*at + find.size()), QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    cursor.endEditBlock();
    const qsizetype shift = (replacement.size() - find.size()) * static_cast<qsizetype>(matches.size() - 1);
    QTextCursor end(edit->document());
    end.setPosition(static_cast<int>(matches.back() + shift + replacement.size()));
    edit->setTextCursor(end);
    edit->ensureCursorVisible();
    if (cut)
        AfxBeep();
    return static_cast<int>(matches.size());
}
