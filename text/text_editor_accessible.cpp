/*
 * Gives assistive technology a Unicode view of an editor whose buffer holds encoded bytes. Queries
 * come in as UTF-16 offsets, go through a lazily decoded copy of the text kept by line, and are
 * turned into byte offsets for the buffer and the view; answers go back the same way. The copy is
 * refilled on demand while it is marked stale. When the buffer or the reading changes, the copy
 * still holds the old text, and comparing the two yields the event to send, so the comparison has
 * to come before the copy is mended. A registry from view to interface lets the view's hooks find
 * the interface.
 */
#include "text/text_editor_accessible.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>
#include <map>

#include "text/text_editor.h"
#include "text/text_editor_events.h"
#include "text/text_layout.h"
#include "text/word_class.h"

namespace {

// Counts by decoding, as bytes and units differ: in UTF-8 the two bytes of "é" are one unit, and
// CR LF becomes a single "\n". The cost grows with the bytes given, so callers pass a line or
// less, or the start of a change's window.
int DecodedLength(std::string_view bytes, const TextCodec& codec)
{
    return static_cast<int>(TextEditorAccessible::TextOf(bytes, codec).size());
}


// The interface of each view that has one, so that the view can end it.
std::map<const QObject*, TextEditorAccessible*>& Interfaces()
{
    // The map does not own the interfaces. The constructor enters each one and the destructor
    // takes it out, so an entry found here points to a live object.
    static std::map<const QObject*, TextEditorAccessible*> interfaces;
    return interfaces;
}

// A view's destructor ends its interface first, while the buffer it listens to is alive.
void EndInterfaceOf(QObject* view)
{
    // A view that was never asked for its interface has no entry and nothing to end. Deleting goes
    // through Qt's id so that Qt's own cache drops the interface too; the destructor then erases
    // the entry, so found must not be used afterwards.
    const auto found = Interfaces().find(view);
    if (found != Interfaces().end())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(found->second));
}

// Qt asks with the class name of the object and then of its base classes, so a class derived from
// TextEditor is served as well. The name check is what makes the downcast valid.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TextEditor") && object && object->isWidgetType())
        return new TextEditorAccessible(static_cast<TextEditor*>(object));
    // Null tells Qt to go on looking with other factories or the next base class.
    return nullptr;
}

} // namespace

QString TextEditorAccessible::TextOf(std::string_view bytes, const TextCodec& codec)
{
    // A surrogate pair of plane 15 is an escape of the codec (or private use), which no screen
    // reader can speak; as one BMP code point it also keeps UTF-16 offsets equal to
    // code-point offsets. Only UTF-8 has characters past the BMP, which stay.
    const QString text = UnicodeForOtherPrograms(bytes, codec);
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        // These are the high surrogates of plane 15: U+F0000 is DB80 DC00 and U+FFFFF is DBBF
        // DFFF. Plane 16 starts at DBC0 and is left as it is.
        const bool planeFifteen = text.at(at).unicode() >= 0xDB80 && text.at(at).unicode() <= 0xDBBF;
        if (planeFifteen && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            spoken += QChar(QChar::ReplacementCharacter);
            // Steps over the low surrogate, so the pair yields one unit; a high surrogate without
            // its partner is copied unchanged.
            ++at;
        } else {
            spoken += text.at(at);
        }
    }
    return spoken;
}

// Nothing is decoded here: m_stale starts true, and the first query fills the lines. The listener
// captures this, so it must be removed before the object goes.
TextEditorAccessible::TextEditorAccessible(TextEditor* view)
    : QAccessibleWidget(view, QAccessible::EditableText), m_buffer(view->Buffer()), m_view(view)
{
    m_listener = m_buffer.AddListener([this](const TextBuffer::Change& change) { AnnounceChange(change); });
    Interfaces()[view] = this;
}

