// The font file's record on arbitrary bytes, and the face name on arbitrary names.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "view/font_record.h"

namespace {

// Checks that unpacking and packing a font record lose nothing, and that a face name set from any
// bytes is cut and padded correctly. The input serves twice: as a packed record when it is long
// enough, and always as a face name. Records are compared field by field, with all bytes of the
// face name counted, including those after a NUL.
bool SameFont(const LOGFONTA& a, const LOGFONTA& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth
        && a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation
        && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic
        && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut
        && a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision
        && a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality
        && a.lfPitchAndFamily == b.lfPitchAndFamily
        && std::memcmp(a.lfFaceName, b.lfFaceName, kFaceNameSize) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto font = UnpackLogFont(bytes);
    FuzzCheck(font.has_value() == (size >= kLogFontSize), "a record needs exactly 60 bytes or more");
    if (font) {
        const auto packed = PackLogFont(*font);
        // Only the first kLogFontSize bytes are compared, as longer input is accepted and its rest
        // ignored.
        FuzzCheck(std::memcmp(packed.data(), data, kLogFontSize) == 0,
                  "Pack(Unpack(b)) gives the first 60 bytes of b");
        const auto again = UnpackLogFont(
            std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
        FuzzCheck(again && SameFont(*again, *font), "Unpack(Pack(x)) == x");
        // An unpacked name may fill the whole field without a NUL, so the full size is allowed
        // here, unlike for a set name below.
        FuzzCheck(FaceNameOf(*font).size() <= kFaceNameSize, "a face name fits its 32 bytes");
    }

    // Any bytes as a face name: kept whole up to the NUL and 31 bytes, the rest zeros.
    LOGFONTA named;
    SetFaceName(named, bytes);
    const std::string name = FaceNameOf(named);
    FuzzCheck(name.size() < kFaceNameSize, "a set face name leaves room for its NUL");
    // Together with the zeros checked below, this accounts for the whole field: a prefix of the
    // input, then padding.
    FuzzCheck(bytes.substr(0, name.size()) == name, "a set face name is a prefix of the bytes given");
    for (size_t i = name.size(); i < kFaceNameSize; ++i)
        FuzzCheck(named.lfFaceName[i] == '\0', "the face name's unused bytes are zeros");
    return 0;
}
