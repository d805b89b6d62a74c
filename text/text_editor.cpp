#include "text/text_editor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "text/cp932_bytes.h"
#include "text/text_codec.h"
#include "text/text_editor_events.h"
#include "text/text_layout.h"
#include "text/utf16_view.h"
#include "text/word_class.h"

namespace {

// The longest start of bytes no longer than room that ends at a whole character of codec's
// reading.
size_t FittingLength(std::string_view bytes, size_t room, const TextCodec& codec)
{
    if (bytes.size() <= room)
        return bytes.size();
    const bool cp932 = codec.GetReading() == Reading::Cp932;
    size_t at = 0;
    while (at < bytes.size()) {
        const bool lineBreak = bytes.substr(at, 2) == "\r\n";
        const size_t next = at + (lineBreak ? 2 : cp932 ? Cp932CharLength(bytes, at) : codec.CharacterLength(bytes, at));
        if (next > room)
            break;
        at = next;
    }
    return at;
}

std::optional<QClipboard::Mode> g_primaryStandIn;

// Where the primary selection is kept, if anywhere.
std::optional<QClipboard::Mode> PrimarySelectionMode()
{
    if (g_primaryStandIn)
        return g_primaryStandIn;
    if (QApplication::clipboard()->supportsSelection())
        return QClipboard::Selection;
    return std::nullopt;
}

// The text a key press types, or a null string when it types nothing. Alt with a key is a
// menu's access key and Ctrl with a key a command, except for the format characters that some
// keyboards enter with Ctrl+Shift.
QString TypedText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return text;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    const bool pair = first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
    if (first.isPrint() || first.category() == QChar::Other_PrivateUse || pair || first == QLatin1Char('\t'))
        return text;
    return {};
}

} // namespace

TextEditor::TextEditor(std::shared_ptr<TextBuffer> buffer, QWidget* parent) : TextEditor(*buffer, parent)
{
    m_sharedBuffer = std::move(buffer);
}

TextEditor::TextEditor(TextBuffer& buffer, QWidget* parent)
    : QAbstractScrollArea(parent), m_buffer(buffer), m_layouts(buffer), m_scroll(buffer, m_layouts)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    m_layouts.SetFont(font());
    m_layouts.SetWidth(LayoutWidth());
    m_listener = m_buffer.AddListener([this](const TextBuffer::Change& change) { RelayoutAfter(change); });
    SyncScrollBar();
}

TextEditor::~TextEditor()
{
    // Its accessible interface listens to the buffer, which may go with this view.
    TextEditorGoing(this);
    m_buffer.RemoveListener(m_listener);
}

void TextEditor::SetViewFont(const QFont& font)
{
    setFont(font);
    DropLayouts();
    SyncScrollBar();
    viewport()->update();
}

void TextEditor::ReadingChanged()
{
    DropLayouts();
    m_caret = m_buffer.CharStart(m_caret);
    m_anchor = m_buffer.CharStart(m_anchor);
    m_affinity = CaretAffinity::NextRow;
    m_goalX = -1;
    // The top byte may now be inside a character; the top line's rows are counted afresh.
    const size_t topLine = m_scroll.TopLine();
    m_scroll.SetTop(topLine, TopRow());
    SyncScrollBar();
    viewport()->update();
    TextEditorReadingChanged(this);
    TellAccessibility();
    emit caretMoved();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void TextEditor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Also a font that comes from the parent or the application: lines are laid out in it.
    if (event->type() == QEvent::FontChange)
        m_layouts.SetFont(font());
}

//--------------------------------------------------------------------------------------
// Layouts of the lines in sight

qreal TextEditor::LayoutWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

void TextEditor::DropLayouts()
{
    m_layouts.Clear();
    m_preeditLayout.reset();
}

