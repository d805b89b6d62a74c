// The view's side of the input method: the preedit shown inside its line, the commit, and
// what the input method asks about the text around the caret.
#include "text/text_editor.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QTextCharFormat>

#include "text/text_codec.h"
#include "text/text_layout.h"

// Applies an event in a fixed order: text around the caret is marked or taken out, the commit goes
// in, then the new preedit takes the old one's place. The preedit is only held in m_preedit and
// not written to the buffer here, so an empty one just leaves nothing to show.
void TextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // A commit may first take out text around the caret, in units of the surrounding text.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // The range to take out becomes the selection: with the caret at unit 5, a start of -2 and
        // a length of 2, the anchor goes to unit 3 and the caret to unit 5.
        const size_t line = m_buffer.LineFromOffset(m_caret);
        const int caret = UnitInLine(m_caret);
        const int from = std::max(0, caret + event->replacementStart());
        m_anchor = OffsetOfUnitInLine(line, from);
        m_caret = OffsetOfUnitInLine(line, from + event->replacementLength());
        // With a commit to come, the range stays selected for InsertUnicode to replace; without
        // one it has to be deleted here.
        if (event->commitString().isEmpty())
            ReplaceSelection({});
    }
    if (!event->commitString().isEmpty())
        InsertUnicode(event->commitString(), TextBuffer::Merge::Typing);
    m_preedit = event->preeditString();
    m_preeditAttributes = event->attributes();
    // PreeditInLine compares only the selection's ends, so without this reset a new preedit at the
    // same place would keep the old one's layout.
    m_preeditLayout.reset();
    if (!m_preedit.isEmpty()) {
        // This comes first because the caret may be the selection's lower end: scrolling to it can
        // push the start out at the top, which the check below corrects.
        EnsureCaretVisible();
        // Over a selection the preedit shows at the selection's start, which may be above.
        const size_t first = m_buffer.LineFromOffset(SelectionStart());
        if (first < m_scroll.TopLine()) {
            m_scroll.SetTop(first, LayoutOf(first).RowOfByte(static_cast<int>(SelectionStart() - m_buffer.LineStart(first))));
            SyncScrollBar();
        }
    }
    viewport()->update();
    event->accept();
}

// Lays out the line as it looks with the preedit in place of the selection, or returns null
// without a preedit. The result belongs to m_preeditLayout, so the pointer lasts only until that
// is reset or built again.
const TextEditor::Preedit* TextEditor::PreeditInLine() const
{
    if (m_preedit.isEmpty())
        return nullptr;
    if (m_preeditLayout && m_preeditLayout->layout && m_preeditLayout->selectionStart == SelectionStart()
        && m_preeditLayout->selectionEnd == SelectionEnd())
        return m_preeditLayout.get();
    auto preedit = std::make_unique<Preedit>();
    preedit->selectionStart = SelectionStart();
    preedit->selectionEnd = SelectionEnd();
    // A selection may span lines: the head of its first and the tail of its last are joined around
    // the preedit, and what lies between is absent from the layout while the buffer keeps it.
    preedit->line = m_buffer.LineFromOffset(preedit->selectionStart);
    preedit->lastLine = m_buffer.LineFromOffset(preedit->selectionEnd);
    const size_t lineStart = m_buffer.LineStart(preedit->line);
    preedit->start = static_cast<int>(preedit->selectionStart - lineStart);
    // One character at a time, so that each unit knows its bytes.
    preedit->byteOfUnit.assign(static_cast<size_t>(m_preedit.size()) + 1, 0);
    // In code page 932 the preedit "aあ" gives byteOfUnit 0, 1, 3; the last entry is the end, so a
    // cursor after the final unit has a byte too.
    for (qsizetype unit = 0; unit < m_preedit.size();) {
        // A surrogate pair is encoded whole, as neither half is a character alone; both units get
        // the character's first byte.
        const qsizetype length = m_preedit.at(unit).isHighSurrogate() && unit + 1 < m_preedit.size() ? 2 : 1;
        for (qsizetype each = 0; each < length; ++each)
            preedit->byteOfUnit[static_cast<size_t>(unit + each)] = static_cast<int>(preedit->bytes.size());
        preedit->bytes += EncodedForInsertion(m_preedit.mid(unit, length), m_buffer.Codec());
        unit += length;
    }
    preedit->byteOfUnit.back() = static_cast<int>(preedit->bytes.size());
    const size_t lastEnd = m_buffer.LineEnd(preedit->lastLine);
    // With "cd" selected in "abcdef" and a preedit "XY", this is "abXYef", and preedit->start is
    // 2.
    std::string bytes = m_buffer.Text(lineStart, preedit->selectionStart - lineStart) + preedit->bytes
        + m_buffer.Text(preedit->selectionEnd, lastEnd - preedit->selectionEnd);
    preedit->layout = std::make_unique<LineLayout>(m_buffer.Codec(), bytes, m_layouts.Font(), m_layouts.Width());
    m_preeditLayout = std::move(preedit);
    return m_preeditLayout.get();
}

