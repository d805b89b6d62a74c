// The lossless codec between a document's bytes and the editor's UTF-16: code page 932 and
// EUC-JP from tables built once from iconv, UTF-8 by its own rules.
#include "text/text_codec.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A byte code for the encoder: its bytes in order, the first highest; below 0x100 it is one
// byte, below 0x10000 two, else three (EUC-JP's 0x8F sequences). kNoCode marks a code point
// the reading cannot hold.
using ByteCode = std::uint32_t;
constexpr ByteCode kNoCode = 0xFFFFFFFF;
constexpr ByteCode kLineBreakCode = 0x0D0A;

constexpr unsigned kEucKana = 0x8E;
constexpr unsigned kEucSupplement = 0x8F;

inline size_t CodeLength(ByteCode code) { return code < 0x100 ? 1 : code < 0x10000 ? 2 : 3; }

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

bool IsEscape(char32_t codePoint)
{
    return codePoint >= TextCodec::kEscapeBase && codePoint <= 0xFFFFF;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t CombineSurrogates(char16_t high, char16_t low)
{
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

bool IsReserved(char32_t codePoint)
{
    return codePoint == TextCodec::kLoneCrPlaceholder || codePoint == TextCodec::kLoneLfPlaceholder
        || codePoint == TextCodec::kNulPlaceholder || IsEscape(codePoint);
}

// The second byte of a double-byte character. CR, LF, 0x1A and 0 are never among them, so a
// line end is never swallowed by a lead byte.
bool IsTrailByte(unsigned byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The bytes after an EUC-JP lead; never a line end either.
bool IsEucTrailByte(unsigned byte) { return byte >= 0xA1 && byte <= 0xFE; }

bool IsEucLeadByte(unsigned byte)
{
    return byte == kEucKana || byte == kEucSupplement || IsEucTrailByte(byte);
}

// The strict UTF-8 sequence at in[at]: its length and code point, or length 0 when the bytes
// there are no well-formed sequence (a lone ASCII byte is one of length 1).
struct Utf8Sequence {
    size_t length;
    char32_t codePoint;
};

Utf8Sequence ReadUtf8(const unsigned char* in, size_t size, size_t at)
{
    const unsigned lead = in[at];
    if (lead < 0x80)
        return {1, lead};
    size_t length;
    char32_t codePoint;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return {0, 0};
    }
    if (size - at < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const unsigned byte = in[at + i];
        if (byte < low || byte > high)
            return {0, 0};
        low = 0x80;
        high = 0xBF;
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    return {length, codePoint};
}

size_t Utf8Length(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

char* PutUtf8(char* out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | codePoint >> 6);
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | codePoint >> 12);
        *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | codePoint >> 18);
        *out++ = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

const char* IconvName(Reading reading)
{
    return reading == Reading::EucJp ? "EUC-JP" : "CP932";
}

// One direction of iconv, used only while the table is built.
class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from))
    {
        if (m_handle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to "
                                     + to);
    }
    ~Converter() { iconv_close(m_handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole input converted, or nothing when iconv rejects or substitutes any of it.
    std::optional<std::string> Convert(std::string_view input) const
    {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        char buffer[32];
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(m_handle, &in, &inLeft, &out, &outLeft) != 0 || inLeft != 0)
            return std::nullopt;
        if (iconv(m_handle, nullptr, nullptr, &out, &outLeft) != 0)
            return std::nullopt;
        return std::string(buffer, out);
    }

    // Whether a lone byte is the start of a longer sequence (iconv wants more input).
    bool IsIncomplete(unsigned char byte) const
    {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        char input = static_cast<char>(byte);
        char* in = &input;
        size_t inLeft = 1;
        char buffer[16];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        return iconv(m_handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)
            && errno == EINVAL;
    }

private:
    iconv_t m_handle;
};

std::string Utf32Le(char32_t codePoint)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((codePoint >> (8 * i)) & 0xFF);
    return bytes;
}

// The code page as iconv sees it, one sequence at a time; used only while the table is built.
class CodePageProbe {
public:
    explicit CodePageProbe(Reading reading)
        : m_decoder("UTF-32LE", IconvName(reading)), m_encoder(IconvName(reading), "UTF-32LE")
    {
    }

    bool IsLeadByte(unsigned char byte) const { return m_decoder.IsIncomplete(byte); }

