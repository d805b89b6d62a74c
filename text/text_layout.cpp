#include "text/text_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QImage>
#include <QTextLine>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "text/cp932_bytes.h"
#include "text/text_buffer.h"
#include "text/text_codec.h"

namespace {

// The code point if a line can show it as itself, or 0 (then its bytes show in hex boxes):
// no control, no private use (a font shows it as anything or nothing), no line or paragraph
// separator (it would break the row), and none of the invisible marks that would hide bytes or
// reorder what is shown against them: the byte order mark and the bidirectional controls.
char32_t Shown(char32_t codePoint)
{
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
    const bool privateUse = (codePoint >= 0xE000 && codePoint <= 0xF8FF) || codePoint >= 0xF0000;
    const bool separator = codePoint == 0x2028 || codePoint == 0x2029;
    const bool invisible = codePoint == 0xFEFF || codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F
        || (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
    return control || privateUse || separator || invisible ? 0 : codePoint;
}

// What each byte and each double-byte code shows as: what the code page decodes it to, the
// duplicates included, from the codec's table. 0: no character (a hex box).
struct DisplayTable {
    std::array<char32_t, 256> single{};
    std::vector<char32_t> pairs = std::vector<char32_t>(0x10000, 0);

    DisplayTable()
    {
        const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
        for (unsigned byte = 0x20; byte < 0x100; ++byte) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(byte)))
                single[byte] = Shown(codec.DecodedByCodePage(byte));
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (IsCp932TrailByte(static_cast<unsigned char>(trail)))
                    pairs[lead << 8 | trail] = Shown(codec.DecodedByCodePage(lead << 8 | trail));
            }
        }
    }

};

const DisplayTable& Table()
{
    static const DisplayTable table;
    return table;
}

QString Hex(unsigned code, int digits)
{
    return QString::number(code, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

int DisplayLine::UnitOfByte(int byte) const
{
    if (byte >= byteOfUnit.back())
        return static_cast<int>(text.size());
    auto after = std::upper_bound(byteOfUnit.begin(), byteOfUnit.end() - 1, byte);
    if (after == byteOfUnit.begin())
        return 0;
    const int start = *(after - 1);
    return static_cast<int>(std::lower_bound(byteOfUnit.begin(), byteOfUnit.end() - 1, start) - byteOfUnit.begin());
}

namespace {

// The bytes of a character at `at` as one number, the first highest.
unsigned CodeOf(std::string_view bytes, size_t at, size_t length)
{
    unsigned code = 0;
    for (size_t index = 0; index < length; ++index)
        code = code << 8 | static_cast<unsigned char>(bytes[at + index]);
    return code;
}

// The bytes a line shows as one at bytes[at]. A byte below 0x80 stands alone in every reading
// (a line holds no CR LF); the rest is the reading's character, or a byte that starts none.
size_t RunLength(const TextCodec& codec, std::string_view bytes, size_t at)
{
    if (codec.GetReading() == Reading::Cp932)
        return Cp932CharLength(bytes, at);
    return static_cast<unsigned char>(bytes[at]) < 0x80 ? 1 : codec.CharacterLength(bytes, at);
}

// What a run of a byte at least 0x80 of UTF-8 or EUC-JP shows as itself, or 0 for hex boxes.
// As in code page 932, a sequence the codec keeps as an escape although the reading has a
// character for it shows as that character.
char32_t ShownOfRun(const TextCodec& codec, std::string_view bytes, size_t at, size_t length)
{
    return Shown(codec.DecodedByCodePage(CodeOf(bytes, at, length)));
}

// The hex boxes that a run shown as its bytes takes, as the codec escapes them: UTF-8 a box a
// byte; EUC-JP a pair in one box, after a box of 0x8F for a three-byte run.
template <typename AppendBox>
void AppendRunBoxes(Reading reading, std::string_view bytes, size_t at, size_t length, AppendBox appendBox)
{
    if (reading == Reading::EucJp && length >= 2) {
        if (length == 3)
            appendBox(CodeOf(bytes, at, 1), 2);
        appendBox(CodeOf(bytes, at + length - 2, 2), 4);
        return;
    }
    for (size_t index = 0; index < length; ++index)
        appendBox(CodeOf(bytes, at + index, 1), 2);
}

// The UTF-16 units of those boxes' digits.
size_t RunBoxUnits(Reading reading, std::string_view bytes, size_t at, size_t length)
{
    size_t units = 0;
    AppendRunBoxes(reading, bytes, at, length, [&units](unsigned, int digits) { units += static_cast<size_t>(digits); });
    return units;
}

} // namespace

DisplayLine DecodeLineForDisplay(std::string_view bytes, const TextCodec& codec)
{
    const DisplayTable& table = Table();
    const bool cp932 = codec.GetReading() == Reading::Cp932;
    DisplayLine line;
    line.text.reserve(static_cast<qsizetype>(bytes.size()));
    line.byteOfUnit.reserve(bytes.size() + 1);
    auto appendBox = [&](const QString& shown, size_t byte, bool hex) {
        line.boxes.push_back({static_cast<int>(line.text.size()), static_cast<int>(shown.size()), hex});
        line.text += shown;
        line.byteOfUnit.insert(line.byteOfUnit.end(), static_cast<size_t>(shown.size()), static_cast<int>(byte));
    };
    auto appendCharacter = [&](char32_t codePoint, size_t byte) {
        const QString shown = QString::fromUcs4(&codePoint, 1);
        line.text += shown;
        line.byteOfUnit.insert(line.byteOfUnit.end(), static_cast<size_t>(shown.size()), static_cast<int>(byte));
    };
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (cp932 && Cp932CharLength(bytes, at) == 2) {
            const unsigned code = byte << 8 | static_cast<unsigned char>(bytes[at + 1]);
            if (const char32_t codePoint = table.pairs[code])
                appendCharacter(codePoint, at);
            else
                appendBox(Hex(code, 4), at, true);
            at += 2;
            continue;
        }
        if (!cp932 && byte >= 0x80) {
            const size_t length = codec.CharacterLength(bytes, at);
            if (const char32_t codePoint = ShownOfRun(codec, bytes, at, length))
                appendCharacter(codePoint, at);
            else
                AppendRunBoxes(codec.GetReading(), bytes, at, length,
                               [&](unsigned code, int digits) { appendBox(Hex(code, digits), at, true); });
            at += length;
            continue;
        }
        if (byte == '\r')
            appendBox(QStringLiteral("CR"), at, false);
        else if (byte == '\n')
            appendBox(QStringLiteral("LF"), at, false);
        else if (byte == 0)
            appendBox(QStringLiteral("NUL"), at, false);
        else if (byte == '\t')
            appendCharacter(U'\t', at);
        else if (const char32_t codePoint = table.single[byte]; codePoint && (cp932 || byte < 0x80))
            appendCharacter(codePoint, at);
        else
            appendBox(Hex(byte, 2), at, true);
        ++at;
    }
    line.byteOfUnit.push_back(static_cast<int>(bytes.size()));
    return line;
}

namespace {

void AppendDecoded(QString& text, const TextCodec& codec, std::string_view bytes)
{
    const std::u16string decoded = codec.Decode(bytes);
    text += QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
}

QString Cp932ForOtherPrograms(std::string_view bytes)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const DisplayTable& table = Table();
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t plain = 0;  // the start of bytes not yet decoded
    auto flush = [&](size_t end) { AppendDecoded(text, codec, bytes.substr(plain, end - plain)); };
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        if (Cp932CharLength(bytes, at) != 2)
            continue;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const auto trail = static_cast<unsigned char>(bytes[at + 1]);
        const char32_t character = table.pairs[lead << 8 | trail];
        if (character != 0 && codec.Decode(bytes.substr(at, 2)).size() == 2) {
            flush(at);
            text += QString::fromUcs4(&character, 1);
            plain = at + 2;
        }
        ++at;
    }
    flush(bytes.size());
    return text;
}

