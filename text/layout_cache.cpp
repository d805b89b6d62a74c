/*
 * Lays out a buffer's lines on demand and keeps the results in a map by line number, shared with
 * callers that ask to hold them. Lookups are const yet fill the map. A new font or width empties
 * it, since each layout is built for one of each. After an edit the buffer must already hold the
 * new text when the change is passed on, because line numbers and bytes are read back from it.
 */
#include "text/layout_cache.h"

#include <QFontMetricsF>
#include <algorithm>

#include "text/text_layout.h"

LayoutCache::LayoutCache(const TextBuffer& buffer, BoxDigits digits) : m_buffer(buffer), m_digits(digits) {}

LayoutCache::~LayoutCache() = default;

void LayoutCache::SetFont(const QFont& font)
{
    m_font = font;
    m_layouts.clear();
}

void LayoutCache::SetWidth(qreal width)
{
    m_width = width;
    m_layouts.clear();
}

qreal LayoutCache::RowHeight() const
{
    return QFontMetricsF(m_font).lineSpacing();
}

// Only an estimate: with characters averaging 8 wide and a width of 800, a byte counts as 0.01 of
// a row. The width must be above 0.
double LayoutCache::RowsPerByte() const
{
    // A byte of the code page is about one average character width wide.
    return QFontMetricsF(m_font).averageCharWidth() / m_width;
}

// The reference is good only while the cache keeps the line; a font, width or buffer change may
// end it.
const LineLayout& LayoutCache::LayoutOf(size_t line) const
{
    return *SharedLayoutOf(line);
}

std::shared_ptr<const LineLayout> LayoutCache::SharedLayoutOf(size_t line) const
{
    auto found = m_layouts.find(line);
    if (found == m_layouts.end()) {
        const size_t start = m_buffer.LineStart(line);
        const size_t length = m_buffer.LineEnd(line) - start;
        found = m_layouts
                    .emplace(line, std::make_shared<LineLayout>(m_buffer.Codec(), m_buffer.Text(start, length), m_font,
                                                                m_width, SampledCharacterStarts(m_buffer, start, length), m_digits))
                    .first;
    }
    return found->second;
}

// from counts bytes from the line's start. The part is laid out without sampled character starts
// and never enters the map, so it can't be mistaken for the whole line's layout.
std::shared_ptr<const LineLayout> LayoutCache::LayoutOfPart(size_t line, size_t from, size_t length) const
{
    return std::make_shared<const LineLayout>(m_buffer.Codec(), m_buffer.Text(m_buffer.LineStart(line) + from, length),
                                              m_font, m_width, std::vector<int>{}, m_digits);
}

void LayoutCache::KeepOnly(const std::function<bool(size_t line)>& kept)
{
    for (auto at = m_layouts.begin(); at != m_layouts.end();) {
        if (!kept(at->first))
            at = m_layouts.erase(at);
        else
            ++at;
    }
}

qreal LayoutCache::FollowChange(const TextBuffer::Change& change)
{
    const size_t firstLine = m_buffer.LineFromOffset(std::min(change.offset, m_buffer.Length()));
    // The inserted text must begin and end on the same line with the line count unchanged;
    // otherwise no earlier layout is reused and -1 is returned.
    const bool insideLine = change.lineDelta == 0 && change.offset + change.inserted <= m_buffer.Length()
        && m_buffer.LineFromOffset(change.offset + change.inserted) == firstLine;
    std::unique_ptr<LineLayout> earlier;
    // A layout someone else still holds stays as it is for them; this line is laid out anew.
    if (auto found = m_layouts.find(firstLine); insideLine && found != m_layouts.end() && found->second.use_count() == 1)
        earlier = std::make_unique<LineLayout>(std::move(*found->second));
    // Read now, as the earlier layout is handed over to the new one below.
    const qreal earlierHeight = earlier ? earlier->Height() : -1;
    // Later lines go too, since their numbers may have shifted. The edited line's entry, emptied
    // by the move above, must also go, or the emplace below would leave it in place.
    m_layouts.erase(m_layouts.lower_bound(firstLine), m_layouts.end());
    if (earlier) {
        const size_t start = m_buffer.LineStart(firstLine);
        const size_t length = m_buffer.LineEnd(firstLine) - start;
        // The earlier layout's bytes with the edit made, rather than the whole line copied
        // again: a key on a long line costs the key, not the line.
        std::string bytes = earlier->TakeBytes();
        const size_t at = change.offset - start;
        // The old bytes must account for the new length before they are patched: 100 bytes with 2
        // removed and 5 inserted must give 103, as 100 + 5 == 103 + 2. The removed range must also
        // lie within them.
        if (bytes.size() + change.inserted == length + change.removed && at + change.removed <= bytes.size()) {
            bytes.replace(at, change.removed, m_buffer.Text(change.offset, change.inserted));
            // A few bytes either side of the edit as the buffer has them, or the line afresh.
            const size_t from = at > 16 ? at - 16 : 0;
            // For one byte inserted at 40, bytes 24 to 57 are compared, cut short where the line
            // ends.
            const size_t to = std::min(length, at + change.inserted + 16);
            if (std::string_view(bytes).substr(from, to - from) != m_buffer.Text(start + from, to - from))
                bytes = m_buffer.Text(start, length);
        } else {
            bytes = m_buffer.Text(start, length);
        }
        m_layouts.emplace(firstLine, std::make_shared<LineLayout>(m_buffer.Codec(), std::move(bytes), m_font,
                                                                  m_width, std::move(earlier), change.offset - start,
                                                                  SampledCharacterStarts(m_buffer, start, length), m_digits));
    }
    return earlierHeight;
}
