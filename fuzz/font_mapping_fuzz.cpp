// The font file's record made into a Qt font: any 60 bytes either give no font (height or
// width beyond 16384 pixels, weight outside 0..1000) or a font within those bounds, never
// undefined behaviour; and the way back gives a character height.

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "view/font_mapping.h"
#include "view/font_record.h"

namespace {

bool InBounds(const LOGFONTA& record)
{
    constexpr long kLargest = 16384;
    return record.lfHeight >= -kLargest && record.lfHeight <= kLargest && record.lfWidth >= -kLargest &&
           record.lfWidth <= kLargest && record.lfWeight >= 0 && record.lfWeight <= 1000;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto record = UnpackLogFont(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record)
        return 0;
    const std::optional<QFont> font = FontFromLogFont(*record);
    FuzzCheck(font.has_value() == InBounds(*record), "a font exactly for the records within the bounds");
    if (!font)
        return 0;
    FuzzCheck(font->stretch() >= 0 && font->stretch() <= 4000, "a stretch Qt accepts");
    const LOGFONTA back = LogFontFromFont(*font, &*record);
    FuzzCheck(back.lfHeight < 0, "the way back gives a character height");
    FuzzCheck(back.lfWeight == (record->lfWeight == 0 ? 400 : record->lfWeight), "the weight comes back");
    return 0;
}
