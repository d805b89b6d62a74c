// The two conversions between a file's bytes and the document's text.
#include "doc/text_form.h"

#include <cstring>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

const char* FindByte(const char* from, const char* end, char byte)
{
    if (from == end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
}

// The LFs that have no CR before them: each of them gains one.
size_t CountLoneLineFeeds(const char* begin, const char* end)
{
    size_t count = 0;
    for (const char* from = begin; const char* lineFeed = FindByte(from, end, kLineFeed);
         from = lineFeed + 1) {
        if (lineFeed == begin || lineFeed[-1] != kCarriageReturn)
            ++count;
    }
    return count;
}

} // namespace

CString FileBytesToText(std::string_view fileBytes)
{
    const char* begin = fileBytes.data();
    const char* end = begin + fileBytes.size();
    if (const char* endOfFile = FindByte(begin, end, kEndOfFile))
        end = endOfFile;

    CString text;
    if (begin == end)
        return text;
    // A CR right before the end is an ordinary byte of the last line, so only a final LF
    // spares the last line its own CR LF.
    const bool endsWithLineEnd = end[-1] == kLineFeed;
    // Sized exactly up front, so the copy is one pass of block moves with no regrowth.
    text.resize(static_cast<size_t>(end - begin) + CountLoneLineFeeds(begin, end)
                + (endsWithLineEnd ? 0 : 2));
    char* out = text.data();

    // CR LF pairs are copied as they stand; a lone LF becomes CR LF.
    const char* lineStart = begin;
    while (const char* lineFeed = FindByte(lineStart, end, kLineFeed)) {
        const bool hasCarriageReturn = lineFeed != begin && lineFeed[-1] == kCarriageReturn;
        const size_t lineLength = static_cast<size_t>(lineFeed - lineStart);
        std::memcpy(out, lineStart, lineLength);
        out += lineLength;
        if (!hasCarriageReturn)
            *out++ = kCarriageReturn;
        *out++ = kLineFeed;
        lineStart = lineFeed + 1;
    }
    if (!endsWithLineEnd) {
        const size_t lineLength = static_cast<size_t>(end - lineStart);
        std::memcpy(out, lineStart, lineLength);
        out += lineLength;
        *out++ = kCarriageReturn;
        *out++ = kLineFeed;
    }
    return text;
}

CString TextToFileBytes(std::string_view text, SaveForm form)
{
    CString fileBytes;
    if (form == SaveForm::Windows) {
        fileBytes.reserve(text.size() + 1);
        fileBytes.append(text);
        fileBytes.push_back(kEndOfFile);
        return fileBytes;
    }

    const char* from = text.data();
    const char* end = from + text.size();
    fileBytes.reserve(text.size());
    while (const char* carriageReturn = FindByte(from, end, kCarriageReturn)) {
        fileBytes.append(from, carriageReturn);
        from = carriageReturn + 1;
    }
    fileBytes.append(from, end);
    return fileBytes;
}
