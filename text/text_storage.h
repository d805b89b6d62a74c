#pragma once
// A text's bytes and its line index: bytes in a reading (code page 932, UTF-8 or EUC-JP),
// lines ending in CR LF, with no history and no listeners (the text buffer adds those).
//
// The bytes lie in blocks of a few KiB. Two Fenwick trees over the blocks count bytes and
// line breaks, so finding an offset or a line costs O(log blocks) plus a scan of one block,
// and an edit inside a block costs O(block size + log blocks) whatever the text's length.
// A line break is a CR LF pair; a lone CR or LF is a byte of its line.
//
// Offsets are byte offsets. Character boundaries follow the reading's codec: its characters,
// CR LF as one, and every byte that starts none as one of its own. Each block knows how many
// of its first bytes end a character begun before it, so that finding a boundary never walks
// back further than one block, even in a long run of lead bytes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp932_bytes.h"
#include "text/text_codec.h"

class TextStorage {
    // A large piece of memory that a load's blocks are cut from, freed when the last of them
    // leaves it, so that a load costs one allocation per megabyte rather than one per block.
    struct Chunk;

    // A block's bytes: either its own allocation, or its place in a chunk, which it leaves
    // for an allocation of its own the first time it must grow past that place.
    class Bytes {
    public:
        Bytes() = default;
        // The size bytes at data, inside chunk, whose count of users already holds this one
        // (counted for all the blocks cut at once).
        Bytes(Chunk* chunk, char* data, size_t size) : m_data(data), m_size(size), m_capacity(size), m_chunk(chunk) {}
        explicit Bytes(std::string_view bytes);
        Bytes(Bytes&& other) noexcept;
        Bytes& operator=(Bytes&& other) noexcept;
        ~Bytes() { Release(); }

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const char* data() const { return m_data; }
        char operator[](size_t at) const { return m_data[at]; }
        char front() const { return m_data[0]; }
        char back() const { return m_data[m_size - 1]; }
        operator std::string_view() const { return {m_data, m_size}; }

        void insert(size_t at, std::string_view bytes);
        void erase(size_t at, size_t count);
        void append(std::string_view bytes) { insert(m_size, bytes); }

    private:
        void Release() noexcept;
        static char s_none[1];
        char* m_data = s_none;
        size_t m_size = 0;
        size_t m_capacity = 0;
        Chunk* m_chunk = nullptr;  // null: m_data is its own allocation (when capacity > 0)
    };

    struct Block {
        Bytes bytes;
        size_t breaks = 0;   // CR LF pairs whose LF lies in this block
        // Its first bytes that belong to a character begun before it (0 to 3); more than its
        // size when that character runs on past it into the next block.
        unsigned char carry = 0;
        // The characters that start in it, past its carry, or -1 until asked; they depend on
        // its bytes, its carry and the first bytes of the block after it.
        mutable int characters = -1;
    };

public:
    // A whole text put together piece by piece (a file as it is read), in the storage's own
    // blocks, so that it is never held in one piece; it becomes a storage's text whole.
    class Builder {
    public:
        Builder();
        ~Builder();
        Builder(Builder&& other) noexcept;
        Builder& operator=(Builder&&) = delete;
        // Room for the blocks of about this many bytes (a file's size), asked before the pieces.
        // For a large text the memory is made ready meanwhile, on a thread of its own, a few
        // chunks ahead of the writes.
        void Reserve(size_t bytes);
        void Append(std::string_view bytes);
        // Where the next bytes may be written in place, at least one byte of room; Filled then
        // says how many of them were. Nothing else may come between the two.
        std::span<char> Room();
        void Filled(size_t count);
        // Hands the bytes written to watch, in order, as they are cut into blocks: for a large
        // text on a thread of its own, beside the writes, until Wait. Set before the first byte
        // is written, since that thread reads it unguarded.
        void Watch(std::function<void(std::string_view)> watch);
        // Waits until every byte written was cut into blocks and watched; throws what that
        // threw (std::bad_alloc). Bytes written after it go on in a block of their own.
        void Wait();
        size_t Length() const { return m_length; }

        // A stretch of the text whose length is known beforehand (a piece of a file, measured),
        // written and cut into blocks on any thread, in room the builder set aside for it, so
        // that several can be written at once; Join then puts it in the text.
        class Stretch {
        public:
            Stretch() = default;
            Stretch(Stretch&& other) noexcept;
            Stretch& operator=(Stretch&& other) noexcept;
            ~Stretch();
            // As the builder's own: where the next bytes go, and how many of them were written.
            std::span<char> Room();
            void Filled(size_t count);
            // Cuts the bytes written into blocks, counting their line breaks, while they are
            // still in this thread's cache.
            void Cut();
            // The bytes written, in the pieces of room they lie in, in order.
            std::vector<std::string_view> Written() const;

