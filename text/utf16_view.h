#pragma once
// The UTF-16 units of a Qt string, as the codec takes them.

#include <QString>
#include <string_view>

inline std::u16string_view Utf16View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}
