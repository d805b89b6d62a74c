#include "platform/text_view_accessible.h"

#include <QAccessible>
#include <algorithm>
#include <map>

#include "platform/text_layout.h"
#include "platform/text_view.h"
#include "platform/text_view_events.h"

namespace {

int DecodedLength(std::string_view bytes)
{
    return static_cast<int>(TextViewAccessible::TextOf(bytes).size());
}


// The interface of each view that has one, so that the view can end it.
std::map<const QObject*, TextViewAccessible*>& Interfaces()
{
    static std::map<const QObject*, TextViewAccessible*> interfaces;
    return interfaces;
}

// A view's destructor ends its interface first, while the buffer it listens to is alive.
void EndInterfaceOf(QObject* view)
{
    const auto found = Interfaces().find(view);
    if (found != Interfaces().end())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(found->second));
}

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TextView") && object && object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView*>(object));
    return nullptr;
}

} // namespace

QString TextViewAccessible::TextOf(std::string_view bytes)
{
    // Every surrogate pair here is an escape of the codec, which no screen reader can speak;
    // as one BMP code point it also keeps UTF-16 offsets equal to code-point offsets.
    const QString text = UnicodeForOtherPrograms(bytes);
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            spoken += QChar(QChar::ReplacementCharacter);
            ++at;
        } else {
            spoken += text.at(at);
        }
    }
    return spoken;
}

TextViewAccessible::TextViewAccessible(TextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText), m_buffer(view->Buffer()), m_view(view)
{
    m_listener = m_buffer.AddListener([this](const TextBuffer::Change& change) { OnChange(change); });
    Interfaces()[view] = this;
}

void TextViewAccessible::OnChange(const TextBuffer::Change& change)
{
    if (m_stale || !TextViewEventsWanted()) {
        // With no old text to compare there is nothing to tell; the text is read afresh.
        m_stale = true;
        if (TextViewEventsWanted())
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
    const size_t windowStart = buffer.LineStart(first);
    const size_t windowEnd = lastNew + 1 < buffer.LineCount() ? buffer.LineStart(lastNew + 1) : buffer.Length();
    const QString now = TextOf(buffer.Text(windowStart, windowEnd - windowStart));
    const int unitStart = m_unitOfLine[first];
    const int oldEnd = lastOld + 1 < m_unitOfLine.size() ? m_unitOfLine[lastOld + 1] : static_cast<int>(m_text.size());
    const QStringView before = QStringView(m_text).mid(unitStart, oldEnd - unitStart);

    // The common start goes no further than the change, so that an edit next to the same
    // character is told where it was made; the bytes up to the character before it decode
    // alike before and after.
    const size_t unchanged = buffer.CharStart(std::min(change.offset, buffer.Length()));
    const qsizetype limit = DecodedLength(buffer.Text(windowStart, unchanged - windowStart));
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), now.size());
    while (prefix < std::min(shorter, limit) && before[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const QString removed = before.mid(prefix, before.size() - prefix - suffix).toString();
    const QString inserted = now.mid(prefix, now.size() - prefix - suffix);

    // The new lines' starts in the window, the later ones shifted.
    std::vector<int> starts;
    for (qsizetype at = now.indexOf(QLatin1Char('\n')); at >= 0; at = now.indexOf(QLatin1Char('\n'), at + 1))
        starts.push_back(unitStart + static_cast<int>(at + 1));
    // A window that stops before the text's end ends with the break before line lastNew + 1,
    // whose start comes from the old starts.
    if (windowEnd < buffer.Length())
        starts.pop_back();
    const int shift = static_cast<int>(now.size() - before.size());
    std::vector<int> lines(m_unitOfLine.begin(), m_unitOfLine.begin() + static_cast<long>(first) + 1);
    lines.insert(lines.end(), starts.begin(), starts.end());
    for (size_t line = lastOld + 1; line < m_unitOfLine.size(); ++line)
        lines.push_back(m_unitOfLine[line] + shift);
    m_text.replace(unitStart, oldEnd - unitStart, now);
    m_unitOfLine = std::move(lines);

    QObject* view = object();
    const int position = unitStart + static_cast<int>(prefix);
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

TextViewAccessible::~TextViewAccessible()
{
    Interfaces().erase(m_view);
    m_buffer.RemoveListener(m_listener);
}

void TextViewAccessible::Install()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        SetTextViewGoingHook(EndInterfaceOf);
    }
    installed = true;
}

