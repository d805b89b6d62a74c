#include "platform/editview.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/cp932_codec.h"
#include "platform/document.h"
#include "platform/find_dialog.h"
#include "platform/modal.h"
#include "platform/print.h"
#include "platform/stdids.h"
#include "platform/wait_cursor.h"

namespace {

const TextCodec& Codec()
{
    return TextCodec::ForCodePage(kDocumentCodePage);
}

std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

QString Sanitized(const QString& text)
{
    std::u16string clean = Codec().Sanitize(View(text));
    return QString::fromUtf16(clean.data(), static_cast<qsizetype>(clean.size()));
}

std::function<void()> g_beepHook;

// The one Find or Replace dialog, and the view it searches in.
QPointer<CFindReplaceDialog> g_findDialog;
CEditView* g_findOwner = nullptr;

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

CEditControl::CEditControl(CEditView* owner, QWidget* parent) : QPlainTextEdit(parent), m_owner(owner)
{
    // The platform's edit view scrolls long lines sideways; a view may wrap them instead.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
}

size_t CEditControl::TextLength() const
{
    return Codec().EncodedLength(View(toPlainText()));
}

QString CEditControl::FitText(const QString& text) const
{
    QString clean = Sanitized(text);
    qsizetype characters = document()->characterCount() - 1;
    if (static_cast<size_t>(characters + clean.size()) * 2 < kTextLimit)
        return clean;
    size_t current = TextLength();
    size_t selected = Codec().EncodedLength(View(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))));
    size_t base = current - selected;
    if (base >= kTextLimit)
        return {};
    size_t room = kTextLimit - base;
    // Cut at a whole character (never inside a surrogate pair).
    qsizetype end = 0;
    size_t used = 0;
    while (end < clean.size()) {
        qsizetype next = end + (clean.at(end).isHighSurrogate() && end + 1 < clean.size() ? 2 : 1);
        size_t bytes = Codec().EncodedLength(View(clean.mid(end, next - end)));
        if (used + bytes > room)
            break;
        used += bytes;
        end = next;
    }
    return clean.left(end);
}

void CEditControl::keyPressEvent(QKeyEvent* event)
{
    bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QString typed = newLine ? QStringLiteral("\n") : event->text();
    bool inserts = !typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                   (newLine || typed == QLatin1String("\t") || typed.at(0).isPrint());
    // A key pressed with Alt is a menu's access key, never text (the edit control types nothing).
    if (!typed.isEmpty() && (event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
        typed.at(0).isPrint()) {
        event->ignore();
        return;
    }
    if (!inserts || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QString fitting = FitText(typed);
    if (fitting.isEmpty()) {
        AfxBeep();
        return;
    }
    if (fitting == typed) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    textCursor().insertText(fitting);
    ensureCursorVisible();
}

void CEditControl::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QString fitting = FitText(event->commitString());
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(fitting, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
}

bool CEditControl::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText();
}

void CEditControl::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText() || isReadOnly())
        return;
    QString text = source->text();
    // Other programs' line ends, and the separators Qt puts in copied text, are line breaks here.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString fitting = FitText(text);
    if (fitting.isEmpty() && !text.isEmpty()) {
        AfxBeep();
        return;
    }
    textCursor().insertText(fitting);
    ensureCursorVisible();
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

CEditView::~CEditView()
{
    if (g_findOwner == this) {
        g_findOwner = nullptr;
        if (g_findDialog)
            g_findDialog->close();
    }
}

void CEditView::Create(QWidget* parent)
{
    auto* edit = new CEditControl(this, parent);
    AttachWidget(edit);
    QObject::connect(edit->document(), &QTextDocument::contentsChanged, [this] {
        if (!m_bSettingText)
            OnTextChangedByUser();
    });
    QObject::connect(edit, &QPlainTextEdit::undoAvailable, [this](bool available) { m_bCanUndo = available; });
    SetFont(edit->font());
}

CEditControl* CEditView::GetEditCtrl() const
{
    return static_cast<CEditControl*>(GetWidget());
}

CString CEditView::GetWindowText() const
{
    CEditControl* edit = GetEditCtrl();
    if (!edit)
        return {};
    QString text = edit->toPlainText();
    return CString(Codec().Encode(View(text)));
}

void CEditView::SetWindowText(const CString& text)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit)
        return;
    std::u16string decoded = Codec().Decode(text);
    m_bSettingText = true;
    edit->setPlainText(QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size())));
    m_bSettingText = false;
    m_bCanUndo = false;
}

