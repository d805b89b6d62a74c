// The view's find and replace, its context menu, the selection as clipboard data, and
// dragging and dropping text.
#include "text/text_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QStyleHints>
#include <algorithm>

#include "text/text_layout.h"

namespace {

std::function<Qt::DropAction(QDrag&)> g_dragHook;

// The bytes a search looks for in a text of codec's reading: the text as the insertion path
// puts it in (a pasted 〜 looks for the ～ it would become in code page 932), or nothing when
// it holds a character the reading cannot, which then is nowhere in the text (not its "?").
std::optional<std::string> PatternBytes(const QString& text, const TextCodec& codec)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(at, length);
        if (character != QLatin1String("?") && TextEditor::EncodedForInsertion(character, codec) == "?")
            return std::nullopt;
        at += length;
    }
    return TextEditor::EncodedForInsertion(text, codec);
}

TextBuffer::CaseSensitivity Sensitivity(bool matchCase)
{
    return matchCase ? TextBuffer::CaseSensitivity::Sensitive : TextBuffer::CaseSensitivity::Insensitive;
}

// A file manager's drag carries file URLs; those files are opened, never their names typed.
QList<QUrl> LocalFiles(const QMimeData* data)
{
    QList<QUrl> files;
    if (data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.append(url);
    return files;
}

// The selection's bytes, held once, under the format of the reading they were read in.
// Another Tavix view of that reading takes them as they are; a view of another reading and
// another program asking for text get Unicode made for that request and let go after it, so a
// copy of a long text costs its bytes and not a Unicode copy kept as long as the clipboard.
class SelectionMimeData final : public QMimeData {
public:
    SelectionMimeData(QByteArray bytes, Reading reading) : m_bytes(std::move(bytes)), m_reading(reading) {}

    const QByteArray& Bytes() const { return m_bytes; }
    Reading GetReading() const { return m_reading; }

    QStringList formats() const override { return {BytesType(), TextType()}; }
    bool hasFormat(const QString& type) const override { return type == BytesType() || type == TextType(); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == BytesType())
            return m_bytes;
        // Qt turns the text into the bytes of the encoding a requester names.
        if (type == TextType())
            return UnicodeForOtherPrograms(std::string_view(m_bytes.constData(), static_cast<size_t>(m_bytes.size())),
                                           TextCodec::ForReading(m_reading));
        return {};
    }

private:
    QString BytesType() const { return TextEditor::BytesMimeType(m_reading); }
    static QString TextType() { return QStringLiteral("text/plain"); }

    QByteArray m_bytes;
    Reading m_reading;
};

// Bytes of the text straight into the array the clipboard keeps, a piece at a time: a whole
// copy made and let go would stay resident, since the C library keeps freed blocks that large.
QByteArray BytesOf(const TextBuffer& buffer, size_t start, size_t end)
{
    constexpr size_t kPiece = 64 * 1024;
    QByteArray bytes(static_cast<qsizetype>(end - start), Qt::Uninitialized);
    for (size_t at = start; at < end; at += kPiece) {
        const std::string piece = buffer.Text(at, std::min(kPiece, end - at));
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<qsizetype>(at - start));
    }
    return bytes;
}

bool HoldsBytesOf(const QByteArray& bytes, const TextBuffer& buffer, size_t start, size_t end)
{
    constexpr size_t kPiece = 64 * 1024;
    if (static_cast<size_t>(bytes.size()) != end - start)
        return false;
    for (size_t at = start; at < end; at += kPiece) {
        const std::string piece = buffer.Text(at, std::min(kPiece, end - at));
        if (std::string_view(bytes.constData() + (at - start), piece.size()) != piece)
            return false;
    }
    return true;
}

constexpr Reading kReadings[] = {Reading::Cp932, Reading::Utf8, Reading::EucJp};

} // namespace

QString TextEditor::BytesMimeType(Reading reading)
{
    switch (reading) {
    case Reading::Utf8: return QStringLiteral("application/x-tavix-utf-8");
    case Reading::EucJp: return QStringLiteral("application/x-tavix-euc-jp");
    case Reading::Cp932: break;
    }
    return QString::fromLatin1(kBytesMimeType);
}

bool TextEditor::HoldsText(const QMimeData* data)
{
    return data
        && (data->hasText()
            || std::any_of(std::begin(kReadings), std::end(kReadings),
                           [data](Reading reading) { return data->hasFormat(BytesMimeType(reading)); }));
}

