// The lossless codec between code page 932 bytes and the editor's UTF-16, its table built once
// from iconv.
#include "text/cp932_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A byte code for the encoder: below 0x100 it is one byte, else the two bytes code >> 8 and
// code & 0xFF. kNoCode marks a code point the code page cannot hold; it is never a real pair
// because 0xFF is no trail byte.
using ByteCode = std::uint16_t;
constexpr ByteCode kNoCode = 0xFFFF;
constexpr ByteCode kLineBreakCode = 0x0D0A;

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

// The second byte of a double-byte character. CR, LF, 0x1A and 0 are never among them, so a
// line end is never swallowed by a lead byte.
bool IsTrailByte(unsigned byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

const char* IconvName(int codePage)
{
    if (codePage == kDocumentCodePage)
        return "CP932";
    throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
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
    explicit CodePageProbe(int codePage)
        : m_decoder("UTF-32LE", IconvName(codePage)), m_encoder(IconvName(codePage), "UTF-32LE")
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
    // page 932 has no character beyond the BMP; should one appear it stays an escape, which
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
        if (codePoint == TextCodec::kLoneCrPlaceholder || codePoint == TextCodec::kLoneLfPlaceholder
            || codePoint == TextCodec::kNulPlaceholder || IsEscape(codePoint))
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
    explicit Table(int codePage);

    enum class ByteKind : std::uint8_t { Single, Lead, CarriageReturn };

    std::array<ByteKind, 256> kinds{};
    // What a byte decodes to when it is not the start of a pair or of CR LF.
    std::array<char32_t, 256> alone{};
    // What lead << 8 | trail decodes to, for every lead and trail byte.
    std::vector<char32_t> pairs = std::vector<char32_t>(0x10000);
    // The byte code of every BMP code point, kNoCode where Encode writes '?'.
    std::vector<ByteCode> bmpCodes = std::vector<ByteCode>(0x10000, kNoCode);
    // What iconv decodes each byte code to, escapes included; 0 where it decodes to nothing.
    std::vector<char32_t> decoded = std::vector<char32_t>(0x10000, 0);
};

TextCodec::Table::Table(int codePage)
{
    const CodePageProbe probe(codePage);
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        kinds[byte] = probe.IsLeadByte(byte) ? ByteKind::Lead : ByteKind::Single;
        alone[byte] = kEscapeBase + byte;
        if (byte == 0 || byte == kLf || byte == kCr || kinds[byte] == ByteKind::Lead)
            continue;
        const std::string bytes(1, static_cast<char>(byte));
        const std::optional<char32_t> codePoint = probe.DecodedCharacter(bytes);
        decoded[byte] = codePoint.value_or(0);
        if (auto character = probe.CanonicalCharacter(bytes, codePoint)) {
            alone[byte] = *character;
            bmpCodes[*character] = static_cast<ByteCode>(byte);
        }
    }
    kinds[kCr] = ByteKind::CarriageReturn;
    alone[kCr] = kLoneCrPlaceholder;
    alone[kLf] = kLoneLfPlaceholder;
    alone[0] = kNulPlaceholder;

    for (unsigned lead = 0; lead < 0x100; ++lead) {
        if (kinds[lead] != ByteKind::Lead)
            continue;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const ByteCode code = static_cast<ByteCode>(lead << 8 | trail);
            pairs[code] = kEscapeBase + code;
            if (!IsTrailByte(trail))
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

    bmpCodes[u'\n'] = kLineBreakCode;
    bmpCodes[kLoneCrPlaceholder] = kCr;
    bmpCodes[kLoneLfPlaceholder] = kLf;
    bmpCodes[kNulPlaceholder] = 0;
}

namespace {

// The byte code of the character that starts at text[index], moving index past it.
inline ByteCode NextCode(const std::vector<ByteCode>& bmpCodes, std::u16string_view text,
                         size_t& index)
{
    const char16_t unit = text[index++];
    const ByteCode code = bmpCodes[unit];
    if (code != kNoCode)
        return code;
    if (IsHighSurrogate(unit) && index < text.size() && IsLowSurrogate(text[index])) {
        const char32_t codePoint = CombineSurrogates(unit, text[index++]);
        if (IsEscape(codePoint))
            return static_cast<ByteCode>(codePoint - TextCodec::kEscapeBase);
    }
    return '?';
}

} // namespace

TextCodec::TextCodec(int codePage) : m_table(std::make_unique<Table>(codePage)) {}

TextCodec::~TextCodec() = default;

const TextCodec& TextCodec::ForCodePage(int codePage)
{
    IconvName(codePage);
    static const TextCodec codec(kDocumentCodePage);
    return codec;
}

std::u16string TextCodec::Decode(std::string_view bytes) const
{
    const Table& table = *m_table;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();

    // Most bytes give at most one unit; only an escaped single byte gives two.
    std::u16string text(size + 2, u'\0');
    char16_t* out = text.data();
    size_t written = 0;
    size_t index = 0;
    while (index < size) {
        if (text.size() - written < 2) {
            text.resize(text.size() + text.size() / 2 + 2);
            out = text.data();
        }
        const unsigned char byte = in[index];
        char32_t codePoint;
        switch (table.kinds[byte]) {
        case Table::ByteKind::Lead:
            if (index + 1 < size && IsTrailByte(in[index + 1])) {
                codePoint = table.pairs[byte << 8 | in[index + 1]];
                index += 2;
            } else {
                codePoint = table.alone[byte];
                ++index;
            }
            break;
        case Table::ByteKind::CarriageReturn:
            if (index + 1 < size && in[index + 1] == kLf) {
                codePoint = u'\n';
                index += 2;
            } else {
                codePoint = table.alone[byte];
                ++index;
            }
            break;
        default:
            codePoint = table.alone[byte];
            ++index;
            break;
        }
        if (codePoint < 0x10000) {
            out[written++] = static_cast<char16_t>(codePoint);
        } else {
            out[written++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
    }
    text.resize(written);
    return text;
}

std::string TextCodec::Encode(std::u16string_view text) const
{
    const std::vector<ByteCode>& bmpCodes = m_table->bmpCodes;
    // Most texts are largely single-byte; grow when double-byte characters outnumber that.
    std::string bytes(text.size() + 2, '\0');
    char* out = bytes.data();
    size_t written = 0;
    size_t index = 0;
    while (index < text.size()) {
        if (bytes.size() - written < 2) {
            bytes.resize(bytes.size() + bytes.size() / 2 + 2);
            out = bytes.data();
        }
        const ByteCode code = NextCode(bmpCodes, text, index);
        if (code >= 0x100)
            out[written++] = static_cast<char>(code >> 8);
        out[written++] = static_cast<char>(code & 0xFF);
    }
    bytes.resize(written);
    return bytes;
}

bool TextCodec::CanEncode(char32_t codePoint) const
{
    if (codePoint < 0x10000)
        return m_table->bmpCodes[codePoint] != kNoCode;
    return IsEscape(codePoint);
}

std::u16string TextCodec::Sanitize(std::u16string_view text) const
{
    const std::vector<ByteCode>& bmpCodes = m_table->bmpCodes;
    std::u16string result;
    result.reserve(text.size());
    size_t index = 0;
    while (index < text.size()) {
        const char16_t unit = text[index];
        if (bmpCodes[unit] != kNoCode) {
            result.push_back(unit);
            ++index;
        } else if (IsHighSurrogate(unit) && index + 1 < text.size()
                   && IsLowSurrogate(text[index + 1])) {
            if (IsEscape(CombineSurrogates(unit, text[index + 1])))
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
    return code < 0x10000 ? m_table->decoded[code] : 0;
}

size_t TextCodec::EncodedLength(std::u16string_view text) const
{
    const std::vector<ByteCode>& bmpCodes = m_table->bmpCodes;
    size_t length = 0;
    size_t index = 0;
    while (index < text.size())
        length += NextCode(bmpCodes, text, index) >= 0x100 ? 2 : 1;
    return length;
}

const TextCodec& DocumentCodec()
{
    return TextCodec::ForCodePage(kDocumentCodePage);
}
