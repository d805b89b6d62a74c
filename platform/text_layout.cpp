/*
 * Decodes CP932 bytes into text a view or printer can show, and lays one line of it out into
 * wrapped rows. Decoding keeps, beside the text, the source byte of every UTF-16 unit, and this
 * map is what lets carets, clicks, selections and row limits be given in bytes. A long line
 * becomes several segments, built in order by the constructor, each carrying its first byte, first
 * row and top within the line. A query first picks the segment, then turns the byte into a unit
 * local to it, asks Qt's text layout, and adds the segment's own start, row or top back.
 */
#include "platform/text_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <array>
#include <iconv.h>

#include "platform/cp932_codec.h"
#include "platform/text_buffer.h"

namespace {

// What each byte and each double-byte code shows as, from iconv's CP932 decoder, which gives
// the duplicates their characters too. 0: no character (a hex box).
struct DisplayTable {
    std::array<char32_t, 256> single{};
    // Indexed by lead << 8 | trail, so the bytes 82 A0 are looked up at 0x82A0, which holds
    // U+3042.
    std::vector<char32_t> pairs = std::vector<char32_t>(0x10000, 0);

    DisplayTable()
    {
        // If iconv has no such decoder both tables stay zero, and the display then falls back to
        // hex boxes for everything but tab, CR, LF and NUL.
        const iconv_t decoder = iconv_open("UTF-32LE", "CP932");
        if (decoder == reinterpret_cast<iconv_t>(-1))
            return;
        // Bytes below 0x20 stay 0 because DecodeLineForDisplay names the ones it knows itself.
        // Lead bytes stay 0 too, so a lead byte without a valid trail shows as a two-digit hex
        // box.
        for (unsigned byte = 0x20; byte < 0x100; ++byte) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(byte)))
                single[byte] = Decode(decoder, {static_cast<char>(byte)});
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (IsCp932TrailByte(static_cast<unsigned char>(trail)))
                    pairs[lead << 8 | trail] = Decode(decoder, {static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
        iconv_close(decoder);
    }

    // The one printable code point the bytes decode to, or 0.
    static char32_t Decode(iconv_t decoder, std::string bytes)
    {
        // The null call puts the shared decoder back in its initial state, so that a failed decode
        // cannot affect the next one.
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char output[16];
        char* in = bytes.data();
        size_t inLeft = bytes.size();
        char* out = output;
        size_t outLeft = sizeof output;
        // Success means that everything was consumed and exactly four bytes came out, which is one
        // UTF-32 code point. A code that decodes to a sequence of two would give eight bytes and
        // counts as having no character.
        if (iconv(decoder, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0
            || out - output != 4)
            return 0;
        char32_t codePoint = 0;
        // The output is little-endian, so it is put together from the last byte down: 42 30 00 00
        // becomes 0x3042.
        for (int i = 3; i >= 0; --i)
            codePoint = codePoint << 8 | static_cast<unsigned char>(output[i]);
        // Control characters would be invisible and private-use ones have no agreed glyph, so both
        // return 0 and appear as their hex codes.
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
        const bool privateUse = codePoint >= 0xE000 && codePoint <= 0xF8FF;
        return control || privateUse ? 0 : codePoint;
    }
};

const DisplayTable& Table()
{
    // Built on the first call and kept for the life of the process, since filling it takes an
    // iconv call for every double-byte code.
    static const DisplayTable table;
    return table;
}

QString Hex(unsigned code, int digits)
{
    return QString::number(code, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

// Returns the first unit of the character or box that contains the byte. The bytes 41 82 A0 00
// show as "A", one kana and "NUL", with the map 0 1 3 3 3 4. Byte 2, the trail, finds start 1 and
// so unit 1; byte 3 finds unit 2, the N of NUL. A negative byte gives 0, and one at or past the
// end gives the text's length.
int DisplayLine::UnitOfByte(int byte) const
{
    if (byte >= byteOfUnit.back())
        return static_cast<int>(text.size());
    // The last entry of the map is the line's byte length, not a unit, so both searches leave it
    // out.
    auto after = std::upper_bound(byteOfUnit.begin(), byteOfUnit.end() - 1, byte);
    if (after == byteOfUnit.begin())
        return 0;
    const int start = *(after - 1);
    return static_cast<int>(std::lower_bound(byteOfUnit.begin(), byteOfUnit.end() - 1, start) - byteOfUnit.begin());
}

// Nothing is dropped or merged: each byte or valid pair becomes either a character or a labelled
// box. The byte offsets in the result count from the start of the bytes passed in, which for a
// segment is not the start of the line.
DisplayLine DecodeLineForDisplay(std::string_view bytes)
{
    const DisplayTable& table = Table();
    DisplayLine line;
    line.text.reserve(static_cast<qsizetype>(bytes.size()));
    line.byteOfUnit.reserve(bytes.size() + 1);
    auto appendBox = [&](const QString& shown, size_t byte, bool hex) {
        line.boxes.push_back({static_cast<int>(line.text.size()), static_cast<int>(shown.size()), hex});
        line.text += shown;
        // All units of a box point at the same byte, so a position between its letters still
        // resolves to the byte it stands for.
        line.byteOfUnit.insert(line.byteOfUnit.end(), static_cast<size_t>(shown.size()), static_cast<int>(byte));
    };
    auto appendCharacter = [&](char32_t codePoint, size_t byte) {
        // A code point above U+FFFF takes two units, and both are mapped to the same byte.
        const QString shown = QString::fromUcs4(&codePoint, 1);
        line.text += shown;
        line.byteOfUnit.insert(line.byteOfUnit.end(), static_cast<size_t>(shown.size()), static_cast<int>(byte));
    };
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // Both bytes must qualify. In 82 0D the second is no trail byte, so 82 becomes a hex box
        // and the CR is still seen and marked on the next pass.
        if (IsCp932LeadByte(byte) && at + 1 < bytes.size() && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]))) {
            const unsigned code = byte << 8 | static_cast<unsigned char>(bytes[at + 1]);
            if (const char32_t codePoint = table.pairs[code])
                appendCharacter(codePoint, at);
            else
                appendBox(Hex(code, 4), at, true);
            at += 2;
            continue;
        }
        // The named bytes come before the table lookup because the table has 0 for them and would
        // turn them into hex boxes.
        if (byte == '\r')
            appendBox(QStringLiteral("CR"), at, false);
        else if (byte == '\n')
            appendBox(QStringLiteral("LF"), at, false);
        else if (byte == 0)
            appendBox(QStringLiteral("NUL"), at, false);
        else if (byte == '\t')
            appendCharacter(U'\t', at);
        else if (const char32_t codePoint = table.single[byte])
            appendCharacter(codePoint, at);
        else
            appendBox(Hex(byte, 2), at, true);
        ++at;
    }
    // The closing entry makes the map one longer than the text, so that the position after the
    // last unit also has a byte. Segment reads its length from here.
    line.byteOfUnit.push_back(static_cast<int>(bytes.size()));
    return line;
}