QMimeData* TextEditor::MimeDataOfSelection() const
{
    // A selection is offered as X11's primary selection and then copied: both share the
    // bytes already held rather than holding them twice.
    const Reading reading = m_buffer.GetReading();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        const auto* offered = dynamic_cast<const SelectionMimeData*>(QApplication::clipboard()->mimeData(mode));
        if (offered && offered->GetReading() == reading
            && HoldsBytesOf(offered->Bytes(), m_buffer, SelectionStart(), SelectionEnd()))
            return new SelectionMimeData(offered->Bytes(), reading);
    }
    return new SelectionMimeData(BytesOf(m_buffer, SelectionStart(), SelectionEnd()), reading);
}

void TextEditor::SetDragHook(std::function<Qt::DropAction(QDrag&)> hook)
{
    g_dragHook = std::move(hook);
}

//--------------------------------------------------------------------------------------
// Find and replace

bool TextEditor::Find(const QString& text, bool forward, bool matchCase)
{
    const std::optional<std::string> pattern = PatternBytes(text, m_buffer.Codec());
    if (!pattern)
        return false;
    const size_t start = SelectionStart();
    std::optional<size_t> found;
    if (forward) {
        // A selection that is a match already is stepped over, by one character so that
        // overlapping matches are found too.
        const bool onMatch = SelectionMatches(text, matchCase);
        found = m_buffer.FindForward(*pattern, onMatch ? m_buffer.NextChar(start) : start, Sensitivity(matchCase));
    } else {
        found = m_buffer.FindBackward(*pattern, start, Sensitivity(matchCase));
    }
    if (!found)
        return false;
    SetSelection(*found, *found + pattern->size());
    return true;
}

bool TextEditor::SelectionMatches(const QString& text, bool matchCase) const
{
    const std::optional<std::string> pattern = PatternBytes(text, m_buffer.Codec());
    return pattern && SelectionEnd() - SelectionStart() == pattern->size()
        && m_buffer.MatchesAt(*pattern, SelectionStart(), Sensitivity(matchCase));
}

bool TextEditor::ReplaceSelectionText(const QString& text)
{
    return InsertUnicode(text);
}

int TextEditor::ReplaceAll(const QString& find, const QString& replacement, bool matchCase)
{
    const std::optional<std::string> pattern = PatternBytes(find, m_buffer.Codec());
    if (!pattern)
        return 0;
    const std::string bytes = EncodedForInsertion(replacement, m_buffer.Codec());
    // The matches are found first, in the text as it stands, so that a replacement which
    // holds the pattern is never searched again.
    std::vector<size_t> matches;
    size_t length = m_buffer.Length();
    bool cut = false;
    for (auto at = m_buffer.FindForward(*pattern, 0, Sensitivity(matchCase)); at;
         at = m_buffer.FindForward(*pattern, *at + pattern->size(), Sensitivity(matchCase))) {
        const size_t grown = length - pattern->size() + bytes.size();
        if (grown > kTextLimit && bytes.size() > pattern->size()) {
            cut = true;
            break;
        }
        length = grown;
        matches.push_back(*at);
    }
    if (cut)
        emit insertRefused();
    if (matches.empty())
        return 0;
    m_buffer.StopMerging();
    TextBuffer::UndoGroup group(m_buffer);
    for (auto at = matches.rbegin(); at != matches.rend(); ++at)
        m_buffer.Replace(*at, pattern->size(), bytes);
    group.End();
    const size_t end = matches.back() + (matches.size() - 1) * bytes.size() - (matches.size() - 1) * pattern->size()
        + bytes.size();
    SetSelection(end, end);
    return static_cast<int>(matches.size());
}

//--------------------------------------------------------------------------------------
// Context menu, drag and drop

