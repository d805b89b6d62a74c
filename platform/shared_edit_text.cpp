/*
 * Keeps one text in step across several QPlainTextEdit controls. The first control's document
 * becomes the shared text and holds the undo history; a control attached later keeps a document of
 * its own as a mirror. A change typed in a mirror passes through OnControlChange into the shared
 * text, whose contentsChange signal runs OnTextChange, which copies it to the other mirrors.
 * m_origin, m_writing and m_replacing keep a change from echoing back. Along the way, lower and
 * upper bounds on the text's encoded length are updated.
 */
#include "platform/shared_edit_text.h"

#include "platform/qtstring.h"
#include "platform/cp932_codec.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

// characterCount includes the final block separator, so an empty document gives 0 and "abc" gives
// 3, the position after the last character.
int LastPosition(const QTextDocument* document)
{
    return document->characterCount() - 1;
}

// The characters from..to of a document, line breaks as '\n'.
QString Segment(QTextDocument* document, int from, int to)
{
    const int last = LastPosition(document);
    // Ranges from contentsChange can reach past the end, and QTextCursor refuses positions outside
    // the document, so both ends are brought into range first.
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    if (to == from)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The change that turns before into after, both starting at one position: Qt may report a
// wider range than what changed, so the common ends are left out, never inside a
// surrogate pair.
struct Change {
    int offset = 0;
    int removed = 0;
    QString inserted;
};

// Gives nullopt when both texts are equal. For "abc" and "abXc" head is 2 and tail is 1, which
// makes offset 2, removed 0 and inserted "X".
std::optional<Change> Difference(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    if (head > 0 && before.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    // The limit keeps the tail from overlapping the head. For "aa" and "a" head is 1 and no room
    // is left for a tail, so one character is removed at offset 1.
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    if (tail > 0 && before.at(before.size() - tail).isLowSurrogate())
        --tail;
    if (head == before.size() && head == after.size())
        return std::nullopt;
    return Change{static_cast<int>(head), static_cast<int>(before.size() - head - tail),
                  after.mid(head, after.size() - head - tail)};
}

void Apply(QTextDocument* document, int position, const Change& change)
{
    QTextCursor cursor(document);
    cursor.setPosition(position + change.offset);
    cursor.setPosition(position + change.offset + change.removed, QTextCursor::KeepAnchor);
    if (change.inserted.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(change.inserted);
}

}  // namespace

SharedEditText::SharedEditText(QPlainTextEdit* first) : m_text(first->document())
{
    // The text outlives the control it came with, when other controls still show it.
    m_text->setParent(this);
    m_controls.push_back(first);
    connect(m_text, &QTextDocument::contentsChange, this, &SharedEditText::OnTextChange);
    BoundByUnits();
}

// Estimates the encoded length from the number of UTF-16 units, without encoding the text: 10
// units give bounds of 5 and 20. Right after this call the bounds are equal only for an empty
// text.
void SharedEditText::BoundByUnits()
{
    m_units = static_cast<size_t>(LastPosition(m_text));
    m_bounds = {m_units / 2, 2 * m_units};
}

std::optional<size_t> SharedEditText::KnownLength() const
{
    if (m_bounds.low != m_bounds.high)
        return std::nullopt;
    return m_bounds.low;
}

SharedEditText::~SharedEditText() = default;

void SharedEditText::Connect(QPlainTextEdit* control)
{
    // Passing this as the context ties the connection to this object, which is what lets Detach
    // drop it with disconnect.
    connect(control->document(), &QTextDocument::contentsChange, this,
            [this, control](int position, int removed, int added) { OnControlChange(control, position, removed, added); });
}

void SharedEditText::Attach(QPlainTextEdit* control)
{
    if (std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
        return;
    m_replacing = true;
    // Undo belongs to the shared text alone; a second history in the mirror would drift away from
    // it.
    control->document()->setUndoRedoEnabled(false);
    control->setPlainText(Segment(m_text, 0, LastPosition(m_text)));
    m_replacing = false;
    Connect(control);
    m_controls.push_back(control);
}

void SharedEditText::Detach(QPlainTextEdit* control)
{
    auto found = std::find(m_controls.begin(), m_controls.end(), control);
    if (found == m_controls.end())
        return;
    m_controls.erase(found);
    if (control->document() != m_text) {
        disconnect(control->document(), nullptr, this, nullptr);
        return;
    }
    // The control takes an empty document, and the text a layout of its own: the old one
    // belongs to the control that goes. Qt reports the new layout as a change of the whole text.
    m_replacing = true;
    control->setDocument(nullptr);
    if (!m_controls.empty())
        m_text->setDocumentLayout(new QPlainTextDocumentLayout(m_text));
    m_replacing = false;
}

void SharedEditText::SetPlainText(const QString& text)
{
    m_replacing = true;
    bool shown = false;
    for (QPlainTextEdit* control : m_controls) {
        control->setPlainText(text);
        shown = shown || control->document() == m_text;
    }
    // Once the control that showed m_text itself has been detached, the loop fills only mirrors,
    // so the shared text must be set here.
    if (!shown)
        m_text->setPlainText(text);
    m_text->clearUndoRedoStacks();
    m_replacing = false;
    // OnTextChange returned early while m_replacing was set, so the unit count and the bounds have
    // to be started afresh.
    BoundByUnits();
}

bool SharedEditText::CanUndo() const
{
    return m_text->isUndoAvailable();
}

bool SharedEditText::CanRedo() const
{
    return m_text->isRedoAvailable();
}

void SharedEditText::Undo(QPlainTextEdit* control)
{
    Step(control, true);
}

void SharedEditText::Redo(QPlainTextEdit* control)
{
    Step(control, false);
}

// The control showing m_text can use its own undo. For a mirror the step is made on the shared
// text, OnTextChange carries it over, and the caret is then put where the step took place.
void SharedEditText::Step(QPlainTextEdit* control, bool undo)
{
    if (control->document() == m_text) {
        undo ? control->undo() : control->redo();
        return;
    }
    QTextCursor where(m_text);
    undo ? m_text->undo(&where) : m_text->redo(&where);
    QTextCursor caret(control->document());
    caret.setPosition(std::min(where.position(), LastPosition(control->document())));
    control->setTextCursor(caret);
}

void SharedEditText::OnControlChange(QPlainTextEdit* control, int position, int removed, int added)
{
    if (m_writing || m_replacing)
        return;
    // The shared text has not seen this change yet, so the same range there still holds the old
    // characters, while the mirror holds the new ones.
    const QString before = Segment(m_text, position, position + removed);
    const QString after = Segment(control->document(), position, position + added);
    const std::optional<Change> change = Difference(before, after);
    if (!change)
        return;
    // Apply runs OnTextChange before it returns, and m_origin tells it to skip the control that
    // already has the change.
    m_origin = control;
    Apply(m_text, position, *change);
    m_origin = nullptr;
}

void SharedEditText::OnTextChange(int position, int removed, int added)
{
    if (m_replacing)
        return;
    const QString after = Segment(m_text, position, position + added);
    // Qt's range may reach past the text's end (to the last block's separator).
    const size_t units = static_cast<size_t>(LastPosition(m_text));
    // Cuts the removed count to what the old text held after position: with 5 units, position 3
    // and removed 10, gone is 2.
    const size_t gone = std::min(static_cast<size_t>(removed), m_units - std::min(m_units, static_cast<size_t>(position)));
    const size_t inserted = TextCodec::ForCodePage(kDocumentCodePage).EncodedLength(
        Utf16View(after));
    // What was removed is no longer there to be measured, so low drops by the most it could have
    // taken and high by the least, neither below 0. The inserted part is measured exactly. From
    // bounds 5 and 20, removing 4 units gives 0 and 18.
    m_bounds.low = m_bounds.low - std::min(m_bounds.low, 2 * gone) + inserted;
    m_bounds.high = m_bounds.high - std::min(m_bounds.high, gone / 2) + inserted;
    m_units = units;
    for (QPlainTextEdit* control : m_controls) {
        if (control == m_origin || control->document() == m_text)
            continue;
        const QString before = Segment(control->document(), position, position + removed);
        if (const std::optional<Change> change = Difference(before, after)) {
            // Writing to the mirror fires its own contentsChange; the flag makes OnControlChange
            // ignore it instead of sending it back to the shared text.
            m_writing = true;
            Apply(control->document(), position, *change);
            m_writing = false;
        }
    }
}