// The codec decodes the text in runs. Only a pair that the codec turns into two units, while the
// display table has a character for it, is taken out of the run and replaced by that character.
// Pairs the table has no character for keep whatever the codec gives.
QString UnicodeForOtherPrograms(std::string_view bytes)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const DisplayTable& table = Table();
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t plain = 0;  // the start of bytes not yet decoded
    auto flush = [&](size_t end) {
        const std::u16string decoded = codec.Decode(bytes.substr(plain, end - plain));
        text += QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
    };
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const auto trail = static_cast<unsigned char>(bytes[at + 1]);
        if (!IsCp932LeadByte(lead) || !IsCp932TrailByte(trail))
            continue;
        const char32_t character = table.pairs[lead << 8 | trail];
        if (character != 0 && codec.Decode(bytes.substr(at, 2)).size() == 2) {
            flush(at);
            text += QString::fromUcs4(&character, 1);
            plain = at + 2;
        }
        // Together with the loop's own step this passes over the trail byte, which could otherwise
        // be taken for the lead of a following pair.
        ++at;
    }
    // The rest goes through the codec, including a final single byte, which the loop does not look
    // at by itself.
    flush(bytes.size());
    return text;
}

namespace {

// A long line is laid out in segments of about this many bytes: QTextLayout's cost grows
// faster than the text, and wrap points depend only on the text from a row's start, so each
// segment after the first starts where the previous one's last row did.
constexpr size_t kSegmentBytes = 8192;

// The end of a segment from start: at most kSegmentBytes on, at a character boundary.
size_t SegmentEnd(std::string_view bytes, size_t start)
{
    // start must not be past the end of bytes, because the subtraction is unsigned.
    if (bytes.size() - start <= kSegmentBytes)
        return bytes.size();
    size_t at = start;
    // The walk begins at start, which must be a character boundary, because a byte alone does not
    // tell whether it is a lead or a trail.
    while (at < bytes.size()) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const bool pair = at + 1 < bytes.size() && IsCp932LeadByte(first)
            && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]));
        const size_t next = at + (pair ? 2 : 1);
        // A pair that would straddle the limit is left whole for the next segment: one beginning
        // 8191 bytes after start ends this segment there, at 8191 bytes instead of 8192.
        if (next - start > kSegmentBytes)
            break;
        at = next;
    }
    return at;
}

} // namespace

