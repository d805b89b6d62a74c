#pragma once
// The font record: the 60-byte LOGFONTA layout that the font file "Tavixpad.fn" holds,
// integers little-endian whatever the host.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/types.h"

constexpr size_t kLogFontSize = 60;
constexpr size_t kFaceNameSize = 32;

struct LOGFONTA {
    LONG lfHeight = 0;      // negative: character height; positive: cell height; 0: default
    LONG lfWidth = 0;       // average character width; 0: chosen from the height
    LONG lfEscapement = 0;  // angle of the text line, tenths of a degree
    LONG lfOrientation = 0; // angle of each character, tenths of a degree
    LONG lfWeight = 0;      // 0 to 1000; 400 normal, 700 bold
    BYTE lfItalic = 0;      // nonzero: italic
    BYTE lfUnderline = 0;   // nonzero: underlined
    BYTE lfStrikeOut = 0;   // nonzero: struck out
    BYTE lfCharSet = 0;     // 128 Shift-JIS, 0 ANSI, 1 default
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;      // pitch in the low 2 bits, family in the high 4
    char lfFaceName[kFaceNameSize] = {}; // code page 932, ended by a NUL within the 32 bytes
};

// The record's 60 bytes as the file holds them; the face name's 32 bytes are copied raw.
std::array<std::uint8_t, kLogFontSize> PackLogFont(const LOGFONTA& font);

// The record in the first 60 bytes; nullopt when fewer than 60 bytes are given.
std::optional<LOGFONTA> UnpackLogFont(std::string_view bytes);

// The face name: the bytes before the first NUL (all 32 when there is none).
std::string FaceNameOf(const LOGFONTA& font);

// Sets the face name, cut at a NUL and to 31 bytes without splitting a double-byte character,
// and fills the rest of the 32 bytes with zeros.
void SetFaceName(LOGFONTA& font, std::string_view cp932Bytes);
