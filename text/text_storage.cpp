#include "text/text_storage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blocks are cut to kBlockTarget bytes and split when an insertion takes one past
// kBlockMax, so an edit moves at most kBlockMax bytes. A block that erasing left below
// kBlockSmall joins a neighbour, which keeps the number of blocks proportional to the text.
constexpr size_t kBlockTarget = TextStorage::Builder::kBlockBytes;
constexpr size_t kBlockMax = 2 * kBlockTarget;
constexpr size_t kBlockSmall = kBlockTarget / 4;
// A load's chunks are this large, but for its last.
constexpr size_t kLargestChunk = size_t{8} << 20;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// The CR LF pairs whose LF lies in bytes; before is the byte in front of them (0 at the start).
size_t CountBreaks(unsigned char before, std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t count = before == kCr && data[0] == kLf;
    size_t at = 1;
#if defined(__SSE2__)
    // Sixteen pairs at a time: each byte beside the one before it. A load counts every block
    // this way, so this is most of what indexing a text costs.
    // Each lane counts up to 255 pairs before the lanes are summed.
    const __m128i lineFeeds = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i carriageReturns = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i zero = _mm_setzero_si128();
    while (at + 16 <= size) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && at + 16 <= size; ++round, at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1));
            // A pair is all ones, -1: subtracting it counts it.
            lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(here, lineFeeds),
                                                      _mm_cmpeq_epi8(previous, carriageReturns)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; at < size; ++at)
        count += data[at] == kLf && data[at - 1] == kCr;
    return count;
}

// Whether a character starts at index at of a block's bytes (at <= size), given an index
// first <= at where one is known to start (1 for a block whose first byte is carried, else 0
// or later), and the byte after the block (-1 at the text's end). The walk back goes no
// further than first.
bool StartsCharacter(std::string_view bytes, size_t first, size_t at, int after)
{
    if (at < first)
        return false;
    const int here = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : after;
    // Back to a sure boundary: the block's first character, or the byte after one that is no
    // lead byte (such a byte ends its character, unless it is the CR of CR LF).
    size_t sure = at;
    while (sure > first && IsCp932LeadByte(static_cast<unsigned char>(bytes[sure - 1])))
        --sure;
    if (sure == at)
        return !(at > first && static_cast<unsigned char>(bytes[at - 1]) == kCr && here == kLf);
    // Lead bytes pair up among themselves, since each is also a trail byte.
    if ((at - sure) % 2 == 0)
        return true;
    return here < 0 || !IsCp932TrailByte(static_cast<unsigned char>(here));
}

} // namespace

//--------------------------------------------------------------------------------------
// Block storage

struct TextStorage::Chunk {
    // The blocks cut from it, the builder still writing into it, and the bytes handed to a
    // builder's indexer not yet cut; counted from both of a load's threads.
    std::atomic<size_t> users = 0;
    size_t size = 0;    // its bytes, a whole number of blocks
    size_t mapped = 0;  // the length of its own mapping, or 0 when it came from the heap

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    // Room for up to bytes (a whole number of blocks, at least one), faulted in now with
    // faultIn, else as it is written; throws std::bad_alloc.
    static Chunk* Make(size_t bytes, bool faultIn = true);
    void Join() noexcept { users.fetch_add(1, std::memory_order_relaxed); }
    void Leave() noexcept
    {
        if (users.fetch_sub(1, std::memory_order_acq_rel) > 1)
            return;
        if (mapped > 0)
            ::munmap(this, mapped);
        else
            ::operator delete(this);
    }
};

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// The size of a chunk for bytes still to come: whole blocks, so that no block is cut across
// two chunks, and at most kLargestChunk.
size_t ChunkBytes(size_t bytes)
{
    return (std::min(bytes, kLargestChunk) + kBlockTarget - 1) / kBlockTarget * kBlockTarget;
}

// Memory of length bytes (a whole number of huge pages) on a huge page boundary, in huge
// pages where the kernel gives them, a tenth of the cost of faulting 4 KiB pages one by one;
// faulted in now with faultIn. Null when there is no memory.
void* MapHugePages(size_t length, bool faultIn)
{
    void* const mapping = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    if (const size_t tail = start + length + kHugePage - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* const room = reinterpret_cast<void*>(aligned);
    ::madvise(room, length, MADV_HUGEPAGE);
    if (faultIn)
        ::madvise(room, length, MADV_POPULATE_WRITE);
    return room;
}

} // namespace

TextStorage::Chunk* TextStorage::Chunk::Make(size_t bytes, bool faultIn)
{
    if (bytes >= kHugePage) {
        // Whole huge pages only, all of them filled: the rest of what was asked for is left to
        // a later, smaller chunk, so that a text of 2.1 MiB does not hold 4 MiB.
        const size_t length = (sizeof(Chunk) + bytes) & ~(kHugePage - 1);
        void* const room = MapHugePages(length, faultIn);
        if (!room)
            throw std::bad_alloc();
        Chunk* const chunk = new (room) Chunk;
        chunk->size = (length - sizeof(Chunk)) / kBlockTarget * kBlockTarget;
        chunk->mapped = length;
        return chunk;
    }
    Chunk* const chunk = new (::operator new(sizeof(Chunk) + bytes)) Chunk;
    chunk->size = bytes;
    if (!faultIn)
        return chunk;
    // Faulted in whole now rather than a page at a time as the load writes it; where the
    // kernel cannot, the writes fault it in as before.
    const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(chunk->Bytes()) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(chunk->Bytes()) + bytes) & ~(pageSize - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    return chunk;
}