void CEditView::SetFont(const QFont& font)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit)
        return;
    edit->setFont(font);
    edit->document()->setDefaultFont(font);
    edit->setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
}

void CEditView::OnTextChangedByUser()
{
    if (CDocument* document = GetDocument())
        document->SetModifiedFlag(TRUE);
}

void CEditView::OnEditUndo()
{
    GetEditCtrl()->undo();
}

void CEditView::OnEditCut()
{
    GetEditCtrl()->cut();
}

void CEditView::OnEditCopy()
{
    GetEditCtrl()->copy();
}

void CEditView::OnEditPaste()
{
    GetEditCtrl()->paste();
}

void CEditView::OnEditClear()
{
    GetEditCtrl()->textCursor().removeSelectedText();
}

void CEditView::OnEditSelectAll()
{
    GetEditCtrl()->selectAll();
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
    CEditControl* edit = GetEditCtrl();
    const QString fitting = edit->FitText(text);
    if (fitting.size() < Sanitized(text).size())
        AfxBeep();
    edit->textCursor().insertText(fitting);
}

int CEditView::ReplaceAll(const QString& find, const QString& replace, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit || find.isEmpty())
        return 0;
    const QString all = edit->toPlainText();
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString replacement = Sanitized(replace);
    const size_t replacementBytes = Codec().EncodedLength(View(replacement));

    // Left to right, as many matches as the length limit lets grow.
    std::vector<qsizetype> matches;
    size_t length = Codec().EncodedLength(View(all));
    bool cut = false;
    for (qsizetype at = all.indexOf(find, 0, sensitivity); at >= 0; at = all.indexOf(find, at + find.size(), sensitivity)) {
        const size_t matchBytes = Codec().EncodedLength(View(all.mid(at, find.size())));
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

//--------------------------------------------------------------------------------------
// Printing

BOOL CEditView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

QFont CEditView::PrinterFont(const QPaintDevice& printer) const
{
    CEditControl* edit = GetEditCtrl();
    const QFont screenFont = edit->font();
    // The system font is a screen face; the printer has a default font of its own for it.
    if (screenFont == QApplication::font())
        return QFont(QApplication::font(), &printer);
    const qreal ratioY = static_cast<qreal>(printer.logicalDpiY()) / edit->logicalDpiY();
    const qreal ratioX = static_cast<qreal>(printer.logicalDpiX()) / edit->logicalDpiX();
    QFont printFont = screenFont;
    printFont.setPixelSize(std::max(1, static_cast<int>(std::lround(QFontInfo(screenFont).pixelSize() * ratioY))));
    if (ratioX != ratioY) {
        const int stretch = screenFont.stretch() > 0 ? screenFont.stretch() : 100;
        printFont.setStretch(std::clamp(static_cast<int>(std::lround(stretch * ratioX / ratioY)), 1, 4000));
    }
    return printFont;
}

void CEditView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    QPrinter& printer = dc->Printer();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    m_printPages = std::make_unique<CTextPages>(GetEditCtrl()->toPlainText(), PrinterFont(printer),
                                                QSizeF(page.size()), &printer);
    info->SetMaxPage(static_cast<UINT>(m_printPages->PageCount()));
}

void CEditView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (m_printPages)
        m_printPages->DrawPage(dc->Painter(), static_cast<int>(info->m_nCurPage));
}

void CEditView::OnEndPrinting(CDC*, CPrintInfo*)
{
    m_printPages.reset();
}

void CEditView::OnUpdateEditUndo(CCmdUI* ui)
{
    ui->Enable(m_bCanUndo);
}

void CEditView::OnUpdateNeedSel(CCmdUI* ui)
{
    ui->Enable(GetEditCtrl() && GetEditCtrl()->textCursor().hasSelection());
}

void CEditView::OnUpdateEditPaste(CCmdUI* ui)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ui->Enable(data && data->hasText());
}

void CEditView::OnUpdateNeedText(CCmdUI* ui)
{
    ui->Enable(GetEditCtrl() && !GetEditCtrl()->document()->isEmpty());
}

void CEditView::OnUpdateNeedFind(CCmdUI* ui)
{
    ui->Enable(GetEditCtrl() && !GetEditCtrl()->document()->isEmpty() && GetFindState().given);
}
