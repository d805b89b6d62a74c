// The codec on arbitrary bytes, and on arbitrary UTF-16 as the editor might hand it back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/cp932_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string text = codec.Decode(bytes);
    FuzzCheck(codec.Encode(text) == bytes, "Encode(Decode(b)) == b");
    FuzzCheck(codec.EncodedLength(text) == size, "EncodedLength(Decode(b)) == b.size()");
    FuzzCheck(codec.Sanitize(text) == text, "Sanitize leaves a decoded text unchanged");

    // The same bytes read as UTF-16 units: lone surrogates, unassigned characters and
    // escapes that the editor never made must still encode without harm.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const std::string encoded = codec.Encode(units);
    FuzzCheck(codec.EncodedLength(units) == encoded.size(), "EncodedLength(t) == Encode(t).size()");
    const std::u16string sanitized = codec.Sanitize(units);
    FuzzCheck(codec.Encode(sanitized) == encoded, "Encode(Sanitize(t)) == Encode(t)");
    FuzzCheck(codec.Sanitize(sanitized) == sanitized, "Sanitize is idempotent");
    return 0;
}