    // The one code point that the bytes decode to, whether or not it encodes back to them.
    std::optional<char32_t> DecodedCharacter(std::string_view bytes) const
    {
        const auto decoded = m_decoder.Convert(bytes);
        if (!decoded || decoded->size() != 4)
            return std::nullopt;
        char32_t codePoint = 0;
        for (int i = 3; i >= 0; --i)
            codePoint = codePoint << 8 | static_cast<unsigned char>((*decoded)[i]);
        return codePoint;
    }

    // The decoded code point when it is in the BMP and encodes back to the same bytes. Code
    // page 932 and EUC-JP have no character beyond the BMP; should one appear it stays an escape, which
    // is still lossless.
    std::optional<char16_t> CanonicalCharacter(std::string_view bytes, std::optional<char32_t> decoded) const
    {
        if (!decoded)
            return std::nullopt;
        const char32_t codePoint = *decoded;
        const auto encoded = m_encoder.Convert(Utf32Le(codePoint));
        if (!encoded || *encoded != bytes)
            return std::nullopt;
        // The placeholders and plane 15 must stay ours, or decoding could not be undone.
        if (IsReserved(codePoint))
            throw std::logic_error("the code page has a character the codec reserves");
        if (codePoint >= 0x10000)
            return std::nullopt;
        return static_cast<char16_t>(codePoint);
    }

private:
    Converter m_decoder;
    Converter m_encoder;
};

} // namespace

struct TextCodec::Table {
    explicit Table(Reading reading);

    enum class ByteKind : std::uint8_t { Single, Lead, CarriageReturn, Supplement };

    std::array<ByteKind, 256> kinds{};
    // What a byte decodes to when it is not the start of a sequence or of CR LF.
    std::array<char32_t, 256> alone{};
    // UTF-8 has no tables beyond these two; its sequences are read by rule.
    // What lead << 8 | trail decodes to, for every lead and trail byte.
    std::vector<char32_t> pairs;
    // EUC-JP's 0x8F b2 b3, at (b2 - 0xA1) * 94 + b3 - 0xA1; 0 where it is no character.
    std::vector<char32_t> supplement;
    // The byte code of every BMP code point, kNoCode where Encode writes '?'. Code page 932
    // needs no more than two bytes: its table is held in half the space, which its encoder
    // reads faster.
    std::vector<ByteCode> bmpCodes;
    std::vector<std::uint16_t> shortCodes;
    // What iconv decodes each byte code to, escapes included; 0 where it decodes to nothing.
    std::vector<char32_t> decoded;
    std::vector<char32_t> decodedSupplement;

    template <Reading reading> std::u16string Decode(std::string_view bytes) const;

private:
    void BuildSingles(const CodePageProbe& probe, Reading reading);
    void BuildPairs(const CodePageProbe& probe, Reading reading);
    void BuildSupplement(const CodePageProbe& probe);
};

namespace {

size_t SupplementIndex(unsigned second, unsigned third)
{
    return (second - 0xA1) * 94 + (third - 0xA1);
}

} // namespace

TextCodec::Table::Table(Reading reading)
{
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        kinds[byte] = ByteKind::Single;
        alone[byte] = kEscapeBase + byte;
    }
    if (reading == Reading::Utf8) {
        for (unsigned byte = 1; byte < 0x80; ++byte)
            alone[byte] = byte;
    } else {
        pairs.assign(0x10000, 0);
        bmpCodes.assign(0x10000, kNoCode);
        decoded.assign(0x10000, 0);
        const CodePageProbe probe(reading);
        BuildSingles(probe, reading);
        BuildPairs(probe, reading);
        if (reading == Reading::EucJp)
            BuildSupplement(probe);
        bmpCodes[u'\n'] = kLineBreakCode;
        bmpCodes[kLoneCrPlaceholder] = kCr;
        bmpCodes[kLoneLfPlaceholder] = kLf;
        bmpCodes[kNulPlaceholder] = 0;
        if (reading == Reading::Cp932) {
            shortCodes.assign(bmpCodes.begin(), bmpCodes.end()); // kNoCode becomes 0xFFFF
            bmpCodes = {};
        }
    }
    kinds[kCr] = ByteKind::CarriageReturn;
    alone[kCr] = kLoneCrPlaceholder;
    alone[kLf] = kLoneLfPlaceholder;
    alone[0] = kNulPlaceholder;
}

