#pragma once
// One line of the document's bytes as the screen shows it, and its layout.
//
// Every byte is shown as itself, as the document's reading reads it: a character of the
// reading is that character, also where saving writes it as an escape (code page 932's NEC
// and IBM duplicates such as 0xED40 纊 and 0x8790 ≒); a lone CR, a lone LF and byte 0 show as
// a mark ("CR", "LF", "NUL", small on a shaded ground, whatever the font has); a byte or pair
// that is no character, and a character no line can show as itself (controls, private use,
// line separators, the byte order mark, bidirectional controls), show as hex digits in boxes:
// code page 932's and EUC-JP's pairs in one box, UTF-8 a box a byte. Display only: the bytes
// stay what they are.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextLine>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_codec.h"

class QPainter;
class TextBuffer;

struct DisplayLine {
    // A run of text shown small: a mark for a lone CR, LF or byte 0, or a hex box.
    struct Box {
        int start = 0;   // UTF-16 index in text
        int length = 0;
        bool hex = false;
    };
    QString text;
    // For each UTF-16 unit of text, the line's byte where its character starts; one more entry
    // at the end holds the line's length.
    std::vector<int> byteOfUnit;
    std::vector<Box> boxes;

    // The UTF-16 index where the character holding byte starts (byte <= the line's length).
    int UnitOfByte(int byte) const;
};

// After row was laid out at its width: where it ends inside a box or mark (a row broken
// anywhere), it ends before it, unless that one starts the row.
void KeepShownWhole(QTextLine& row, const DisplayLine& line);

// A line's bytes as the reading of codec shows them.
DisplayLine DecodeLineForDisplay(std::string_view bytes, const TextCodec& codec = DocumentCodec());

// The bytes as Unicode for other programs: the codec's text (line breaks "\n"), except that a
// sequence the codec keeps as an escape but which is a character of the reading (code page
// 932's and EUC-JP's duplicates, UTF-8's sequences of the codec's placeholders and plane 15)
// becomes that character.
QString UnicodeForOtherPrograms(std::string_view bytes, const TextCodec& codec = DocumentCodec());

// Character starts of the line of `length` bytes at lineStart in buffer, one in every 64 KiB:
// a layout given them finds a boundary deep in a long run of lead bytes from the one before,
// where without them it walks back to the run's start.
std::vector<int> SampledCharacterStarts(const TextBuffer& buffer, size_t lineStart, size_t length);

// How a layout's hex boxes show their digits: on screen each box is drawn whole from a kept
// image; on a printer the layout's own text is the digits, so that a PDF holds them once.
enum class BoxDigits { Images, Text };

// Where a caret shows at a byte that ends one wrapped row and starts the next: at the next
// row's start, or at the end of the row above (after End, or a click past a row's end).
enum class CaretAffinity { NextRow, RowAbove };

// A line laid out at a width: wrapped at word boundaries or anywhere, with tab stops every 8
// average character widths of the font. A long line is laid out in segments, and only where
// it is asked about: from its start (rows exact, breaking as one layout of the whole line
// would), and in one run further on (near its end, say) whose place is estimated from the
// bytes before it. Rows not yet laid out are estimated from the bytes; row numbers past the
// part laid out from the start may change as more is laid out, so a caller keeps a place in
// the line as a byte, never as a row number.
class LineLayout {
public:
    // starts: character starts of bytes in ascending order (SampledCharacterStarts); the bytes
    // read by codec (code page 932's where none is given).
    LineLayout(std::string bytes, const QFont& font, qreal width, std::vector<int> starts = {});
    LineLayout(const TextCodec& codec, std::string bytes, const QFont& font, qreal width, std::vector<int> starts = {},
               BoxDigits digits = BoxDigits::Images);
    // The line after an edit that left its first `unchanged` bytes as they were: the segments
    // of the earlier layout (same codec, font and width) that end before the edit are taken over.
    LineLayout(const TextCodec& codec, std::string bytes, const QFont& font, qreal width,
               std::unique_ptr<LineLayout> earlier, size_t unchanged, std::vector<int> starts = {},
               BoxDigits digits = BoxDigits::Images);
    // The layout moved from is left fit only to be destroyed.
    LineLayout(LineLayout&& other) noexcept;
    ~LineLayout();