char TextStorage::Bytes::s_none[1] = {};

TextStorage::Bytes::Bytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    m_data = static_cast<char*>(::operator new(bytes.size()));
    std::memcpy(m_data, bytes.data(), bytes.size());
    m_size = m_capacity = bytes.size();
}

TextStorage::Bytes::Bytes(Bytes&& other) noexcept
    : m_data(std::exchange(other.m_data, s_none)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_chunk(std::exchange(other.m_chunk, nullptr))
{
}

TextStorage::Bytes& TextStorage::Bytes::operator=(Bytes&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, s_none);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_chunk = std::exchange(other.m_chunk, nullptr);
    }
    return *this;
}

void TextStorage::Bytes::Release() noexcept
{
    if (m_chunk)
        m_chunk->Leave();
    else if (m_capacity > 0)
        ::operator delete(m_data);
    m_data = s_none;
    m_size = 0;
    m_capacity = 0;
    m_chunk = nullptr;
}

void TextStorage::Bytes::insert(size_t at, std::string_view bytes)
{
    if (bytes.empty())
        return;
    const size_t count = bytes.size();
    const bool overlaps = bytes.data() < m_data + m_size && m_data < bytes.data() + count;
    if (m_size + count <= m_capacity && !overlaps) {
        std::memmove(m_data + at + count, m_data + at, m_size - at);
        std::memcpy(m_data + at, bytes.data(), count);
        m_size += count;
        return;
    }
    // Grown as a string grows, so that typing into a block reallocates it rarely; a block in
    // a chunk leaves it here.
    const size_t capacity = std::max(m_size + count, 2 * m_capacity);
    char* const data = static_cast<char*>(::operator new(capacity));
    std::memcpy(data, m_data, at);
    std::memcpy(data + at, bytes.data(), count);
    std::memcpy(data + at + count, m_data + at, m_size - at);
    const size_t size = m_size + count;
    Release();
    m_data = data;
    m_size = size;
    m_capacity = capacity;
}

void TextStorage::Bytes::erase(size_t at, size_t count)
{
    std::memmove(m_data + at, m_data + at + count, m_size - at - count);
    m_size -= count;
}

TextStorage::TextStorage() : m_blocks(1)
{
    RebuildTrees();
}

TextStorage::TextStorage(std::string_view bytes) : TextStorage([bytes] {
    Builder text;
    text.Reserve(bytes.size());
    text.Append(bytes);
    return text;
}())
{
}

TextStorage::TextStorage(Builder&& text, Reading reading)
    : m_reading(reading), m_codec(reading == Reading::Cp932 ? nullptr : &TextCodec::ForReading(reading))
{
    text.StopSupply();
    text.Wait();
    text.DropChunk();
    if (text.m_blocks.empty())
        text.m_blocks.emplace_back();
    m_byteTree.reserve(text.m_blocks.size() + 1);
    m_breakTree.reserve(text.m_blocks.size() + 1);
    // Nothing below can fail: the builder keeps its blocks until here.
    m_blocks.swap(text.m_blocks);
    m_length = std::exchange(text.m_length, 0);
    for (const Block& block : m_blocks)
        m_breaks += block.breaks;
    SetCarries(1, m_blocks.size());
    RebuildTrees();
}

TextStorage::~TextStorage() = default;

void TextStorage::swap(TextStorage& other) noexcept
{
    m_blocks.swap(other.m_blocks);
    m_byteTree.swap(other.m_byteTree);
    m_breakTree.swap(other.m_breakTree);
    std::swap(m_length, other.m_length);
    std::swap(m_breaks, other.m_breaks);
    std::swap(m_reading, other.m_reading);
    std::swap(m_codec, other.m_codec);
    std::swap(m_cache, other.m_cache);
    std::swap(m_cacheValid, other.m_cacheValid);
    std::swap(m_lastStart, other.m_lastStart);
}

//--------------------------------------------------------------------------------------
// The block trees

size_t TextStorage::PrefixSum(const std::vector<size_t>& tree, size_t count)
{
    size_t sum = 0;
    for (size_t index = count; index > 0; index &= index - 1)
        sum += tree[index];
    return sum;
}

void TextStorage::TreeAdd(std::vector<size_t>& tree, size_t index, long long delta)
{
    // Most keystrokes add or take no line break.
    if (delta == 0)
        return;
    // Unsigned arithmetic wraps, so a negative delta subtracts.
    for (size_t at = index + 1; at < tree.size(); at += at & (~at + 1))
        tree[at] += static_cast<size_t>(delta);
}

size_t TextStorage::TreeFind(const std::vector<size_t>& tree, size_t target)
{
    const size_t count = tree.size() - 1;
    size_t position = 0;
    size_t remaining = target;
    for (size_t step = std::bit_floor(count); step > 0; step >>= 1) {
        if (position + step <= count && tree[position + step] < remaining) {
            position += step;
            remaining -= tree[position];
        }
    }
    return std::min(position, count - 1);
}