LineLayout::Segment::Segment(std::string_view bytes, int startByte, const QFont& font, qreal width)
    : start(startByte), line(DecodeLineForDisplay(bytes))
{
    layout.setText(line.text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const DisplayLine::Box& box : line.boxes) {
        QTextLayout::FormatRange range;
        range.start = box.start;
        range.length = box.length;
        // Small and grey: a mark on a shaded ground, hex digits in a frame (drawn below).
        range.format.setForeground(QColor(128, 128, 128));
        // QFontInfo gives a point size even for a font set in pixels, for which QFont's own point
        // size is -1.
        range.format.setFontPointSize(std::max(1.0, QFontInfo(font).pointSizeF() * 0.75));
        if (!box.hex)
            range.format.setBackground(QColor(224, 224, 224));
        formats.push_back(range);
    }
    // The formats must be in place before the rows are made, because the smaller type of the boxes
    // changes where rows wrap.
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal rowY = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        // The width has to be set before the height is read, since it decides what text the row
        // holds. It is kept at 1 or more for a view with no room.
        row.setLineWidth(std::max<qreal>(width, 1));
        row.setPosition(QPointF(0, rowY));
        rowY += row.height();
    }
    layout.endLayout();
    // These count the whole layout at first. LineLayout lowers both when it hands the last row to
    // the next segment, so code that reads rows must use this count and not the layout's.
    rows = layout.lineCount();
    length = line.byteOfUnit.back();
}

LineLayout::LineLayout(std::string_view bytes, const QFont& font, qreal width)
    : LineLayout(bytes, font, width, nullptr, 0)
{
}

// Lays the line out again after an edit, taking over segments from the earlier layout. unchanged
// is the number of leading bytes that are the same in both. Font and width must also be the same,
// because segments taken over are not laid out again.
LineLayout::LineLayout(std::string_view bytes, const QFont& font, qreal width,
                       std::unique_ptr<LineLayout> earlier, size_t unchanged)
    : m_length(static_cast<int>(bytes.size()))
{
    size_t start = 0;
    qreal y = 0;
    int rows = 0;
    // A segment that ended well before the edit breaks its rows as before; the margin covers
    // the look-ahead of line breaking past a row's end.
    constexpr size_t kLookAhead = 64;
    if (earlier) {
        for (auto& segment : earlier->m_segments) {
            const bool cutShort = segment->rows < segment->layout.lineCount();
            // With segments ending at bytes 8100 and 16200 and 10000 unchanged bytes, the first is
            // kept (8164 is within 10000), the second is not, and layout resumes at 8100. A
            // segment that dropped no row is redone, since its last row may take in text that
            // follows.
            if (!cutShort || static_cast<size_t>(segment->start + segment->length) + kLookAhead > unchanged)
                break;
            y = segment->y + segment->Height();
            rows = segment->firstRow + segment->rows;
            start = static_cast<size_t>(segment->start + segment->length);
            // Moving leaves an empty pointer behind in earlier, which must not be used again and
            // is destroyed with this constructor's parameter.
            m_segments.push_back(std::move(segment));
        }
    }
    // The body runs at least once, so an empty line still gets one segment. The queries rely on
    // that when they take the first or last segment unchecked.
    do {
        const size_t end = SegmentEnd(bytes, start);
        auto segment = std::make_unique<Segment>(bytes.substr(start, end - start), static_cast<int>(start), font, width);
        // Not the line's end: the last row may have been cut short, so it goes to the next
        // segment, and this one keeps the rows before it.
        if (end < bytes.size() && segment->layout.lineCount() > 1) {
            // If 8192 bytes wrap into 100 rows and the last begins at byte 8120, the segment keeps
            // 99 rows and 8120 bytes, and the next one starts at 8120.
            segment->rows = segment->layout.lineCount() - 1;
            const QTextLine dropped = segment->layout.lineAt(segment->rows);
            segment->length = segment->line.byteOfUnit[static_cast<size_t>(dropped.textStart())];
        }
        segment->y = y;
        segment->firstRow = rows;
        y += segment->Height();
        // A segment without rows still counts as one, matching the font-high space that Height
        // gives it.
        rows += std::max(1, segment->rows);
        start += static_cast<size_t>(segment->length);
        m_segments.push_back(std::move(segment));
    } while (start < bytes.size() || m_segments.empty());
    m_rows = rows;
}

