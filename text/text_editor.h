#pragma once
// A view of a text buffer: the lines on screen are decoded and laid out (wrapped at the
// window's edge, no horizontal scrolling), with a caret, a selection by keys and mouse, and
// typing through one insertion path. Several views may show one buffer; each has its own
// caret, selection, layouts and scroll position (a LayoutCache and a ScrollModel it drives).

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QFont>
#include <QInputMethodEvent>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout_cache.h"
#include "text/scroll_model.h"
#include "text/text_buffer.h"

class LineLayout;
enum class CaretAffinity;
class QDrag;
class QMenu;
class QMimeData;
class QPainter;

class TextEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The most typing and pasting may bring the text to, in bytes; loading is not limited.
    static constexpr size_t kTextLimit = 1048575;
    // The clipboard format that carries a code page 932 selection's exact bytes between views.
    static constexpr const char* kBytesMimeType = "application/x-tavix-cp932";
    // The exact-bytes format of a reading: a view of the same reading takes the bytes as they
    // are, one of another reading the text (converted through its Unicode).
    static QString BytesMimeType(Reading reading);
    // Whether data holds text a view can take in: exact bytes of any reading, or plain text.
    static bool HoldsText(const QMimeData* data);

    explicit TextEditor(TextBuffer& buffer, QWidget* parent = nullptr);
    // A view that keeps a shared buffer alive as long as itself (a document's, say).
    explicit TextEditor(std::shared_ptr<TextBuffer> buffer, QWidget* parent = nullptr);
    ~TextEditor() override;

    TextBuffer& Buffer() const { return m_buffer; }
    void SetViewFont(const QFont& font);
    // The buffer is read by another reading now: every line is laid out anew, the caret and
    // the anchor go to the starts of the characters that hold them, the top line stays.
    void ReadingChanged();

    size_t CaretOffset() const { return m_caret; }
    size_t SelectionStart() const { return std::min(m_anchor, m_caret); }
    size_t SelectionEnd() const { return std::max(m_anchor, m_caret); }
    // Selects from anchor to caret, both moved to character boundaries; the caret is kept in view.
    void SetSelection(size_t anchor, size_t caret);
    std::string SelectedBytes() const;

    // The one insertion path: replaces the selection with as much of bytes as fits under the
    // limit, cut at a whole character. False when nothing could go in.
    bool ReplaceSelection(std::string_view bytes, TextBuffer::Merge merge = TextBuffer::Merge::No);
    // Typed or pasted Unicode, in the buffer's reading: line ends become CR LF, a character
    // the reading cannot hold becomes "?".
    bool InsertUnicode(const QString& text, TextBuffer::Merge merge = TextBuffer::Merge::No);

    // Unicode as the insertion path takes it into a text of codec's reading: CR LF line ends,
    // "?" for what the reading lacks.
    static std::string EncodedForInsertion(const QString& text, const TextCodec& codec = DocumentCodec());

    void Copy() const;
    void Cut();
    void Paste();
    // The X11 primary selection: a middle click pastes it at the click, through the insertion path.
    void PasteFrom(QClipboard::Mode mode);
    void Undo();
    void Redo();

    // Finds text as whole characters from the selection, without wrapping: forward from the
    // selection's start (past it when it is the text itself), or backward from before it. A
    // match is selected; false when there is none.
    bool Find(const QString& text, bool forward, bool matchCase);
    // Whether the selection is text, as Find would match it.
    bool SelectionMatches(const QString& text, bool matchCase) const;
    // Replaces the selection through the insertion path.
    bool ReplaceSelectionText(const QString& text);
    // Replaces every match, left to right as far as the length limit lets the text grow, as
    // one undo step; the caret ends after the last replacement. The number replaced.
    int ReplaceAll(const QString& find, const QString& replacement, bool matchCase);

    // The edit control's own menu: undo, redo, cut, copy, paste, delete, select all.
    std::unique_ptr<QMenu> CreateContextMenu();
    // The selection as data for the clipboard or a drag: Unicode text, and the exact bytes.
    QMimeData* MimeDataOfSelection() const;

    // Test hook: a clipboard mode that stands in for the X11 primary selection on a platform
    // without one (the offscreen one); empty restores the platform's own.
    static void SetPrimarySelectionStandIn(std::optional<QClipboard::Mode> mode);
    // Test hook: runs a drag in place of QDrag::exec and gives its result; empty restores it.
    static void SetDragHook(std::function<Qt::DropAction(QDrag&)> hook);

    // The character boundary nearest to a point of the viewport, on the row at the point (before
    // a wrapped row's last character at most), and the caret's rectangle in the viewport before
    // a byte, on the row that starts there.
    size_t OffsetAt(QPoint point) const;
    QRect RectAt(size_t offset) const;

    size_t TopLine() const { return m_scroll.TopLine(); }
    // Lines whose layouts are kept now: those near the window and the caret's.
    size_t LaidOutLines() const { return m_layouts.Size(); }
    bool KeepsLayoutOf(size_t line) const { return m_layouts.Keeps(line); }
    int TopRow() const { return m_scroll.TopRow(); }
    // A line's text as the view lays it out and draws it (marks and hex digits included).
    QString ShownTextOf(size_t line) const;
    // Whole rows that fit in the window.
    int RowsInView() const;