void TextStorage::RebuildTrees()
{
    const size_t count = m_blocks.size();
    m_byteTree.assign(count + 1, 0);
    m_breakTree.assign(count + 1, 0);
    for (size_t index = 1; index <= count; ++index) {
        m_byteTree[index] += m_blocks[index - 1].bytes.size();
        m_breakTree[index] += m_blocks[index - 1].breaks;
        const size_t parent = index + (index & (~index + 1));
        if (parent <= count) {
            m_byteTree[parent] += m_byteTree[index];
            m_breakTree[parent] += m_breakTree[index];
        }
    }
    m_cacheValid = false;
}

TextStorage::Location TextStorage::BlockOf(size_t offset) const
{
    if (m_cacheValid) {
        const size_t size = m_blocks[m_cache.block].bytes.size();
        if (offset >= m_cache.start && offset - m_cache.start < size)
            return m_cache;
        // An edit at a block's edge reads the bytes on both sides; the neighbours cost no search.
        if (offset >= m_cache.start + size && m_cache.block + 1 < m_blocks.size()
            && offset - m_cache.start - size < m_blocks[m_cache.block + 1].bytes.size()) {
            m_cache = {m_cache.block + 1, m_cache.start + size};
            return m_cache;
        }
        if (offset < m_cache.start && m_cache.block > 0
            && m_cache.start - offset <= m_blocks[m_cache.block - 1].bytes.size()) {
            m_cache = {m_cache.block - 1, m_cache.start - m_blocks[m_cache.block - 1].bytes.size()};
            return m_cache;
        }
    }
    const size_t block = TreeFind(m_byteTree, offset + 1);
    m_cache = {block, BlockStart(block)};
    m_cacheValid = true;
    return m_cache;
}

TextStorage::Location TextStorage::InsertionBlock(size_t offset) const
{
    if (offset == 0)
        return {0, 0};
    return BlockOf(offset - 1);
}

void TextStorage::AddBreaks(size_t block, long long delta)
{
    m_blocks[block].breaks += static_cast<size_t>(delta);
    m_breaks += static_cast<size_t>(delta);
    TreeAdd(m_breakTree, block, delta);
}

void TextStorage::SplitBlock(size_t block)
{
    // Everything that can run out of memory comes first, so that a split that cannot be had
    // leaves the block as it was.
    const std::string_view bytes = m_blocks[block].bytes;
    unsigned char before = block > 0 ? static_cast<unsigned char>(m_blocks[block - 1].bytes.back()) : 0;
    std::vector<Block> pieces;
    pieces.reserve(bytes.size() / kBlockTarget + 1);
    for (size_t at = 0; at < bytes.size(); at += kBlockTarget) {
        Block piece;
        piece.bytes = Bytes(bytes.substr(at, kBlockTarget));
        piece.breaks = CountBreaks(before, piece.bytes);
        before = static_cast<unsigned char>(piece.bytes.back());
        pieces.push_back(std::move(piece));
    }
    const size_t count = pieces.size();
    m_blocks.reserve(m_blocks.size() + count - 1);
    m_byteTree.reserve(m_blocks.size() + count);
    m_breakTree.reserve(m_blocks.size() + count);
    // The first piece starts where the block did; each later one follows from the one before.
    pieces.front().carry = m_blocks[block].carry;
    m_blocks[block] = std::move(pieces.front());
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                    std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
    SetCarries(block + 1, block + count - 1);
    RebuildTrees();
}

void TextStorage::MergeSmallBlock(size_t block)
{
    if (m_blocks.size() < 2 || m_blocks[block].bytes.size() >= kBlockSmall)
        return;
    const size_t room = kBlockMax - kBlockSmall;
    size_t first;
    if (block + 1 < m_blocks.size() && m_blocks[block].bytes.size() + m_blocks[block + 1].bytes.size() <= room)
        first = block;
    else if (block > 0 && m_blocks[block - 1].bytes.size() + m_blocks[block].bytes.size() <= room)
        first = block - 1;
    else
        return;
    // Each LF keeps the byte in front of it, so the counts simply add up.
    m_blocks[first].bytes.append(m_blocks[first + 1].bytes);
    m_blocks[first].breaks += m_blocks[first + 1].breaks;
    m_blocks[first].characters = -1;
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    RebuildTrees();
}

//--------------------------------------------------------------------------------------
// Reading

unsigned char TextStorage::ByteAt(size_t offset) const
{
    if (offset >= m_length)
        throw std::out_of_range("TextStorage::ByteAt");
    const Location location = BlockOf(offset);
    return static_cast<unsigned char>(m_blocks[location.block].bytes[offset - location.start]);
}

std::string TextStorage::Text(size_t offset, size_t length) const
{
    if (offset > m_length || length > m_length - offset)
        throw std::out_of_range("TextStorage::Text");
    std::string text;
    text.reserve(length);
    if (length == 0)
        return text;
    Location location = BlockOf(offset);
    size_t local = offset - location.start;
    for (size_t block = location.block; text.size() < length; ++block, local = 0) {
        const std::string_view bytes = m_blocks[block].bytes;
        text.append(bytes.substr(local, length - text.size()));
    }
    return text;
}

std::string TextStorage::GetText() const
{
    std::string text;
    text.reserve(m_length);
    for (const Block& block : m_blocks)
        text += std::string_view(block.bytes);
    return text;
}