LineLayout::~LineLayout() = default;

qreal LineLayout::Segment::Height() const
{
    // The height of the font stands in, so that a segment without rows still takes up space.
    if (rows == 0)
        return QFontMetricsF(layout.font()).height();
    const QTextLine last = layout.lineAt(rows - 1);
    return last.y() + last.height();
}

// A byte on a boundary belongs to the later segment: where one ends at 8120 and the next starts
// there, 8120 finds the second. A byte before the line gives the first.
const LineLayout::Segment& LineLayout::SegmentOfByte(int byte) const
{
    // The last segment whose start is at or before byte.
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), byte,
                                  [](int value, const std::unique_ptr<Segment>& segment) { return value < segment->start; });
    return **(after == m_segments.begin() ? after : after - 1);
}

const LineLayout::Segment& LineLayout::SegmentOfRow(int row) const
{
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                  [](int value, const std::unique_ptr<Segment>& segment) { return value < segment->firstRow; });
    return **(after == m_segments.begin() ? after : after - 1);
}

qreal LineLayout::RowHeight() const
{
    const QTextLayout& first = m_segments.front()->layout;
    return first.lineCount() > 0 ? first.lineAt(0).height() : QFontMetricsF(first.font()).height();
}

qreal LineLayout::Height() const
{
    // Each top already includes the segments above it, so the last segment's bottom is the height
    // of the line.
    return m_segments.back()->y + m_segments.back()->Height();
}

int LineLayout::RowOfByte(int byte) const
{
    const Segment& segment = SegmentOfByte(byte);
    const QTextLine row = segment.layout.lineForTextPosition(segment.line.UnitOfByte(byte - segment.start));
    // The limit keeps the answer within the rows this segment kept. A local row 3 in a segment
    // whose first row is 99 is row 102 of the line.
    return segment.firstRow + std::min(row.isValid() ? row.lineNumber() : segment.rows, std::max(0, segment.rows - 1));
}

// The point is relative to the line's top left. At a wrap it lies at the start of the later row,
// since that is the row holding the unit.
QPointF LineLayout::CaretPoint(int byte) const
{
    const Segment& segment = SegmentOfByte(byte);
    const int unit = segment.line.UnitOfByte(byte - segment.start);
    const QTextLine row = segment.layout.lineForTextPosition(unit);
    if (!row.isValid())
        return {0, segment.y};
    return {row.cursorToX(unit), segment.y + row.y()};
}