void TextEditor::TrimLayouts()
{
    const size_t keep = static_cast<size_t>(RowsInView()) * 2 + 64;
    if (m_layouts.Size() <= 4 * keep)
        return;
    const size_t low = m_scroll.TopLine() > keep ? m_scroll.TopLine() - keep : 0;
    const size_t high = m_scroll.TopLine() + keep;
    const size_t caretLine = m_buffer.LineFromOffset(m_caret);
    m_layouts.KeepOnly([&](size_t line) { return (line >= low && line <= high) || line == caretLine; });
}

void TextEditor::RelayoutAfter(const TextBuffer::Change& change)
{
    const size_t firstLine = m_buffer.LineFromOffset(std::min(change.offset, m_buffer.Length()));
    const qreal earlierHeight = m_layouts.FollowChange(change);
    const size_t oldTopLine = m_scroll.TopLine();
    const size_t oldTopByte = m_scroll.TopByte();
    m_preeditLayout.reset();

    // Another view's edit moves this view's caret and anchor with the text.
    auto follow = [&](size_t offset) { return OffsetAfterChange(offset, change); };
    if (m_dragData) {
        // The dragged text: an insertion at its start goes before it, at its end after it.
        m_dragStart = m_dragStart < change.offset ? m_dragStart : std::max(follow(m_dragStart), change.offset + change.inserted);
        m_dragEnd = std::max(m_dragStart, follow(m_dragEnd));
    }
    m_caret = m_buffer.CharStart(std::min(follow(m_caret), m_buffer.Length()));
    m_affinity = CaretAffinity::NextRow;
    m_anchor = m_buffer.CharStart(std::min(follow(m_anchor), m_buffer.Length()));
    // A new text as a whole starts at its top, as a window text that is set does.
    if (change.offset == 0 && change.inserted == m_buffer.Length())
        m_caret = m_anchor = 0;
    m_scroll.FollowChange(change);
    SyncScrollBarLater();
    // A key inside one line that keeps its height repaints that line only: the same whether the
    // text is 1 KiB or 100 MiB.
    const bool sameScreenBelow = earlierHeight >= 0 && LayoutOf(firstLine).Height() == earlierHeight
        && m_scroll.TopLine() == oldTopLine && m_scroll.TopByte() == oldTopByte && firstLine >= oldTopLine
        && !m_paintedSelection && SelectionStart() == SelectionEnd();
    if (sameScreenBelow) {
        const int top = RectAt(m_buffer.LineStart(firstLine)).top();
        viewport()->update(QRect(0, top, viewport()->width(), static_cast<int>(std::ceil(earlierHeight)) + 1));
    } else {
        viewport()->update();
    }
    emit caretMoved();
}

int TextEditor::RowsInView() const
{
    return std::max(1, static_cast<int>(viewport()->height() / m_layouts.RowHeight()));
}

//--------------------------------------------------------------------------------------
// Scrolling

void TextEditor::SyncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const ScrollModel::Bar model = m_scroll.BarFor(RowsInView());
    m_syncingScrollBar = true;
    bar->setRange(0, static_cast<int>(model.maximum));
    bar->setPageStep(RowsInView());
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(model.value));
    m_syncingScrollBar = false;
}

void TextEditor::SyncScrollBarLater()
{
    if (m_scrollBarSyncQueued)
        return;
    m_scrollBarSyncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollBarSyncQueued = false;
            SyncScrollBar();
        },
        Qt::QueuedConnection);
}