void TextCodec::Table::BuildSingles(const CodePageProbe& probe, Reading reading)
{
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        const bool lead = reading == Reading::EucJp ? IsEucLeadByte(byte) : probe.IsLeadByte(byte);
        if (lead)
            kinds[byte] = byte == kEucSupplement && reading == Reading::EucJp ? ByteKind::Supplement
                                                                               : ByteKind::Lead;
        // EUC-JP's other high bytes are C1 controls to iconv; they show as bytes.
        if (byte == 0 || byte == kLf || byte == kCr || lead
            || (reading == Reading::EucJp && byte >= 0x80))
            continue;
        const std::string bytes(1, static_cast<char>(byte));
        const std::optional<char32_t> codePoint = probe.DecodedCharacter(bytes);
        decoded[byte] = codePoint.value_or(0);
        if (auto character = probe.CanonicalCharacter(bytes, codePoint)) {
            alone[byte] = *character;
            bmpCodes[*character] = static_cast<ByteCode>(byte);
        }
    }
}

void TextCodec::Table::BuildPairs(const CodePageProbe& probe, Reading reading)
{
    const auto isTrail = reading == Reading::EucJp ? IsEucTrailByte : IsTrailByte;
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        if (kinds[lead] != ByteKind::Lead)
            continue;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const ByteCode code = static_cast<ByteCode>(lead << 8 | trail);
            pairs[code] = kEscapeBase + code;
            if (!isTrail(trail))
                continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::optional<char32_t> codePoint = probe.DecodedCharacter(std::string_view(bytes, 2));
            decoded[code] = codePoint.value_or(0);
            if (auto character = probe.CanonicalCharacter(std::string_view(bytes, 2), codePoint)) {
                pairs[code] = *character;
                bmpCodes[*character] = code;
            }
        }
    }
}

void TextCodec::Table::BuildSupplement(const CodePageProbe& probe)
{
    supplement.assign(94 * 94, 0);
    decodedSupplement.assign(94 * 94, 0);
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
        for (unsigned third = 0xA1; third <= 0xFE; ++third) {
            const char bytes[3] = {static_cast<char>(kEucSupplement), static_cast<char>(second),
                                   static_cast<char>(third)};
            const std::string_view view(bytes, 3);
            const std::optional<char32_t> codePoint = probe.DecodedCharacter(view);
            decodedSupplement[SupplementIndex(second, third)] = codePoint.value_or(0);
            if (auto character = probe.CanonicalCharacter(view, codePoint)) {
                supplement[SupplementIndex(second, third)] = *character;
                bmpCodes[*character] = kEucSupplement << 16 | second << 8 | third;
            }
        }
    }
}

