#include "text/reading.h"

#include "text/cp932_codec.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

bool HasHighByte(std::string_view bytes)
{
    for (char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80)
            return true;
    return false;
}

// Bytes that are valid EUC-JP are, read as code page 932, half-width katakana and pairs led by
// 0xE0..0xFC. Real code page 932 text of that shape is half-width katakana alone; EUC-JP text
// read so shows pairs, or the half-width punctuation that the leads of its kana rows (0xA1,
// 0xA4, 0xA5) become at every other byte.
bool PlausibleAsCp932(std::string_view bytes)
{
    if (!TextCodec::ForReading(Reading::Cp932).IsValid(bytes))
        return false;
    size_t kana = 0;
    size_t punctuation = 0;
    for (char value : bytes) {
        const unsigned byte = static_cast<unsigned char>(value);
        if (byte >= 0xE0 || (byte >= 0x80 && byte < 0xA1))
            return false;
        if (byte >= 0xA1) {
            ++kana;
            if (byte <= 0xA5)
                ++punctuation;
        }
    }
    return punctuation * 3 < kana;
}

// For bytes that no reading decodes whole, a damaged file of any of them, uchardet's letter
// statistics judge better than validity can; it looks at the first few MiB.
Reading GuessDamaged(std::string_view bytes)
{
    constexpr size_t kLooked = 4 << 20;
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), std::min(bytes.size(), kLooked)) != 0)
        return Reading::Cp932;
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    if (std::strcmp(charset, "UTF-8") == 0)
        return Reading::Utf8;
    if (std::strcmp(charset, "EUC-JP") == 0)
        return Reading::EucJp;
    return Reading::Cp932;
}

} // namespace

Reading DetectReading(std::string_view bytes)
{
    if (!HasHighByte(bytes))
        return Reading::Cp932;
    if (TextCodec::ForReading(Reading::Utf8).IsValid(bytes))
        return Reading::Utf8;
    const bool euc = TextCodec::ForReading(Reading::EucJp).IsValid(bytes);
    if (euc && !PlausibleAsCp932(bytes))
        return Reading::EucJp;
    if (euc || TextCodec::ForReading(Reading::Cp932).IsValid(bytes))
        return Reading::Cp932;
    return GuessDamaged(bytes);
}

const char* ReadingName(Reading reading)
{
    switch (reading) {
    case Reading::Utf8: return "UTF-8";
    case Reading::EucJp: return "EUC";
    case Reading::Cp932: break;
    }
    return "SJIS";
}