void TextEditor::scrollContentsBy(int, int dy)
{
    if (m_syncingScrollBar)
        return;
    // A drag of the thumb or a long jump goes by the estimate; short moves go by real rows.
    if (verticalScrollBar()->isSliderDown() || std::abs(dy) > 3 * RowsInView())
        m_scroll.JumpToRow(verticalScrollBar()->value());
    else
        m_scroll.MoveByRows(-dy);
    SyncScrollBar();
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextEditor::EnsureCaretVisible()
{
    const size_t line = m_buffer.LineFromOffset(m_caret);
    const int caretByte = static_cast<int>(m_caret - m_buffer.LineStart(line));
    // Both laid out first, so that their row numbers are of one layout.
    LayoutOf(line).RowOfByte(caretByte, m_affinity);
    const int topRow = TopRow();
    const int row = LayoutOf(line).RowOfByte(caretByte, m_affinity);
    if (line < m_scroll.TopLine() || (line == m_scroll.TopLine() && row < topRow)) {
        m_scroll.SetTop(line, row);
    } else if (const long inView = RowsInView(); m_scroll.RowsDownTo(line, row, inView) >= inView) {
        // A window full or more below the top: the caret's row becomes the bottom one.
        m_scroll.SetTop(line, row);
        m_scroll.MoveByRows(-(inView - 1));
    }
    SyncScrollBar();
    // Without scrolling and without a selection, only the caret's old and new places change.
    if (m_scroll.TopLine() != m_paintedTopLine || m_scroll.TopByte() != m_paintedTopByte || m_paintedSelection
        || SelectionStart() != SelectionEnd()) {
        viewport()->update();
    } else {
        viewport()->update(m_paintedCaret);
        viewport()->update(PreeditCursorRect());
    }
    TellAccessibility();
    emit caretMoved();
    // The input method moves its window with the caret and reads the text around it afresh.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void TextEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    DropLayouts();
    m_layouts.SetWidth(LayoutWidth());
    m_scroll.SetTop(m_scroll.TopLine(), TopRow());
    SyncScrollBar();
}

//--------------------------------------------------------------------------------------
// Painting

void TextEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // A long line draws only its segments inside the clip.
    painter.setClipRect(viewport()->rect());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    // The selection stays visible, in the inactive colours, while another window has the focus.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor selectionBackground = palette().color(group, QPalette::Highlight);
    const QColor selectionText = palette().color(group, QPalette::HighlightedText);
    const size_t selectionStart = SelectionStart();
    const size_t selectionEnd = SelectionEnd();

    qreal y = -m_scroll.TopRowY();
    const Preedit* preedit = PreeditInLine();
    const QRect dirty = event->rect();
    for (size_t line = m_scroll.TopLine(); line < m_buffer.LineCount() && y < viewport()->height() && y <= dirty.bottom(); ++line) {
        // The preedit's line makes room for it, in place of the selection, and wraps with it.
        const bool withPreedit = preedit && preedit->line == line;
        if (preedit && line > preedit->line && line <= preedit->lastLine)
            continue;
        const LineLayout& layout = withPreedit ? *preedit->layout : LayoutOf(line);
        if (y + layout.Height() < dirty.top()) {
            y += layout.Height();
            continue;
        }
        const size_t start = m_buffer.LineStart(line);
        const size_t end = start + static_cast<size_t>(LayoutOf(line).Length());
        int from = static_cast<int>(std::clamp(selectionStart, start, end) - start);
        int to = static_cast<int>(std::clamp(selectionEnd, start, end) - start);
        if (withPreedit) {
            // What is selected is what the preedit stands in for.
            from = to = 0;
            DrawPreeditFormats(painter, *preedit, QPointF(kMargin, y));
        }
        layout.Draw(painter, QPointF(kMargin, y), from, to, selectionBackground, selectionText);
        y += layout.Height();
    }
    // The input method's own cursor shows inside its preedit, where it asks for one.
    bool caretShown = true;
    for (const QInputMethodEvent::Attribute& attribute : m_preeditAttributes)
        if (!m_preedit.isEmpty() && attribute.type == QInputMethodEvent::Cursor)
            caretShown = attribute.length != 0;
    m_paintedCaret = QRect();
    if (hasFocus() && caretShown) {
        m_paintedCaret = PreeditCursorRect();
        painter.fillRect(m_paintedCaret, palette().color(QPalette::Text));
    }
    m_paintedSelection = selectionStart != selectionEnd;
    m_paintedTopLine = m_scroll.TopLine();
    m_paintedTopByte = m_scroll.TopByte();
    // Done with every layout of this paint; none is referred to past it.
    TrimLayouts();
    if (m_dropCaret)
        painter.fillRect(RectAt(*m_dropCaret), palette().color(QPalette::Text));
}

