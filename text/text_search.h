#pragma once
// Finding a pattern in a text's bytes as whole characters of its reading, never from or
// into the middle of one. The search reads the storage's blocks in place and looks only at
// the bytes that can start a match, found with memchr.

#include <cstddef>
#include <optional>
#include <string_view>

class TextStorage;

enum class CaseSensitivity { Sensitive, Insensitive };

class TextSearch {
public:
    explicit TextSearch(const TextStorage& text) : m_text(text) {}

    // Forward: the first match starting at or after from. Backward: the last match starting
    // before `before`. Insensitive folds Latin, Greek and Cyrillic letters, half and full width.
    std::optional<size_t> FindForward(std::string_view pattern, size_t from, CaseSensitivity sensitivity) const;
    std::optional<size_t> FindBackward(std::string_view pattern, size_t before, CaseSensitivity sensitivity) const;
    // Whether pattern matches, as the searches match, at the character boundary offset.
    bool MatchesAt(std::string_view pattern, size_t offset, CaseSensitivity sensitivity) const;

private:
    enum class ScanFor { First, Last };
    // The first or last match starting at a character in [from, limit); from is a boundary.
    std::optional<size_t> Scan(std::string_view pattern, size_t from, size_t limit,
                               CaseSensitivity sensitivity, ScanFor wanted) const;

    const TextStorage& m_text;
};