// The length of the UTF-8 sequence a lead byte starts, or 0.
size_t Utf8SequenceLength(unsigned char lead)
{
    return lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

} // namespace

QString UnicodeForOtherPrograms(std::string_view bytes, const TextCodec& codec)
{
    if (codec.GetReading() == Reading::Cp932)
        return Cp932ForOtherPrograms(bytes);
    const bool utf8 = codec.GetReading() == Reading::Utf8;
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t plain = 0;  // the start of bytes not yet decoded
    auto flush = [&](size_t end) { AppendDecoded(text, codec, bytes.substr(plain, end - plain)); };
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        // Escaped though a character: UTF-8's sequences of the codec's own placeholders and
        // plane 15 (escaped byte by byte), EUC-JP's duplicates.
        size_t length = codec.CharacterLength(bytes, at);
        char32_t character = 0;
        if (utf8 && length == 1 && Utf8SequenceLength(byte) > 1 && at + Utf8SequenceLength(byte) <= bytes.size()) {
            length = Utf8SequenceLength(byte);
            character = codec.DecodedByCodePage(CodeOf(bytes, at, length));
            length = character ? length : 1;
        } else if (!utf8 && length > 1 && !codec.IsValid(bytes.substr(at, length))) {
            character = codec.DecodedByCodePage(CodeOf(bytes, at, length));
        }
        if (character) {
            flush(at);
            text += QString::fromUcs4(&character, 1);
            plain = at + length;
        }
        at += length;
    }
    flush(bytes.size());
    return text;
}

namespace {

// A long line is laid out in segments of about this many bytes: QTextLayout's cost grows
// faster than the text, and wrap points depend only on the text from a row's start, so each
// segment after the first starts where the previous one's last row did.
constexpr size_t kSegmentBytes = 8192;
// ... and of at most this many UTF-16 units shown: a byte shown as a hex box takes two, and a
// run of boxes has no break opportunity, where QTextLayout's cost grows fastest.
constexpr size_t kSegmentUnits = 4096;
// A run laid out far on starts this many units before the byte asked about.
constexpr size_t kFarUnitsBefore = kSegmentUnits * 5 / 4;
// The grey of the marks' and the hex boxes' digits and of the boxes' frames.
const QColor kBoxColor(128, 128, 128);

// The UTF-16 units that the character of `length` bytes at `at` shows as.
size_t UnitsShown(const TextCodec& codec, std::string_view bytes, size_t at, size_t length)
{
    const DisplayTable& table = Table();
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const bool cp932 = codec.GetReading() == Reading::Cp932;
    if (cp932 && length == 2) {
        const char32_t codePoint = table.pairs[byte << 8 | static_cast<unsigned char>(bytes[at + 1])];
        return codePoint == 0 ? 4 : codePoint > 0xFFFF ? 2 : 1;
    }
    if (!cp932 && byte >= 0x80) {
        const char32_t codePoint = ShownOfRun(codec, bytes, at, length);
        return codePoint == 0 ? RunBoxUnits(codec.GetReading(), bytes, at, length) : codePoint > 0xFFFF ? 2 : 1;
    }
    if (byte == 0)
        return 3;  // NUL
    if (byte == '\t')
        return 1;
    const char32_t codePoint = table.single[byte];
    return codePoint == 0 || codePoint > 0xFFFF ? 2 : 1;  // CR, LF and a hex box: two
}

// The end of a segment from start: at most kSegmentBytes and kSegmentUnits on, at a
// character boundary.
size_t SegmentEnd(const TextCodec& codec, std::string_view bytes, size_t start)
{
    if (bytes.size() - start <= kSegmentUnits / 4)
        return bytes.size();
    size_t at = start;
    size_t units = 0;
    while (at < bytes.size()) {
        const size_t length = RunLength(codec, bytes, at);
        units += UnitsShown(codec, bytes, at, length);
        if (at + length - start > kSegmentBytes || units > kSegmentUnits)
            break;
        at += length;
    }
    return at;
}

} // namespace