// Runs when the buffer already holds the new text while m_lines still holds the old. Both are cut
// to the same window of lines and compared, which keeps the cost of an edit near the size of the
// edit, not of the document.
void TextEditorAccessible::AnnounceChange(const TextBuffer::Change& change)
{
    // While nobody wants events, an edit costs only this flag. The first change after events are
    // wanted again goes untold, but the refresh gives the next one an old text to compare with.
    if (m_stale || !TextEditorEventsWanted()) {
        // With no old text to compare there is nothing to tell; the text is read afresh.
        m_stale = true;
        if (TextEditorEventsWanted())
            Refresh();
        return;
    }
    // A window of whole lines around the change, a line wider on each side than the bytes it
    // touched (a CR LF can be split or joined at either end): before it the decoded text is
    // the same, after it the same but shifted.
    const TextBuffer& buffer = m_buffer;
    size_t first = buffer.LineFromOffset(change.offset > 0 ? change.offset - 1 : 0);
    first = first > 0 ? first - 1 : 0;
    const size_t lastNew = std::min(buffer.LineFromOffset(std::min(change.offset + change.inserted + 1, buffer.Length())) + 1,
                                    buffer.LineCount() - 1);
    const size_t lastOld = static_cast<size_t>(static_cast<long long>(lastNew) - change.lineDelta);
    const size_t oldLines = static_cast<size_t>(static_cast<long long>(buffer.LineCount()) - change.lineDelta);
    const size_t windowStart = buffer.LineStart(first);
    const size_t windowEnd = lastNew + 1 < buffer.LineCount() ? buffer.LineStart(lastNew + 1) : buffer.Length();
    const QString now = TextOf(buffer.Text(windowStart, windowEnd - windowStart), buffer.Codec());
    // LineUnit, Length and Slice still answer from the old text here, since m_stale is false and
    // their Refresh returns at once. Marking the text stale earlier would make them read the new
    // buffer, and no difference would be found.
    const int unitStart = LineUnit(first);
    const int oldEnd = lastOld + 1 < oldLines ? LineUnit(lastOld + 1) : Length();
    const QString before = Slice(unitStart, oldEnd);

    // The common start goes no further than the change, so that an edit next to the same
    // character is told where it was made; the bytes up to the character before it decode
    // alike before and after.
    const size_t unchanged = buffer.CharStart(std::min(change.offset, buffer.Length()));
    // With "a" inserted at offset 1 of "aab", the texts "aab" and "aaab" share two leading
    // characters, but the limit of 1 reports the insertion at 1 and not at 2.
    const qsizetype limit = DecodedLength(buffer.Text(windowStart, unchanged - windowStart), buffer.Codec());
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), now.size());
    while (prefix < std::min(shorter, limit) && before[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two common parts from overlapping. For "aa" cut to
    // "a" with a prefix of 1, the one remaining character would otherwise count twice and the
    // removal would come out empty.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const QString removed = before.mid(prefix, before.size() - prefix - suffix);
    const QString inserted = now.mid(prefix, now.size() - prefix - suffix);
    // Must follow the slices above, which need the old lines, and precede the events below: a
    // screen reader that asks for text while handling one then gets the text its offsets refer to.
    m_lines.ReplaceLines(first, lastOld, now);

    QObject* view = object();
    const int position = unitStart + static_cast<int>(prefix);
    // The kind of event follows from which side is left. If both are empty, as when text is
    // replaced by the same text, nothing is sent.
    if (removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(view, position, inserted);
        SendTextViewEvent(&event);
    } else if (inserted.isEmpty() && !removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(view, position, removed);
        SendTextViewEvent(&event);
    } else if (!removed.isEmpty()) {
        QAccessibleTextUpdateEvent event(view, position, removed, inserted);
        SendTextViewEvent(&event);
    }
}

TextEditorAccessible::~TextEditorAccessible()
{
    // Uses the stored pointer because this can run from the view's destructor. Both registrations
    // must end here, or the map and the buffer would keep pointers to a dead object.
    Interfaces().erase(m_view);
    m_buffer.RemoveListener(m_listener);
}

void TextEditorAccessible::ReadingChangedIn(const QObject* view)
{
    const auto found = Interfaces().find(view);
    if (found != Interfaces().end())
        found->second->AnnounceReading();
}

void TextEditorAccessible::AnnounceReading()
{
    // Without a fresh old text there is nothing to compare, so the next query simply decodes under
    // the new reading.
    if (m_stale || !TextEditorEventsWanted()) {
        m_stale = true;
        return;
    }
    // Rare and whole: the texts before and after, less what they have in common at either end.
    const QString before = Slice(0, Length());
    // The order matters: before is taken from the lines decoded under the old reading, and only
    // then does the flag make the next Slice decode the buffer again.
    m_stale = true;
    const QString now = Slice(0, Length());
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), now.size());
    while (prefix < shorter && before[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    // The whole of both texts matched, so the new reading shows the same characters and there is
    // nothing to tell.
    if (prefix == before.size() && prefix == now.size())
        return;
    QAccessibleTextUpdateEvent event(object(), static_cast<int>(prefix), before.mid(prefix, before.size() - prefix - suffix),
                                     now.mid(prefix, now.size() - prefix - suffix));
    SendTextViewEvent(&event);
}

void TextEditorAccessible::Install()
{
    // Later calls do nothing. The hooks are set together with the factory, since it is what
    // creates the interfaces they look up.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        SetTextViewGoingHook(EndInterfaceOf);
        SetTextViewReadingHook(ReadingChangedIn);
    }
    installed = true;
}

