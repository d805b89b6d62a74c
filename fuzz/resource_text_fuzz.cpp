// The resource parsers on arbitrary text: a malformed file is a ParseError, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/resource_text.h"

namespace {

template <typename Parse>
void ParseOrReject(Parse parse, std::string_view text)
{
    try {
        parse(text);
    } catch (const res::ParseError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseOrReject(res::ParseStringTable, text);
    ParseOrReject(res::ParseMenus, text);
    ParseOrReject(res::ParseAccelerators, text);
    ParseOrReject(res::ParseToolbars, text);
    ParseOrReject(res::ParseDialogs, text);
    return 0;
}