namespace {

// The byte code of the character that starts at text[index], moving index past it.
template <typename Code>
inline ByteCode NextCode(const std::vector<Code>& codes, std::u16string_view text, size_t& index)
{
    const char16_t unit = text[index++];
    const Code code = codes[unit];
    if (code != static_cast<Code>(kNoCode))
        return code;
    if (IsHighSurrogate(unit) && index < text.size() && IsLowSurrogate(text[index])) {
        const char32_t codePoint = CombineSurrogates(unit, text[index++]);
        if (IsEscape(codePoint))
            return static_cast<ByteCode>(codePoint - TextCodec::kEscapeBase);
    }
    return '?';
}

template <typename Code>
std::string EncodeWith(const std::vector<Code>& codes, std::u16string_view text)
{
    // Most texts are largely single-byte; grow when longer characters outnumber that.
    constexpr size_t kLongest = sizeof(Code) == 2 ? 2 : 3;
    std::string bytes(text.size() + kLongest, '\0');
    char* out = bytes.data();
    size_t written = 0;
    size_t index = 0;
    while (index < text.size()) {
        if (bytes.size() - written < kLongest) {
            bytes.resize(bytes.size() + bytes.size() / 2 + kLongest);
            out = bytes.data();
        }
        const ByteCode code = NextCode(codes, text, index);
        if constexpr (sizeof(Code) > 2) {
            if (code >= 0x10000)
                out[written++] = static_cast<char>(code >> 16);
        }
        if (code >= 0x100)
            out[written++] = static_cast<char>(code >> 8 & 0xFF);
        out[written++] = static_cast<char>(code & 0xFF);
    }
    bytes.resize(written);
    return bytes;
}

template <typename Code>
size_t EncodedLengthWith(const std::vector<Code>& codes, std::u16string_view text)
{
    size_t length = 0;
    size_t index = 0;
    while (index < text.size()) {
        const ByteCode code = NextCode(codes, text, index);
        if constexpr (sizeof(Code) > 2)
            length += CodeLength(code);
        else
            length += code >= 0x100 ? 2 : 1;
    }
    return length;
}

// The UTF-8 form of the character that starts at text[index], moving index past it: the
// code point to write, or a byte code (an escape, a line end, a placeholder's byte, '?').
struct Utf8Code {
    bool isCodePoint;
    char32_t value;
};

inline Utf8Code NextUtf8Code(std::u16string_view text, size_t& index)
{
    const char16_t unit = text[index++];
    switch (unit) {
    case u'\n': return {false, kLineBreakCode};
    case TextCodec::kLoneCrPlaceholder: return {false, kCr};
    case TextCodec::kLoneLfPlaceholder: return {false, kLf};
    case TextCodec::kNulPlaceholder: return {false, 0};
    case u'\r':
    case u'\0': return {false, '?'};
    default: break;
    }
    if (IsHighSurrogate(unit) && index < text.size() && IsLowSurrogate(text[index])) {
        const char32_t codePoint = CombineSurrogates(unit, text[index++]);
        if (IsEscape(codePoint))
            return {false, codePoint - TextCodec::kEscapeBase};
        return {true, codePoint};
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        return {false, '?'};
    return {true, unit};
}

} // namespace

TextCodec::TextCodec(Reading reading) : m_reading(reading), m_table(std::make_unique<Table>(reading))
{
}

TextCodec::~TextCodec() = default;

const TextCodec& TextCodec::ForCodePage(int codePage)
{
    if (codePage != kDocumentCodePage)
        throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
    return ForReading(Reading::Cp932);
}

const TextCodec& TextCodec::ForReading(Reading reading)
{
    switch (reading) {
    case Reading::Utf8: {
        static const TextCodec codec(Reading::Utf8);
        return codec;
    }
    case Reading::EucJp: {
        static const TextCodec codec(Reading::EucJp);
        return codec;
    }
    case Reading::Cp932: break;
    }
    static const TextCodec codec(Reading::Cp932);
    return codec;
}

size_t TextCodec::CharacterLength(std::string_view bytes, size_t at) const
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    const unsigned byte = in[at];
    const Table& table = *m_table;
    switch (table.kinds[byte]) {
    case Table::ByteKind::CarriageReturn:
        return at + 1 < size && in[at + 1] == kLf ? 2 : 1;
    case Table::ByteKind::Lead:
        if (at + 1 >= size)
            return 1;
        if (m_reading == Reading::EucJp)
            return IsEucTrailByte(in[at + 1]) ? 2 : 1;
        return IsTrailByte(in[at + 1]) ? 2 : 1;
    case Table::ByteKind::Supplement:
        return at + 2 < size && IsEucTrailByte(in[at + 1]) && IsEucTrailByte(in[at + 2]) ? 3 : 1;
    case Table::ByteKind::Single: break;
    }
    if (m_reading != Reading::Utf8 || byte < 0x80)
        return 1;
    const Utf8Sequence sequence = ReadUtf8(in, size, at);
    return sequence.length == 0 || IsReserved(sequence.codePoint) ? 1 : sequence.length;
}

size_t TextCodec::CharacterStart(std::string_view bytes, size_t from, size_t at) const
{
    const auto byteAt = [bytes](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    // Back to a place where a character surely starts.
    size_t sure = at;
    switch (m_reading) {
    case Reading::Utf8:
        // Only continuation bytes (and the LF of CR LF) sit inside a character, and no
        // character is longer than four bytes.
        while (sure > from && at - sure < 3 && byteAt(sure) >= 0x80 && byteAt(sure) <= 0xBF)
            --sure;
        break;
    case Reading::EucJp:
        // Bytes below 0x80 but CR end their character, and so do the ones that neither lead
        // nor trail.
        while (sure > from
               && (byteAt(sure - 1) == kCr || byteAt(sure - 1) == kEucKana
                   || byteAt(sure - 1) == kEucSupplement || IsEucTrailByte(byteAt(sure - 1))))
            --sure;
        break;
    case Reading::Cp932:
        // A byte that is no lead byte ends its character, unless it is the CR of CR LF.
        while (sure > from && (byteAt(sure - 1) == kCr || m_table->kinds[byteAt(sure - 1)] == Table::ByteKind::Lead))
            --sure;
        break;
    }
    if (sure > from && byteAt(sure - 1) == kCr)
        --sure;
    size_t start = sure;
    while (true) {
        const size_t length = CharacterLength(bytes, start);
        if (start + length > at)
            return start;
        start += length;
    }
}

size_t AsciiRunEnd(std::string_view bytes, size_t at)
{
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
#if defined(__SSE2__)
    for (; at + 32 <= size; at += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 16));
        if (_mm_movemask_epi8(_mm_or_si128(first, second)) == 0)
            continue;
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(first))
            | static_cast<unsigned>(_mm_movemask_epi8(second)) << 16;
        return at + static_cast<size_t>(std::countr_zero(high));
    }
