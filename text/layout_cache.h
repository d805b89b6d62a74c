#pragma once
// The layouts of a buffer's lines at one font and width, laid out when first asked for and
// kept until let go: a view keeps those near its window, printing those of the pages it
// keeps. Each user has a cache of its own.

#include <QFont>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "text/text_buffer.h"
#include "text/text_layout.h"

class LayoutCache {
public:
    // digits: how the layouts' hex boxes show their digits (a printer's as the layout's text).
    explicit LayoutCache(const TextBuffer& buffer, BoxDigits digits = BoxDigits::Images);
    ~LayoutCache();

    // Lays out at this font or width from now on; the layouts at the one before are let go.
    void SetFont(const QFont& font);
    void SetWidth(qreal width);
    const QFont& Font() const { return m_font; }
    qreal Width() const { return m_width; }
    // The height of a row and the rows a byte takes, as estimated before a line is laid out.
    qreal RowHeight() const;
    double RowsPerByte() const;

    // The layout of a whole line, kept from now on.
    const LineLayout& LayoutOf(size_t line) const;
    // The same, for a user that holds on to it past the cache letting it go.
    std::shared_ptr<const LineLayout> SharedLayoutOf(size_t line) const;
    // A layout of length bytes of a line from a row start on, which breaks its rows as the
    // line's would; not kept.
    std::shared_ptr<const LineLayout> LayoutOfPart(size_t line, size_t from, size_t length) const;

    size_t Size() const { return m_layouts.size(); }
    bool Keeps(size_t line) const { return m_layouts.count(line) != 0; }
    void Clear() { m_layouts.clear(); }
    // Lets go of the layouts of the lines that kept() says no to.
    void KeepOnly(const std::function<bool(size_t line)>& kept);
    // After a change of the buffer: the lines before it keep their layouts and the rest are let
    // go, except that an edit inside one line keeps what that line's layout had laid out before
    // the edit. That line's height before the edit, or -1 when no layout of it was kept.
    qreal FollowChange(const TextBuffer::Change& change);

private:
    const TextBuffer& m_buffer;
    BoxDigits m_digits;
    QFont m_font;
    qreal m_width = 1;
    mutable std::map<size_t, std::shared_ptr<LineLayout>> m_layouts;
};
