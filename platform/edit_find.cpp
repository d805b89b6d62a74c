// Find and replace in the edit view: the one modeless dialog for the whole program, the
// search settings all edit views share, and searching and replacing in the control's text.
#include "platform/editview.h"

#include <QPointer>

#include "platform/find_dialog.h"
#include "platform/modal.h"
#include "platform/print_preview.h"
#include "platform/wait_cursor.h"
#include "text/text_layout.h"

namespace {

// The one Find or Replace dialog, and the view it searches in.
QPointer<CFindReplaceDialog> g_findDialog;
CEditView* g_findOwner = nullptr;

// A print preview over the view's window holds the dialog's buttons too (a beep): the
// document behind it would change unseen.
bool HeldByPreview(const CEditView* view)
{
    const CEditControl* edit = view->GetEditCtrl();
    if (!edit || !CPreviewView::Covering(edit->window()))
        return false;
    AfxBeep();
    return true;
}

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
    QString findText = UnicodeForOtherPrograms(GetEditCtrl()->SelectedBytes(), GetEditCtrl()->Buffer().Codec());
    if (findText.isEmpty() || findText.contains(QLatin1Char('\n')))
        findText = state.find;
    auto* dialog = new CFindReplaceDialog(kind, findText, state.replace, state.matchCase, state.next,
                                          AfxModalParent());
    dialog->onFindNext = [this] {
        if (!HeldByPreview(this))
            OnFindNext();
    };
    dialog->onReplace = [this] {
        if (!HeldByPreview(this))
            OnReplaceSel();
    };
    dialog->onReplaceAll = [this] {
        if (!HeldByPreview(this))
            OnReplaceAll();
    };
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
    return GetEditCtrl()->SelectionMatches(text, matchCase);
}

bool CEditView::FindText(const QString& text, bool next, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    return edit && edit->Find(text, next, matchCase);
}

void CEditView::ReplaceSel(const QString& text)
{
    GetEditCtrl()->ReplaceSelectionText(text);
}

int CEditView::ReplaceAll(const QString& find, const QString& replace, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    return edit ? edit->ReplaceAll(find, replace, matchCase) : 0;
}
