// The two conversions between a file's bytes and the document's text.
#include "document/text_form.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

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

// The LFs that have no CR before them, each of which gains one; before is the byte in front
// of begin. In whole vectors where it can.
size_t CountLoneLineFeeds(const char* begin, const char* end, char before)
{
    if (begin == end)
        return 0;
    size_t count = *begin == kLineFeed && before != kCarriageReturn;
    const char* at = begin + 1;
#if defined(__SSE2__)
    // Each byte beside the one before it, sixteen at a time; each lane counts up to 255 LFs
    // before the lanes are summed.
    const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
    const __m128i carriageReturns = _mm_set1_epi8(kCarriageReturn);
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 16) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && end - at >= 16; ++round, at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            // A lone LF is all ones, -1: subtracting it counts it.
            lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(_mm_cmpeq_epi8(previous, carriageReturns),
                                                         _mm_cmpeq_epi8(here, lineFeeds)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; at != end; ++at)
        count += *at == kLineFeed && at[-1] != kCarriageReturn;
    return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TAVIX_SHUFFLED_LINE_FEEDS 1

// For each set of lone LFs in 8 bytes: the shuffle that puts a CR before each (lane 8 holds
// a CR), and the length of what comes out.
struct LineFeedShuffles {
    alignas(16) unsigned char control[256][16];
    unsigned char length[256];
};

constexpr LineFeedShuffles MakeLineFeedShuffles()
{
    LineFeedShuffles shuffles{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned out = 0;
        for (unsigned at = 0; at < 8; ++at) {
            if (mask >> at & 1)
                shuffles.control[mask][out++] = 8;
            shuffles.control[mask][out++] = static_cast<unsigned char>(at);
        }
        shuffles.length[mask] = static_cast<unsigned char>(out);
        for (; out < 16; ++out)
            shuffles.control[mask][out] = 0x80;
    }
    return shuffles;
}

constexpr LineFeedShuffles kLineFeedShuffles = MakeLineFeedShuffles();

struct Expanded {
    const char* in;
    char* out;
};

// The conversion of whole 16-byte vectors without a branch per line: each half of a vector
// is shuffled out with a CR before each lone LF. It stops before a vector that holds the
// end-of-file byte, and where out has less than two vectors of room; before is the byte in
// front of in.
__attribute__((target("ssse3"))) Expanded ShuffleLineFeeds(const char* in, const char* end, char* out, char* outEnd, char before)
{
    const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
    const __m128i carriageReturns = _mm_set1_epi8(kCarriageReturn);
    const __m128i endsOfFile = _mm_set1_epi8(kEndOfFile);
    unsigned carriageReturnBefore = before == kCarriageReturn;
    while (end - in >= 16 && outEnd - out >= 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, endsOfFile)) != 0)
            break;
        const auto lineFeedBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
        const auto carriageReturnBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriageReturns)));
        const unsigned lone = lineFeedBits & ~(carriageReturnBits << 1 | carriageReturnBefore);
        carriageReturnBefore = carriageReturnBits >> 15;
        const unsigned low = lone & 0xFF;
        const unsigned high = lone >> 8;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_unpacklo_epi64(bytes, carriageReturns),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kLineFeedShuffles.control[low]))));
        out += kLineFeedShuffles.length[low];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_unpackhi_epi64(bytes, carriageReturns),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kLineFeedShuffles.control[high]))));
        out += kLineFeedShuffles.length[high];
        in += 16;
    }
    return {in, out};
}

bool CanShuffle()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

void FileTextConverter::ShuffleWholeVectors()
{
#if defined(TAVIX_SHUFFLED_LINE_FEEDS)
    if (m_end - m_run < 32 || !CanShuffle() || std::memchr(m_run, kEndOfFile, 16))
        return;
    if (m_roomEnd - m_at < 32) {
        Flush();
        const std::span<char> room = m_out.Room();
        m_roomStart = m_at = room.data();
        m_roomEnd = m_at + room.size();
    }
    const Expanded done = ShuffleLineFeeds(m_run, m_end, m_at, m_roomEnd, m_run == m_begin ? m_last : m_run[-1]);
    m_run = done.in;
    m_at = done.out;
#endif
}

void FileTextConverter::PutAcrossRooms(const char* bytes, size_t count)
{
    while (count > 0) {
        if (m_at == m_roomEnd) {
            Flush();
            const std::span<char> room = m_out.Room();
            m_roomStart = m_at = room.data();
            m_roomEnd = m_at + room.size();
        }
        const size_t taken = std::min(count, static_cast<size_t>(m_roomEnd - m_at));
        std::memcpy(m_at, bytes, taken);
        m_at += taken;
        bytes += taken;
        count -= taken;
    }
}