size_t TextStorage::LineStart(size_t line) const
{
    if (line >= LineCount())
        throw std::out_of_range("TextStorage::LineStart");
    if (line == 0)
        return 0;
    const size_t block = TreeFind(m_breakTree, line);
    size_t wanted = line - PrefixSum(m_breakTree, block);
    const std::string_view bytes = m_blocks[block].bytes;
    const unsigned char before = block > 0 ? static_cast<unsigned char>(m_blocks[block - 1].bytes.back()) : 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        at = bytes.find(static_cast<char>(kLf), at);
        if (at == std::string_view::npos)
            break;
        const unsigned char previous = at == 0 ? before : static_cast<unsigned char>(bytes[at - 1]);
        if (previous == kCr && --wanted == 0)
            return BlockStart(block) + at + 1;
    }
    throw std::logic_error("TextStorage: the line index disagrees with the bytes");
}

size_t TextStorage::LineEnd(size_t line) const
{
    return line + 1 < LineCount() ? LineStart(line + 1) - 2 : m_length;
}

size_t TextStorage::LineFromOffset(size_t offset) const
{
    if (offset > m_length)
        throw std::out_of_range("TextStorage::LineFromOffset");
    if (offset == 0)
        return 0;
    const Location location = BlockOf(offset - 1);
    const std::string_view bytes = m_blocks[location.block].bytes;
    const unsigned char before =
        location.block > 0 ? static_cast<unsigned char>(m_blocks[location.block - 1].bytes.back()) : 0;
    return PrefixSum(m_breakTree, location.block)
        + CountBreaks(before, bytes.substr(0, offset - location.start));
}

//--------------------------------------------------------------------------------------
// Editing

void TextStorage::InsertIntoBlock(size_t offset, std::string_view bytes)
{
    if (bytes.empty())
        return;
    const unsigned char previous = offset > 0 ? ByteAt(offset - 1) : 0;
    const bool nextIsLf = offset < m_length && ByteAt(offset) == kLf;
    const Location location = InsertionBlock(offset);
    Block& block = m_blocks[location.block];
    block.bytes.insert(offset - location.start, bytes);
    const size_t added = CountBreaks(previous, bytes);
    block.breaks += added;
    m_breaks += added;
    m_length += bytes.size();
    TreeAdd(m_byteTree, location.block, static_cast<long long>(bytes.size()));
    TreeAdd(m_breakTree, location.block, static_cast<long long>(added));
    // The block's start stays where it was.
    m_cache = location;
    m_cacheValid = true;
    // The LF that followed offset is now preceded by the inserted bytes' last byte.
    if (nextIsLf) {
        const long long delta = (static_cast<unsigned char>(bytes.back()) == kCr) - (previous == kCr);
        if (delta != 0)
            AddBreaks(BlockOf(offset + bytes.size()).block, delta);
    }
    if (block.bytes.size() > kBlockMax) {
        try {
            SplitBlock(location.block);
        } catch (const std::bad_alloc&) {
            // The block stays longer than its share; the next insertion into it tries again.
        }
    }
}

void TextStorage::EraseAcrossBlocks(size_t offset, size_t length)
{
    if (length == 0)
        return;
    const unsigned char previous = offset > 0 ? ByteAt(offset - 1) : 0;
    const unsigned char last = ByteAt(offset + length - 1);
    const bool nextIsLf = offset + length < m_length && ByteAt(offset + length) == kLf;

    const Location location = BlockOf(offset);
    size_t block = location.block;
    size_t local = offset - location.start;
    unsigned char before = previous;
    bool emptied = false;
    for (size_t remaining = length; remaining > 0; ++block, local = 0) {
        Block& current = m_blocks[block];
        const size_t taken = std::min(remaining, current.bytes.size() - local);
        const std::string_view gone(current.bytes.data() + local, taken);
        const size_t lost = CountBreaks(before, gone);
        before = static_cast<unsigned char>(gone.back());
        current.bytes.erase(local, taken);
        current.breaks -= lost;
        m_breaks -= lost;
        m_length -= taken;
        TreeAdd(m_byteTree, block, -static_cast<long long>(taken));
        TreeAdd(m_breakTree, block, -static_cast<long long>(lost));
        emptied = emptied || current.bytes.empty();
        remaining -= taken;
    }
    m_cache = location;
    m_cacheValid = !emptied;
    if (emptied) {
        std::erase_if(m_blocks, [](const Block& each) { return each.bytes.empty(); });
        if (m_blocks.empty())
            m_blocks.emplace_back();
        RebuildTrees();
    }
    if (m_length == 0)
        return;
    // The LF that followed the erased bytes is now preceded by the byte before them.
    if (nextIsLf) {
        const long long delta = (previous == kCr) - (last == kCr);
        if (delta != 0)
            AddBreaks(BlockOf(offset).block, delta);
    }
    try {
        MergeSmallBlock(BlockOf(offset < m_length ? offset : offset - 1).block);
    } catch (const std::bad_alloc&) {
        // A small block left as it is costs a block's bookkeeping, nothing more.
    }
}