void KeepShownWhole(QTextLine& row, const DisplayLine& line)
{
    // A run of boxes has no word boundary, so a row broken anywhere may end inside a box or a
    // mark; it ends before it instead, unless the box alone is wider than the row.
    const int end = row.textStart() + row.textLength();
    if (end >= static_cast<int>(line.text.size()))
        return;
    const int start = line.UnitOfByte(line.byteOfUnit[static_cast<size_t>(end)]);
    if (start != end && start > row.textStart())
        row.setNumColumns(start - row.textStart());
}

LineLayout::Segment::Segment(std::string_view bytes, int startByte, const TextCodec& codec, const QFont& font,
                             qreal width, BoxDigits digits)
    : digitsInLayout(digits == BoxDigits::Text), start(startByte), line(DecodeLineForDisplay(bytes, codec))
{
    layout.setText(line.text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
    // Code page 932 holds no right-to-left letter, and a script's lines read left to right in
    // any reading. Left unset, each caret position asked of a row scans the whole segment for
    // such a letter, and a run of hex boxes has no letter to end that scan.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    const qreal smallPointSize = std::max(1.0, QFontInfo(font).pointSizeF() * 0.75);
    // Boxes of a kind that follow each other share a range of up to kRangeUnits: a range is an
    // item, and QTextLayout's cost grows faster than its items, while placing a caret in a row
    // walks back over the glyphs of the item the row starts in.
    constexpr int kRangeUnits = 256;
    QList<QTextLayout::FormatRange> formats;
    bool lastHex = false;
    for (const DisplayLine::Box& box : line.boxes) {
        if (!formats.isEmpty() && lastHex == box.hex && formats.back().start + formats.back().length == box.start
            && formats.back().length + box.length <= kRangeUnits) {
            formats.back().length += box.length;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = box.start;
        range.length = box.length;
        // Small and grey: a mark on a shaded ground, hex digits in a frame. On screen the layout
        // draws no hex digit (a transparent pen draws no glyph): each box is drawn whole, digits
        // and frame, after it (see Draw), except where the selection's colour shows the digits.
        range.format.setForeground(box.hex && !digitsInLayout ? QColor(Qt::transparent) : kBoxColor);
        range.format.setFontPointSize(smallPointSize);
        if (!box.hex)
            range.format.setBackground(QColor(224, 224, 224));
        formats.push_back(range);
        lastHex = box.hex;
    }
    layout.setFormats(formats);
    boxFont = font;
    boxFont.setPointSizeF(smallPointSize);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal rowY = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(std::max<qreal>(width, 1));
        KeepShownWhole(row, line);
        row.setPosition(QPointF(0, rowY));
        rowY += row.height();
    }
    layout.endLayout();
    rows = layout.lineCount();
    length = line.byteOfUnit.back();
}

LineLayout::LineLayout(std::string bytes, const QFont& font, qreal width, std::vector<int> starts)
    : LineLayout(DocumentCodec(), std::move(bytes), font, width, nullptr, 0, std::move(starts))
{
}

LineLayout::LineLayout(const TextCodec& codec, std::string bytes, const QFont& font, qreal width,
                       std::vector<int> starts, BoxDigits digits)
    : LineLayout(codec, std::move(bytes), font, width, nullptr, 0, std::move(starts), digits)
{
}

std::vector<int> SampledCharacterStarts(const TextBuffer& buffer, size_t lineStart, size_t length)
{
    constexpr size_t kSpacing = 65536;
    std::vector<int> starts;
    for (size_t at = kSpacing; at < length; at += kSpacing)
        starts.push_back(static_cast<int>(buffer.CharStart(lineStart + at) - lineStart));
    return starts;
}

size_t LineLayout::BoundaryAtOrBefore(size_t offset) const
{
    // A byte that is no lead byte ends a character, and so does a sampled start: the
    // boundaries after either are known by walking on.
    const auto sample = std::upper_bound(m_starts.begin(), m_starts.end(), static_cast<int>(offset));
    const size_t known = sample == m_starts.begin() ? 0 : static_cast<size_t>(*(sample - 1));
    const std::string_view bytes = m_bytes;
    if (m_codec->GetReading() != Reading::Cp932)
        return offset >= bytes.size() ? bytes.size() : m_codec->CharacterStart(bytes, known, offset);
    size_t at = offset;
    while (at > known && IsCp932LeadByte(static_cast<unsigned char>(bytes[at - 1])))
        --at;
    while (at < offset) {
        const size_t next = at + Cp932CharLength(bytes, at);
        if (next > offset)
            break;
        at = next;
    }
    return at;
}

size_t LineLayout::SegmentStartBefore(size_t end, size_t units) const
{
    // As many segments' bytes before at most, then nearer while what it shows is over units.
    const size_t most = kSegmentBytes * units / kSegmentUnits;
    const std::string_view bytes = m_bytes;
    const auto characterAt = [&](size_t at) {
        const size_t length = RunLength(*m_codec, bytes, at);
        return std::pair{length, UnitsShown(*m_codec, bytes, at, length)};
    };
    size_t start = BoundaryAtOrBefore(end > most ? end - most : 0);
    size_t shownUnits = 0;
    for (size_t at = start; at < end; at += characterAt(at).first)
        shownUnits += characterAt(at).second;
    while (shownUnits > units && start < end) {
        const auto [length, shown] = characterAt(start);
        start += length;
        shownUnits -= shown;
    }
    return start;
}

namespace {

// A segment that ends this far before an edit breaks its rows as before; the margin covers the
// look-ahead of line breaking past a row's end.
constexpr size_t kLookAhead = 64;

} // namespace

LineLayout::LineLayout(const TextCodec& codec, std::string bytes, const QFont& font, qreal width,
                       std::unique_ptr<LineLayout> earlier, size_t unchanged, std::vector<int> starts,
                       BoxDigits digits)
    : m_codec(&codec), m_bytes(std::move(bytes)), m_starts(std::move(starts)), m_font(font), m_width(width),
      m_digits(digits), m_length(static_cast<int>(m_bytes.size()))
{
    if (earlier) {
        auto& segments = earlier->m_segments;
        const auto endsBeforeEdit = [&](const Segment& segment) {
            return static_cast<size_t>(segment.start + segment.length) + kLookAhead <= unchanged;
        };
        size_t index = 0;
        for (; index < earlier->m_headCount; ++index) {
            Segment& segment = *segments[index];
            const bool cutShort = segment.rows < segment.layout.lineCount();
            if (!cutShort || !endsBeforeEdit(segment))
                break;
            m_segments.push_back(std::move(segments[index]));
        }
        m_headCount = m_segments.size();
        // The run further on keeps its place and what of it lies before the edit.
        if (m_headCount > 0 && index == earlier->m_headCount) {
            for (; index < segments.size(); ++index) {
                Segment& segment = *segments[index];
                const bool cutShort = segment.rows < segment.layout.lineCount();
                if (!(cutShort || segment.forced) || !endsBeforeEdit(segment))
                    break;
                m_segments.push_back(std::move(segments[index]));
            }
            m_farFirstRow = earlier->m_farFirstRow;
        }
        m_furthestRow = earlier->m_furthestRow;
    }
    if (m_headCount == 0) {
        m_segments.clear();
        m_segments.insert(m_segments.begin(), ChainedSegment(0));
        m_headCount = 1;
    }
    Place();
}

LineLayout::LineLayout(LineLayout&& other) noexcept = default;

LineLayout::~LineLayout() = default;

std::unique_ptr<LineLayout::Segment> LineLayout::ChainedSegment(size_t start) const
{
    const std::string_view bytes = m_bytes;
    const size_t end = SegmentEnd(*m_codec, bytes, start);
    auto segment = std::make_unique<Segment>(bytes.substr(start, end - start), static_cast<int>(start), *m_codec, m_font,
                                             m_width, m_digits);
    // Not the line's end: the last row may have been cut short, so it goes to the next
    // segment, and this one keeps the rows before it.
    if (end < bytes.size() && segment->layout.lineCount() > 1) {
        // A row that starts inside a hex box or mark (broken anywhere) starts at no byte, so
        // the next segment starts at the last row that does.
        const DisplayLine& line = segment->line;
        const auto startsCharacter = [&](int row) {
            const int unit = segment->layout.lineAt(row).textStart();
            return line.UnitOfByte(line.byteOfUnit[static_cast<size_t>(unit)]) == unit;
        };
        int kept = segment->layout.lineCount() - 1;
        while (kept > 1 && !startsCharacter(kept))
            --kept;
        if (!startsCharacter(kept))
            kept = segment->layout.lineCount() - 1;
        segment->rows = kept;
        segment->length = line.byteOfUnit[static_cast<size_t>(segment->layout.lineAt(kept).textStart())];
    }
    return segment;
}

size_t LineLayout::HeadEnd() const
{
    const Segment& last = *m_segments[m_headCount - 1];
    return static_cast<size_t>(last.start + last.length);
}

int LineLayout::HeadRows() const
{
    const Segment& last = *m_segments[m_headCount - 1];
    return last.firstRow + std::max(1, last.rows);
}

qreal LineLayout::HeadHeight() const
{
    const Segment& last = *m_segments[m_headCount - 1];
    return last.y + last.Height();
}

size_t LineLayout::FarEnd() const
{
    const Segment& last = *m_segments.back();
    return static_cast<size_t>(last.start + last.length);
}

int LineLayout::FarRows() const
{
    const Segment& last = *m_segments.back();
    return last.firstRow + std::max(1, last.rows) - m_farFirstRow;
}

qreal LineLayout::FarTop() const
{
    return m_segments[m_headCount]->y;
}

qreal LineLayout::FarHeight() const
{
    const Segment& last = *m_segments.back();
    return last.y + last.Height() - FarTop();
}

void LineLayout::Place() const
{
    int row = 0;
    qreal y = 0;
    for (size_t index = 0; index < m_segments.size(); ++index) {
        if (index == m_headCount) {
            // The bytes between the head and the run further on take their estimated rows.
            y += (m_farFirstRow - row) * RowHeight();
            row = m_farFirstRow;
        }
        Segment& segment = *m_segments[index];
        segment.firstRow = row;
        segment.y = y;
        row += std::max(1, segment.rows);
        y += segment.Height();
    }
}

double LineLayout::RowsPerByte() const
{
    // Measured on what is laid out once that is enough, else a byte of the code page is
    // about one average character width wide.
    size_t bytes = 0;
    long rows = 0;
    for (const auto& segment : m_segments) {
        bytes += static_cast<size_t>(segment->length);
        rows += std::max(1, segment->rows);
    }
    if (bytes >= kSegmentBytes / 2)
        return static_cast<double>(rows) / static_cast<double>(bytes);
    return QFontMetricsF(m_font).averageCharWidth() / std::max<qreal>(m_width, 1);
}

int LineLayout::EstimatedRows(size_t bytes) const
{
    if (bytes == 0)
        return 0;
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(bytes) * RowsPerByte())));
}