void FileTextConverter::Flush()
{
    if (m_at != m_roomStart)
        m_out.Filled(static_cast<size_t>(m_at - m_roomStart));
    m_roomStart = m_at = m_roomEnd = nullptr;
}

void FileTextConverter::TakeLineFeed(const char* lineFeed)
{
    const char before = lineFeed == m_begin ? m_last : lineFeed[-1];
    if (before == kCarriageReturn)
        return;
    const auto count = static_cast<size_t>(lineFeed - m_run);
#if defined(__SSE2__)
    // A line of a few dozen bytes is moved in whole vectors, which may read on into the piece
    // and write on into the room, both of which are ours; memcpy would cost a call per line.
    if (count <= kShortRun && m_end - m_run >= static_cast<std::ptrdiff_t>(kShortRun)
        && m_roomEnd - m_at >= static_cast<std::ptrdiff_t>(kShortRun + 2)) {
        // All four vectors whatever the length: a loop by it would mispredict line by line.
        static_assert(kShortRun == 64);
        const auto* const from = reinterpret_cast<const __m128i*>(m_run);
        auto* const to = reinterpret_cast<__m128i*>(m_at);
        const __m128i first = _mm_loadu_si128(from);
        const __m128i second = _mm_loadu_si128(from + 1);
        const __m128i third = _mm_loadu_si128(from + 2);
        const __m128i fourth = _mm_loadu_si128(from + 3);
        _mm_storeu_si128(to, first);
        _mm_storeu_si128(to + 1, second);
        _mm_storeu_si128(to + 2, third);
        _mm_storeu_si128(to + 3, fourth);
        m_at += count;
    } else {
        Put(m_run, count);
    }
#else
    Put(m_run, count);
#endif
    PutLineEnd();
    m_run = lineFeed + 1;
}

bool FileTextConverter::Feed(std::string_view fileBytes)
{
    if (m_ended)
        return false;
    m_begin = m_run = fileBytes.data();
    m_end = m_begin + fileBytes.size();
    // CR LF pairs pass as they stand, in runs of lines; a lone LF becomes CR LF. One pass
    // finds both the LFs and the end-of-file byte.
    ShuffleWholeVectors();
    const char* at = m_run;
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
    const __m128i endsOfFile = _mm_set1_epi8(kEndOfFile);
    for (; at + 16 <= m_end; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
        const auto endOfFile = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, endsOfFile)));
        if (endOfFile != 0) {
            const int stop = std::countr_zero(endOfFile);
            found &= (1u << stop) - 1;
            m_end = at + stop;
            m_ended = true;
        }
        for (; found != 0; found &= found - 1)
            TakeLineFeed(at + std::countr_zero(found));
        if (m_ended)
            break;
    }
#endif
    if (!m_ended) {
        if (const char* endOfFile = FindByte(at, m_end, kEndOfFile)) {
            m_end = endOfFile;
            m_ended = true;
        }
        for (const char* lineFeed = at; (lineFeed = FindByte(lineFeed, m_end, kLineFeed)); ++lineFeed)
            TakeLineFeed(lineFeed);
    }
    if (m_begin == m_end)
        return !m_ended;
    if (m_run != m_end)
        Put(m_run, static_cast<size_t>(m_end - m_run));
    Flush();
    m_last = m_end[-1];
    m_taken = true;
    return !m_ended;
}

void FileTextConverter::Finish()
{
    // A CR right before the end is an ordinary byte of the last line, so only a final LF
    // spares the last line its own CR LF.
    if (m_taken && m_last != kLineFeed) {
        PutLineEnd();
        Flush();
    }
    m_taken = false;
}

FileTextMeasure MeasureFileText(std::string_view fileBytes, char before)
{
    const char* begin = fileBytes.data();
    const char* end = begin + fileBytes.size();
    FileTextMeasure measure;
    if (const char* endOfFile = FindByte(begin, end, kEndOfFile)) {
        end = endOfFile;
        measure.ended = true;
    }
    measure.taken = static_cast<size_t>(end - begin);
    measure.length = measure.taken + CountLoneLineFeeds(begin, end, before);
    return measure;
}

CString FileBytesToText(std::string_view fileBytes)
{
    const FileTextMeasure measure = MeasureFileText(fileBytes, 0);
    CString text;
    if (measure.taken == 0)
        return text;
    // Sized exactly up front, so the copy is one pass of block moves with no regrowth.
    text.resize(measure.length + (fileBytes[measure.taken - 1] == kLineFeed ? 0 : 2));
    struct Into : FileTextConverter::Sink {
        Into(char* start, char* end) : out(start), end(end) {}
        std::span<char> Room() override { return {out, end}; }
        void Filled(size_t count) override { out += count; }
        char* out;
        char* end;
    } into(text.data(), text.data() + text.size());
    FileTextConverter converter(into);
    converter.Feed(fileBytes.substr(0, measure.taken));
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
