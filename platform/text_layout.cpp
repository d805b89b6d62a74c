#include "platform/text_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <array>
#include <iconv.h>

#include "platform/text_buffer.h"

namespace {

// What each byte and each double-byte code shows as, from iconv's CP932 decoder, which gives
// the duplicates their characters too. 0: no character (a hex box).
struct DisplayTable {
    std::array<char32_t, 256> single{};
    std::vector<char32_t> pairs = std::vector<char32_t>(0x10000, 0);

    DisplayTable()
    {
        const iconv_t decoder = iconv_open("UTF-32LE", "CP932");
        if (decoder == reinterpret_cast<iconv_t>(-1))
            return;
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
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char output[16];
        char* in = bytes.data();
        size_t inLeft = bytes.size();
        char* out = output;
        size_t outLeft = sizeof output;
        if (iconv(decoder, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0
            || out - output != 4)
            return 0;
        char32_t codePoint = 0;
        for (int i = 3; i >= 0; --i)
            codePoint = codePoint << 8 | static_cast<unsigned char>(output[i]);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
        const bool privateUse = codePoint >= 0xE000 && codePoint <= 0xF8FF;
        return control || privateUse ? 0 : codePoint;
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

DisplayLine DecodeLineForDisplay(std::string_view bytes)
{
    const DisplayTable& table = Table();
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
        if (IsCp932LeadByte(byte) && at + 1 < bytes.size() && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]))) {
            const unsigned code = byte << 8 | static_cast<unsigned char>(bytes[at + 1]);
            if (const char32_t codePoint = table.pairs[code])
                appendCharacter(codePoint, at);
            else
                appendBox(Hex(code, 4), at, true);
            at += 2;
            continue;
        }
        if (byte == '\r')
            appendBox(QString(QChar(0x240D)), at, false);
        else if (byte == '\n')
            appendBox(QString(QChar(0x240A)), at, false);
        else if (byte == 0)
            appendBox(QString(QChar(0x2400)), at, false);
        else if (byte == '\t')
            appendCharacter(U'\t', at);
        else if (const char32_t codePoint = table.single[byte])
            appendCharacter(codePoint, at);
        else
            appendBox(Hex(byte, 2), at, true);
        ++at;
    }
    line.byteOfUnit.push_back(static_cast<int>(bytes.size()));
    return line;
}

LineLayout::LineLayout(std::string_view bytes, const QFont& font, qreal width)
    : m_line(DecodeLineForDisplay(bytes))
{
    m_layout.setText(m_line.text);
    m_layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
    m_layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const DisplayLine::Box& box : m_line.boxes) {
        QTextLayout::FormatRange range;
        range.start = box.start;
        range.length = box.length;
        range.format.setForeground(QColor(128, 128, 128));
        if (box.hex)
            range.format.setFontPointSize(std::max(1.0, QFontInfo(font).pointSizeF() * 0.75));
        formats.push_back(range);
    }
    m_layout.setFormats(formats);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = m_layout.createLine(); row.isValid(); row = m_layout.createLine()) {
        row.setLineWidth(std::max<qreal>(width, 1));
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    m_layout.endLayout();
}

qreal LineLayout::RowHeight() const
{
    return m_layout.lineCount() > 0 ? m_layout.lineAt(0).height() : QFontMetricsF(m_layout.font()).height();
}

qreal LineLayout::Height() const
{
    if (m_layout.lineCount() == 0)
        return RowHeight();
    const QTextLine last = m_layout.lineAt(m_layout.lineCount() - 1);
    return last.y() + last.height();
}

int LineLayout::RowOfByte(int byte) const
{
    const QTextLine row = m_layout.lineForTextPosition(m_line.UnitOfByte(byte));
    return row.isValid() ? row.lineNumber() : std::max(0, RowCount() - 1);
}

QPointF LineLayout::CaretPoint(int byte) const
{
    const int unit = m_line.UnitOfByte(byte);
    const QTextLine row = m_layout.lineForTextPosition(unit);
    if (!row.isValid())
        return {};
    return {row.cursorToX(unit), row.y()};
}

int LineLayout::ByteAtPoint(QPointF point) const
{
    if (RowCount() == 0)
        return 0;
    int rowNumber = RowCount() - 1;
    for (int index = 0; index < RowCount(); ++index) {
        const QTextLine row = m_layout.lineAt(index);
        if (point.y() < row.y() + row.height()) {
            rowNumber = index;
            break;
        }
    }
    const QTextLine row = m_layout.lineAt(rowNumber);
    int unit = row.xToCursor(point.x());
    // The end of a wrapped row is the start of the next; keep the caret on the row clicked.
    if (rowNumber + 1 < RowCount() && unit >= row.textStart() + row.textLength())
        unit = row.textStart() + row.textLength() - 1;
    return m_line.byteOfUnit[static_cast<size_t>(std::clamp(unit, 0, static_cast<int>(m_line.text.size())))];
}

int LineLayout::RowStart(int row) const
{
    return m_line.byteOfUnit[static_cast<size_t>(m_layout.lineAt(row).textStart())];
}

int LineLayout::RowEnd(int row) const
{
    const QTextLine line = m_layout.lineAt(row);
    return m_line.byteOfUnit[static_cast<size_t>(line.textStart() + line.textLength())];
}

void LineLayout::Draw(QPainter& painter, QPointF origin, int selectionStart, int selectionEnd,
                      const QColor& selectionBackground, const QColor& selectionText) const
{
    QList<QTextLayout::FormatRange> selections;
    if (selectionStart < selectionEnd) {
        QTextLayout::FormatRange range;
        range.start = m_line.UnitOfByte(selectionStart);
        range.length = m_line.UnitOfByte(selectionEnd) - range.start;
        range.format.setBackground(selectionBackground);
        range.format.setForeground(selectionText);
        selections.push_back(range);
    }
    m_layout.draw(&painter, origin, selections);
    painter.save();
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    for (const DisplayLine::Box& box : m_line.boxes) {
        if (!box.hex)
            continue;
        const QTextLine row = m_layout.lineForTextPosition(box.start);
        const qreal left = row.cursorToX(box.start);
        const qreal right = row.cursorToX(box.start + box.length);
        if (right > left)
            painter.drawRect(QRectF(origin.x() + left, origin.y() + row.y() + 1, right - left, row.height() - 2));
    }
    painter.restore();
}