// Counts in UTF-16 units of the preedit, taking the first Cursor attribute or else the end. The
// clamp keeps the result a valid index into byteOfUnit.
int TextEditor::PreeditCursor() const
{
    for (const QInputMethodEvent::Attribute& attribute : m_preeditAttributes)
        if (attribute.type == QInputMethodEvent::Cursor)
            return std::clamp(attribute.start, 0, static_cast<int>(m_preedit.size()));
    return static_cast<int>(m_preedit.size());
}

QRect TextEditor::PreeditCursorRect() const
{
    const Preedit* preedit = PreeditInLine();
    if (!preedit)
        return CaretRect();
    const size_t lineStart = m_buffer.LineStart(preedit->line);
    // The line's top comes from its ordinary layout: the place of its first byte, less that byte's
    // height within the layout. The cursor's point is then added from the preedit's layout, whose
    // rows may break elsewhere.
    const int lineTop = RectAt(lineStart).top() - static_cast<int>(LayoutOf(preedit->line).CaretPoint(0).y());
    const int byte = preedit->start + preedit->byteOfUnit[static_cast<size_t>(PreeditCursor())];
    const QPointF point = preedit->layout->CaretPoint(byte);
    return QRect(QPoint(kMargin + static_cast<int>(point.x()), lineTop + static_cast<int>(point.y())),
                 QSize(1, static_cast<int>(preedit->layout->RowHeight())));
}

// Turns each range from preedit units into bytes of the joined line and then into boxes on its
// rows; origin is where that layout's top left corner is drawn.
void TextEditor::DrawPreeditFormats(QPainter& painter, const Preedit& preedit, QPointF origin) const
{
    const LineLayout& layout = *preedit.layout;
    // A range of the preedit, row by row: its background, then its underline.
    auto mark = [&](int fromUnit, int toUnit, const QTextCharFormat& format) {
        // The ranges come from the input method and may reach outside the preedit, so they are
        // clamped before they index byteOfUnit.
        const int from = preedit.start + preedit.byteOfUnit[static_cast<size_t>(std::clamp(fromUnit, 0, static_cast<int>(m_preedit.size())))];
        const int to = preedit.start + preedit.byteOfUnit[static_cast<size_t>(std::clamp(toUnit, 0, static_cast<int>(m_preedit.size())))];
        if (from >= to)
            return;
        const int firstRow = layout.RowOfByte(from);
        const int lastRow = layout.RowOfByte(to);
        for (int row = firstRow; row <= lastRow; ++row) {
            // A range over rows 1 to 3 runs from its start to the full width on row 1, across all
            // of row 2, and from 0 to its end on row 3. One that ends just where a row starts has
            // no width there and is skipped.
            const qreal left = row == firstRow ? layout.CaretPoint(from).x() : 0;
            const qreal right = row == lastRow ? layout.CaretPoint(to).x() : LayoutWidth();
            if (right <= left)
                continue;
            const qreal top = layout.CaretPoint(layout.RowStart(row)).y();
            const QRectF box(origin.x() + left, origin.y() + top, right - left, layout.RowHeight());
            if (format.background().style() != Qt::NoBrush)
                painter.fillRect(box, format.background());
            // Whatever the underline style, it is drawn as a solid line one pixel high at the
            // row's bottom.
            if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline) {
                const QColor color = format.underlineColor().isValid() ? format.underlineColor() : palette().color(QPalette::Text);
                painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), color);
            }
        }
    };
    bool formatted = false;
    for (const QInputMethodEvent::Attribute& attribute : m_preeditAttributes) {
        if (attribute.type != QInputMethodEvent::TextFormat)
            continue;
        const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
        mark(attribute.start, attribute.start + attribute.length, format);
        // Set even when the format has neither background nor underline, so the default underline
        // below is not added to it.
        formatted = true;
    }
    // Without formats of its own the preedit is underlined, as edit controls show it.
    if (!formatted) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        mark(0, static_cast<int>(m_preedit.size()), underline);
    }
}