// A point above the line is taken to its first row and one below it to its last, so a drag outside
// the line still gives a byte.
int LineLayout::ByteAtPoint(QPointF point) const
{
    const Segment* segment = m_segments.back().get();
    for (const auto& each : m_segments) {
        if (point.y() < each->y + each->Height()) {
            segment = each.get();
            break;
        }
    }
    const QTextLayout& layout = segment->layout;
    if (segment->rows == 0)
        return segment->start;
    const qreal y = point.y() - segment->y;
    int rowNumber = segment->rows - 1;
    for (int index = 0; index < segment->rows; ++index) {
        const QTextLine row = layout.lineAt(index);
        if (y < row.y() + row.height()) {
            rowNumber = index;
            break;
        }
    }
    const QTextLine row = layout.lineAt(rowNumber);
    int unit = row.xToCursor(point.x());
    // The end of a wrapped row is the start of the next; keep the caret on the row clicked.
    const bool lastRowOfLine = segment == m_segments.back().get() && rowNumber + 1 == segment->rows;
    // On a wrapped row with units 10 to 19, a click past the right edge gives 20, which would put
    // the caret on the row below, so 19 is used.
    if (!lastRowOfLine && unit >= row.textStart() + row.textLength())
        unit = row.textStart() + row.textLength() - 1;
    const auto& byteOfUnit = segment->line.byteOfUnit;
    return segment->start + byteOfUnit[static_cast<size_t>(std::clamp(unit, 0, static_cast<int>(byteOfUnit.size()) - 1))];
}

// row must be one of the line's rows, because its number within the segment goes to the layout
// without a check.
int LineLayout::RowStart(int row) const
{
    const Segment& segment = SegmentOfRow(row);
    if (segment.rows == 0)
        return segment.start;
    return segment.start + segment.line.byteOfUnit[static_cast<size_t>(segment.layout.lineAt(row - segment.firstRow).textStart())];
}

int LineLayout::RowEnd(int row) const
{
    const Segment& segment = SegmentOfRow(row);
    if (segment.rows == 0)
        return segment.start;
    const QTextLine line = segment.layout.lineAt(row - segment.firstRow);
    // The unit after the row is a valid index even for the last row, thanks to the map's closing
    // entry.
    return segment.start + segment.line.byteOfUnit[static_cast<size_t>(line.textStart() + line.textLength())];
}

// The selection is in bytes from the line's start; equal ends draw none, as when printing. Each
// segment gets it shifted to its own start, possibly negative or past its end, and cuts it to
// size.
void LineLayout::Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                      const QColor& selectionBackground, const QColor& selectionText) const
{
    const QRectF clip = painter.clipBoundingRect();
    for (const auto& segment : m_segments) {
        const QPointF at = origin + QPointF(0, segment->y);
        // Segments out of sight are skipped; a painter without a clip draws them all.
        if (!clip.isEmpty() && (at.y() > clip.bottom() || at.y() + segment->Height() < clip.top()))
            continue;
        segment->Draw(painter, at, selectionStart - segment->start, selectionEnd - segment->start,
                      selectionBackground, selectionText);
    }
}

void LineLayout::Segment::Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                               const QColor& selectionBackground, const QColor& selectionText) const
{
    QList<QTextLayout::FormatRange> selections;
    // For a selection from 8000 to 9000, a segment starting at 8120 receives -120 and 880 and
    // highlights its bytes 0 to 880, while the segment before it highlights 8000 to 8120.
    const int from = std::clamp(selectionStart, 0, length);
    const int to = std::clamp(selectionEnd, 0, length);
    if (from < to) {
        QTextLayout::FormatRange range;
        range.start = line.UnitOfByte(from);
        range.length = line.UnitOfByte(to) - range.start;
        range.format.setBackground(selectionBackground);
        range.format.setForeground(selectionText);
        selections.push_back(range);
    }
    // Save and restore keep the pen, brush and clip from leaking to the caller. The clip is
    // intersected so that a caller's narrower one, such as a printed page's piece, still holds,
    // and it begins a pixel to the left so that a frame at the margin is not cut.
    painter.save();
    // The dropped last row belongs to the next segment.
    painter.setClipRect(QRectF(origin.x() - 1, origin.y(), 1e9, Height()), Qt::IntersectClip);
    layout.draw(&painter, origin, selections);
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    // Boxes from here on stand in the dropped row, and the next segment draws their frames.
    const int keptUnits = line.UnitOfByte(length);
    for (const DisplayLine::Box& box : line.boxes) {
        if (!box.hex || box.start >= keptUnits)
            continue;
        const QTextLine row = layout.lineForTextPosition(box.start);
        const qreal left = row.cursorToX(box.start);
        const qreal right = row.cursorToX(box.start + box.length);
        if (right > left)
            painter.drawRect(QRectF(origin.x() + left, origin.y() + row.y() + 1, right - left, row.height() - 2));
    }
    painter.restore();
}
