#pragma once
// What a screen reader sees of a text view: its text in Unicode (the characters the view shows,
// line breaks as "\n", U+FFFD for a byte that is no character), the caret and the selection, in
// offsets of that text, and edits through the view's own insertion path.

#include <QAccessibleWidget>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_buffer.h"

class TextView;

class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView* view);
    ~TextViewAccessible() override;

    // Registers the factory that gives every TextView this interface; the program calls it
    // once before views are made.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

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
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    // The text a screen reader gets for bytes: the characters the view shows (the NEC and IBM
    // duplicates included), "\n" for CR LF, the codec's symbols for a lone CR, a lone LF and
    // byte 0, U+FFFD for a byte or pair that is no character; each one code point of the BMP.
    static QString TextOf(std::string_view bytes);

    // Offsets between the view's bytes and the Unicode text.
    int UnitOf(size_t byte) const;
    size_t ByteOf(int unit) const;

private:
    TextView* View() const;
    void Refresh() const;
    // Mends the decoded text after a change and tells a screen reader what it removed and
    // inserted; the text is then fresh.
    void OnChange(const TextBuffer::Change& change);

    // The view's buffer outlives this interface, which the view's destructor ends.
    TextBuffer& m_buffer;
    const QObject* m_view;  // the registry's key, known even once the view is half gone
    int m_listener = 0;
    mutable bool m_stale = true;
    mutable QString m_text;
    mutable std::vector<int> m_unitOfLine;  // where each line starts in m_text
};
