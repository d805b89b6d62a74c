#include "platform/editview.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QMenu>
#include <QUrl>
#include <algorithm>

#include "platform/cp932_codec.h"
#include "platform/document.h"
#include "platform/print.h"
#include "platform/qtstring.h"
#include "platform/shared_edit_text.h"
#include "platform/stdids.h"

namespace {

const TextCodec& Codec()
{
    return TextCodec::ForCodePage(kDocumentCodePage);
}

QString Sanitized(const QString& text)
{
    std::u16string clean = Codec().Sanitize(Utf16View(text));
    return QString::fromUtf16(clean.data(), static_cast<qsizetype>(clean.size()));
}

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

namespace {

// Qt's own line ends in plain text, and other programs' CR LF and CR, are line breaks here.
QString WithLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// A file manager's drag or copy carries file URLs; those files are opened, never their names typed.
bool HoldsFiles(const QMimeData* source)
{
    if (!source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// The text a key press types, or a null string when the key types nothing. Alt with a key is
// a menu's access key; Ctrl with a key is a command, except for the format characters that
// some keyboards enter with Ctrl+Shift.
QString TypedText(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return command ? QString() : QStringLiteral("\n");
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return text;
    if (command)
        return {};
    const bool pair = first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
    if (first.isPrint() || first.category() == QChar::Other_PrivateUse || pair || first == QLatin1Char('\t'))
        return text;
    return {};
}

// The selection as other programs see it: plain text only, with the exact bytes beside it for
// the editor's own controls, encoded only when one of them asks.
class SelectionMimeData : public QMimeData {
public:
    explicit SelectionMimeData(const QString& text) { setText(text); }

    QStringList formats() const override
    {
        QStringList all = QMimeData::formats();
        all.append(CEditControl::ExactBytesMimeType());
        return all;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != CEditControl::ExactBytesMimeType())
            return QMimeData::retrieveData(mimeType, type);
        const std::string bytes = Codec().Encode(Utf16View(text()));
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
};

}  // namespace

CEditControl::CEditControl(CEditView* owner, QWidget* parent) : QPlainTextEdit(parent), m_owner(owner)
{
    // The platform's edit view scrolls long lines sideways; a view may wrap them instead.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
}

CEditControl::~CEditControl()
{
    if (m_text)
        m_text->Detach(this);
}

const QString& CEditControl::ExactBytesMimeType()
{
    static const QString type = QStringLiteral("application/x-tavix-cp932");
    return type;
}

SharedEditText& CEditControl::Text()
{
    if (!m_text)
        m_text = std::make_shared<SharedEditText>(this);
    return *m_text;
}

void CEditControl::ShowText(const std::shared_ptr<SharedEditText>& text)
{
    if (m_text == text)
        return;
    if (m_text)
        m_text->Detach(this);
    m_text = text;
    m_text->Attach(this);
}

size_t CEditControl::TextLength() const
{
    if (m_text)
        if (std::optional<size_t> known = m_text->KnownLength())
            return *known;
    const size_t length = Codec().EncodedLength(Utf16View(toPlainText()));
    if (m_text)
        m_text->SetKnownLength(length);
    return length;
}

QString CEditControl::FilterInput(const QString& text)
{
    QString clean = Sanitized(text);
    // The placeholders and escapes stand for bytes the user cannot type: a NUL, a lone CR or
    // LF, invalid Shift-JIS. Only the editor's own clipboard format brings those in.
    qsizetype to = 0;
    for (qsizetype from = 0; from < clean.size(); ++from, ++to) {
        const char16_t unit = clean.at(from).unicode();
        if (unit == TextCodec::kLoneCrPlaceholder || unit == TextCodec::kLoneLfPlaceholder ||
            unit == TextCodec::kNulPlaceholder) {
            clean[to] = QLatin1Char('?');
        } else if (QChar::isHighSurrogate(unit) && from + 1 < clean.size()) {
            clean[to] = QLatin1Char('?');
            ++from;
        } else {
            clean[to] = clean.at(from);
        }
    }
    clean.truncate(to);
    return clean;
}

CEditControl::Fitting CEditControl::Fit(const QString& clean)
{
    // Decided from the text's bounds while it is far from the limit either way; counted only
    // between them.
    const SharedEditText::LengthBounds bounds = Text().Bounds();
    const size_t added = Codec().EncodedLength(Utf16View(clean));
    if (bounds.high + added <= kTextLimit)
        return {clean, std::nullopt};
    const QTextCursor cursor = textCursor();
    const size_t selected =
        cursor.hasSelection() ? Codec().EncodedLength(Utf16View(WithLineBreaks(cursor.selectedText()))) : 0;
    if (bounds.low >= kTextLimit + selected)
        return {QString(), std::nullopt};

    const size_t kept = TextLength() - selected;
    if (kept >= kTextLimit)
        return {QString(), kept + selected};
    const size_t room = kTextLimit - kept;
    if (added <= room)
        return {clean, kept + added};
    // Cut at a whole character (never inside a surrogate pair).
    qsizetype end = 0;
    size_t used = 0;
    while (end < clean.size()) {
        const qsizetype next = end + (clean.at(end).isHighSurrogate() && end + 1 < clean.size() ? 2 : 1);
        const size_t bytes = Codec().EncodedLength(Utf16View(clean.mid(end, next - end)));
        if (used + bytes > room)
            break;
        used += bytes;
        end = next;
    }
    return {clean.left(end), kept + used};
}

bool CEditControl::InsertText(const QString& text, TextSource source)
{
    const QString clean = source == TextSource::User ? FilterInput(text) : text;
    if (clean.isEmpty())
        return false;
    const Fitting fitting = Fit(clean);
    if (fitting.text.size() < clean.size())
        AfxBeep();
    if (fitting.text.isEmpty())
        return false;
    QTextCursor cursor = textCursor();
    cursor.insertText(fitting.text);
    setTextCursor(cursor);
    ensureCursorVisible();
    if (fitting.lengthAfter)
        Text().SetKnownLength(*fitting.lengthAfter);
    return true;
}

void CEditControl::keyPressEvent(QKeyEvent* event)
{
    // Undo belongs to the text, whichever window made the change.
    if (event->matches(QKeySequence::Undo)) {
        Text().Undo(this);
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        Text().Redo(this);
        return;
    }
    const QString typed = TypedText(event);
    if (typed.isNull() || isReadOnly()) {
        // A key pressed with Alt is a menu's access key, never text (the edit control types nothing).
        if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
            !event->text().isEmpty() && event->text().at(0).isPrint()) {
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    InsertText(typed, TextSource::User);
}

void CEditControl::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty() || isReadOnly()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    const QString clean = FilterInput(event->commitString());
    const Fitting fitting = Fit(clean);
    if (fitting.text.size() < clean.size())
        AfxBeep();
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(fitting.text, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    if (fitting.lengthAfter && event->replacementLength() == 0)
        Text().SetKnownLength(*fitting.lengthAfter);
}

void CEditControl::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    // The menu's undo and redo act on this control's own document; the text's are wanted.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo")) {
            action->disconnect();
            action->setEnabled(Text().CanUndo() && !isReadOnly());
            connect(action, &QAction::triggered, this, [this] { Text().Undo(this); });
        } else if (action->objectName() == QLatin1String("edit-redo")) {
            action->disconnect();
            action->setEnabled(Text().CanRedo() && !isReadOnly());
            connect(action, &QAction::triggered, this, [this] { Text().Redo(this); });
        }
    }
    menu->exec(event->globalPos());
}

bool CEditControl::canInsertFromMimeData(const QMimeData* source) const
{
    return !HoldsFiles(source) && (source->hasFormat(ExactBytesMimeType()) || source->hasText());
}

void CEditControl::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || HoldsFiles(source))
        return;
    if (source->hasFormat(ExactBytesMimeType())) {
        const QByteArray bytes = source->data(ExactBytesMimeType());
        const std::u16string text = Codec().Decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        InsertText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), TextSource::ExactBytes);
        return;
    }
    if (source->hasText())
        InsertText(WithLineBreaks(source->text()), TextSource::User);
}