QString TextEditor::ShownTextOf(size_t line) const
{
    return LayoutOf(line).ShownText();
}

QRect TextEditor::RectAt(size_t offset) const
{
    return RectAt(offset, CaretAffinity::NextRow);
}

QRect TextEditor::RectAt(size_t offset, CaretAffinity affinity) const
{
    const size_t line = m_buffer.LineFromOffset(offset);
    const LineLayout& layout = LayoutOf(line);
    const QPointF inLine = layout.CaretPoint(static_cast<int>(offset - m_buffer.LineStart(line)), affinity);
    // The height of the lines from the top of the view down to this one.
    qreal y = -m_scroll.TopRowY();
    if (line >= m_scroll.TopLine()) {
        for (size_t at = m_scroll.TopLine(); at < line && y < viewport()->height(); ++at)
            y += LayoutOf(at).Height();
    } else {
        y = -layout.Height();
    }
    return QRect(QPoint(kMargin + static_cast<int>(inLine.x()), static_cast<int>(y + inLine.y())),
                 QSize(1, static_cast<int>(layout.RowHeight())));
}

//--------------------------------------------------------------------------------------
// Caret and selection

void TextEditor::SetSelection(size_t anchor, size_t caret)
{
    m_anchor = m_buffer.CharStart(std::min(anchor, m_buffer.Length()));
    m_caret = m_buffer.CharStart(std::min(caret, m_buffer.Length()));
    m_affinity = CaretAffinity::NextRow;
    m_goalX = -1;
    EnsureCaretVisible();
}

void TextEditor::MoveCaret(size_t offset, bool extend)
{
    MoveCaret(offset, extend, CaretAffinity::NextRow);
}

void TextEditor::MoveCaret(size_t offset, bool extend, CaretAffinity affinity)
{
    m_buffer.StopMerging();
    m_caret = offset;
    m_affinity = affinity;
    if (!extend)
        m_anchor = offset;
    EnsureCaretVisible();
    // A drag with the mouse offers its selection once, when the button goes up.
    if (extend && !(QApplication::mouseButtons() & Qt::LeftButton))
        OfferPrimarySelection();
}

void TextEditor::TellAccessibility()
{
    if (!TextEditorEventsWanted())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    if (!text)
        return;
    QAccessibleTextCursorEvent caret(this, text->cursorPosition());
    SendTextViewEvent(&caret);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QAccessibleTextSelectionEvent selection(this, start, end);
    SendTextViewEvent(&selection);
}

std::string TextEditor::SelectedBytes() const
{
    return m_buffer.Text(SelectionStart(), SelectionEnd() - SelectionStart());
}

size_t TextEditor::OffsetOneRowAway(size_t offset, CaretAffinity affinity, int direction)
{
    const size_t line = m_buffer.LineFromOffset(offset);
    const size_t start = m_buffer.LineStart(line);
    const LineLayout& layout = LayoutOf(line);
    const QPointF point = layout.CaretPoint(static_cast<int>(offset - start), affinity);
    if (m_goalX < 0)
        m_goalX = point.x();
    int row = layout.RowOfByte(static_cast<int>(offset - start), affinity) + direction;
    size_t targetLine = line;
    if (row < 0) {
        if (line == 0)
            return 0;
        targetLine = line - 1;
        row = LayoutOf(targetLine).RowCount() - 1;
    } else if (row >= layout.RowCount()) {
        if (line + 1 >= m_buffer.LineCount())
            return m_buffer.Length();
        targetLine = line + 1;
        row = 0;
    }
    const LineLayout& target = LayoutOf(targetLine);
    const qreal y = target.CaretPoint(target.RowStart(row)).y() + target.RowHeight() / 2;
    return m_buffer.LineStart(targetLine) + static_cast<size_t>(target.ByteAtPoint(QPointF(m_goalX, y)));
}

