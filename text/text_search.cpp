#include "text/text_search.h"

#include <algorithm>
#include <cstring>

#include "text/text_codec.h"
#include "text/text_storage.h"

namespace {

// Backward search looks at windows of this size, each started at a sure boundary.
constexpr size_t kSearchWindow = 64 * 1024;

constexpr unsigned char kCr = 0x0D;

// Letters compared without regard to case: ASCII, and the full-width Latin, Greek and
// Cyrillic letters of the code page, each lower-case code mapped to its capital.
unsigned FoldCase(unsigned code)
{
    if (code >= 'a' && code <= 'z')
        return code - 0x20;
    if (code >= 0x8281 && code <= 0x829A)
        return code - 0x21;
    if (code >= 0x83BF && code <= 0x83D6)
        return code - 0x20;
    if (code >= 0x8470 && code <= 0x847E)
        return code - 0x30;
    if (code >= 0x8480 && code <= 0x8491)
        return code - 0x31;
    return code;
}

// The capital of a letter folded in every reading (either case of it), or 0 for any other
// character: ASCII, full-width Latin, Greek and Cyrillic, the letters code page 932 holds.
char32_t CapitalOf(char32_t code)
{
    if ((code >= U'a' && code <= U'z') || (code >= U'\uFF41' && code <= U'\uFF5A'))
        return code - 0x20;
    if ((code >= U'A' && code <= U'Z') || (code >= U'\uFF21' && code <= U'\uFF3A'))
        return code;
    if (code >= U'\u03B1' && code <= U'\u03C9' && code != U'\u03C2')  // no final sigma
        return code - 0x20;
    if (code >= U'\u0391' && code <= U'\u03A9' && code != 0x03A2)
        return code;
    if (code >= U'\u0430' && code <= U'\u044F')
        return code - 0x20;
    if ((code >= U'\u0410' && code <= U'\u042F') || code == U'\u0401')
        return code;
    if (code == U'\u0451')
        return U'\u0401';
    return 0;
}

// The letter of the other case, for a letter CapitalOf folds.
char32_t OtherCaseOf(char32_t code)
{
    const char32_t capital = CapitalOf(code);
    if (capital != code)
        return capital;
    return capital == U'\u0401' ? U'\u0451' : capital + 0x20;
}

// The first byte of the code point in UTF-8.
unsigned char Utf8LeadByte(char32_t code)
{
    if (code < 0x80)
        return static_cast<unsigned char>(code);
    if (code < 0x800)
        return static_cast<unsigned char>(0xC0 | code >> 6);
    if (code < 0x10000)
        return static_cast<unsigned char>(0xE0 | code >> 12);
    return static_cast<unsigned char>(0xF0 | code >> 18);
}

// A character's bytes as one number, the first highest, as TextCodec::DecodedByCodePage reads it.
unsigned CodeOf(std::string_view bytes, size_t at, size_t length)
{
    unsigned code = 0;
    for (size_t index = 0; index < length; ++index)
        code = code << 8 | static_cast<unsigned char>(bytes[at + index]);
    return code;
}

// Whether two characters of the same length, in a reading other than code page 932, are the
// same bytes or, folding, the two cases of one letter.
bool SameCharacter(const TextCodec& codec, std::string_view pattern, size_t index, std::string_view bytes,
                   size_t at, size_t length, bool fold)
{
    if (pattern.compare(index, length, bytes, at, length) == 0)
        return true;
    if (!fold)
        return false;
    // A character the reading holds twice (one of them shown as escapes) never folds: only
    // letters do, and each has one sequence.
    const char32_t capital = CapitalOf(codec.DecodedByCodePage(CodeOf(pattern, index, length)));
    return capital != 0 && capital == CapitalOf(codec.DecodedByCodePage(CodeOf(bytes, at, length)));
}

// Whether pattern matches, character by character, the characters of bytes from at (a
// boundary). bytes reaches past the match by the longest tail of a character, or to the
// text's end; text gives the reading.
bool MatchesIn(const TextStorage& text, std::string_view bytes, size_t at, std::string_view pattern,
               CaseSensitivity sensitivity)
{
    // Bytes below 0x80 other than CR are characters of their own on both sides: they are
    // compared as they come, folded by a table.
    const bool fold = sensitivity == CaseSensitivity::Insensitive;
    size_t index = 0;
    while (index < pattern.size() && at < bytes.size()) {
        const auto wanted = static_cast<unsigned char>(pattern[index]);
        const auto found = static_cast<unsigned char>(bytes[at]);
        if (wanted >= 0x80 || found >= 0x80 || wanted == kCr || found == kCr)
            break;
        if (wanted != found && (!fold || FoldCase(wanted) != FoldCase(found)))
            return false;
        ++index;
        ++at;
    }
    if (const TextCodec* const codec = text.OtherCodec()) {
        while (index < pattern.size()) {
            if (at >= bytes.size())
                return false;
            const size_t length = codec->CharacterLength(pattern, index);
            if (codec->CharacterLength(bytes, at) != length || !SameCharacter(*codec, pattern, index, bytes, at, length, fold))
                return false;
            at += length;
            index += length;
        }
        return true;
    }
    while (index < pattern.size()) {
        if (at >= bytes.size())
            return false;
        const size_t length = TextStorage::CharLengthIn(pattern, index);
        if (TextStorage::CharLengthIn(bytes, at) != length)
            return false;
        unsigned wanted = static_cast<unsigned char>(pattern[index]);
        unsigned found = static_cast<unsigned char>(bytes[at]);
        if (length == 2) {
            wanted = wanted << 8 | static_cast<unsigned char>(pattern[index + 1]);
            found = found << 8 | static_cast<unsigned char>(bytes[at + 1]);
        }
        if (sensitivity == CaseSensitivity::Insensitive) {
            wanted = FoldCase(wanted);
            found = FoldCase(found);
        }
        if (wanted != found)
            return false;
        at += length;
        index += length;
    }
    return true;
}

} // namespace

