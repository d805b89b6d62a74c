/*
 * Puts an edit control on the document's text and carries the edit commands to it. Create has to
 * run first: it picks the buffer and makes the control, and the command handlers rely on both. The
 * update handlers enable commands from the selection, the buffer, the shared find settings and a
 * clipboard flag common to all views. Setting the window text goes to the buffer rather than the
 * control, so it reaches every view that shares it.
 */
#include "platform/editview.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>

#include "platform/document.h"
#include "platform/stdids.h"
#include "text/text_buffer.h"
#include "text/text_editor_accessible.h"
#include "text/text_print.h"

namespace {

std::function<void()> g_beepHook;

}  // namespace

void AfxBeep()
{
    if (g_beepHook)
        g_beepHook();
    else
        QApplication::beep();
}

void AfxSetBeepHook(std::function<void()> hook)
{
    g_beepHook = std::move(hook);
}

//--------------------------------------------------------------------------------------
// CEditControl

CEditControl::CEditControl(std::shared_ptr<TextBuffer> text, QWidget* parent) : TextEditor(std::move(text), parent)
{
    // A screen reader reads every edit control's text, caret and selection.
    TextEditorAccessible::Install();
    setFrameShape(QFrame::NoFrame);
    // With the control as context object, the connection ends when the control is destroyed.
    connect(this, &TextEditor::insertRefused, this, [] { AfxBeep(); });
}

const QString& CEditControl::ExactBytesMimeType()
{
    static const QString type = QString::fromLatin1(kBytesMimeType);
    return type;
}

//--------------------------------------------------------------------------------------
// CEditView

BEGIN_MESSAGE_MAP(CEditView, CView)
    ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
    ON_COMMAND(ID_EDIT_CUT, OnEditCut)
    ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
    ON_COMMAND(ID_EDIT_CLEAR, OnEditClear)
    ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
    ON_COMMAND(ID_EDIT_FIND, OnEditFind)
    ON_COMMAND(ID_EDIT_REPLACE, OnEditReplace)
    ON_COMMAND(ID_EDIT_REPEAT, OnEditRepeat)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, OnUpdateNeedFind)
END_MESSAGE_MAP()

CEditView::CEditView() = default;

// The find dialog's callbacks hold a pointer to this view, so a dialog searching here has to close
// before the view is gone.
CEditView::~CEditView()
{
    EndFindReplace();
}

// The view must be attached to its document beforehand, as CreateNewFrame does; otherwise it gets
// a separate buffer and the document's text is not shown.
void CEditView::Create(QWidget* parent)
{
    CDocument* document = GetDocument();
    m_text = document ? document->GetTextBuffer() : std::make_shared<TextBuffer>();
    auto* edit = new CEditControl(m_text, parent);
    AttachWidget(edit);
    // Passes the control's own font through SetViewFont, so the tab stops match it from the start.
    SetFont(edit->font());
}

CEditControl* CEditView::GetEditCtrl() const
{
    // The cast is valid because Create attaches a CEditControl as the view's widget.
    return static_cast<CEditControl*>(GetWidget());
}

CString CEditView::GetWindowText() const
{
    return m_text ? CString(m_text->GetText()) : CString();
}

void CEditView::SetWindowText(const CString& text)
{
    TextBuffer::Builder whole;
    whole.Append(text);
    // The move selects the Builder overload, so both ways of setting text end in the same call.
    SetWindowText(std::move(whole));
}

void CEditView::SetWindowText(TextBuffer::Builder&& text)
{
    if (m_text)
        m_text->SetText(std::move(text));
}

void CEditView::SetFont(const QFont& font)
{
    if (CEditControl* edit = GetEditCtrl())
        edit->SetViewFont(font);
}

void CEditView::OnEditUndo()
{
    GetEditCtrl()->Undo();
}

void CEditView::OnEditCut()
{
    GetEditCtrl()->Cut();
}

void CEditView::OnEditCopy()
{
    GetEditCtrl()->Copy();
}

void CEditView::OnEditPaste()
{
    GetEditCtrl()->Paste();
}

void CEditView::OnEditClear()
{
    CEditControl* edit = GetEditCtrl();
    // With only a caret and no selection, nothing is deleted.
    if (edit->SelectionStart() != edit->SelectionEnd())
        edit->ReplaceSelection({});
}

void CEditView::OnEditSelectAll()
{
    GetEditCtrl()->SetSelection(0, m_text->Length());
}

void CEditView::OnUpdateEditUndo(CCmdUI* ui)
{
    ui->Enable(m_text && m_text->CanUndo());
}

void CEditView::OnUpdateNeedSel(CCmdUI* ui)
{
    const CEditControl* edit = GetEditCtrl();
    ui->Enable(edit && edit->SelectionStart() != edit->SelectionEnd());
}

namespace {

// Whether the clipboard holds something to paste, one state for every view, kept from the
// clipboard's change signal: asking the clipboard costs a round trip to the X server, and the
// toolbar's update asks after every key.
class PasteState {
public:
    static bool CanPaste()
    {
        static PasteState state;
        // A new application object has a clipboard of its own to follow.
        if (state.m_clipboard != QApplication::clipboard())
            state.Follow(QApplication::clipboard());
        return state.m_canPaste;
    }

private:
    void Follow(QClipboard* clipboard)
    {
        m_clipboard = clipboard;
        // The lambda may keep this because the one PasteState is static. The clipboard as context
        // object ends the connection along with itself.
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this] { Update(); });
        // The signal tells only of later changes, so the present contents are read once here.
        Update();
    }
    void Update()
    {
        const QMimeData* data = m_clipboard ? m_clipboard->mimeData() : nullptr;
        m_canPaste = TextEditor::HoldsText(data);
    }

    // Becomes null when the clipboard is destroyed, so a new one is noticed even at the same
    // address.
    QPointer<QClipboard> m_clipboard;
    bool m_canPaste = false;
};

}  // namespace

void CEditView::OnUpdateEditPaste(CCmdUI* ui)
{
    ui->Enable(PasteState::CanPaste());
}

void CEditView::OnUpdateNeedText(CCmdUI* ui)
{
    ui->Enable(m_text && m_text->Length() > 0);
}

// The given flag is set when the dialog's settings are taken with a non-empty search text, and
// cleared when that text is empty.
void CEditView::OnUpdateNeedFind(CCmdUI* ui)
{
    ui->Enable(m_text && m_text->Length() > 0 && GetFindState().given);
}
