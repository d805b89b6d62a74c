#pragma once
// The byte classes of code page 932 and the one rule that makes characters of them.

#include <cstddef>
#include <string_view>

// Whether a byte starts a double-byte character of code page 932, and whether it may be the
// second byte of one. CR, LF and byte 0 are never trail bytes, so lines decode apart.
constexpr bool IsCp932LeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool IsCp932TrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The length of the character that starts at bytes[at] (at < bytes.size()): 2 for a lead
// byte followed by a trail byte, else 1. A lead byte at the end, or before a byte that is no
// trail byte, is a character of its own. Callers ask this in one call each, so that another
// reading's rule can take its place there.
constexpr size_t Cp932CharLength(std::string_view bytes, size_t at)
{
    return at + 1 < bytes.size() && IsCp932LeadByte(static_cast<unsigned char>(bytes[at]))
            && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]))
        ? 2
        : 1;
}