TextEditor* TextEditorAccessible::View() const
{
    return static_cast<TextEditor*>(object());
}

// The casts are needed because the result is a void pointer that Qt turns straight into the
// requested type: each base sits at its own address in the object, and a plain this would point to
// the wrong one.
void* TextEditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextEditorAccessible::text(QAccessible::Text kind) const
{
    // The value is the whole text; name, description and the other kinds come from the widget.
    if (kind != QAccessible::Value)
        return QAccessibleWidget::text(kind);
    return Slice(0, Length());
}

QAccessible::State TextEditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    state.readOnly = false;
    return state;
}

// Const because queries trigger it; the lines and the flag are mutable for that reason.
void TextEditorAccessible::Refresh() const
{
    if (!m_stale)
        return;
    // Decoded a block of lines at a time, so that the whole text is never held twice.
    const TextBuffer& buffer = View()->Buffer();
    m_lines.Clear();
    size_t line = 0;
    do {
        const size_t start = buffer.LineStart(line);
        const size_t next = buffer.LineFromOffset(std::min(start + DecodedLines::kBlockUnits, buffer.Length())) + 1;
        const bool last = next >= buffer.LineCount();
        const size_t end = last ? buffer.Length() : buffer.LineStart(next);
        m_lines.Append(TextOf(buffer.Text(start, end - start), buffer.Codec()), last);
        line = next;
    } while (line < buffer.LineCount());
    m_stale = false;
}

// This and the next four refresh first, so callers may use them in any order without checking
// m_stale.
int TextEditorAccessible::Length() const
{
    Refresh();
    return m_lines.Length();
}

size_t TextEditorAccessible::LineOfUnit(int unit) const
{
    Refresh();
    return m_lines.LineOfUnit(unit);
}

int TextEditorAccessible::LineUnit(size_t line) const
{
    Refresh();
    return m_lines.LineUnit(line);
}

std::pair<int, int> TextEditorAccessible::LineSpan(size_t line) const
{
    Refresh();
    return m_lines.LineSpan(line);
}

QString TextEditorAccessible::Slice(int start, int end) const
{
    Refresh();
    return m_lines.Slice(start, end);
}

// A byte past the end counts as the end, and one inside a character as that character's start.
// Only the part of the line before the byte is decoded: in UTF-8, with "aéb" on a line starting at
// unit 10, the "b" at byte 3 of the line is unit 10 + 2 = 12.
int TextEditorAccessible::UnitOf(size_t byte) const
{
    Refresh();
    const TextBuffer& buffer = View()->Buffer();
    byte = buffer.CharStart(std::min(byte, buffer.Length()));
    const size_t line = buffer.LineFromOffset(byte);
    const size_t start = buffer.LineStart(line);
    return LineUnit(line) + DecodedLength(buffer.Text(start, byte - start), buffer.Codec());
}

size_t TextEditorAccessible::ByteOf(int unit) const
{
    Refresh();
    const TextBuffer& buffer = View()->Buffer();
    unit = std::clamp(unit, 0, Length());
    const size_t line = LineOfUnit(unit);
    size_t byte = buffer.LineStart(line);
    const size_t end = buffer.LineEnd(line);
    int at = LineUnit(line);
    // Walks by character, so an offset between the halves of a surrogate pair lands after the
    // pair: with the pair at units 5 and 6, asking for 6 moves at from 5 to 7. The walk stops at
    // the line's end, so no offset leads into the break.
    while (byte < end && at < unit) {
        const size_t next = buffer.NextChar(byte);
        // A single byte below 0x80 is one unit, whatever it shows; the rest is decoded.
        at += buffer.ByteAt(byte) < 0x80 ? 1 : DecodedLength(buffer.Text(byte, next - byte), buffer.Codec());
        byte = next;
    }
    return byte;
}

void TextEditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // For any index but 0, or with nothing selected, both offsets stay 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = UnitOf(View()->SelectionStart());
    *endOffset = UnitOf(View()->SelectionEnd());
}

int TextEditorAccessible::selectionCount() const
{
    return View()->SelectionStart() != View()->SelectionEnd() ? 1 : 0;
}

// The view has a single selection, so adding one replaces it.
void TextEditorAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextEditorAccessible::removeSelection(int selectionIndex)
{
    // Removing the selection collapses it at the caret, which stays in place; the text is not
    // touched.
    if (selectionIndex == 0)
        View()->SetSelection(View()->CaretOffset(), View()->CaretOffset());
}

void TextEditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        View()->SetSelection(ByteOf(startOffset), ByteOf(endOffset));
}

int TextEditorAccessible::cursorPosition() const
{
    return UnitOf(View()->CaretOffset());
}

void TextEditorAccessible::setCursorPosition(int position)
{
    const size_t byte = ByteOf(position);
    View()->SetSelection(byte, byte);
}

// The end is clamped against the clamped start, so a reversed range such as 8 to 3 becomes 8 to 8
// and yields an empty string.
QString TextEditorAccessible::text(int startOffset, int endOffset) const
{
    const int length = Length();
    const int start = std::clamp(startOffset, 0, length);
    const int end = std::clamp(endOffset, start, length);
    return Slice(start, end);
}

int TextEditorAccessible::characterCount() const
{
    return Length();
}

QRect TextEditorAccessible::characterRect(int offset) const
{
    TextEditor* view = View();
    const size_t byte = ByteOf(offset);
    const QRect caret = view->RectAt(byte);
    const QRect next = view->RectAt(view->Buffer().NextChar(byte));
    // The distance between two caret positions is the width as drawn, which font metrics alone
    // might not give, for instance for a tab.
    int width = next.left() - caret.left();
    // The last character of a wrapped row: the next one starts the row below.
    if (next.top() != caret.top() || width <= 0) {
        const QString shown = text(offset, offset + 1);
        width = QFontMetrics(view->font()).horizontalAdvance(shown == QLatin1String("\t") ? QStringLiteral(" ") : shown);
    }
    // At least one pixel wide, so that even the text's end, where the measured string is empty,
    // has a rectangle. The view works in viewport coordinates and Qt expects screen coordinates,
    // hence the translation.
    QRect rect(caret.topLeft(), QSize(std::max(1, width), caret.height()));
    return rect.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TextEditorAccessible::offsetAtPoint(const QPoint& point) const
{
    TextEditor* view = View();
    return UnitOf(view->OffsetAt(view->viewport()->mapFromGlobal(point)));
}

// Works through the selection: the range becomes selected, and an earlier selection is given up.
void TextEditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    View()->SetSelection(ByteOf(startIndex), ByteOf(endIndex));
}

QString TextEditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int length = Length();
    // -1 stands for the end of the text, here and in UnitAt. The offset equal to the length is
    // valid too, being the caret's place after the last character.
    if (offset == -1)
        offset = length;
    if (offset < 0 || offset > length)
        return {};
    // One font and one pair of colours for the whole text: a line is a run.
    const auto [start, end] = LineSpan(LineOfUnit(offset));
    *startOffset = start;
    *endOffset = end;
    const TextEditor* view = View();
    const QFont font = view->font();
    QString family = font.family();
    // The result is a list of name:value; pairs, so characters with a meaning in it are escaped.
    // The backslash must come first: "A:B" becomes "A\:B", whereas a later pass over backslashes
    // would double the one just added.
    for (const QChar special : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char(','), QLatin1Char('='),
                                QLatin1Char(';'), QLatin1Char('"')})
        family.replace(special, QString(QLatin1Char('\\')) + special);
    auto rgb = [](const QColor& color) {
        return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
    };
    const QPalette& palette = view->palette();
    QString run = QStringLiteral("background-color:%1;color:%2;font-family:\"%3\";")
                      .arg(rgb(palette.color(QPalette::Base)), rgb(palette.color(QPalette::Text)), family);
    // Qt gives -1 as the point size of a font set in pixels; the size is then left out.
    if (font.pointSize() > 0)
        run += QStringLiteral("font-size:%1pt;").arg(font.pointSize());
    // Only two weights are told, so whatever is heavier than normal, medium included, counts as
    // bold.
    run += QStringLiteral("font-style:%1;font-weight:%2;")
               .arg(QLatin1String(font.style() == QFont::StyleItalic    ? "italic"
                                  : font.style() == QFont::StyleOblique ? "oblique"
                                                                        : "normal"),
                    QLatin1String(font.weight() > QFont::Normal ? "bold" : "normal"));
    return run;
}

