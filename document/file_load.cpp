#include "document/file_load.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "document/text_form.h"

namespace {

using Builder = TextBuffer::Builder;
using Stretch = Builder::Stretch;

constexpr char kLineFeed = '\n';

void CheckReading(ReadingDetector& detector, std::string_view text)
{
    if (detector.Wants())
        detector.Feed(text);
}

// A converter's output into a builder or one of its stretches.
template <typename Into>
struct IntoRoom : FileTextConverter::Sink {
    explicit IntoRoom(Into& into) : into(into) {}
    std::span<char> Room() override { return into.Room(); }
    void Filled(size_t count) override { into.Filled(count); }
    Into& into;
};

// A file of a few megabytes: converted as it is read, on this thread, cut and checked beside
// it on the builder's.
BOOL LoadInOne(CFile& file, size_t limit, Builder& text, ReadingDetector& detector, std::optional<size_t> size)
{
    text.Watch([&detector](std::string_view piece) { CheckReading(detector, piece); });
    IntoRoom<Builder> into(text);
    FileTextConverter converter(into);
    if (size)
        text.Reserve(*size);
    if (!file.ReadPieces(limit, [&converter](std::string_view piece) { return converter.Feed(piece); }))
        return FALSE;
    converter.Finish();
    text.Wait();
    text.Watch({});
    return TRUE;
}

// A large file's load: the file is cut into pieces at fixed offsets, and each converter reads
// its piece itself, into a buffer of its own, then measures it, takes its stretch of the text
// in the file's order, converts it there, cuts it into blocks and checks it, all while the
// piece is in its cache. The calling thread joins the stretches in order as they are done.
class ThreadedLoad {
public:
    ThreadedLoad(Builder& text, const FileLoadShape& shape, unsigned converters)
        : m_text(text), m_pieceBytes(shape.pieceBytes)
    {
        try {
            for (unsigned count = 0; count < converters; ++count)
                m_converters.emplace_back([this] { Convert(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~ThreadedLoad() { Stop(); }
    ThreadedLoad(const ThreadedLoad&) = delete;
    ThreadedLoad& operator=(const ThreadedLoad&) = delete;

    BOOL Run(const CFile& file, size_t limit, ReadingDetector& detector);

private:
    struct Piece {
        size_t index = 0;
        std::uint64_t offset = 0;
        // Filled in by its converter:
        size_t read = 0;        // bytes read at offset
        FileTextMeasure measure;
        bool last = false;      // it holds the file's end or its end-of-file byte
        char lastTaken = 0;
        bool skipped = false;   // not in the text: it follows the end-of-file byte or a failure
        Stretch stretch;
        // The text up to its first LF ends a line begun before it; the rest is checked apart.
        size_t headLength = 0;
        std::optional<ReadingDetector> checks;  // none when it holds no LF
        std::exception_ptr failure;
        bool done = false;  // its converter is done with it
    };

    // What the pieces joined so far hold.
    struct Joined {
        bool ended = false;  // the file's end, or its end-of-file byte: what follows does not count
        bool taken = false;  // any byte of the file
        char lastTaken = 0;
    };

    void Convert();
    // Joins a converted piece to the text: false when it shows the file is too large.
    bool Join(Piece& piece, size_t limit, ReadingDetector& detector, Joined& text);
    // buffer: the converter's own, made at its first piece.
    void ConvertPiece(Piece& piece, std::unique_ptr<char[]>& buffer);
    // Waits for the piece's turn, then takes its stretch, unless it is not to be in the text.
    void TakeTurn(Piece& piece);
    // Checks the converted piece for its reading, as far as it can be apart from the others.
    void CheckApart(Piece& piece, char before);
    void Stop() noexcept;

    Builder& m_text;
    const size_t m_pieceBytes;
    const CFile* m_file = nullptr;
    std::vector<std::thread> m_converters;

    std::mutex m_mutex;
    std::condition_variable m_work;      // a piece to convert, or the end
    std::condition_variable m_turned;    // the next piece may take its stretch
    std::condition_variable m_progress;  // a piece converted
    std::deque<Piece> m_pieces;          // every piece given, in order
    std::deque<Piece*> m_queue;          // those no converter took yet
    size_t m_turn = 0;       // the piece whose stretch comes next
    size_t m_converted = 0;  // pieces done with, converted or skipped
    bool m_ended = false;    // a piece held the file's end or its end-of-file byte
    bool m_failed = false;   // a piece failed, or the load stops early
    bool m_stopping = false;
};

void ThreadedLoad::Convert()
{
    std::unique_ptr<char[]> buffer;
    while (true) {
        Piece* piece = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            piece = m_queue.front();
            m_queue.pop_front();
        }
        ConvertPiece(*piece, buffer);
        {
            const std::lock_guard lock(m_mutex);
            piece->done = true;
            ++m_converted;
        }
        m_progress.notify_all();
    }
}

void ThreadedLoad::ConvertPiece(Piece& piece, std::unique_ptr<char[]>& buffer)
{
    std::string_view bytes;
    char before = 0;
    try {
        // The byte in front of the piece is read with it: a LF after a CR gains nothing.
        const size_t front = piece.offset > 0 ? 1 : 0;
        if (!buffer)
            buffer = std::make_unique_for_overwrite<char[]>(m_pieceBytes + 1);
        char* const room = buffer.get();
        const size_t read = m_file->ReadAt(piece.offset - front, room, static_cast<UINT>(m_pieceBytes + front));
        piece.read = read > front ? read - front : 0;
        before = front > 0 && read > 0 ? room[0] : 0;
        bytes = std::string_view(room + front, piece.read);
        piece.measure = MeasureFileText(bytes, before);
        piece.last = piece.measure.ended || piece.read < m_pieceBytes;
        if (piece.measure.taken > 0)
            piece.lastTaken = bytes[piece.measure.taken - 1];
    } catch (...) {
        piece.failure = std::current_exception();
    }
    TakeTurn(piece);
    if (piece.skipped)
        return;
    try {
        IntoRoom<Stretch> into(piece.stretch);
        FileTextConverter converter(into, before);
        converter.Feed(bytes);
        piece.stretch.Cut();
        CheckApart(piece, before);
    } catch (...) {
        piece.failure = std::current_exception();
        const std::lock_guard lock(m_mutex);
        m_failed = true;
    }
}

void ThreadedLoad::TakeTurn(Piece& piece)
{
    {
        // Pieces are taken from the queue in order, so the one whose turn it is was taken by a
        // converter that is not waiting here, and every piece takes its turn, failed or not.
        std::unique_lock lock(m_mutex);
        m_turned.wait(lock, [this, &piece] { return m_turn == piece.index; });
        m_failed = m_failed || piece.failure;
        piece.skipped = m_ended || m_failed;
        if (!piece.skipped) {
            try {
                piece.stretch = m_text.TakeStretch(piece.measure.length);
            } catch (...) {
                piece.failure = std::current_exception();
                piece.skipped = true;
                m_failed = true;
            }
        }
        m_ended = m_ended || (!piece.skipped && piece.last);
        ++m_turn;
    }
    m_turned.notify_all();
}

void ThreadedLoad::CheckApart(Piece& piece, char before)
{
    // Every reading's characters end at a LF, so the piece's text after its first LF is
    // checked apart; what comes before it is checked in order as the pieces are joined.
    const std::vector<std::string_view> written = piece.stretch.Written();
    size_t from = 0;
    bool found = piece.offset == 0 || before == kLineFeed;
    for (size_t place = 0; place < written.size() && !found; ++place) {
        const size_t lineFeed = written[place].find(kLineFeed);
        found = lineFeed != std::string_view::npos;
        from += found ? lineFeed + 1 : written[place].size();
    }
    if (!found)
        return;
    piece.headLength = from;
    piece.checks.emplace();
    for (std::string_view text : written) {
        const size_t head = std::min(from, text.size());
        CheckReading(*piece.checks, text.substr(head));
        from -= head;
    }
}

void ThreadedLoad::Stop() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_failed = true;
    }
    m_work.notify_all();
    for (std::thread& converter : m_converters)
        if (converter.joinable())
            converter.join();
}

BOOL ThreadedLoad::Run(const CFile& file, size_t limit, ReadingDetector& detector)
{
    m_file = &file;
    // Pieces are given a few ahead of the converters, and no further, so that a file that
    // ends early (or grows) costs no more than a few reads past its end. Meanwhile the pieces
    // converted are joined here, in order.
    const size_t ahead = 2 * m_converters.size();
    bool giving = true;
    size_t joined = 0;
    Joined text;
    while (true) {
        Piece* ready = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_progress.wait(lock, [&] {
                return (joined < m_pieces.size() && m_pieces[joined].done) || (!giving && joined == m_pieces.size())
                       || (giving && (m_pieces.size() - m_converted < ahead || m_ended || m_failed));
            });
            if (joined < m_pieces.size() && m_pieces[joined].done) {
                ready = &m_pieces[joined++];
            } else if (giving) {
                const std::uint64_t offset = std::uint64_t{m_pieces.size()} * m_pieceBytes;
                // A piece that starts past the limit could only show that the file is too large.
                if (m_ended || m_failed || offset > limit) {
                    giving = false;
                    continue;
                }
                m_pieces.push_back(Piece{});
                m_pieces.back().index = m_pieces.size() - 1;
                m_pieces.back().offset = offset;
                m_queue.push_back(&m_pieces.back());
                lock.unlock();
                m_work.notify_one();
                continue;
            } else {
                break;
            }
        }
        if (!Join(*ready, limit, detector, text))
            return FALSE;
    }
    // Pieces are given up to the limit, and the last of them read past it unless the file
    // ended first, so the text is whole here.
    // A CR right before the end is an ordinary byte of the last line, so only a final LF
    // spares the last line its own CR LF.
    if (text.taken && text.lastTaken != kLineFeed) {
        m_text.Append("\r\n");
        CheckReading(detector, "\r\n");
    }
    return TRUE;
}

bool ThreadedLoad::Join(Piece& piece, size_t limit, ReadingDetector& detector, Joined& text)
{
    // Past the text's end nothing counts, a failure to read it neither.
    if (text.ended)
        return true;
    if (piece.failure)
        std::rethrow_exception(piece.failure);
    // More than the limit before any end-of-file byte: too large, as a reading in one says.
    if (piece.offset + piece.measure.taken > limit)
        return false;
    text.ended = piece.last;
    // What the piece could not check apart, up to its first LF, or all of it.
    size_t head = piece.checks ? piece.headLength : std::string_view::npos;
    for (std::string_view written : piece.stretch.Written()) {
        if (head == 0)
            break;
        CheckReading(detector, written.substr(0, head));
        if (head != std::string_view::npos)
            head -= std::min(head, written.size());
    }
    if (piece.checks)
        detector.Follow(std::move(*piece.checks));
    // The converters take their stretches from the same builder meanwhile, which Join allows.
    m_text.Join(std::move(piece.stretch));
    if (piece.measure.taken > 0) {
        text.taken = true;
        text.lastTaken = piece.lastTaken;
    }
    return true;
}

unsigned ConvertersFor(const FileLoadShape& shape)
{
    if (shape.converters > 0)
        return shape.converters;
    // One for each processor but the one that joins, and two even on two: the converters
    // spend much of their time in the kernel, reading the file and faulting memory in.
    return std::clamp(std::thread::hardware_concurrency(), 3u, 9u) - 1;
}

} // namespace

BOOL LoadFileText(CFile& file, size_t limit, TextBuffer::Builder& text, ReadingDetector& detector,
                  const FileLoadShape& shape)
{
    std::optional<size_t> size;
    if (const std::optional<FileIdentity>& opened = file.GetIdentity(); opened && opened->size >= 0) {
        // A file too large to load is refused before anything is made ready for it.
        if (static_cast<size_t>(opened->size) > limit)
            return FALSE;
        size = static_cast<size_t>(opened->size);
    }
    if (size && *size >= shape.threadedFrom) {
        std::unique_ptr<ThreadedLoad> load;
        try {
            load = std::make_unique<ThreadedLoad>(text, shape, ConvertersFor(shape));
        } catch (const std::system_error&) {
            // No threads to be had: the file is converted here.
        }
        if (load) {
            text.Expect(*size);
            const BOOL fits = load->Run(file, limit, detector);
            load.reset();
#if defined(__GLIBC__)
            // The converters' threads leave what they allocated (their buffers, their pieces'
            // blocks before the join, their checks) free in malloc arenas of their own, about
            // 5 % of the text.
            ::malloc_trim(0);
#endif
            return fits;
        }
    }
    return LoadInOne(file, limit, text, detector, size);
}