std::pair<size_t, QPointF> TextEditor::LineAt(QPoint point) const
{
    qreal y = -m_scroll.TopRowY();
    size_t line = m_scroll.TopLine();
    while (line + 1 < m_buffer.LineCount() && y + LayoutOf(line).Height() <= point.y()) {
        y += LayoutOf(line).Height();
        ++line;
    }
    return {line, QPointF(point.x() - kMargin, std::max<qreal>(0, point.y() - y))};
}

size_t TextEditor::OffsetAt(QPoint point) const
{
    const auto [line, inLine] = LineAt(point);
    return m_buffer.LineStart(line) + static_cast<size_t>(LayoutOf(line).ByteAtPoint(inLine));
}

std::pair<size_t, CaretAffinity> TextEditor::CaretAt(QPoint point) const
{
    const auto [line, inLine] = LineAt(point);
    const LineLayout::CaretPlace place = LayoutOf(line).CaretAtPoint(inLine);
    return {m_buffer.LineStart(line) + static_cast<size_t>(place.byte), place.affinity};
}

void TextEditor::SelectWordAt(size_t offset)
{
    const WordSpan word = WordAt(m_buffer, offset);
    SetSelection(word.start, word.end);
}

//--------------------------------------------------------------------------------------
// Editing

bool TextEditor::ReplaceSelection(std::string_view bytes, TextBuffer::Merge merge)
{
    const size_t start = SelectionStart();
    const size_t selected = SelectionEnd() - start;
    const size_t rest = m_buffer.Length() - selected;
    const size_t fitting = rest >= kTextLimit ? 0 : FittingLength(bytes, kTextLimit - rest, m_buffer.Codec());
    if (fitting < bytes.size())
        emit insertRefused();
    if (fitting == 0 && (selected == 0 || !bytes.empty()))
        return false;
    m_buffer.Replace(start, selected, bytes.substr(0, fitting), merge);
    // Taking out a byte can join a lone lead byte with the byte after it into one character.
    m_caret = m_anchor = m_buffer.CharStart(start + fitting);
    m_affinity = CaretAffinity::NextRow;
    m_goalX = -1;
    EnsureCaretVisible();
    return true;
}

std::string TextEditor::EncodedForInsertion(const QString& text, const TextCodec& codec)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Web pages and mail write these code points for characters that the code page holds under
    // other ones (its table has ～ U+FF5E at 0x8160, say): they go in as those characters.
    // The other readings hold the code points themselves.
    if (codec.GetReading() == Reading::Cp932) {
        struct Alias {
            char16_t unit;
            unsigned code;
        };
        static constexpr Alias kAliases[] = {{u'\u301C', 0x8160}, {u'\u2014', 0x815C}, {u'\u2016', 0x8161},
                                             {u'\u2212', 0x817C}, {u'\u00A2', 0x8191}, {u'\u00A3', 0x8192},
                                             {u'\u00AC', 0x81CA}};
        for (const Alias& alias : kAliases)
            lines.replace(QChar(alias.unit), QChar(static_cast<char16_t>(codec.DecodedByCodePage(alias.code))));
    }
    // The placeholders and escapes that the codec's text holds for a NUL, a lone CR or LF and
    // bytes that are no character stand for bytes nobody can type; only the exact-bytes format
    // brings those in. Other characters outside the BMP survive only where the reading holds them.
    std::u16string clean = codec.Sanitize(Utf16View(lines));
    size_t to = 0;
    for (size_t from = 0; from < clean.size(); ++from, ++to) {
        const char16_t unit = clean[from];
        if (unit == TextCodec::kLoneCrPlaceholder || unit == TextCodec::kLoneLfPlaceholder
            || unit == TextCodec::kNulPlaceholder) {
            clean[to] = u'?';
        } else if (QChar::isHighSurrogate(unit) && from + 1 < clean.size()) {
            const char32_t codePoint = QChar::surrogateToUcs4(unit, clean[from + 1]);
            if (codePoint >= TextCodec::kEscapeBase && codePoint <= 0xFFFFF) {
                clean[to] = u'?';
            } else {
                clean[to] = unit;
                clean[++to] = clean[from + 1];
            }
            ++from;
        } else {
            clean[to] = unit;
        }
    }
    clean.resize(to);
    return codec.Encode(clean);
}

