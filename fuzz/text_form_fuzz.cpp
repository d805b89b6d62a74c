// Loading and saving in both forms, on arbitrary file bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document/text_form.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/converted_apart.h"

namespace {

size_t CountByte(std::string_view bytes, char byte)
{
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), byte));
}

// Every CR of the text is the first half of a CR LF.
bool HasOnlyLineEndCarriageReturns(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
    }
    return true;
}

// Saving any text, whether or not a load made it.
void CheckSaveForms(std::string_view text)
{
    const CString unixBytes = TextToFileBytes(text, SaveForm::Unix);
    FuzzCheck(CountByte(unixBytes, '\r') == 0, "UNIX form holds no 0x0D");
    FuzzCheck(unixBytes.size() == text.size() - CountByte(text, '\r'),
              "UNIX form leaves out the CRs and nothing else");

    const CString windowsBytes = TextToFileBytes(text, SaveForm::Windows);
    FuzzCheck(!windowsBytes.empty() && windowsBytes.back() == '\x1A',
              "Windows form ends with 0x1A");
    FuzzCheck(CountByte(windowsBytes, '\x1A') == CountByte(text, '\x1A') + 1,
              "Windows form adds exactly one 0x1A");
    FuzzCheck(std::string_view(windowsBytes).substr(0, text.size()) == text,
              "Windows form keeps the text unchanged");
}

// The text of the file read in pieces of the given sizes, the last piece the rest.
CString ConvertedInPieces(std::string_view fileBytes, size_t first, size_t second)
{
    // Rooms of a few bytes, so that the text is cut across rooms everywhere.
    struct Into : FileTextConverter::Sink {
        std::span<char> Room() override
        {
            room.assign(1 + text.size() % 5, '\0');
            return room;
        }
        void Filled(size_t count) override { text.append(room.data(), count); }
        std::string room;
        CString text;
    } into;
    FileTextConverter converter(into);
    first = std::min(first, fileBytes.size());
    second = std::min(second, fileBytes.size() - first);
    converter.Feed(fileBytes.substr(0, first));
    converter.Feed(fileBytes.substr(first, second));
    converter.Feed(fileBytes.substr(first + second));
    converter.Finish();
    return into.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
    const CString text = FileBytesToText(fileBytes);

    FuzzCheck(CountByte(text, '\x1A') == 0, "a loaded text holds no 0x1A");
    FuzzCheck(text.empty() || std::string_view(text).ends_with("\r\n"),
              "a loaded text is empty or ends with CR LF");
    FuzzCheck(FileBytesToText(text) == text, "loading a loaded text changes nothing");
    FuzzCheck(FileBytesToText(TextToFileBytes(text, SaveForm::Windows)) == text,
              "saved in Windows form and loaded again gives the same text");
    if (HasOnlyLineEndCarriageReturns(text)) {
        FuzzCheck(FileBytesToText(TextToFileBytes(text, SaveForm::Unix)) == text,
                  "saved in UNIX form and loaded again gives the same text when every CR ends a line");
    }

    // Read in pieces, cut where the bytes' first two values say, the file gives the same text.
    const size_t first = size > 0 ? data[0] : 0;
    const size_t second = size > 1 ? data[1] : 0;
    FuzzCheck(ConvertedInPieces(fileBytes, first, second) == text, "a file read in pieces gives the same text");
    const size_t cut = std::min(first, fileBytes.size());
    FuzzCheck(ConvertedApart({fileBytes.substr(0, cut), fileBytes.substr(cut)}) == std::optional<std::string>(text),
              "a file converted apart in two measured pieces gives the same text");

    CheckSaveForms(text);
    CheckSaveForms(fileBytes);
    return 0;
}