#endif
    while (at < size && in[at] < 0x80)
        ++at;
    return at;
}

bool TextCodec::IsValid(std::string_view bytes) const
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    const Table& table = *m_table;
    size_t index = 0;
    while (index < size) {
        const unsigned byte = in[index];
        // CR decodes too, as a line end with its LF or as its placeholder alone.
        if (byte < 0x80) {
            index = AsciiRunEnd(bytes, index);
            continue;
        }
        if (m_reading == Reading::Utf8) {
            // A reserved character is still well-formed text, though it shows as its bytes.
            const size_t length = ReadUtf8(in, size, index).length;
            if (length == 0)
                return false;
            index += length;
            continue;
        }
        const size_t length = CharacterLength(bytes, index);
        char32_t codePoint;
        if (length == 3)
            codePoint = table.supplement[SupplementIndex(in[index + 1], in[index + 2])];
        else if (length == 2)
            codePoint = table.pairs[byte << 8 | in[index + 1]];
        else
            codePoint = table.alone[byte];
        if (codePoint == 0 || IsEscape(codePoint))
            return false;
        index += length;
    }
    return true;
}

template <Reading reading>
std::u16string TextCodec::Table::Decode(std::string_view bytes) const
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    constexpr bool euc = reading == Reading::EucJp;
    const auto isTrail = [](unsigned next) {
        if constexpr (euc)
            return IsEucTrailByte(next);
        else
            return IsTrailByte(next);
    };

    // Most bytes give at most one unit; an escaped single byte gives two, and an escaped
    // EUC-JP supplement sequence four.
    constexpr size_t kRoom = euc ? 4 : 2;
    std::u16string text(size + kRoom, u'\0');
    char16_t* out = text.data();
    size_t written = 0;
    size_t index = 0;
    const auto put = [&out, &written](char32_t codePoint) {
        if (codePoint < 0x10000) {
            out[written++] = static_cast<char16_t>(codePoint);
        } else {
            out[written++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
    };
    while (index < size) {
        if (text.size() - written < kRoom) {
            text.resize(text.size() + text.size() / 2 + kRoom);
            out = text.data();
        }
        const unsigned char byte = in[index];
        char32_t codePoint;
        switch (kinds[byte]) {
        case ByteKind::Lead:
            if (index + 1 < size && isTrail(in[index + 1])) {
                codePoint = pairs[byte << 8 | in[index + 1]];
                index += 2;
            } else {
                codePoint = alone[byte];
                ++index;
            }
            break;
        case ByteKind::Supplement:
            if (index + 2 < size && IsEucTrailByte(in[index + 1]) && IsEucTrailByte(in[index + 2])) {
                codePoint = supplement[SupplementIndex(in[index + 1], in[index + 2])];
                if (codePoint == 0) {
                    // No character: the lead's escape, then the pair's.
                    put(kEscapeBase + byte);
                    codePoint = kEscapeBase + (in[index + 1] << 8 | in[index + 2]);
                }
                index += 3;
            } else {
                codePoint = alone[byte];
                ++index;
            }
            break;
        case ByteKind::CarriageReturn:
            if (index + 1 < size && in[index + 1] == kLf) {
                codePoint = u'\n';
                index += 2;
            } else {
                codePoint = alone[byte];
                ++index;
            }
            break;
        default:
            if constexpr (reading == Reading::Utf8) {
                if (byte >= 0x80) {
                    const Utf8Sequence sequence = ReadUtf8(in, size, index);
                    if (sequence.length != 0 && !IsReserved(sequence.codePoint)) {
                        codePoint = sequence.codePoint;
                        index += sequence.length;
                        break;
                    }
                }
            }
            codePoint = alone[byte];
            ++index;
            break;
        }
        put(codePoint);
    }
    text.resize(written);
    return text;
}

std::u16string TextCodec::Decode(std::string_view bytes) const
{
    switch (m_reading) {
    case Reading::Utf8: return m_table->Decode<Reading::Utf8>(bytes);
    case Reading::EucJp: return m_table->Decode<Reading::EucJp>(bytes);
    case Reading::Cp932: break;
    }
    return m_table->Decode<Reading::Cp932>(bytes);
}

std::string TextCodec::Encode(std::u16string_view text) const
{
    if (m_reading == Reading::Utf8) {
        // Most texts are largely ASCII; grow when longer characters outnumber that.
        std::string bytes(text.size() + 4, '\0');
        char* out = bytes.data();
        size_t index = 0;
        while (index < text.size()) {
            if (bytes.data() + bytes.size() - out < 4) {
                const size_t written = out - bytes.data();
                bytes.resize(bytes.size() + bytes.size() / 2 + 4);
                out = bytes.data() + written;
            }
            const char16_t unit = text[index];
            if (unit < 0x80 && unit != u'\n' && unit != u'\r' && unit != u'\0') {
                *out++ = static_cast<char>(unit);
                ++index;
                continue;
            }
            const Utf8Code code = NextUtf8Code(text, index);
            if (code.isCodePoint) {
                out = PutUtf8(out, code.value);
            } else {
                if (code.value >= 0x100)
                    *out++ = static_cast<char>(code.value >> 8);
                *out++ = static_cast<char>(code.value & 0xFF);
            }
        }
        bytes.resize(out - bytes.data());
        return bytes;
    }
    if (m_reading == Reading::Cp932)
        return EncodeWith(m_table->shortCodes, text);
    return EncodeWith(m_table->bmpCodes, text);
}

bool TextCodec::CanEncode(char32_t codePoint) const
{
    if (m_reading == Reading::Utf8)
        return codePoint < 0x110000 && (codePoint < 0xD800 || codePoint > 0xDFFF)
            && codePoint != U'\r' && codePoint != U'\0';
    if (codePoint < 0x10000)
        return m_reading == Reading::Cp932 ? m_table->shortCodes[codePoint] != 0xFFFF
                                           : m_table->bmpCodes[codePoint] != kNoCode;
    return IsEscape(codePoint);
}

std::u16string TextCodec::Sanitize(std::u16string_view text) const
{
    std::u16string result;
    result.reserve(text.size());
    size_t index = 0;
    while (index < text.size()) {
        const char16_t unit = text[index];
        if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit) && CanEncode(unit)) {
            result.push_back(unit);
            ++index;
        } else if (IsHighSurrogate(unit) && index + 1 < text.size()
                   && IsLowSurrogate(text[index + 1])) {
            if (CanEncode(CombineSurrogates(unit, text[index + 1])))
                result.append(text.substr(index, 2));
            else
                result.push_back(u'?');
            index += 2;
        } else {
            result.push_back(u'?');
            ++index;
        }
    }
    return result;
}