QString LineLayout::ShownText() const
{
    while (!HeadComplete())
        GrowHead();
    QString text;
    for (size_t index = 0; index < m_headCount; ++index) {
        const Segment& segment = *m_segments[index];
        text += segment.line.text.left(segment.line.UnitOfByte(segment.length));
    }
    return text;
}

void LineLayout::GrowHead() const
{
    if (HeadComplete())
        return;
    m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(m_headCount), ChainedSegment(HeadEnd()));
    ++m_headCount;
    Place();
    if (HasFar()) {
        const size_t end = HeadEnd();
        if (end == FarStart() && !m_segments[m_headCount]->forced) {
            // The run further on starts where the head's next row does: its rows are the
            // head's from here.
            m_headCount = m_segments.size();
        } else if (end >= FarStart()) {
            // Laid out from a place that was no row start; the head lays out this part anew.
            m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(m_headCount), m_segments.end());
        } else {
            m_farFirstRow = std::max(m_farFirstRow, HeadRows() + 1);
        }
    }
    Place();
}

void LineLayout::GrowFarForward() const
{
    if (FarEnd() >= m_bytes.size())
        return;
    m_segments.push_back(ChainedSegment(FarEnd()));
    Place();
}

void LineLayout::GrowFarBackward() const
{
    const size_t headEnd = HeadEnd();
    const size_t farStart = FarStart();
    // Close to the head, the head lays the rest out, so the rows join up exactly.
    if (farStart - headEnd <= kSegmentBytes) {
        GrowHead();
        return;
    }
    const size_t start = SegmentStartBefore(farStart, kSegmentUnits);
    auto segment = std::make_unique<Segment>(std::string_view(m_bytes).substr(start, farStart - start),
                                             static_cast<int>(start), *m_codec, m_font, m_width, m_digits);
    segment->forced = true;
    const int rows = std::max(1, segment->rows);
    m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(m_headCount), std::move(segment));
    // The rows come out of the estimate for the bytes before, so the rows after keep their
    // numbers while the estimate has room.
    m_farFirstRow = std::max(m_farFirstRow - rows, HeadRows() + 1);
    Place();
}