// Results are half-open ranges of units. The branches go from the whole text down to parts of a
// line, and those that accept an offset at the very end come before the step back for words and
// sentences.
bool TextEditorAccessible::UnitAt(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    const int length = Length();
    if (offset == -1)
        offset = length;
    if (offset < 0 || offset > length)
        return false;
    if (type == QAccessible::NoBoundary) {
        *start = 0;
        *end = length;
        return true;
    }
    if (type == QAccessible::CharBoundary) {
        // A character past the BMP is its surrogate pair: both units, also from the second.
        *start = offset;
        *end = std::min(offset + 1, length);
        // At most three units are looked at, and here is the index of offset among them. With a
        // pair at units 5 and 6, offset 6 finds its high half before it and offset 5 its low half
        // after it; both give 5 to 7.
        const QString around = Slice(std::max(0, offset - 1), std::min(offset + 2, length));
        const int here = offset > 0 ? 1 : 0;
        if (here < around.size() && around.at(here).isLowSurrogate() && here > 0 && around.at(0).isHighSurrogate())
            *start = offset - 1;
        else if (here + 1 < around.size() && around.at(here).isHighSurrogate() && around.at(here + 1).isLowSurrogate())
            *end = offset + 2;
        return true;
    }
    const auto [lineStart, lineEnd] = LineSpan(LineOfUnit(offset));
    if (type == QAccessible::ParagraphBoundary) {
        *start = lineStart;
        *end = lineEnd;
        return true;
    }
    if (type == QAccessible::LineBoundary) {
        // The wrapped row as the view shows it; the last row of a line takes the line's break.
        const size_t line = m_buffer.LineFromOffset(ByteOf(offset));
        // RowAround works in bytes and stops before the break. Giving the last row lineEnd instead
        // lets the rows follow each other without a gap.
        const auto [rowStart, rowEnd] = RowAround(ByteOf(offset));
        *start = UnitOf(rowStart);
        *end = rowEnd >= m_buffer.LineEnd(line) ? lineEnd : UnitOf(rowEnd);
        return true;
    }
    // At the text's end, the word or sentence that ends there.
    if (offset == length && offset > lineStart)
        --offset;
    // Still at the end after the step back means the last line is empty, as after "ab\n" or in an
    // empty text: the unit is the empty range there.
    if (offset == length) {
        *start = *end = length;
        return true;
    }
    if (type == QAccessible::WordBoundary) {
        // The end is kept at least one unit past the start, so the range is never empty and a
        // reader going from word to word moves on.
        const WordSpan word = WordAt(m_buffer, ByteOf(offset));
        *start = UnitOf(word.start);
        *end = std::max(UnitOf(word.end), *start + 1);
        return true;
    }
    // A sentence ends after its stop and the blanks that follow, or at the line's end.
    const QString line = Slice(lineStart, lineEnd);
    const QString stops = QStringLiteral(".!?\u3002\uFF0E\uFF01\uFF1F\uFF61");
    int sentence = 0;
    // Walks sentence by sentence until one reaches past offset. In "Hi. Yes" the stop and its
    // blank end at 4, so offset 3 gives 0 to 4; offset 4 is not below that end, no further stop
    // follows, and the rest, 4 to 7, is the answer. The break counts as a blank and stays with its
    // sentence.
    for (int at = 0; at < line.size();) {
        int next = at + 1;
        if (stops.contains(line.at(at)) || line.at(at) == QLatin1Char('\n')) {
            while (next < line.size() && (line.at(next).isSpace()))
                ++next;
            if (lineStart + next > offset) {
                *start = lineStart + sentence;
                *end = lineStart + next;
                return true;
            }
            sentence = next;
        }
        at = next;
    }
    *start = lineStart + sentence;
    *end = lineEnd;
    return true;
}

