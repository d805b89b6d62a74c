#pragma once
// The platform's 8-bit string: bytes as they stand, no encoding assumed.
// Paths hold the file system's bytes; user-visible texts hold UTF-8.

#include <cstdarg>
#include <string>
#include <string_view>

class CString : public std::string {
public:
    using std::string::string;
    CString() = default;
    CString(const std::string& s) : std::string(s) {}
    CString(std::string&& s) noexcept : std::string(std::move(s)) {}
    CString(std::string_view s) : std::string(s) {}

    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }

    // printf-style formatting, as the platform's wsprintf/Format.
    static CString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

inline CString CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    CString result;
    if (length > 0) {
        result.resize(static_cast<size_t>(length));
        vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}
