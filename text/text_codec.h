#pragma once
// The lossless codec between a document's bytes (in its reading: code page 932, UTF-8 or
// EUC-JP; lines ending in CR LF) and the editor's Unicode (UTF-16, lines ending in '\n').
//
// encode(decode(b)) == b for every byte string b:
//   - CR LF decodes to '\n' and '\n' encodes to CR LF;
//   - a lone CR, a lone LF and byte 0 decode to visible placeholders (U+240D, U+240A, U+2400);
//   - a sequence that the code page decodes and that encodes back to the same bytes is its
//     character;
//   - anything else (invalid or unassigned bytes, a lead byte at the end, the second of two
//     sequences for one character) decodes to U+F0000 + the byte or byte pair, which
//     encodes back to exactly those bytes.
// Code page 932 escapes a lead and trail byte that are no character as one pair. EUC-JP does
// the same for a two-byte sequence, and a three-byte one (0x8F and two) becomes 0x8F's escape
// and the pair's. UTF-8 is strict (no overlong forms, no surrogates, nothing past U+10FFFF)
// and escapes byte by byte; a sequence for a character the codec reserves (the placeholders,
// plane 15) is escaped too, so that it cannot come back as the bytes it stands for.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// How a document's bytes are read as characters: code page 932, UTF-8 or EUC-JP. The bytes
// never change with the reading; it decides what they show as and what typed text becomes.
enum class Reading { Cp932, Utf8, EucJp };

// The first byte at or past at that is not ASCII (0x80 or above), or bytes.size(). Every
// reading decodes an ASCII byte at a character boundary alone (CR with its LF), so checks of a
// text skip such runs 16 bytes at a time.
size_t AsciiRunEnd(std::string_view bytes, size_t at);

class TextCodec {
public:
    // Placeholders shown for the bytes that the editor cannot show as themselves.
    static constexpr char32_t kLoneCrPlaceholder = U'\u240D';
    static constexpr char32_t kLoneLfPlaceholder = U'\u240A';
    static constexpr char32_t kNulPlaceholder = U'\u2400';
    // U+F0000 + v stands for the byte v when v < 0x100, else for the bytes v >> 8, v & 0xFF.
    static constexpr char32_t kEscapeBase = 0xF0000;

    // The code page's table, built once at first use from iconv. Only 932 is supported;
    // any other code page throws std::invalid_argument.
    static const TextCodec& ForCodePage(int codePage);
    // The codec of a reading, built once at first use; code page 932's is ForCodePage(932).
    static const TextCodec& ForReading(Reading reading);

    Reading GetReading() const { return m_reading; }

    // The bytes that Decode reads as one at bytes[at]: a character, CR LF, or a sequence kept
    // as escapes; 1 for a byte that starts none. Decoding each such run alone gives Decode.
    size_t CharacterLength(std::string_view bytes, size_t at) const;
    // Where the character that holds bytes[at] starts (at < bytes.size()), given from <= at
    // where one is known to start; the walk back stops at the nearest byte that settles it.
    size_t CharacterStart(std::string_view bytes, size_t from, size_t at) const;
    // Whether every byte is part of a character or a line end the reading decodes: Decode
    // needs no escape (lone CR, LF and NUL count as decoded; so do UTF-8's well-formed
    // sequences for reserved characters, shown as their bytes).
    bool IsValid(std::string_view bytes) const;

    std::u16string Decode(std::string_view bytes) const;
    // A character the reading cannot hold becomes "?" (UTF-8 holds every one).
    std::string Encode(std::u16string_view text) const;

    // Whether Encode keeps the code point as itself rather than writing '?'.
    bool CanEncode(char32_t codePoint) const;
    // Replaces each character that cannot be encoded by '?'; keeps surrogate pairs whole.
    std::u16string Sanitize(std::u16string_view text) const;
    // The number of bytes Encode would give, without building them.
    size_t EncodedLength(std::u16string_view text) const;

    // What the code page itself decodes a byte (code < 0x100) or a pair (lead << 8 | trail)
    // to, also where Decode keeps it as an escape (the second of two sequences for one
    // character); 0 where it decodes to nothing. Bytes 0, CR, LF and lead bytes alone give 0.
    // Longer sequences of EUC-JP and UTF-8 are their bytes in order, the first highest.
    char32_t DecodedByCodePage(unsigned code) const;

    ~TextCodec();

private:
    explicit TextCodec(Reading reading);
    Reading m_reading;
    struct Table;
    std::unique_ptr<Table> m_table;
};

constexpr int kDocumentCodePage = 932;

// The codec of the documents' code page.
const TextCodec& DocumentCodec();