        private:
            friend class Builder;
            struct Place {
                Chunk* chunk;
                char* begin;
                char* end;
                char* written;  // the end of what was written there
            };
            void Release() noexcept;
            std::vector<Place> m_places;  // each holds its chunk until the stretch goes
            size_t m_place = 0;           // the one being written
            std::vector<Block> m_blocks;
        };
        // Sets room aside for the next bytes of the text. Stretches are taken one at a time, in
        // the text's order, and joined in the same order; nothing else may be written by the
        // builder until the last one is joined. Throws std::bad_alloc.
        Stretch TakeStretch(size_t bytes);
        // Puts a stretch, cut, after the text's bytes so far. The watch is not told of it. It
        // may run on one thread while another takes stretches.
        void Join(Stretch&& stretch);
        // About this many bytes will come in stretches: sizes the room for blocks and chunks,
        // making nothing ahead (the stretches' writers fault their memory in themselves).
        void Expect(size_t bytes);

        // The size blocks are cut to.
        static constexpr size_t kBlockBytes = 1024;

    private:
        friend class TextStorage;
        // Blocks for the written bytes that fill one, and with last, the rest as well.
        void Cut(bool last);
        // The same, cut on the indexer's thread: handed over in large pieces.
        void HandOver(bool last);
        // Blocks of the bytes from begin to end, in chunk, after blocks.
        static void CutBlocks(std::vector<Block>& blocks, Chunk* chunk, const char* begin, const char* end);
        // A new chunk to write in: made ahead by the supply, or made now (faulted in now with
        // faultIn, else as it is written).
        void TakeChunk(bool faultIn = true);
        void DropChunk() noexcept;
        // Ends the making of chunks ahead, and frees those not taken.
        void StopSupply() noexcept;
        struct ChunkSupply;
        std::unique_ptr<ChunkSupply> m_supply;
        struct Indexer;
        std::unique_ptr<Indexer> m_indexer;
        std::function<void(std::string_view)> m_watch;
        std::vector<Block> m_blocks;
        size_t m_length = 0;
        size_t m_expected = 0;  // bytes Reserve foresaw
        // Bytes written or set aside in stretches; kept apart from m_length, which Join changes,
        // so that joining and taking stretches can run on two threads.
        size_t m_given = 0;
        Chunk* m_chunk = nullptr;
        char* m_cut = nullptr;    // the written bytes not yet in a block start here
        char* m_write = nullptr;  // where the next byte goes
        char* m_end = nullptr;    // the chunk's end
    };

    // An empty text.
    TextStorage();
    explicit TextStorage(std::string_view bytes);
    // The built text, indexed; throws (std::bad_alloc) before the builder's blocks are taken.
    explicit TextStorage(Builder&& text, Reading reading = Reading::Cp932);
    ~TextStorage();
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;
    // Exchanges two whole texts; never throws, so that a text can be put back as it was.
    void swap(TextStorage& other) noexcept;

    size_t Length() const { return m_length; }
    // Line breaks + 1: a text ending in CR LF has an empty last line, where the caret can go.
    size_t LineCount() const { return m_breaks + 1; }
    // The first byte of a line; line must be below LineCount().
    size_t LineStart(size_t line) const;
    // Where a line's bytes end: at its CR LF, or at the text's end for the last line.
    size_t LineEnd(size_t line) const;
    // The line holding offset (offset <= Length()); the CR LF belongs to the line it ends.
    size_t LineFromOffset(size_t offset) const;

    unsigned char ByteAt(size_t offset) const;
    std::string Text(size_t offset, size_t length) const;
    // The whole text, every byte.
    std::string GetText() const;

    // Replaces length bytes at offset with bytes (the range must lie in the text). Returns
    // how many lines the text gained, negative when it lost some. Throws (std::bad_alloc)
    // with the text as it was.
    long long Replace(size_t offset, size_t length, std::string_view bytes);

    // The reading the character boundaries follow. A new one keeps every byte and line; it
    // costs a pass over the blocks.
    void SetReading(Reading reading);
    Reading GetReading() const { return m_reading; }