void LineLayout::StartFar(size_t target) const
{
    // About a screen before the byte, as much as a view shows above it after a jump there: a
    // segment more than the screen needs costs more than the rest of the view's paint.
    const size_t start = SegmentStartBefore(target, kFarUnitsBefore);
    StartFar(start, HeadRows() + EstimatedRows(start - HeadEnd()));
}

void LineLayout::StartFar(size_t start, int firstRow) const
{
    m_segments.push_back(ChainedSegment(start));
    m_farFirstRow = std::max(firstRow, HeadRows() + 1);
    Place();
}

void LineLayout::LayOutToByte(int byte) const
{
    const auto target = static_cast<size_t>(std::clamp(byte, 0, m_length));
    for (;;) {
        if (target < HeadEnd() || HeadComplete())
            break;
        if (HasFar() && target >= FarStart()) {
            if (target < FarEnd() || FarEnd() >= m_bytes.size())
                break;
            GrowFarForward();
            continue;
        }
        const size_t fromHead = target - HeadEnd();
        if (fromHead < 2 * kSegmentBytes)
            GrowHead();
        else if (HasFar())
            FarStart() - target < fromHead ? GrowFarBackward() : GrowHead();
        else
            StartFar(target);
    }
    m_furthestRow = std::max(m_furthestRow, SegmentOfByte(static_cast<int>(target)).firstRow);
}

