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

bool FileTextConverter::Feed(std::string_view fileBytes)
{
    if (m_ended)
        return false;
    const char* begin = fileBytes.data();
    const char* end = begin + fileBytes.size();
    if (const char* endOfFile = FindByte(begin, end, kEndOfFile)) {
        end = endOfFile;
        m_ended = true;
    }
    if (begin == end)
        return !m_ended;
    // CR LF pairs pass as they stand, in runs of lines; a lone LF becomes CR LF.
    const char* run = begin;
    for (const char* lineFeed = begin; (lineFeed = FindByte(lineFeed, end, kLineFeed)); ++lineFeed) {
        const char before = lineFeed == begin ? m_last : lineFeed[-1];
        if (before != kCarriageReturn) {
            m_out.Write(std::string_view(run, static_cast<size_t>(lineFeed - run)));
            m_out.Write("\r\n");
            run = lineFeed + 1;
        }
    }
    if (run != end)
        m_out.Write(std::string_view(run, static_cast<size_t>(end - run)));
    m_last = end[-1];
    m_taken = true;
    return !m_ended;
}

void FileTextConverter::Finish()
{
    // A CR right before the end is an ordinary byte of the last line, so only a final LF
    // spares the last line its own CR LF.
    if (m_taken && m_last != kLineFeed)
        m_out.Write("\r\n");
    m_taken = false;
}

CString FileBytesToText(std::string_view fileBytes)
{
    const char* begin = fileBytes.data();
    const char* end = begin + fileBytes.size();
    if (const char* endOfFile = FindByte(begin, end, kEndOfFile))
        end = endOfFile;
    CString text;
    if (begin == end)
        return text;
    // Sized exactly up front, so the copy is one pass of block moves with no regrowth.
    text.resize(static_cast<size_t>(end - begin) + CountLoneLineFeeds(begin, end) + (end[-1] == kLineFeed ? 0 : 2));
    struct Into : FileTextConverter::Sink {
        explicit Into(char* start) : out(start) {}
        void Write(std::string_view piece) override
        {
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        }
        char* out;
    } into(text.data());
    FileTextConverter converter(into);
    converter.Feed(std::string_view(begin, static_cast<size_t>(end - begin)));
    converter.Finish();
    return text;
}

bool FileBytesConverter::Feed(std::string_view text)
{
    if (m_stopped)
        return false;
    if (m_form == SaveForm::Windows) {
        m_stopped = !text.empty() && !m_out(text);
        return !m_stopped;
    }
    // Every CR goes, so a CR LF split between two pieces needs nothing of the piece before.
    const char* from = text.data();
    const char* end = from + text.size();
    while (!m_stopped && from != end) {
        const char* carriageReturn = FindByte(from, end, kCarriageReturn);
        const char* runEnd = carriageReturn ? carriageReturn : end;
        if (runEnd != from)
            m_stopped = !m_out(std::string_view(from, static_cast<size_t>(runEnd - from)));
        from = carriageReturn ? carriageReturn + 1 : end;
    }
    return !m_stopped;
}

bool FileBytesConverter::Finish()
{
    if (!m_stopped && m_form == SaveForm::Windows)
        m_stopped = !m_out(std::string_view(&kEndOfFile, 1));
    return !m_stopped;
}

CString TextToFileBytes(std::string_view text, SaveForm form)
{
    CString fileBytes;
    fileBytes.reserve(text.size() + 1);
    FileBytesConverter converter(form, [&fileBytes](std::string_view piece) {
        fileBytes.append(piece);
        return true;
    });
    converter.Feed(text);
    converter.Finish();
    return fileBytes;
}