long long TextStorage::Replace(size_t offset, size_t length, std::string_view bytes)
{
    if (offset > m_length || length > m_length - offset)
        throw std::out_of_range("TextStorage::Replace");
    const size_t breaksBefore = m_breaks;
    m_lastStart.reset();
    // The insertion first: it either fails before it changes anything or succeeds, and the
    // erasure, which allocates nothing, cannot fail after it. So a Replace that runs out of
    // memory leaves the text as it was.
    InsertIntoBlock(offset + length, bytes);
    EraseAcrossBlocks(offset, length);
    if (m_length > 0) {
        // Blocks were cut or joined at most a block's length past the inserted bytes. Before
        // them, a character that started up to its longest tail earlier may now end elsewhere.
        const Location from = offset > kMaxCharTail ? BlockOf(offset - kMaxCharTail - 1) : Location{0, 0};
        const size_t first = from.block;
        // Found by stepping on from there rather than by the tree, which would also move the
        // block looked up last away from where the next key goes.
        const size_t reach = std::min(offset + bytes.size() + kBlockMax, m_length - 1);
        size_t last = first;
        for (size_t end = from.start + m_blocks[last].bytes.size(); end <= reach && last + 1 < m_blocks.size();)
            end += m_blocks[++last].bytes.size();
        // A block's count reads the first bytes of the one after it, so first's may change too.
        ForgetCharacters(first, last + 1);
        FixCarries(first + 1, last + 1);
    }
    return static_cast<long long>(m_breaks) - static_cast<long long>(breaksBefore);
}

// Makes the chunks a builder will ask for, in order, while the builder writes: the kernel's
// zeroing of fresh memory, most of a load's cost beside the reading, then runs beside it.
struct TextStorage::Builder::ChunkSupply {
    // Chunks made before they are asked for; each holds memory the load will soon fill.
    static constexpr size_t kAhead = 2;

    explicit ChunkSupply(size_t bytes)
    {
        worker = std::thread([this, bytes] { Make(bytes); });
    }
    ~ChunkSupply()
    {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        worker.join();
        for (Chunk* chunk : made) {
            chunk->users = 1;
            chunk->Leave();
        }
    }

    // The next chunk made, waiting for it; null once no more will be.
    Chunk* Take()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !made.empty() || finished; });
        if (made.empty())
            return nullptr;
        Chunk* const chunk = made.front();
        made.pop_front();
        lock.unlock();
        changed.notify_all();
        return chunk;
    }

private:
    void Make(size_t bytes)
    {
        for (size_t left = bytes; left > 0;) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return made.size() < kAhead || stopped; });
                if (stopped)
                    break;
            }
            Chunk* chunk = nullptr;
            try {
                chunk = Chunk::Make(ChunkBytes(left));
                left -= std::min(left, chunk->size);
                const std::lock_guard lock(mutex);
                made.push_back(chunk);
            } catch (const std::bad_alloc&) {
                // The builder makes its own, and meets the shortage itself.
                if (chunk) {
                    chunk->users = 1;
                    chunk->Leave();
                }
                break;
            }
            changed.notify_all();
        }
        const std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk*> made;
    bool stopped = false;   // the builder needs no more
    bool finished = false;  // no more will be made
    std::thread worker;
};

// Cuts a large text's blocks, counts their line breaks and hands their bytes to the watch,
// on a thread of its own while the builder writes the bytes after them.
struct TextStorage::Builder::Indexer {
    struct Piece {
        Chunk* chunk;  // held for the piece until it is cut
        const char* begin;
        const char* end;
    };

    explicit Indexer(std::vector<Block>&& reserved) : blocks(std::move(reserved))
    {
        worker = std::thread([this] { Run(); });
    }
    ~Indexer() { Finish(); }

    // Throws std::bad_alloc, the piece not taken.
    void Give(const Piece& piece)
    {
        piece.chunk->Join();
        try {
            const std::lock_guard lock(mutex);
            pieces.push_back(piece);
        } catch (...) {
            piece.chunk->Leave();
            throw;
        }
        changed.notify_one();
    }

    // Waits until every piece given was cut.
    void Finish() noexcept
    {
        if (!worker.joinable())
            return;
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_one();
        worker.join();
    }