// Read from the buffer, so it leaves out the preedit; UnitInLine counts in this same decoded text.
QString TextEditor::SurroundingText() const
{
    const size_t line = m_buffer.LineFromOffset(m_caret);
    const size_t start = m_buffer.LineStart(line);
    const std::u16string text = m_buffer.Codec().Decode(m_buffer.Text(start, m_buffer.LineEnd(line) - start));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Decodes the line up to offset and counts the units: in code page 932, offset 3 of "aあb" is unit
// 2. The offset should be at a character boundary, or the last character is decoded cut short.
int TextEditor::UnitInLine(size_t offset) const
{
    const size_t start = m_buffer.LineStart(m_buffer.LineFromOffset(offset));
    return static_cast<int>(m_buffer.Codec().Decode(m_buffer.Text(start, offset - start)).size());
}

// The reverse of UnitInLine. A unit of 0 or less gives the line's start and one past the text its
// end, so the result never leaves the line. A unit inside a surrogate pair gives the place after
// that character.
size_t TextEditor::OffsetOfUnitInLine(size_t line, int unit) const
{
    // The units are the codec's, so its characters are walked, whatever the reading.
    const TextCodec& codec = m_buffer.Codec();
    const size_t start = m_buffer.LineStart(line);
    const std::string bytes = m_buffer.Text(start, m_buffer.LineEnd(line) - start);
    size_t at = 0;
    for (int units = 0; at < bytes.size() && units < unit;) {
        const size_t next = at + codec.CharacterLength(bytes, at);
        units += static_cast<int>(codec.Decode(std::string_view(bytes).substr(at, next - at)).size());
        at = next;
    }
    return start + at;
}

QVariant TextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is the caret's line; positions are UTF-16 units within it.
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // The rectangles are in the viewport's coordinates, while the query is answered in the
        // widget's own.
        return PreeditCursorRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle: {
        // At the anchor the input method is told of: on another line, that end of the caret's.
        if (!m_preedit.isEmpty())
            return PreeditCursorRect().translated(viewport()->pos());
        const size_t line = m_buffer.LineFromOffset(m_caret);
        const size_t anchor = std::clamp(m_anchor, m_buffer.LineStart(line), m_buffer.LineEnd(line));
        return RectAt(anchor).translated(viewport()->pos());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
        return SurroundingText();
    case Qt::ImCursorPosition:
        return UnitInLine(m_caret);
    case Qt::ImAnchorPosition: {
        // An anchor on another line stands at that end of the caret's line.
        const size_t line = m_buffer.LineFromOffset(m_caret);
        // If the caret's line covers offsets 100 to 120, an anchor at 40 counts as 100 and one at
        // 300 as 120. Without the clamp, UnitInLine would count within the anchor's own line.
        const size_t anchor = std::clamp(m_anchor, m_buffer.LineStart(line), m_buffer.LineEnd(line));
        return UnitInLine(anchor);
    }
    // The whole selection, even over several lines, so it can be longer than the distance between
    // the cursor and anchor positions given above.
    case Qt::ImCurrentSelection: {
        const std::u16string text = m_buffer.Codec().Decode(SelectedBytes());
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::ImTextBeforeCursor:
        return SurroundingText().left(UnitInLine(m_caret));
    case Qt::ImTextAfterCursor:
        return SurroundingText().mid(UnitInLine(m_caret));
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