    // Character boundaries of the reading.
    bool IsCharBoundary(size_t offset) const;
    // The start of the character that holds offset (offset itself when it is a boundary).
    size_t CharStart(size_t offset) const;
    // The boundary after, or before, the character at a boundary; offset stays at the ends.
    size_t NextChar(size_t offset) const;
    size_t PrevChar(size_t offset) const;
    // The length of the character at the boundary offset (offset < Length()): 1 to 4.
    size_t CharLength(size_t offset) const;
    // The same, of the character at bytes[at] in code page 932: CR LF, or the code page's.
    static size_t CharLengthIn(std::string_view bytes, size_t at);
    // The same in the text's reading; bytes must reach three bytes past the character, or to
    // the text's end.
    size_t ReadingCharLength(std::string_view bytes, size_t at) const
    {
        return m_codec ? m_codec->CharacterLength(bytes, at) : CharLengthIn(bytes, at);
    }
    // The codec of another reading than code page 932, or null for code page 932.
    const TextCodec* OtherCodec() const { return m_codec; }
    // The most bytes a character runs past the byte that starts it.
    static constexpr size_t kMaxCharTail = 3;

    // The characters that start in [from, to), two boundaries: a caret's column. Each block
    // counts its own once, so a long line costs a sum over its blocks, not a walk of its bytes.
    size_t CharactersBetween(size_t from, size_t to) const;

    // The block that holds a byte, for reading the bytes in place (as a search does).
    struct Piece {
        std::string_view bytes;
        size_t start = 0;   // the offset of bytes[0]
        size_t first = 0;   // the bytes at its start that end a character begun before it
        int after = -1;     // the byte after the piece, or -1 at the text's end
        // Whether a character starts at bytes[at] (at <= bytes.size()). Asked at places that
        // mostly rise, as a scan does: each walk starts at the boundary the last one found.
        bool StartsCharacter(size_t at) const;

        // Where it lies, for the readings whose characters read on into the next blocks.
        const TextStorage* storage = nullptr;
        size_t block = 0;
        mutable size_t known = 0;  // a boundary found last, at or past first
    };
    // The piece holding offset (offset < Length()).
    Piece PieceAt(size_t offset) const;

private:
    struct Location {
        size_t block = 0;
        size_t start = 0;  // offset of the block's first byte
    };

    // Puts bytes in at offset, into the block that ends or holds it, splitting it when it
    // grows too long.
    void InsertIntoBlock(size_t offset, std::string_view bytes);
    // Takes length bytes out at offset, from as many blocks as they span, dropping the
    // blocks emptied and joining a block left small to a neighbour.
    void EraseAcrossBlocks(size_t offset, size_t length);

    // The block holding the byte at offset (offset < Length()).
    Location BlockOf(size_t offset) const;
    // The block an insertion at offset goes into: at a block's end, that block.
    Location InsertionBlock(size_t offset) const;
    size_t BlockStart(size_t block) const { return PrefixSum(m_byteTree, block); }
    void AddBreaks(size_t block, long long delta);
    void RebuildTrees();
    void SplitBlock(size_t block);
    void MergeSmallBlock(size_t block);

    static size_t PrefixSum(const std::vector<size_t>& tree, size_t count);
    static void TreeAdd(std::vector<size_t>& tree, size_t index, long long delta);
    // The index of the block in which the running sum first reaches target (target >= 1).
    static size_t TreeFind(const std::vector<size_t>& tree, size_t target);

    // The byte after a block's last, or -1 after the last block.
    int ByteAfter(size_t block) const;
    // Sets the carries of the blocks from first to last (bytes before first unchanged), and
    // of those after them whose carry changes in turn.
    void FixCarries(size_t first, size_t last);
    void SetCarries(size_t first, size_t last);
    // The carry of the block after block, from block's bytes and carry.
    unsigned char CarryAfter(size_t block) const;

    // In another reading than code page 932: the bytes from block's local onwards, across the
    // blocks after it, at most count of them, copied to out; returns how many.
    size_t CopyFrom(size_t block, size_t local, char* out, size_t count) const;
    // The length of the character at the boundary local of block.
    size_t LengthAt(size_t block, size_t local) const;
    // The characters that start in [from, to) of block, from a boundary of it (to <= its size).
    size_t CharactersInBlock(size_t block, size_t from, size_t to) const;
    // Forgets the character counts of blocks [first, last] (those that exist).
    void ForgetCharacters(size_t first, size_t last);
    // The start of the character holding local (< the block's size) in block, given a
    // boundary first <= local of it (its carry or later).
    size_t StartInBlock(size_t block, size_t first, size_t local) const;

    std::vector<Block> m_blocks;
    std::vector<size_t> m_byteTree;
    std::vector<size_t> m_breakTree;
    size_t m_length = 0;
    size_t m_breaks = 0;
    Reading m_reading = Reading::Cp932;
    const TextCodec* m_codec = nullptr;  // null for code page 932, which has its own walk

    // The block last looked up, for reading bytes in a row.
    mutable Location m_cache;
    mutable bool m_cacheValid = false;
    // The character start CharStart found last, until the next edit.
    mutable std::optional<size_t> m_lastStart;
};