signals:
    // Typing or pasting met the length limit.
    void insertRefused();
    // Files were dropped on the view: they are for the frame to open, never inserted.
    void filesDropped(const QList<QUrl>& files);
    // The caret may have moved: a move, a selection or an edit of any view of the text.
    void caretMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Tab is a character here, never a move to the next control.
    bool focusNextPrevChild(bool) override { return false; }

private:
    // Between the window's edge and the text.
    static constexpr int kMargin = 2;
    // How often a selection dragged past the window's edge scrolls, in milliseconds.
    static constexpr int kAutoScrollInterval = 50;

    const LineLayout& LayoutOf(size_t line) const { return m_layouts.LayoutOf(line); }
    qreal LayoutWidth() const;
    void DropLayouts();
    // Lets go of layouts far from the window, so that paging through a long text keeps the
    // memory of a few screens.
    void TrimLayouts();
    void RelayoutAfter(const TextBuffer::Change& change);

    void MoveCaret(size_t offset, bool extend);
    void MoveCaret(size_t offset, bool extend, CaretAffinity affinity);
    // The offset a row up or down from a caret at offset shown on the row its affinity says.
    size_t OffsetOneRowAway(size_t offset, CaretAffinity affinity, int direction);
    QRect RectAt(size_t offset, CaretAffinity affinity) const;
    QRect CaretRect() const { return RectAt(m_caret, m_affinity); }
    // The line at a point of the viewport, and the point relative to that line's top left.
    std::pair<size_t, QPointF> LineAt(QPoint point) const;
    // Where a click at a point of the viewport puts the caret.
    std::pair<size_t, CaretAffinity> CaretAt(QPoint point) const;
    void SelectToDragPoint();
    void SelectWordAt(size_t offset);

    // The input method's preedit, shown where its commit will go: in place of the selection
    // (at the caret when there is none), laid out with the bytes around it from the start of
    // the selection's first line to the end of its last, which it shows as one; the preedit's
    // bytes in that layout; and where each UTF-16 unit of the preedit starts among them.
    struct Preedit {
        size_t line = 0;      // the selection's first line, which shows the preedit
        size_t lastLine = 0;  // the selection's last line; those after the first are not shown
        size_t selectionStart = 0;
        size_t selectionEnd = 0;
        int start = 0;  // the selection's start, as a byte in the line
        std::string bytes;
        std::vector<int> byteOfUnit;
        std::unique_ptr<LineLayout> layout;
    };
    const Preedit* PreeditInLine() const;
    int PreeditCursor() const;
    QRect PreeditCursorRect() const;
    void DrawPreeditFormats(QPainter& painter, const Preedit& preedit, QPointF origin) const;
    // The caret's line decoded for the input method, and offsets of the line in its units.
    QString SurroundingText() const;
    int UnitInLine(size_t offset) const;
    size_t OffsetOfUnitInLine(size_t line, int unit) const;
    void CopyTo(QClipboard::Mode mode) const;
    void OfferPrimarySelection() const;
    bool InsertMimeData(const QMimeData* data);
    void StartDrag();
    bool AcceptsDrop(const QMimeData* data) const;
    bool IsOwnDrag(const QMimeData* data) const { return m_dragData && data == m_dragData; }

    // Keeps the caret in sight, and tells a screen reader where the caret and selection went.
    void EnsureCaretVisible();
    void TellAccessibility();
    void SyncScrollBar();
    // Syncs the scroll bar once the events now queued are handled: edits in a row (a
    // paste of many lines, keys typed ahead) pay for it once.
    void SyncScrollBarLater();

    std::shared_ptr<TextBuffer> m_sharedBuffer;  // first, so that it outlives every use of m_buffer
    TextBuffer& m_buffer;
    int m_listener = 0;
    LayoutCache m_layouts;
    ScrollModel m_scroll;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    // Which of two rows the caret shows on where one ends at its byte and the next starts.
    CaretAffinity m_affinity{};
    qreal m_goalX = -1;  // the column Up and Down keep to
    bool m_syncingScrollBar = false;
    bool m_scrollBarSyncQueued = false;
    QString m_preedit;
    QList<QInputMethodEvent::Attribute> m_preeditAttributes;
    mutable std::unique_ptr<Preedit> m_preeditLayout;
    // A press inside the selection may start a drag; the drag's data while it runs; where a
    // drop would go.
    bool m_mayDrag = false;
    QPoint m_pressPoint;
    // A selection dragged past the window's top or bottom scrolls on this timer, toward the
    // last point the mouse moved to.
    QBasicTimer m_autoScroll;
    QPoint m_dragPoint;
    const QMimeData* m_dragData = nullptr;
    bool m_movedInside = false;
    size_t m_dragStart = 0;  // the dragged text, followed through edits while the drag runs
    size_t m_dragEnd = 0;
    std::optional<size_t> m_dropCaret;
    // What the last paint showed, so that a key inside one line repaints only that line and
    // the caret's old and new places.
    QRect m_paintedCaret;
    bool m_paintedSelection = false;
    size_t m_paintedTopLine = 0;
    size_t m_paintedTopByte = 0;
};