std::unique_ptr<QMenu> TextEditor::CreateContextMenu()
{
    // The same items, texts and shortcuts as the toolkit's own edit controls, in the
    // program's language through the toolkit's translations.
    auto menu = std::make_unique<QMenu>(this);
    const bool showKeys = !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        && QGuiApplication::styleHints()->showShortcutsInContextMenus();
    auto add = [&](const char* text, const char* name, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (showKeys && key != QKeySequence::UnknownKey)
            label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(label, this, slot);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
    };
    const bool selection = SelectionStart() != SelectionEnd();
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    const bool canPaste = HoldsText(clipboard);
    add("&Undo", "edit-undo", QKeySequence::Undo, m_buffer.CanUndo(), [this] { Undo(); });
    add("&Redo", "edit-redo", QKeySequence::Redo, m_buffer.CanRedo(), [this] { Redo(); });
    menu->addSeparator();
    add("Cu&t", "edit-cut", QKeySequence::Cut, selection, [this] { Cut(); });
    add("&Copy", "edit-copy", QKeySequence::Copy, selection, [this] { Copy(); });
    add("&Paste", "edit-paste", QKeySequence::Paste, canPaste, [this] { Paste(); });
    add("Delete", "edit-delete", QKeySequence::UnknownKey, selection, [this] { ReplaceSelection({}); });
    menu->addSeparator();
    add("Select All", "select-all", QKeySequence::SelectAll, m_buffer.Length() > 0, [this] {
        m_anchor = 0;
        MoveCaret(m_buffer.Length(), true);
        OfferPrimarySelection();
    });
    return menu;
}

void TextEditor::contextMenuEvent(QContextMenuEvent* event)
{
    CreateContextMenu()->exec(event->globalPos());
}

void TextEditor::StartDrag()
{
    auto* drag = new QDrag(this);
    QMimeData* data = MimeDataOfSelection();
    drag->setMimeData(data);
    m_dragData = data;
    m_movedInside = false;
    const std::string bytes = SelectedBytes();
    m_dragStart = SelectionStart();
    m_dragEnd = SelectionEnd();
    const Qt::DropAction action = g_dragHook ? g_dragHook(*drag) : drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    m_dragData = nullptr;
    // A move to another view or program takes the text out here, from where the edits made
    // meanwhile (a drop into another view of this text, say) have moved it; a move within this
    // view has moved it already. Text dropped into its own middle is left as a copy.
    if (action == Qt::MoveAction && !m_movedInside && m_dragEnd - m_dragStart == bytes.size()
        && m_buffer.Text(m_dragStart, bytes.size()) == bytes) {
        SetSelection(m_dragStart, m_dragEnd);
        ReplaceSelection({});
    }
    drag->deleteLater();
}

bool TextEditor::AcceptsDrop(const QMimeData* data) const
{
    return data && LocalFiles(data).isEmpty() && HoldsText(data);
}

void TextEditor::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TextEditor::dragMoveEvent(QDragMoveEvent* event)
{
    // Files are taken only when someone opens them; else the drag goes on to the frame.
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TextEditor::filesDropped)))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (!AcceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // The caret shows where the text would go.
    m_dropCaret = OffsetAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextEditor::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropCaret.reset();
    viewport()->update();
}

void TextEditor::dropEvent(QDropEvent* event)
{
    m_dropCaret.reset();
    viewport()->update();
    const QMimeData* data = event->mimeData();
    if (const QList<QUrl> files = LocalFiles(data); !files.isEmpty()) {
        emit filesDropped(files);
        event->acceptProposedAction();
        return;
    }
    if (!AcceptsDrop(data)) {
        event->ignore();
        return;
    }
    const size_t at = OffsetAt(event->position().toPoint());
    // Moved unless Ctrl is held or the source cannot give its text up.
    const bool copy = (event->modifiers() & Qt::ControlModifier) || !(event->possibleActions() & Qt::MoveAction);
    const Qt::DropAction action = copy ? Qt::CopyAction : Qt::MoveAction;
    if (IsOwnDrag(data) && action == Qt::MoveAction) {
        // Within the view: onto the selection itself nothing moves; elsewhere the text is
        // taken out and put in at the drop as one undo step.
        const size_t start = SelectionStart();
        const size_t end = SelectionEnd();
        m_movedInside = true;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (at >= start && at <= end)
            return;
        const std::string bytes = SelectedBytes();
        m_buffer.StopMerging();
        TextBuffer::UndoGroup group(m_buffer);
        m_buffer.Erase(start, end - start);
        const size_t target = at > end ? at - (end - start) : at;
        m_buffer.Insert(target, bytes);
        group.End();
        m_buffer.StopMerging();
        SetSelection(target, target + bytes.size());
        return;
    }
    setFocus();
    m_buffer.StopMerging();
    SetSelection(at, at);
    const size_t before = m_buffer.Length();
    if (InsertMimeData(data)) {
        const size_t inserted = m_buffer.Length() - before;
        SetSelection(at, at + inserted);
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