int LineLayout::LayOutToRow(int row) const
{
    // The last row (or one past it) means the line's end, wherever the estimate put it.
    if (row >= HeadRows() && row >= RowCountSoFar() - 1) {
        LayOutToByte(m_length);
        const int last = RowCountSoFar() - 1;
        m_furthestRow = std::max(m_furthestRow, last);
        return last;
    }
    // A row counted from the run further on is held as a distance from a byte of it, since
    // laying out can change that run's row numbers; the head's never change.
    bool anchored = HasFar() && row >= HeadRows() && (row >= m_farFirstRow || m_farFirstRow - row < row - HeadRows());
    size_t anchor = anchored ? FarStart() : 0;
    int delta = anchored ? row - m_farFirstRow : 0;
    for (;;) {
        if (anchored) {
            LayOutToByte(static_cast<int>(anchor));
            row = RowOfLaidByte(static_cast<int>(anchor)) + delta;
        }
        if (row < HeadRows() || HeadComplete())
            break;
        if (HasFar() && row >= m_farFirstRow) {
            if (row < m_farFirstRow + FarRows() || FarEnd() >= m_bytes.size())
                break;
            GrowFarForward();
            continue;
        }
        const int fromHead = row - HeadRows();
        if (anchored) {
            GrowFarBackward();
        } else if (fromHead < 2 * EstimatedRows(kSegmentBytes) || HasFar()) {
            GrowHead();
        } else {
            const auto bytes = static_cast<size_t>(fromHead / RowsPerByte());
            StartFar(BoundaryAtOrBefore(std::min(HeadEnd() + bytes, m_bytes.size() - 1)), row);
            anchored = true;
            anchor = FarStart();
            delta = row - m_farFirstRow;
        }
    }
    row = std::min(row, RowCountSoFar() - 1);
    m_furthestRow = std::max(m_furthestRow, row);
    return row;
}

void LineLayout::LayOutToY(qreal y) const
{
    const qreal rowHeight = std::max<qreal>(RowHeight(), 1);
    // Each pass lays out more of the line or ends: laying out grows the head, whose end moves
    // on, or with the head where it was grows the run further on at one of its ends. So the
    // pair (head's end, run's length) only increases, and both are bounded by the line's bytes.
    const auto laidOut = [this] { return std::pair(HeadEnd(), HasFar() ? FarEnd() - FarStart() : size_t{0}); };
    for (;;) {
        if (y < HeadHeight() || HeadComplete())
            break;
        int row;
        if (HasFar() && y >= FarTop()) {
            if (y < FarTop() + FarHeight() || FarEnd() >= m_bytes.size())
                break;
            row = m_farFirstRow + FarRows() + static_cast<int>((y - FarTop() - FarHeight()) / rowHeight);
        } else {
            row = HeadRows() + static_cast<int>((y - HeadHeight()) / rowHeight);
        }
        const auto before = laidOut();
        LayOutToRow(row);
        if (laidOut() <= before)
            break;
    }
}

int LineLayout::RowCountSoFar() const
{
    if (HeadComplete())
        return HeadRows();
    if (!HasFar())
        return HeadRows() + EstimatedRows(m_bytes.size() - HeadEnd());
    return m_farFirstRow + FarRows() + EstimatedRows(m_bytes.size() - FarEnd());
}

int LineLayout::RowCount() const
{
    // Rows near those in use are counted exactly, so that stepping from row to row never
    // walks past the line's real end.
    // Counting is not asking about a row: the furthest row stays where it was, or a loop that
    // counts would lay out 64 rows more at each turn, the whole line in the end.
    constexpr int kExactRows = 64;
    const int furthest = m_furthestRow;
    LayOutToRow(furthest + kExactRows);
    m_furthestRow = furthest;
    return RowCountSoFar();
}

int LineLayout::LaidOutBytes() const
{
    int bytes = 0;
    for (const auto& segment : m_segments)
        bytes += segment->length;
    return bytes;
}

qreal LineLayout::Segment::Height() const
{
    if (rows == 0)
        return QFontMetricsF(layout.font()).height();
    const QTextLine last = layout.lineAt(rows - 1);
    return last.y() + last.height();
}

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
    const int rows = RowCount();
    if (HeadComplete())
        return HeadHeight();
    if (!HasFar())
        return HeadHeight() + (rows - HeadRows()) * RowHeight();
    return FarTop() + FarHeight() + (rows - m_farFirstRow - FarRows()) * RowHeight();
}

int LineLayout::RowOfByte(int byte, CaretAffinity affinity) const
{
    LayOutToByte(byte);
    if (affinity == CaretAffinity::RowAbove)
        if (const int above = RowEndingAt(byte); above >= 0)
            return above;
    return RowOfLaidByte(byte);
}

int LineLayout::RowEndingAt(int byte) const
{
    if (byte <= 0 || byte >= m_length)
        return -1;
    const int row = RowOfLaidByte(byte);
    if (row == 0 || RowStart(row) != byte || RowEnd(row - 1) != byte)
        return -1;
    return row - 1;
}

bool LineLayout::EndsInBlank(const Segment& segment, const QTextLine& row)
{
    const int last = row.textStart() + row.textLength() - 1;
    return row.textLength() > 0 && segment.line.text.at(last).isSpace();
}

int LineLayout::EndOfRow(int row) const
{
    row = LayOutToRow(row);
    const int end = RowEnd(row);
    if (end >= m_length)
        return end;
    const Segment& segment = SegmentOfRow(row);
    if (segment.rows == 0)
        return end;
    const QTextLine line = segment.layout.lineAt(std::clamp(row - segment.firstRow, 0, segment.rows - 1));
    if (!EndsInBlank(segment, line))
        return end;
    return segment.start + segment.line.byteOfUnit[static_cast<size_t>(line.textStart() + line.textLength() - 1)];
}

int LineLayout::RowOfLaidByte(int byte) const
{
    const Segment& segment = SegmentOfByte(byte);
    const QTextLine row = segment.layout.lineForTextPosition(segment.line.UnitOfByte(byte - segment.start));
    return segment.firstRow + std::min(row.isValid() ? row.lineNumber() : segment.rows, std::max(0, segment.rows - 1));
}

