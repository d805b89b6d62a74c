#pragma once
// The text that every edit control of one document shows. Each control keeps a document of
// its own, so that its font, wrap width, caret, selection and scroll position stay its own;
// one of those documents (the first control's) holds the text with its undo history, and
// every change made in any control is carried into all the others at once.

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

class SharedEditText : public QObject {
    Q_OBJECT
public:
    // The control's document becomes the text and keeps its undo history.
    explicit SharedEditText(QPlainTextEdit* first);
    ~SharedEditText() override;

    // The control shows the text from now on; its own undo history is given up.
    void Attach(QPlainTextEdit* control);
    // The control leaves; when it held the text, the text stays for the others.
    void Detach(QPlainTextEdit* control);

    // Replaces the whole text in every control; the undo history starts afresh.
    void SetPlainText(const QString& text);
    // True while SetPlainText fills the controls: those changes are not the user's.
    bool IsReplacing() const { return m_replacing; }

    bool CanUndo() const;
    bool CanRedo() const;
    // Undoes (redoes) the text's last change, whichever control it was made in, and puts
    // the caret of control where the change was.
    void Undo(QPlainTextEdit* control);
    void Redo(QPlainTextEdit* control);

    // Bounds on the text's length in bytes of the document's code page, kept through every
    // change without counting the whole text: a UTF-16 unit is one or two bytes (a line break
    // one unit for CR LF), a private-use escape two units for one byte. What a change inserts
    // is counted; what it removed is bounded by its number of units.
    struct LengthBounds {
        size_t low = 0;
        size_t high = 0;
    };
    LengthBounds Bounds() const { return m_bounds; }
    // The length when the bounds meet: counted since, or inserted on a counted length.
    std::optional<size_t> KnownLength() const;
    void SetKnownLength(size_t bytes) { m_bounds = {bytes, bytes}; }

private:
    // Undo or redo: in the text's own control directly, in another one on the text, with
    // that control's caret put where the change was.
    void Step(QPlainTextEdit* control, bool undo);
    void OnControlChange(QPlainTextEdit* control, int position, int removed, int added);
    void OnTextChange(int position, int removed, int added);
    void Connect(QPlainTextEdit* control);
    void BoundByUnits();

    QTextDocument* m_text;
    std::vector<QPlainTextEdit*> m_controls;
    // The control whose change is being carried into the text: it has the change already.
    QPlainTextEdit* m_origin = nullptr;
    // Set while this object writes into a control, whose echo is then not a change to carry.
    bool m_writing = false;
    bool m_replacing = false;
    LengthBounds m_bounds;
    // The text's length in UTF-16 units before the change now reported.
    size_t m_units = 0;
};