    std::vector<Block> blocks;  // the worker's until Finish
    std::function<void(std::string_view)> watch;
    std::exception_ptr failure;

private:
    void Run()
    {
        while (true) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !pieces.empty() || finished; });
            if (pieces.empty())
                return;
            const Piece piece = pieces.front();
            pieces.pop_front();
            lock.unlock();
            if (!failure) {
                try {
                    CutBlocks(blocks, piece.chunk, piece.begin, piece.end);
                    if (watch)
                        watch(std::string_view(piece.begin, static_cast<size_t>(piece.end - piece.begin)));
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            piece.chunk->Leave();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> pieces;
    bool finished = false;
    std::thread worker;
};

TextStorage::Builder::Builder() = default;

TextStorage::Builder::~Builder()
{
    StopSupply();
    m_indexer.reset();
    DropChunk();
}

TextStorage::Builder::Builder(Builder&& other) noexcept
    : m_supply(std::move(other.m_supply)), m_indexer(std::move(other.m_indexer)), m_watch(std::move(other.m_watch)),
      m_blocks(std::move(other.m_blocks)), m_length(std::exchange(other.m_length, 0)),
      m_expected(std::exchange(other.m_expected, 0)), m_given(std::exchange(other.m_given, 0)),
      m_chunk(std::exchange(other.m_chunk, nullptr)),
      m_cut(std::exchange(other.m_cut, nullptr)), m_write(std::exchange(other.m_write, nullptr)),
      m_end(std::exchange(other.m_end, nullptr))
{
}

void TextStorage::Builder::Reserve(size_t bytes)
{
    m_blocks.reserve(bytes / kBlockTarget + 2);
    m_expected = bytes;
    // A text of one chunk is written about as soon as its memory is ready, and cut about as
    // soon as it is written.
    if (bytes > kLargestChunk && !m_supply && m_length == 0) {
        try {
            m_supply = std::make_unique<ChunkSupply>(bytes);
            m_indexer = std::make_unique<Indexer>(std::move(m_blocks));
            m_indexer->watch = m_watch;
        } catch (const std::system_error&) {
            // No thread to be had: the chunks are made and cut as they are needed.
        }
    }
}

void TextStorage::Builder::Watch(std::function<void(std::string_view)> watch)
{
    m_watch = std::move(watch);
    if (m_indexer)
        m_indexer->watch = m_watch;
}

void TextStorage::Builder::Wait()
{
    if (m_indexer) {
        HandOver(true);
        m_indexer->Finish();
        const std::unique_ptr<Indexer> indexer = std::move(m_indexer);
        m_blocks = std::move(indexer->blocks);
        if (indexer->failure)
            std::rethrow_exception(indexer->failure);
    }
    Cut(true);
}

void TextStorage::Builder::StopSupply() noexcept
{
    m_supply.reset();
}

void TextStorage::Builder::DropChunk() noexcept
{
    if (m_chunk)
        m_chunk->Leave();
    m_chunk = nullptr;
    m_cut = m_write = m_end = nullptr;
}

void TextStorage::Builder::TakeChunk(bool faultIn)
{
    // Chunks are sized to what Reserve foresaw, and past that (the CRs a load adds) to a
    // small share of the text, so that the room left unused in the last one stays a small
    // part of the whole.
    constexpr size_t kSmallest = 4 * kBlockTarget;
    Chunk* chunk = m_supply ? m_supply->Take() : nullptr;
    if (!chunk) {
        const size_t foreseen = m_expected > m_given ? m_expected - m_given : std::max(m_given / 32, kSmallest);
        chunk = Chunk::Make(ChunkBytes(foreseen), faultIn);
    }
    chunk->users = 1;
    DropChunk();
    m_chunk = chunk;
    m_cut = m_write = chunk->Bytes();
    m_end = m_write + chunk->size;
}

std::span<char> TextStorage::Builder::Room()
{
    if (m_write == m_end)
        TakeChunk();
    return {m_write, m_end};
}

void TextStorage::Builder::Filled(size_t count)
{
    m_write += count;
    m_length += count;
    m_given += count;
    if (m_indexer)
        HandOver(false);
    else
        Cut(false);
}

void TextStorage::Builder::HandOver(bool last)
{
    // Pieces of a few hundred KiB, so that handing them over costs little beside the writes.
    constexpr size_t kPiece = 256 * kBlockTarget;
    const auto written = static_cast<size_t>(m_write - m_cut);
    if (!last && written < kPiece && m_write != m_end)
        return;
    const size_t given = last ? written : written / kBlockTarget * kBlockTarget;
    if (given == 0)
        return;
    m_indexer->Give({m_chunk, m_cut, m_cut + given});
    m_cut += given;
}

void TextStorage::Builder::CutBlocks(std::vector<Block>& blocks, Chunk* chunk, const char* begin, const char* end)
{
    const size_t count = (static_cast<size_t>(end - begin) + kBlockTarget - 1) / kBlockTarget;
    // Room first, so that no block is made that the vector could fail to take; grown as the
    // vector would grow, since a load cuts its blocks a few at a time.
    if (blocks.capacity() - blocks.size() < count)
        blocks.reserve(std::max(blocks.size() + count, 2 * blocks.capacity()));
    // One count for all the blocks: a count per block, from several threads at once, would
    // fight over the chunk's cache line.
    chunk->users.fetch_add(count, std::memory_order_relaxed);
    // Each block's line breaks are counted as it is cut, while its bytes are still in cache.
    for (const char* at = begin; at != end;) {
        const size_t size = std::min(static_cast<size_t>(end - at), kBlockTarget);
        const unsigned char before = blocks.empty() ? 0 : static_cast<unsigned char>(blocks.back().bytes.back());
        blocks.push_back(Block{Bytes(chunk, const_cast<char*>(at), size),
                               CountBreaks(before, std::string_view(at, size)), 0});
        at += size;
    }
}

void TextStorage::Builder::Expect(size_t bytes)
{
    m_blocks.reserve(bytes / kBlockTarget + 2);
    m_expected = bytes;
}

TextStorage::Builder::Stretch TextStorage::Builder::TakeStretch(size_t bytes)
{
    Stretch stretch;
    stretch.m_places.reserve(2);
    for (size_t left = bytes; left > 0;) {
        if (m_write == m_end)
            TakeChunk(false);
        const size_t taken = std::min(left, static_cast<size_t>(m_end - m_write));
        stretch.m_places.push_back({m_chunk, m_write, m_write + taken, m_write});
        m_chunk->Join();
        m_write += taken;
        m_given += taken;
        left -= taken;
    }
    m_cut = m_write;
    // Blocks of a whole number of target sizes, and a short one at the end of each place.
    stretch.m_blocks.reserve(bytes / kBlockTarget + stretch.m_places.size());
    return stretch;
}

void TextStorage::Builder::Join(Stretch&& stretch)
{
    std::vector<Block>& blocks = stretch.m_blocks;
    if (blocks.empty())
        return;
    // A CR LF pair across the seam was counted by neither side.
    if (!m_blocks.empty() && m_blocks.back().bytes.back() == '\r' && blocks.front().bytes.front() == '\n')
        ++blocks.front().breaks;
    m_blocks.insert(m_blocks.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    blocks.clear();
    for (const Stretch::Place& place : stretch.m_places)
        m_length += static_cast<size_t>(place.written - place.begin);
}

TextStorage::Builder::Stretch::Stretch(Stretch&& other) noexcept
    : m_places(std::move(other.m_places)), m_place(std::exchange(other.m_place, 0)), m_blocks(std::move(other.m_blocks))
{
    other.m_places.clear();
}

TextStorage::Builder::Stretch& TextStorage::Builder::Stretch::operator=(Stretch&& other) noexcept
{
    if (this != &other) {
        Release();
        m_places = std::move(other.m_places);
        other.m_places.clear();
        m_place = std::exchange(other.m_place, 0);
        m_blocks = std::move(other.m_blocks);
    }
    return *this;
}

TextStorage::Builder::Stretch::~Stretch()
{
    Release();
}

void TextStorage::Builder::Stretch::Release() noexcept
{
    m_blocks.clear();
    for (const Place& place : m_places)
        place.chunk->Leave();
    m_places.clear();
    m_place = 0;
}

std::span<char> TextStorage::Builder::Stretch::Room()
{
    while (m_place < m_places.size() && m_places[m_place].written == m_places[m_place].end)
        ++m_place;
    if (m_place == m_places.size())
        throw std::logic_error("TextStorage::Builder::Stretch: written past its length");
    return {m_places[m_place].written, m_places[m_place].end};
}

void TextStorage::Builder::Stretch::Filled(size_t count)
{
    m_places[m_place].written += count;
}

void TextStorage::Builder::Stretch::Cut()
{
    for (const Place& place : m_places)
        CutBlocks(m_blocks, place.chunk, place.begin, place.written);
}

std::vector<std::string_view> TextStorage::Builder::Stretch::Written() const
{
    std::vector<std::string_view> written;
    for (const Place& place : m_places)
        if (place.written != place.begin)
            written.emplace_back(place.begin, static_cast<size_t>(place.written - place.begin));
    return written;
}

void TextStorage::Builder::Append(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::span<char> room = Room();
        const size_t taken = std::min(bytes.size(), room.size());
        std::memcpy(room.data(), bytes.data(), taken);
        Filled(taken);
        bytes.remove_prefix(taken);
    }
}

void TextStorage::Builder::Cut(bool last)
{
    const auto written = static_cast<size_t>(m_write - m_cut);
    const size_t cut = last ? written : written / kBlockTarget * kBlockTarget;
    if (cut == 0)
        return;
    CutBlocks(m_blocks, m_chunk, m_cut, m_cut + cut);
    if (m_watch)
        m_watch(std::string_view(m_cut, cut));
    m_cut += cut;
}

//--------------------------------------------------------------------------------------
// Characters of the reading

size_t TextStorage::CharLengthIn(std::string_view bytes, size_t at)
{
    if (at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n')
        return 2;
    return Cp932CharLength(bytes, at);
}

int TextStorage::ByteAfter(size_t block) const
{
    return block + 1 < m_blocks.size() ? static_cast<unsigned char>(m_blocks[block + 1].bytes.front()) : -1;
}

size_t TextStorage::CopyFrom(size_t block, size_t local, char* out, size_t count) const
{
    size_t copied = 0;
    for (; copied < count && block < m_blocks.size(); ++block, local = 0) {
        const std::string_view bytes = m_blocks[block].bytes;
        const size_t taken = std::min(count - copied, bytes.size() - local);
        std::memcpy(out + copied, bytes.data() + local, taken);
        copied += taken;
    }
    return copied;
}

size_t TextStorage::LengthAt(size_t block, size_t local) const
{
    const std::string_view bytes = m_blocks[block].bytes;
    if (local + kMaxCharTail < bytes.size())
        return m_codec->CharacterLength(bytes, local);
    // The character may run over into the next blocks.
    char window[kMaxCharTail + 1];
    const size_t count = CopyFrom(block, local, window, sizeof window);
    return m_codec->CharacterLength(std::string_view(window, count), 0);
}

size_t TextStorage::StartInBlock(size_t block, size_t first, size_t local) const
{
    const std::string_view bytes = m_blocks[block].bytes;
    // The codec reads each character from its bytes and the few after it; only near the
    // block's end do those lie in the next block.
    if (local + kMaxCharTail < bytes.size())
        return m_codec->CharacterStart(bytes, first, local);
    size_t start = first;
    if (first + kMaxCharTail < bytes.size())
        start = m_codec->CharacterStart(bytes, first, bytes.size() - kMaxCharTail - 1);
    while (true) {
        const size_t length = LengthAt(block, start);
        if (start + length > local)
            return start;
        start += length;
    }
}

unsigned char TextStorage::CarryAfter(size_t block) const
{
    const Block& before = m_blocks[block];
    const size_t size = before.bytes.size();
    if (!m_codec)
        return StartsCharacter(before.bytes, before.carry, size, ByteAfter(block)) ? 0 : 1;
    if (before.carry >= size)
        return static_cast<unsigned char>(before.carry - size);
    const size_t start = StartInBlock(block, before.carry, size - 1);
    return static_cast<unsigned char>(start + LengthAt(block, start) - size);
}

void TextStorage::SetCarries(size_t first, size_t last)
{
    for (size_t block = std::max<size_t>(first, 1); block <= last && block < m_blocks.size(); ++block)
        m_blocks[block].carry = CarryAfter(block - 1);
}

void TextStorage::FixCarries(size_t first, size_t last)
{
    // The first block may be one that followed the blocks an erase emptied.
    m_blocks.front().carry = 0;
    SetCarries(first, last);
    // Past the changed bytes a carry changes only when the one before it did (a run of lead
    // bytes whose pairs shifted by one).
    for (size_t block = std::max<size_t>(last + 1, 1); block < m_blocks.size(); ++block) {
        const unsigned char carry = CarryAfter(block - 1);
        if (carry == m_blocks[block].carry)
            break;
        m_blocks[block].carry = carry;
        m_blocks[block].characters = -1;
    }
}

void TextStorage::SetReading(Reading reading)
{
    const TextCodec* const codec = reading == Reading::Cp932 ? nullptr : &TextCodec::ForReading(reading);
    m_reading = reading;
    m_codec = codec;
    m_lastStart.reset();
    m_blocks.front().carry = 0;
    SetCarries(1, m_blocks.size());
    ForgetCharacters(0, m_blocks.size());
}

void TextStorage::ForgetCharacters(size_t first, size_t last)
{
    for (size_t block = first; block <= last && block < m_blocks.size(); ++block)
        m_blocks[block].characters = -1;
}

size_t TextStorage::CharactersInBlock(size_t block, size_t from, size_t to) const
{
    const std::string_view bytes = m_blocks[block].bytes;
    size_t count = 0;
    if (!m_codec) {
        for (size_t at = from; at < to; ++count)
            at += CharLengthIn(bytes, at);
        return count;
    }
    for (size_t at = from; at < to; ++count)
        at += LengthAt(block, at);
    return count;
}

size_t TextStorage::CharactersBetween(size_t from, size_t to) const
{
    if (from >= to)
        return 0;
    const Location first = BlockOf(from);
    const Location last = BlockOf(to - 1);
    const size_t end = to - last.start;
    if (first.block == last.block)
        return CharactersInBlock(first.block, from - first.start, end);
    size_t count = CharactersInBlock(first.block, from - first.start, m_blocks[first.block].bytes.size());
    for (size_t block = first.block + 1; block < last.block; ++block) {
        const Block& each = m_blocks[block];
        if (each.characters < 0)
            each.characters = static_cast<int>(CharactersInBlock(block, std::min<size_t>(each.carry, each.bytes.size()), each.bytes.size()));
        count += static_cast<size_t>(each.characters);
    }
    const size_t carry = m_blocks[last.block].carry;
    return count + CharactersInBlock(last.block, std::min(carry, end), end);
}

size_t TextStorage::CharLength(size_t offset) const
{
    if (!m_codec) {
        // The character and the byte after it, which may lie in the next block.
        const char pair[2] = {static_cast<char>(ByteAt(offset)),
                              offset + 1 < m_length ? static_cast<char>(ByteAt(offset + 1)) : '\0'};
        return CharLengthIn(std::string_view(pair, offset + 1 < m_length ? 2 : 1), 0);
    }
    if (offset >= m_length)
        throw std::out_of_range("TextStorage::CharLength");
    const Location location = BlockOf(offset);
    return LengthAt(location.block, offset - location.start);
}

size_t TextStorage::CharStart(size_t offset) const
{
    if (offset >= m_length)
        return m_length;
    const Location location = BlockOf(offset);
    const Block& block = m_blocks[location.block];
    const size_t local = offset - location.start;
    // Boundaries asked in a row (a caret stepping, a check of every offset) walk back no
    // further than the last one found.
    size_t first = block.carry;
    if (m_lastStart && *m_lastStart <= offset && *m_lastStart >= location.start + first)
        first = *m_lastStart - location.start;
    size_t start;
    if (!m_codec) {
        // A character is at most two bytes.
        start = StartsCharacter(block.bytes, first, local, ByteAfter(location.block)) ? offset : offset - 1;
    } else if (local < block.carry) {
        // The character began in a block before; its last byte there has the same start.
        start = CharStart(location.start - 1);
    } else {
        start = location.start + StartInBlock(location.block, first, local);
    }
    m_lastStart = start;
    return start;
}

bool TextStorage::IsCharBoundary(size_t offset) const
{
    return offset <= m_length && CharStart(offset) == offset;
}

size_t TextStorage::NextChar(size_t offset) const
{
    if (offset >= m_length)
        return m_length;
    const size_t start = CharStart(offset);
    return start + CharLength(start);
}

size_t TextStorage::PrevChar(size_t offset) const
{
    if (offset == 0)
        return 0;
    return CharStart(std::min(offset, m_length) - 1);
}

TextStorage::Piece TextStorage::PieceAt(size_t offset) const
{
    const Location location = BlockOf(offset);
    const Block& block = m_blocks[location.block];
    const size_t first = block.carry;
    return {block.bytes, location.start, first, ByteAfter(location.block), this, location.block, first};
}

bool TextStorage::Piece::StartsCharacter(size_t at) const
{
    if (!storage->m_codec)
        return ::StartsCharacter(bytes, first, at, after);
    if (at < first)
        return false;
    if (at >= bytes.size())
        return block + 1 >= storage->m_blocks.size() || storage->m_blocks[block + 1].carry == 0;
    const size_t from = known <= at && known >= first ? known : first;
    known = storage->StartInBlock(block, from, at);
    return known == at;
}