QMimeData* CEditControl::createMimeDataFromSelection() const
{
    return new SelectionMimeData(WithLineBreaks(textCursor().selectedText()));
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
    EndFindReplace();
}

void CEditView::Create(QWidget* parent)
{
    auto* edit = new CEditControl(this, parent);
    AttachWidget(edit);
    // Every control of the document sees each change, the one made in another window too.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit] {
        if (!edit->m_text || !edit->m_text->IsReplacing())
            OnTextChangedByUser();
    });
    SetFont(edit->font());
}

void CEditView::OnInitialUpdate()
{
    CEditControl* edit = GetEditCtrl();
    if (CDocument* document = GetDocument(); edit && document) {
        for (CView* view : document->GetViews()) {
            auto* other = dynamic_cast<CEditView*>(view);
            if (other && other != this && other->GetEditCtrl() && other->GetEditCtrl()->m_text) {
                edit->ShowText(other->GetEditCtrl()->m_text);
                break;
            }
        }
    }
    CView::OnInitialUpdate();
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
    return CString(Codec().Encode(Utf16View(text)));
}

void CEditView::SetWindowText(const CString& text)
{
    CEditControl* edit = GetEditCtrl();
    if (!edit)
        return;
    std::u16string decoded = Codec().Decode(text);
    edit->Text().SetPlainText(QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size())));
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
    GetEditCtrl()->Text().Undo(GetEditCtrl());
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

void CEditView::OnUpdateEditUndo(CCmdUI* ui)
{
    ui->Enable(GetEditCtrl() && GetEditCtrl()->Text().CanUndo());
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