QPointF LineLayout::CaretPoint(int byte, CaretAffinity affinity) const
{
    LayOutToByte(byte);
    if (affinity == CaretAffinity::RowAbove) {
        if (const int above = RowEndingAt(byte); above >= 0) {
            const Segment& segment = SegmentOfRow(above);
            const QTextLine row = segment.layout.lineAt(above - segment.firstRow);
            return {row.cursorToX(row.textStart() + row.textLength()), segment.y + row.y()};
        }
    }
    const Segment& segment = SegmentOfByte(byte);
    const int unit = segment.line.UnitOfByte(byte - segment.start);
    const QTextLine row = segment.layout.lineForTextPosition(unit);
    if (!row.isValid())
        return {0, segment.y};
    return {row.cursorToX(unit), segment.y + row.y()};
}

int LineLayout::ByteAtPoint(QPointF point) const
{
    const CaretPlace place = CaretAtPoint(point);
    if (place.affinity == CaretAffinity::NextRow)
        return place.byte;
    // Before the row's last character, on the row at the point.
    const Segment& segment = SegmentOfByte(place.byte - 1);
    const int unit = segment.line.UnitOfByte(place.byte - 1 - segment.start);
    return segment.start + segment.line.byteOfUnit[static_cast<size_t>(unit)];
}

LineLayout::CaretPlace LineLayout::CaretAtPoint(QPointF point) const
{
    LayOutToY(point.y());
    const Segment* segment = m_segments.back().get();
    for (const auto& each : m_segments) {
        if (point.y() < each->y + each->Height()) {
            segment = each.get();
            break;
        }
    }
    const QTextLayout& layout = segment->layout;
    if (segment->rows == 0)
        return {segment->start};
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
    // The end of a wrapped row is the start of the next; the caret stays on the row clicked,
    // at its end, or before the blank it breaks at.
    const bool lastRowOfLine = segment == m_segments.back().get() && rowNumber + 1 == segment->rows
        && segment->start + segment->length == m_length;
    CaretAffinity affinity = CaretAffinity::NextRow;
    // QTextLine never gives a wrapped row's end, so the last character's middle decides.
    const int rowEnd = row.textStart() + row.textLength();
    const int lastUnit = segment->line.UnitOfByte(segment->line.byteOfUnit[static_cast<size_t>(std::max(row.textStart(), rowEnd - 1))]);
    const bool pastLastMiddle = point.x() >= (row.cursorToX(lastUnit) + row.cursorToX(rowEnd)) / 2;
    if (!lastRowOfLine && row.textLength() > 0 && (unit >= rowEnd || (unit >= lastUnit && pastLastMiddle))) {
        unit = rowEnd;
        if (EndsInBlank(*segment, row))
            unit = lastUnit;
        else
            affinity = CaretAffinity::RowAbove;
    }
    const auto& byteOfUnit = segment->line.byteOfUnit;
    return {segment->start + byteOfUnit[static_cast<size_t>(std::clamp(unit, 0, static_cast<int>(byteOfUnit.size()) - 1))],
            affinity};
}

int LineLayout::RowStart(int row) const
{
    return RowEdge(row, false);
}

int LineLayout::RowEnd(int row) const
{
    return RowEdge(row, true);
}

int LineLayout::RowEdge(int row, bool end) const
{
    row = LayOutToRow(row);
    const Segment& segment = SegmentOfRow(row);
    if (segment.rows == 0)
        return segment.start;
    const QTextLine line = segment.layout.lineAt(std::clamp(row - segment.firstRow, 0, segment.rows - 1));
    const int unit = line.textStart() + (end ? line.textLength() : 0);
    return segment.start + segment.line.byteOfUnit[static_cast<size_t>(unit)];
}

void LineLayout::Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                      const QColor& selectionBackground, const QColor& selectionText) const
{
    const QRectF clip = painter.clipBoundingRect();
    // Only what the clip shows is laid out; a painter without a clip draws the whole line.
    if (clip.isEmpty()) {
        LayOutToByte(m_length);
        while (!HeadComplete())
            GrowHead();
    } else {
        const qreal step = std::max<qreal>(RowHeight(), 1);
        for (qreal y = std::max<qreal>(0, clip.top() - origin.y()); y < clip.bottom() - origin.y() + step; y += step)
            LayOutToY(y);
    }
    for (const auto& segment : m_segments) {
        const QPointF at = origin + QPointF(0, segment->y);
        // Segments out of sight are skipped; a painter without a clip draws them all.
        if (!clip.isEmpty() && (at.y() > clip.bottom() || at.y() + segment->Height() < clip.top()))
            continue;
        segment->Draw(painter, at, selectionStart - segment->start, selectionEnd - segment->start,
                      selectionBackground, selectionText);
    }
}

