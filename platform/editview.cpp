#include "platform/editview.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/cp932_codec.h"
#include "platform/document.h"
#include "platform/stdids.h"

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

}  // namespace

//--------------------------------------------------------------------------------------
// CEditControl

CEditControl::CEditControl(CEditView* owner, QWidget* parent) : QPlainTextEdit(parent), m_owner(owner)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    size_t current = Codec().EncodedLength(View(toPlainText()));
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
    if (!inserts || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QString fitting = FitText(typed);
    if (fitting.isEmpty()) {
        QApplication::beep();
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
        QApplication::beep();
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
CEditView::~CEditView() = default;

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

void CEditView::OnEditFind() {}

void CEditView::OnEditReplace() {}

void CEditView::OnEditRepeat()
{
    FindText(m_strFind, m_bNext, m_bMatchCase);
}

bool CEditView::FindText(const QString& text, bool next, bool matchCase)
{
    CEditControl* edit = GetEditCtrl();
    QTextDocument::FindFlags flags;
    if (!next)
        flags |= QTextDocument::FindBackward;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    QTextCursor found = edit->document()->find(text, edit->textCursor(), flags);
    if (found.isNull()) {
        QApplication::beep();
        return false;
    }
    edit->setTextCursor(found);
    return true;
}

void CEditView::ReplaceSel(const QString& text)
{
    GetEditCtrl()->textCursor().insertText(text);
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
    ui->Enable(GetEditCtrl() && !GetEditCtrl()->document()->isEmpty() && m_bFindGiven);
}
