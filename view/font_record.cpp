// The font record's 60 bytes: reading and writing the fields.
#include "view/font_record.h"

#include <cstring>

namespace {

// Five 4-byte integers and eight single bytes come before the name: 20 + 8 = 28, and 28 + 32 = 60
// bytes in all.
constexpr size_t kFaceNameOffset = 28;

// Writes the lowest byte first by shifting, so the host's byte order plays no part: -16 is
// 0xFFFFFFF0 and becomes F0 FF FF FF.
void PutLong(std::uint8_t* out, LONG value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The bytes are widened to unsigned before the shift, because a top byte of 0x80 or more shifted
// by 24 would not fit a signed int.
LONG GetLong(const unsigned char* in)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<LONG>(bits);
}

// Lead bytes of code page 932's double-byte characters.
bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

} // namespace

// Fields are placed one by one at fixed offsets, so padding in the struct cannot alter the file's
// layout. UnpackLogFont uses the same offsets; change both together.
std::array<std::uint8_t, kLogFontSize> PackLogFont(const LOGFONTA& font)
{
    std::array<std::uint8_t, kLogFontSize> bytes{};
    PutLong(&bytes[0], font.lfHeight);
    PutLong(&bytes[4], font.lfWidth);
    PutLong(&bytes[8], font.lfEscapement);
    PutLong(&bytes[12], font.lfOrientation);
    PutLong(&bytes[16], font.lfWeight);
    bytes[20] = font.lfItalic;
    bytes[21] = font.lfUnderline;
    bytes[22] = font.lfStrikeOut;
    bytes[23] = font.lfCharSet;
    bytes[24] = font.lfOutPrecision;
    bytes[25] = font.lfClipPrecision;
    bytes[26] = font.lfQuality;
    bytes[27] = font.lfPitchAndFamily;
    std::memcpy(&bytes[kFaceNameOffset], font.lfFaceName, kFaceNameSize);
    return bytes;
}

std::optional<LOGFONTA> UnpackLogFont(std::string_view bytes)
{
    // Checked before the first read; bytes beyond the sixtieth are ignored.
    if (bytes.size() < kLogFontSize)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    LOGFONTA font;
    font.lfHeight = GetLong(in + 0);
    font.lfWidth = GetLong(in + 4);
    font.lfEscapement = GetLong(in + 8);
    font.lfOrientation = GetLong(in + 12);
    font.lfWeight = GetLong(in + 16);
    font.lfItalic = in[20];
    font.lfUnderline = in[21];
    font.lfStrikeOut = in[22];
    font.lfCharSet = in[23];
    font.lfOutPrecision = in[24];
    font.lfClipPrecision = in[25];
    font.lfQuality = in[26];
    font.lfPitchAndFamily = in[27];
    std::memcpy(font.lfFaceName, in + kFaceNameOffset, kFaceNameSize);
    return font;
}

std::string FaceNameOf(const LOGFONTA& font)
{
    // The search is bounded to the field, since a record read from a file may hold 32 bytes
    // without a NUL.
    const void* nul = std::memchr(font.lfFaceName, '\0', kFaceNameSize);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - font.lfFaceName)
                              : kFaceNameSize;
    return std::string(font.lfFaceName, length);
}

void SetFaceName(LOGFONTA& font, std::string_view cp932Bytes)
{
    // Without a NUL, find gives npos and substr keeps the whole name.
    cp932Bytes = cp932Bytes.substr(0, cp932Bytes.find('\0'));
    // Keep whole characters only, leaving room for the NUL.
    size_t kept = 0;
    while (kept < cp932Bytes.size()) {
        // Walks from the start because a trail byte can look like a lead byte or a plain letter. A
        // lead byte with nothing after it counts as a single byte.
        const bool pair = IsLeadByte(static_cast<unsigned char>(cp932Bytes[kept]))
            && kept + 1 < cp932Bytes.size();
        const size_t characterLength = pair ? 2 : 1;
        // With 30 bytes kept, a double-byte character would make 32, over the limit of 31, so the
        // name ends at 30.
        if (kept + characterLength > kFaceNameSize - 1)
            break;
        kept += characterLength;
    }
    // Clears the old name before copying, so cp932Bytes must not point into this same field. As
    // kept is at most 31, a NUL remains at the end.
    std::memset(font.lfFaceName, 0, kFaceNameSize);
    if (kept != 0)
        std::memcpy(font.lfFaceName, cp932Bytes.data(), kept);
}