std::pair<size_t, size_t> TextEditorAccessible::RowAround(size_t byte) const
{
    // Rows lie one below the other, so the row's ends are found by halving where the caret's
    // top changes, among the bytes a row can hold at most.
    constexpr size_t kLongestRow = 8192;
    const TextEditor* view = View();
    const TextBuffer& buffer = m_buffer;
    const size_t line = buffer.LineFromOffset(byte);
    const size_t lineStart = buffer.LineStart(line);
    const size_t lineEnd = buffer.LineEnd(line);
    const int top = view->RectAt(byte).top();
    // The search goes back at most kLongestRow bytes and not past the line's start; testing byte
    // first keeps the unsigned subtraction from wrapping. The cut may fall inside a character, so
    // it is moved to that character's start.
    size_t low = buffer.CharStart(std::max(lineStart, byte > kLongestRow ? byte - kLongestRow : 0));
    size_t high = byte;
    // Characters before low are in rows above, and high is in the row itself. With rows starting
    // at 0, 10 and 20 and byte 14, the probes 7, 11, 9 and 10 leave low at 10. Each step either
    // lowers high or moves low past the probe, so the loop ends.
    while (low < high) {
        const size_t middle = std::max(low, buffer.CharStart(low + (high - low) / 2));
        if (view->RectAt(middle).top() >= top)
            high = middle;
        else
            low = buffer.NextChar(middle);
    }
    const size_t start = low;
    low = buffer.NextChar(byte);
    high = buffer.CharStart(std::min(lineEnd, byte + kLongestRow));
    // If the farthest candidate is still on this row, no lower row is in reach and the row ends
    // there. Past this test high is known to lie below, which the second halving depends on; in
    // the example above it ends at 20.
    if (byte >= lineEnd || view->RectAt(high).top() <= top)
        return {start, std::max(high, byte)};
    while (low < high) {
        const size_t middle = std::max(low, buffer.CharStart(low + (high - low) / 2));
        if (view->RectAt(middle).top() > top)
            high = middle;
        else
            low = buffer.NextChar(middle);
    }
    return {start, low};
}

QString TextEditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    *startOffset = *endOffset = -1;
    // An offset outside the text leaves both results at -1 with an empty string.
    if (!UnitAt(offset, boundaryType, startOffset, endOffset))
        return {};
    return Slice(*startOffset, *endOffset);
}

QString TextEditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const
{
    return UnitBeside(offset, boundaryType, false, startOffset, endOffset);
}

QString TextEditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const
{
    return UnitBeside(offset, boundaryType, true, startOffset, endOffset);
}

QString TextEditorAccessible::UnitBeside(int offset, QAccessible::TextBoundaryType type, bool after, int* startOffset,
                                         int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int start = 0;
    int end = 0;
    // Finds the unit holding offset, then the one holding the position just outside it. In "Hi.
    // Yes" the sentence after offset 1 is found at 4, and the one before offset 5 at 3.
    if (!UnitAt(offset, type, &start, &end))
        return {};
    const int edge = after ? Length() : 0;
    // Having no neighbour is a valid answer, unlike a bad offset: both results become the end of
    // the text or 0, not -1. The whole text as a unit has no neighbours at all.
    if ((after ? end >= edge : start == 0) || type == QAccessible::NoBoundary) {
        *startOffset = *endOffset = edge;
        return {};
    }
    // After: a character at offset is the one after it when offset is at the end of a unit of none.
    UnitAt(after ? std::max(end, start + 1) : start - 1, type, startOffset, endOffset);
    return Slice(*startOffset, *endOffset);
}

void TextEditorAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void TextEditorAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

// All edits from outside come here: an insertion is an empty range, a deletion an empty text. The
// range is selected and the text inserted over it, with ByteOf clamping offsets beyond the text.
// No event is sent here, because the buffer's change reaches AnnounceChange.
void TextEditorAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    TextEditor* view = View();
    view->SetSelection(ByteOf(startOffset), ByteOf(endOffset));
    view->InsertUnicode(text);
}