namespace {

// Hex boxes as images, each its frame on its edges and its digits on a baseline: a screen of
// boxes is one image drawn for each, not glyphs and a rectangle. Kept for one font and pixel
// ratio at a time, in two generations of up to kGeneration each: the images in use move to the
// newer one, so that a screen of distinct boxes (a page of user-defined characters shows up to
// two thousand) is drawn from images kept, while the memory stays bounded (some 1.5 KB an image).
class BoxImages {
public:
    // From now on at this font and ratio.
    void Use(const QFont& font, qreal pixelRatio)
    {
        if (font == m_font && pixelRatio == m_pixelRatio)
            return;
        m_images.clear();
        m_older.clear();
        m_font = font;
        m_pixelRatio = pixelRatio;
    }
    // The image of up to four hex digits (none: a frame alone) of this size and baseline.
    const QImage& Of(QStringView digits, QSize size, int baseline)
    {
        // The digits four bits each, their count, and the sizes, in one key.
        uint64_t key = static_cast<uint64_t>(digits.size());
        for (const QChar digit : digits)
            key = key << 4 | static_cast<uint64_t>(digit.isDigit() ? digit.unicode() - '0' : digit.unicode() - 'A' + 10);
        key = key << 16 | static_cast<uint16_t>(size.width());
        key = key << 12 | static_cast<uint16_t>(size.height() & 0xFFF);
        key = key << 12 | static_cast<uint16_t>(baseline & 0xFFF);
        if (const auto found = m_images.find(key); found != m_images.end())
            return found->second;
        if (m_images.size() >= kGeneration) {
            m_older = std::move(m_images);
            m_images.clear();
        }
        if (auto kept = m_older.extract(key))
            return m_images.insert(std::move(kept)).position->second;
        QImage image(size * m_pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(m_pixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(kBoxColor);
        painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
        painter.setFont(m_font);
        painter.drawText(QPointF(0, baseline), digits.toString());
        painter.end();
        return m_images.emplace(key, std::move(image)).first->second;
    }

private:
    QFont m_font;
    qreal m_pixelRatio = 0;
    static constexpr size_t kGeneration = 4096;
    std::unordered_map<uint64_t, QImage> m_images;
    std::unordered_map<uint64_t, QImage> m_older;
};

BoxImages& TheBoxImages()
{
    // One per thread: a layout may be drawn into an image in any thread, the cache is unshared.
    thread_local BoxImages images;
    return images;
}

} // namespace

void LineLayout::Segment::Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                               const QColor& selectionBackground, const QColor& selectionText) const
{
    QList<QTextLayout::FormatRange> selections;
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
    painter.save();
    // The dropped last row belongs to the next segment.
    painter.setClipRect(QRectF(origin.x() - 1, origin.y(), 1e9, Height()), Qt::IntersectClip);
    // Only the rows in the clip are drawn.
    const QRectF clip = painter.clipBoundingRect();
    layout.draw(&painter, origin, selections, clip);
    painter.setPen(kBoxColor);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(boxFont);
    // Images where they land on whole pixels as drawn; a scaled painter draws the digits as
    // text, and a layout for a printer has drawn them already.
    const bool images = !digitsInLayout && painter.paintEngine()->type() == QPaintEngine::Raster
        && painter.deviceTransform().type() <= QTransform::TxTranslate;
    if (images)
        TheBoxImages().Use(boxFont, painter.device()->devicePixelRatioF());
    for (int index = 0; index < rows; ++index) {
        const QTextLine row = layout.lineAt(index);
        if (origin.y() + row.y() + row.height() < clip.top())
            continue;
        if (origin.y() + row.y() > clip.bottom())
            break;
        if (framed.empty()) {
            framed.assign(static_cast<size_t>(rows), false);
            frames.resize(static_cast<size_t>(rows));
        }
        std::vector<Frame>& rowFrames = frames[static_cast<size_t>(index)];
        if (!framed[static_cast<size_t>(index)]) {
            framed[static_cast<size_t>(index)] = true;
            const int rowStart = row.textStart();
            const int rowEnd = rowStart + row.textLength();
            auto box = std::partition_point(line.boxes.begin(), line.boxes.end(),
                                            [&](const DisplayLine::Box& each) { return each.start + each.length <= rowStart; });
            // Boxes side by side share an edge, which is measured once.
            int edgeUnit = -1;
            qreal edgeX = 0;
            for (; box != line.boxes.end() && box->start < rowEnd; ++box) {
                if (!box->hex)
                    continue;
                const int from = std::max(box->start, rowStart);
                const qreal left = from == edgeUnit ? edgeX : row.cursorToX(from);
                edgeUnit = std::min(box->start + box->length, rowEnd);
                edgeX = row.cursorToX(edgeUnit);
                if (edgeX > left)
                    rowFrames.push_back({QRectF(left, row.y() + 1, edgeX - left, row.height() - 2), from, edgeUnit});
            }
        }
        const qreal baseline = origin.y() + row.y() + row.ascent();
        for (const Frame& frame : rowFrames) {
            // A selected box's digits are the layout's, in the selection's colour.
            const int byte = line.byteOfUnit[static_cast<size_t>(frame.from)];
            const QStringView digits = byte >= from && byte < to ? QStringView() : QStringView(line.text).mid(frame.from, frame.to - frame.from);
            const QRectF rect = frame.rect.translated(origin);
            if (!images) {
                painter.drawRect(rect);
                if (!digitsInLayout)
                    painter.drawText(QPointF(rect.left(), baseline), digits.toString());
                continue;
            }
            // The whole pixels an outline of rect covers.
            const QPoint topLeft(qRound(rect.left()), qRound(rect.top()));
            const QSize size(qRound(rect.right()) - topLeft.x() + 1, qRound(rect.bottom()) - topLeft.y() + 1);
            painter.drawImage(topLeft, TheBoxImages().Of(digits, size, qRound(baseline) - topLeft.y()));
        }
    }
    painter.restore();
}
