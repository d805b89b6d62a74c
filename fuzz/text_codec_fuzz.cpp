// The codec of each reading on arbitrary bytes, and on arbitrary UTF-16 as the editor might
// hand it back; the detection on the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/reading.h"
#include "text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Reading detected = DetectReading(bytes);
    FuzzCheck(detected == Reading::Cp932 || detected == Reading::Utf8 || detected == Reading::EucJp,
              "DetectReading gives a reading");

    // The same bytes read as UTF-16 units: lone surrogates, unassigned characters and
    // escapes that the editor never made must still encode without harm.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);

    for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp}) {
        const TextCodec& codec = TextCodec::ForReading(reading);
        const std::u16string text = codec.Decode(bytes);
        FuzzCheck(codec.Encode(text) == bytes, "Encode(Decode(b)) == b");
        FuzzCheck(codec.EncodedLength(text) == size, "EncodedLength(Decode(b)) == b.size()");
        FuzzCheck(codec.Sanitize(text) == text, "Sanitize leaves a decoded text unchanged");

        // Decoding character by character gives the whole decoding (of a prefix, which keeps
        // long inputs fast).
        const std::string_view head = bytes.substr(0, 512);
        std::u16string pieces;
        for (size_t at = 0; at < head.size();) {
            const size_t length = codec.CharacterLength(head, at);
            FuzzCheck(length >= 1 && length <= 4 && at + length <= head.size(), "CharacterLength in range");
            pieces += codec.Decode(head.substr(at, length));
            at += length;
        }
        FuzzCheck(pieces == codec.Decode(head), "Decode character by character == Decode");

        const std::string encoded = codec.Encode(units);
        FuzzCheck(codec.EncodedLength(units) == encoded.size(), "EncodedLength(t) == Encode(t).size()");
        const std::u16string sanitized = codec.Sanitize(units);
        FuzzCheck(codec.Encode(sanitized) == encoded, "Encode(Sanitize(t)) == Encode(t)");
        FuzzCheck(codec.Sanitize(sanitized) == sanitized, "Sanitize is idempotent");
    }
    return 0;
}