    // Exact once the line's end lies within a few dozen rows of the furthest row asked for;
    // before that an estimate from the bytes not yet laid out, never below the rows laid out.
    int RowCount() const;
    qreal Height() const;
    qreal RowHeight() const;
    // The row holding the caret at byte, and the caret's place relative to the line's top left.
    int RowOfByte(int byte, CaretAffinity affinity = CaretAffinity::NextRow) const;
    QPointF CaretPoint(int byte, CaretAffinity affinity = CaretAffinity::NextRow) const;
    // The character boundary nearest to a point relative to the line's top left, on the row
    // at the point: before the last character of a wrapped row at most (as Up and Down go).
    int ByteAtPoint(QPointF point) const;
    // Where a click at a point puts the caret: as ByteAtPoint, but right of a wrapped row's
    // last character or on its right half, after it (at the end of the row above the next),
    // unless that character is the blank the row breaks at.
    struct CaretPlace {
        int byte = 0;
        CaretAffinity affinity = CaretAffinity::NextRow;
    };
    CaretPlace CaretAtPoint(QPointF point) const;
    // Where End puts the caret on a row: after its last character (at the end of the row above
    // the next), or before it where it is the blank a wrapped row breaks at.
    int EndOfRow(int row) const;
    // The first and one-past-last byte of a row; the last row for RowCount() - 1 and beyond.
    int RowStart(int row) const;
    int RowEnd(int row) const;
    int Length() const { return m_length; }
    // The bytes laid out so far (the rest is estimated).
    int LaidOutBytes() const;
    // The whole line's text as laid out, marks and hex digits included; lays it all out.
    QString ShownText() const;
    // The line's bytes, taken out: the layout is left fit only to be destroyed or to hand its
    // segments on to the layout of the line after an edit.
    std::string TakeBytes() { return std::move(m_bytes); }

    // Draws at origin, with bytes [selectionStart, selectionEnd) highlighted.
    void Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
              const QColor& selectionBackground, const QColor& selectionText) const;

private:
    struct Segment {
        Segment(std::string_view bytes, int startByte, const TextCodec& codec, const QFont& font, qreal width,
                BoxDigits digits);
        // The height of the rows kept.
        qreal Height() const;
        void Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                  const QColor& selectionBackground, const QColor& selectionText) const;

        bool forced = false;  // its last row ends where the next segment starts, not at the width
        bool digitsInLayout = false;  // the layout draws the boxes' digits (BoxDigits::Text)
        int start = 0;     // the line's byte where the segment starts
        int firstRow = 0;  // the line's row where it starts
        int rows = 0;      // rows kept: all but a last row cut short by the segment's end
        int length = 0;    // bytes of the rows kept
        qreal y = 0;
        DisplayLine line;
        QTextLayout layout;
        // A hex box, or the part of one that a row holds: its frame relative to the segment's
        // origin and its UTF-16 units.
        struct Frame {
            QRectF rect;
            int from = 0;
            int to = 0;
        };
        // The frames of each row's hex boxes, measured when the row is first drawn (a row not
        // yet measured has none).
        mutable std::vector<std::vector<Frame>> frames;
        mutable std::vector<bool> framed;
        QFont boxFont;  // the small font of the hex digits
    };
    const Segment& SegmentOfByte(int byte) const;
    // The row above the one that byte starts, where a caret there shows at its end, or -1.
    int RowEndingAt(int byte) const;
    // Whether a wrapped row's last unit is a blank that the row breaks at.
    static bool EndsInBlank(const Segment& segment, const QTextLine& row);
    const Segment& SegmentOfRow(int row) const;
    // The first byte of a row, or with end one past its last.
    int RowEdge(int row, bool end) const;

    // The segments in byte order: first those laid out from the line's start (the head), then
    // the run further on, if any, with the bytes between them not laid out.
    size_t HeadEnd() const;
    int HeadRows() const;
    qreal HeadHeight() const;
    bool HeadComplete() const { return HeadEnd() >= m_bytes.size(); }
    bool HasFar() const { return m_headCount < m_segments.size(); }
    // The first byte of the run further on, where its next segment starts, and its rows.
    size_t FarStart() const { return static_cast<size_t>(m_segments[m_headCount]->start); }
    size_t FarEnd() const;
    int FarRows() const;
    qreal FarTop() const;
    qreal FarHeight() const;

    // The character boundary at or before offset.
    size_t BoundaryAtOrBefore(size_t offset) const;
    // Where a segment ending at end (a boundary) starts: as far back as shows `units` UTF-16
    // units, and as many bytes as a chained segment of that many units may hold.
    size_t SegmentStartBefore(size_t end, size_t units) const;
    std::unique_ptr<Segment> ChainedSegment(size_t start) const;
    void GrowHead() const;
    void GrowFarForward() const;
    void GrowFarBackward() const;
    void StartFar(size_t start, int firstRow) const;
    // Starts the run further on before target, its first row estimated.
    void StartFar(size_t target) const;
    void Place() const;
    double RowsPerByte() const;
    int EstimatedRows(size_t bytes) const;

    // Lays out until the segments hold the byte, the row or the height (or the line ends).
    // For a row, the number it has once laid out.
    void LayOutToByte(int byte) const;
    int LayOutToRow(int row) const;
    int RowOfLaidByte(int byte) const;
    void LayOutToY(qreal y) const;
    // The rows as laid out and estimated now, without laying out more.
    int RowCountSoFar() const;

    const TextCodec* m_codec;
    std::string m_bytes;
    std::vector<int> m_starts;  // sampled character starts, ascending
    QFont m_font;
    qreal m_width = 1;
    BoxDigits m_digits = BoxDigits::Images;
    int m_length = 0;
    mutable std::vector<std::unique_ptr<Segment>> m_segments;
    mutable size_t m_headCount = 0;
    mutable int m_farFirstRow = 0;  // the estimated row where the run further on starts
    mutable int m_furthestRow = 0;  // the furthest row anything asked about
};
