#pragma once
// What a screen reader sees of a text view: its text in Unicode (the characters the view shows
// in the document's reading, line breaks as "\n", U+FFFD for a byte that is no character), the
// caret and the selection, in offsets of that text, and edits through the view's own insertion
// path.

#include <QAccessibleWidget>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/decoded_lines.h"
#include "text/text_buffer.h"

class TextEditor;

class TextEditorAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextEditorAccessible(TextEditor* view);
    ~TextEditorAccessible() override;

    // Registers the factory that gives every TextEditor this interface; the program calls it
    // once before views are made.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    // Always editable and multi-line, never read-only: a read-only file is still edited here.
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    // The run of one look around offset: its line, in the view's font and colours.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    // Characters, words (the rule of double-click and Ctrl+arrows), sentences, lines (the
    // wrapped rows), paragraphs (the text's lines, with their break), or the whole text; each
    // found within the line around offset.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    // The text a screen reader gets for bytes read by codec: the characters the view shows (the
    // NEC and IBM duplicates included), "\n" for CR LF, the codec's symbols for a lone CR, a
    // lone LF and byte 0, U+FFFD for a byte or pair that is no character. Each is one UTF-16
    // unit but a character past the BMP of UTF-8, which is its surrogate pair.
    static QString TextOf(std::string_view bytes, const TextCodec& codec = DocumentCodec());

    // The view's document is read by another reading now: its interface, if it has one,
    // decodes the text afresh and tells a screen reader what changed.
    static void ReadingChangedIn(const QObject* view);

    // Offsets between the view's bytes and the Unicode text.
    int UnitOf(size_t byte) const;
    size_t ByteOf(int unit) const;

private:
    TextEditor* View() const;
    void Refresh() const;
    // Mends the decoded text after a change and tells a screen reader what it removed and
    // inserted; the text is then fresh.
    void AnnounceChange(const TextBuffer::Change& change);
    void AnnounceReading();

    int Length() const;
    size_t LineOfUnit(int unit) const;
    int LineUnit(size_t line) const;
    // The line's units, from its start to past its break.
    std::pair<int, int> LineSpan(size_t line) const;
    QString Slice(int start, int end) const;
    // The wrapped row holding the caret before byte, in bytes: from its first byte to the
    // next row's (or the line's end).
    std::pair<size_t, size_t> RowAround(size_t byte) const;
    // The boundary unit holding offset; false when there is none (an offset out of the text).
    bool UnitAt(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;
    // The unit before or after the one holding offset, as textBeforeOffset and textAfterOffset give it.
    QString UnitBeside(int offset, QAccessible::TextBoundaryType type, bool after, int* startOffset,
                       int* endOffset) const;

    // The view's buffer outlives this interface, which the view's destructor ends.
    TextBuffer& m_buffer;
    const QObject* m_view;  // the registry's key, known even once the view is half gone
    int m_listener = 0;
    mutable bool m_stale = true;
    mutable DecodedLines m_lines;
};