std::optional<size_t> TextSearch::Scan(std::string_view pattern, size_t from, size_t limit,
                                       CaseSensitivity sensitivity, ScanFor wanted) const
{
    // Only the bytes that can start a match are looked at, found with memchr: the first
    // byte, and its other case when it is an ASCII letter. The pattern's first character,
    // when it has more bytes, keeps its lead byte under folding, but for some Cyrillic
    // letters in UTF-8.
    const TextCodec* const codec = m_text.OtherCodec();
    const auto first = static_cast<unsigned char>(pattern.front());
    unsigned char candidates[2] = {first, first};
    const size_t firstLength = m_text.ReadingCharLength(pattern, 0);
    if (sensitivity == CaseSensitivity::Insensitive && firstLength == 1) {
        if (first >= 'a' && first <= 'z')
            candidates[1] = static_cast<unsigned char>(first - 0x20);
        else if (first >= 'A' && first <= 'Z')
            candidates[1] = static_cast<unsigned char>(first + 0x20);
    } else if (sensitivity == CaseSensitivity::Insensitive && codec && codec->GetReading() == Reading::Utf8) {
        const char32_t code = codec->DecodedByCodePage(CodeOf(pattern, 0, firstLength));
        if (CapitalOf(code) != 0)
            candidates[1] = Utf8LeadByte(OtherCaseOf(code));
    }
    const int kinds = candidates[1] != candidates[0] ? 2 : 1;
    // A near miss is mostly told by the pattern's last byte, when that byte must be matched
    // by itself: always when matching case, and when it is a character of its own otherwise.
    size_t lastUnit = 0;
    for (size_t index = 0; index < pattern.size(); index += m_text.ReadingCharLength(pattern, index))
        lastUnit = index;
    const bool fold = sensitivity == CaseSensitivity::Insensitive;
    const size_t lastIndex = pattern.size() - 1;
    const auto lastByte = static_cast<unsigned char>(pattern.back());
    const bool probeLast = lastIndex > 0 && (!fold || lastUnit == lastIndex);

    const size_t tail = codec ? TextStorage::kMaxCharTail : 1;
    std::optional<size_t> last;
    for (size_t at = from; at < limit;) {
        const TextStorage::Piece piece = m_text.PieceAt(at);
        const char* const bytes = piece.bytes.data();
        const size_t size = piece.bytes.size();
        const char* const end = bytes + std::min(size, limit - piece.start);
        // The next place of each candidate byte, found again only once passed.
        const char* next[2] = {nullptr, nullptr};
        for (const char* cursor = bytes + (at - piece.start); cursor < end;) {
            for (int kind = 0; kind < kinds; ++kind) {
                if (next[kind] < cursor) {
                    const void* found = std::memchr(cursor, candidates[kind], static_cast<size_t>(end - cursor));
                    next[kind] = found ? static_cast<const char*>(found) : end;
                }
            }
            const char* const candidate = kinds == 2 ? std::min(next[0], next[1]) : next[0];
            if (candidate >= end)
                break;
            cursor = candidate + 1;
            const size_t local = static_cast<size_t>(candidate - bytes);
            if (probeLast && local + lastIndex < size) {
                const auto found = static_cast<unsigned char>(bytes[local + lastIndex]);
                if (found != lastByte && (!fold || FoldCase(found) != FoldCase(lastByte)))
                    continue;
            }
            if (!piece.StartsCharacter(local))
                continue;
            // A match needs its bytes and the few after (one in code page 932), to know where
            // its last character ends.
            const size_t offset = piece.start + local;
            const bool matches = local + pattern.size() + tail < size
                ? MatchesIn(m_text, std::string_view(bytes, size), local, pattern, sensitivity)
                : MatchesIn(m_text, m_text.Text(offset, std::min(m_text.Length() - offset, pattern.size() + tail)), 0,
                            pattern, sensitivity);
            if (!matches)
                continue;
            if (wanted == ScanFor::First)
                return offset;
            last = offset;
        }
        at = piece.start + size;
    }
    return last;
}

std::optional<size_t> TextSearch::FindForward(std::string_view pattern, size_t from,
                                              CaseSensitivity sensitivity) const
{
    if (pattern.empty() || from >= m_text.Length())
        return std::nullopt;
    size_t at = m_text.CharStart(from);
    if (at < from)
        at += m_text.CharLength(at);
    return Scan(pattern, at, m_text.Length(), sensitivity, ScanFor::First);
}

bool TextSearch::MatchesAt(std::string_view pattern, size_t offset, CaseSensitivity sensitivity) const
{
    return !pattern.empty() && offset < m_text.Length() && m_text.IsCharBoundary(offset)
        && Scan(pattern, offset, offset + 1, sensitivity, ScanFor::First) == offset;
}

std::optional<size_t> TextSearch::FindBackward(std::string_view pattern, size_t before,
                                               CaseSensitivity sensitivity) const
{
    if (pattern.empty())
        return std::nullopt;
    size_t limit = std::min(before, m_text.Length());
    while (limit > 0) {
        const size_t from = m_text.CharStart(limit > kSearchWindow ? limit - kSearchWindow : 0);
        if (auto found = Scan(pattern, from, limit, sensitivity, ScanFor::Last))
            return found;
        limit = from;
    }
    return std::nullopt;
}