char32_t TextCodec::DecodedByCodePage(unsigned code) const
{
    const Table& table = *m_table;
    if (m_reading == Reading::Utf8) {
        unsigned char bytes[4];
        size_t length = 0;
        for (int shift = 24; shift >= 0; shift -= 8)
            if (code >> shift || length > 0 || shift == 0)
                bytes[length++] = static_cast<unsigned char>(code >> shift);
        if (bytes[0] == 0 || bytes[0] == kCr || bytes[0] == kLf)
            return 0;
        const Utf8Sequence sequence = ReadUtf8(bytes, length, 0);
        return sequence.length == length ? sequence.codePoint : 0;
    }
    if (code < 0x10000)
        return table.decoded[code];
    if (m_reading == Reading::EucJp && code >> 16 == kEucSupplement) {
        const unsigned second = code >> 8 & 0xFF;
        const unsigned third = code & 0xFF;
        if (IsEucTrailByte(second) && IsEucTrailByte(third))
            return table.decodedSupplement[SupplementIndex(second, third)];
    }
    return 0;
}

size_t TextCodec::EncodedLength(std::u16string_view text) const
{
    size_t length = 0;
    size_t index = 0;
    if (m_reading == Reading::Utf8) {
        while (index < text.size()) {
            const char16_t unit = text[index];
            if (unit < 0x80 && unit != u'\n' && unit != u'\r' && unit != u'\0') {
                ++length;
                ++index;
                continue;
            }
            const Utf8Code code = NextUtf8Code(text, index);
            length += code.isCodePoint ? Utf8Length(code.value) : CodeLength(code.value);
        }
        return length;
    }
    if (m_reading == Reading::Cp932)
        return EncodedLengthWith(m_table->shortCodes, text);
    return EncodedLengthWith(m_table->bmpCodes, text);
}

const TextCodec& DocumentCodec()
{
    return TextCodec::ForCodePage(kDocumentCodePage);
}