bool TextEditor::InsertUnicode(const QString& text, TextBuffer::Merge merge)
{
    return ReplaceSelection(EncodedForInsertion(text, m_buffer.Codec()), merge);
}

void TextEditor::Copy() const
{
    CopyTo(QClipboard::Clipboard);
}

void TextEditor::CopyTo(QClipboard::Mode mode) const
{
    if (SelectionStart() == SelectionEnd())
        return;
    QApplication::clipboard()->setMimeData(MimeDataOfSelection(), mode);
}

void TextEditor::SetPrimarySelectionStandIn(std::optional<QClipboard::Mode> mode)
{
    g_primaryStandIn = mode;
}

void TextEditor::OfferPrimarySelection() const
{
    // X11's primary selection: what is selected can be pasted elsewhere with the middle button.
    if (const auto mode = PrimarySelectionMode())
        CopyTo(*mode);
}

void TextEditor::Cut()
{
    if (SelectionStart() == SelectionEnd())
        return;
    Copy();
    ReplaceSelection({});
}

void TextEditor::Paste()
{
    PasteFrom(QClipboard::Clipboard);
}

void TextEditor::PasteFrom(QClipboard::Mode mode)
{
    if (const QMimeData* data = QApplication::clipboard()->mimeData(mode))
        InsertMimeData(data);
}

bool TextEditor::InsertMimeData(const QMimeData* data)
{
    // A file manager's copy carries file URLs, with their names as text: never typed in.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
            return false;
    }
    // Another Tavix view's exact bytes come first when they were read as this text is; from a
    // view of another reading, and from other programs, comes Unicode text.
    if (const QString exact = BytesMimeType(m_buffer.GetReading()); data->hasFormat(exact)) {
        const QByteArray bytes = data->data(exact);
        return ReplaceSelection(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    if (data->hasText())
        return InsertUnicode(data->text());
    return false;
}

void TextEditor::Undo()
{
    if (const auto range = m_buffer.Undo())
        SetSelection(range->offset + range->length, range->offset + range->length);
}

void TextEditor::Redo()
{
    if (const auto range = m_buffer.Redo())
        SetSelection(range->offset + range->length, range->offset + range->length);
}

//--------------------------------------------------------------------------------------
// Keys, mouse and input method

void TextEditor::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool selection = SelectionStart() != SelectionEnd();
    const bool keepGoal = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down
        || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (!keepGoal)
        m_goalX = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        if (control)
            MoveCaret(left ? PreviousWordStart(m_buffer, m_caret) : NextWordStart(m_buffer, m_caret), extend);
        else if (selection && !extend)
            MoveCaret(left ? SelectionStart() : SelectionEnd(), extend);
        else
            MoveCaret(left ? m_buffer.PrevChar(m_caret) : m_buffer.NextChar(m_caret), extend);
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const size_t target = OffsetOneRowAway(m_caret, m_affinity, event->key() == Qt::Key_Up ? -1 : 1);
        MoveCaret(target, extend);
        return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int direction = event->key() == Qt::Key_PageUp ? -1 : 1;
        size_t target = m_caret;
        for (int row = 1; row < RowsInView(); ++row)
            target = OffsetOneRowAway(target, row == 1 ? m_affinity : CaretAffinity::NextRow, direction);
        m_scroll.MoveByRows(direction * static_cast<long>(RowsInView() - 1));
        MoveCaret(target, extend);
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (control) {
            MoveCaret(event->key() == Qt::Key_Home ? 0 : m_buffer.Length(), extend);
            return;
        }
        const size_t line = m_buffer.LineFromOffset(m_caret);
        const size_t start = m_buffer.LineStart(line);
        const LineLayout& layout = LayoutOf(line);
        const int row = layout.RowOfByte(static_cast<int>(m_caret - start), m_affinity);
        if (event->key() == Qt::Key_Home)
            MoveCaret(start + static_cast<size_t>(layout.RowStart(row)), extend);
        else
            MoveCaret(start + static_cast<size_t>(layout.EndOfRow(row)), extend, CaretAffinity::RowAbove);
        return;
    }
    case Qt::Key_Backspace:
        if (!selection && m_caret > 0)
            m_anchor = m_buffer.PrevChar(m_caret);
        ReplaceSelection({}, selection ? TextBuffer::Merge::No : TextBuffer::Merge::Deleting);
        return;
    case Qt::Key_Delete:
        if (!selection && m_caret < m_buffer.Length())
            m_anchor = m_buffer.NextChar(m_caret);
        ReplaceSelection({}, selection ? TextBuffer::Merge::No : TextBuffer::Merge::Deleting);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With Ctrl or Alt it is a command's key, and types nothing.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            break;
        ReplaceSelection("\r\n", TextBuffer::Merge::Typing);
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        MoveCaret(m_buffer.Length(), true);
        OfferPrimarySelection();
    } else if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (const QString typed = TypedText(event); !typed.isNull()) {
        InsertUnicode(typed, TextBuffer::Merge::Typing);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TextEditor::mousePressEvent(QMouseEvent* event)
{
    m_goalX = -1;
    // A click ends the composition where it stands, as in the toolkit's edit controls.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (const auto primary = PrimarySelectionMode(); event->button() == Qt::MiddleButton && primary) {
        const auto [at, affinity] = CaretAt(event->position().toPoint());
        MoveCaret(at, false, affinity);
        PasteFrom(*primary);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const auto [at, affinity] = CaretAt(event->position().toPoint());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A press inside the selection may start dragging it; the caret moves only if it does not.
    m_mayDrag = !shift && SelectionStart() != SelectionEnd() && at >= SelectionStart() && at < SelectionEnd();
    m_pressPoint = event->position().toPoint();
    if (!m_mayDrag)
        MoveCaret(at, shift, affinity);
}

void TextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_autoScroll.stop();
    if (m_mayDrag) {
        m_mayDrag = false;
        const auto [at, affinity] = CaretAt(event->position().toPoint());
        MoveCaret(at, false, affinity);
    }
    OfferPrimarySelection();
}

void TextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        m_autoScroll.stop();
        return;
    }
    if (m_mayDrag) {
        if ((event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_mayDrag = false;
            StartDrag();
        }
        return;
    }
    m_dragPoint = event->position().toPoint();
    SelectToDragPoint();
    // Above or below the window the text keeps scrolling while the button is held.
    if (m_dragPoint.y() >= 0 && m_dragPoint.y() < viewport()->height())
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(kAutoScrollInterval, this);
}

void TextEditor::SelectToDragPoint()
{
    // Beyond the window the caret goes to the whole row at its edge.
    const int bottom = std::min(viewport()->height(), static_cast<int>(RowsInView() * m_layouts.RowHeight()));
    const QPoint inside(m_dragPoint.x(), std::clamp(m_dragPoint.y(), 0, bottom - 1));
    const auto [at, affinity] = CaretAt(inside);
    MoveCaret(at, true, affinity);
}

void TextEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoScroll.timerId())
        return QAbstractScrollArea::timerEvent(event);
    const int distance = m_dragPoint.y() < 0 ? -m_dragPoint.y() : m_dragPoint.y() - viewport()->height() + 1;
    if (distance <= 0) {
        m_autoScroll.stop();
        return;
    }
    // One row a turn at the edge, one more for each row's height farther out, a page at most.
    const int rowHeight = std::max(1, static_cast<int>(m_layouts.RowHeight()));
    const int rows = std::min(RowsInView(), 1 + distance / rowHeight);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (m_dragPoint.y() < 0 ? -rows : rows));
    SelectToDragPoint();
}

void TextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SelectWordAt(OffsetAt(event->position().toPoint()));
        OfferPrimarySelection();
    }
}

void TextEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TextEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