TextView* TextViewAccessible::View() const
{
    return static_cast<TextView*>(object());
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextViewAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Value)
        return QAccessibleWidget::text(kind);
    Refresh();
    return m_text;
}

void TextViewAccessible::Refresh() const
{
    if (!m_stale)
        return;
    m_text = TextOf(View()->Buffer().GetText());
    // Each CR LF gives one "\n", and nothing else gives one.
    m_unitOfLine.assign(1, 0);
    for (qsizetype at = m_text.indexOf(QLatin1Char('\n')); at >= 0; at = m_text.indexOf(QLatin1Char('\n'), at + 1))
        m_unitOfLine.push_back(static_cast<int>(at + 1));
    m_stale = false;
}

int TextViewAccessible::UnitOf(size_t byte) const
{
    Refresh();
    const TextBuffer& buffer = View()->Buffer();
    byte = buffer.CharStart(std::min(byte, buffer.Length()));
    const size_t line = buffer.LineFromOffset(byte);
    const size_t start = buffer.LineStart(line);
    return m_unitOfLine[line] + DecodedLength(buffer.Text(start, byte - start));
}

size_t TextViewAccessible::ByteOf(int unit) const
{
    Refresh();
    const TextBuffer& buffer = View()->Buffer();
    unit = std::clamp(unit, 0, static_cast<int>(m_text.size()));
    const size_t line = static_cast<size_t>(std::upper_bound(m_unitOfLine.begin(), m_unitOfLine.end(), unit)
                                            - m_unitOfLine.begin() - 1);
    size_t byte = buffer.LineStart(line);
    const size_t end = buffer.LineEnd(line);
    int at = m_unitOfLine[line];
    while (byte < end && at < unit) {
        const size_t next = buffer.NextChar(byte);
        at += DecodedLength(buffer.Text(byte, next - byte));
        byte = next;
    }
    return byte;
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = UnitOf(View()->SelectionStart());
    *endOffset = UnitOf(View()->SelectionEnd());
}

int TextViewAccessible::selectionCount() const
{
    return View()->SelectionStart() != View()->SelectionEnd() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        View()->SetSelection(View()->CaretOffset(), View()->CaretOffset());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        View()->SetSelection(ByteOf(startOffset), ByteOf(endOffset));
}

int TextViewAccessible::cursorPosition() const
{
    return UnitOf(View()->CaretOffset());
}

void TextViewAccessible::setCursorPosition(int position)
{
    const size_t byte = ByteOf(position);
    View()->SetSelection(byte, byte);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    Refresh();
    const int start = std::clamp(startOffset, 0, static_cast<int>(m_text.size()));
    const int end = std::clamp(endOffset, start, static_cast<int>(m_text.size()));
    return m_text.mid(start, end - start);
}

int TextViewAccessible::characterCount() const
{
    Refresh();
    return static_cast<int>(m_text.size());
}

QRect TextViewAccessible::characterRect(int offset) const
{
    TextView* view = View();
    const size_t byte = ByteOf(offset);
    const QRect caret = view->RectAt(byte);
    const int right = view->RectAt(view->Buffer().NextChar(byte)).left();
    QRect rect(caret.topLeft(), QSize(std::max(1, right - caret.left()), caret.height()));
    return rect.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    TextView* view = View();
    return UnitOf(view->OffsetAt(view->viewport()->mapFromGlobal(point)));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    View()->SetSelection(ByteOf(startIndex), ByteOf(endIndex));
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void TextViewAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    TextView* view = View();
    view->SetSelection(ByteOf(startOffset), ByteOf(endOffset));
    view->InsertUnicode(text);
}
