#pragma once
// The document's text: bytes in code page 932, lines ending in CR LF, held apart from any
// window so that all views of a document show and edit one text.
//
// The bytes lie in blocks of a few KiB. Two Fenwick trees over the blocks count bytes and
// line breaks, so finding an offset or a line costs O(log blocks) plus a scan of one block,
// and an edit inside a block costs O(block size + log blocks) whatever the text's length.
// A line break is a CR LF pair; a lone CR or LF is a byte of its line.
//
// Offsets are byte offsets. Character boundaries follow the code page: a lead byte followed
// by a trail byte is one character, and so is CR LF; any other byte is one of its own. Each
// block knows whether its first byte ends a character begun before it, so that finding a
// boundary never walks back further than one block, even in a long run of lead bytes.
//
// "Modified" is a place in the undo history (its save point), as in Scintilla's: undoing back
// to the saved text makes the text unmodified again.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp932_bytes.h"

class TextBuffer {
    // A large piece of memory that a load's blocks are cut from, freed when the last of them
    // leaves it, so that a load costs one allocation per megabyte rather than one per block.
    struct Chunk;

    // A block's bytes: either its own allocation, or its place in a chunk, which it leaves
    // for an allocation of its own the first time it must grow past that place.
    class Bytes {
    public:
        Bytes() = default;
        // The size bytes at data, inside chunk.
        Bytes(Chunk* chunk, char* data, size_t size);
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
        bool carry = false;  // its first byte is the second of a character begun before it
    };

public:
    // How an edit joins the undo step before it, as an edit control groups a run of keys.
    enum class Merge {
        No,        // a step of its own
        Typing,    // joins typing that ended where this one starts
        Deleting,  // joins Backspace or Delete presses next to the last one
    };

    enum class CaseSensitivity { Sensitive, Insensitive };

    // One change of the bytes: at offset, `removed` bytes gave way to `inserted` bytes, and
    // the number of lines grew by lineDelta (negative when it shrank). The edits of one undo
    // step (a group, an undo, a redo) are told as one change: the smallest range that covers
    // them all, so that a listener mends once.
    struct Change {
        size_t offset = 0;
        size_t removed = 0;
        size_t inserted = 0;
        long long lineDelta = 0;
    };
    using Listener = std::function<void(const Change&)>;

    // Where an undo or redo left the text: the bytes it put back at offset.
    struct Range {
        size_t offset = 0;
        size_t length = 0;
    };

    TextBuffer();
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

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
    // Replaces the whole text; undo and redo start afresh, and the text is unmodified. When
    // anything in it runs out of memory or throws, its listeners included, the text, its undo
    // history and its save point are left as they were (the listeners told of the way back).
    void SetText(std::string_view bytes);

    // A whole text put together piece by piece (a file as it is read), in the buffer's own
    // blocks, so that it is never held in one piece; the buffer changes only when SetText
    // takes it.
    class Builder {
    public:
        Builder() = default;
        ~Builder();
        Builder(Builder&& other) noexcept;
        Builder& operator=(Builder&&) = delete;
        // Room for the blocks of about this many bytes (a file's size), asked before the pieces.
        void Reserve(size_t bytes);
        void Append(std::string_view bytes);
        // Where the next bytes may be written in place, at least one byte of room; Filled then
        // says how many of them were. Nothing else may come between the two.
        std::span<char> Room();
        void Filled(size_t count);
        size_t Length() const { return m_length; }
        // The size blocks are cut to.
        static constexpr size_t kBlockBytes = 1024;

    private:
        friend class TextBuffer;
        // Blocks for the written bytes that fill one, and with last, the rest as well.
        void Cut(bool last);
        void TakeChunk();
        void DropChunk() noexcept;
        std::vector<Block> m_blocks;
        size_t m_length = 0;
        size_t m_expected = 0;  // bytes Reserve foresaw
        Chunk* m_chunk = nullptr;
        char* m_cut = nullptr;    // the written bytes not yet in a block start here
        char* m_write = nullptr;  // where the next byte goes
        char* m_end = nullptr;    // the chunk's end
    };
    void SetText(Builder&& text);

    // Replaces length bytes at offset with bytes, as one undoable edit.
    void Replace(size_t offset, size_t length, std::string_view bytes, Merge merge = Merge::No);
    void Insert(size_t offset, std::string_view bytes, Merge merge = Merge::No)
    {
        Replace(offset, 0, bytes, merge);
    }
    void Erase(size_t offset, size_t length, Merge merge = Merge::No)
    {
        Replace(offset, length, {}, merge);
    }

    // Undo and redo, as deep as the edits go. Each returns where the text changed, or nothing
    // when there is no step to take.
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    std::optional<Range> Undo();
    std::optional<Range> Redo();
    // Edits between Begin and End (nested pairs count as one) undo as one step, and the
    // listeners hear of them once, at the outermost End.
    void BeginUndoGroup();
    void EndUndoGroup();
    // Begin and End around a scope, ended also when an edit in it throws.
    class UndoGroup {
    public:
        explicit UndoGroup(TextBuffer& buffer) : m_buffer(buffer) { m_buffer.BeginUndoGroup(); }
        ~UndoGroup();
        UndoGroup(const UndoGroup&) = delete;
        UndoGroup& operator=(const UndoGroup&) = delete;
        // Ends the group now, telling the listeners (which may throw).
        void End();

    private:
        TextBuffer& m_buffer;
        bool m_ended = false;
    };
    // The next typing or deleting starts a step of its own (the caret moved, say).
    void StopMerging() { m_mergeOpen = false; }
    // Forgets undo and redo; a modified text stays modified.
    void ClearUndo();

    // Whether the text differs from its save point: SetModified was called since the last
    // save point, or the undo history stands elsewhere than at it.
    bool IsModified() const { return m_forcedModified || m_undo.size() != m_savePoint; }
    // The text as it is now is the saved one (a save, or a new document).
    void SetSavePoint();
    // The text counts as modified until the next save point, wherever undo takes it.
    void SetModified() { m_forcedModified = true; }

    // Character boundaries of the code page.
    bool IsCharBoundary(size_t offset) const;
    // The start of the character that holds offset (offset itself when it is a boundary).
    size_t CharStart(size_t offset) const;
    // The boundary after, or before, the character at a boundary; offset stays at the ends.
    size_t NextChar(size_t offset) const;
    size_t PrevChar(size_t offset) const;

    // Finds pattern as whole characters, never from or into the middle of one. Forward: the
    // first match starting at or after from. Backward: the last match starting before
    // `before`. Insensitive folds Latin, Greek and Cyrillic letters, half and full width.
    std::optional<size_t> FindForward(std::string_view pattern, size_t from,
                                      CaseSensitivity sensitivity) const;
    std::optional<size_t> FindBackward(std::string_view pattern, size_t before,
                                       CaseSensitivity sensitivity) const;
    // Whether pattern matches, as the searches match, at the character boundary offset.
    bool MatchesAt(std::string_view pattern, size_t offset, CaseSensitivity sensitivity) const;

    // Listeners hear of every change, undo and redo included, after it is made.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    struct Edit {
        size_t offset = 0;
        std::string removed;
        std::string inserted;
    };
    struct Step {
        std::vector<Edit> edits;
        Merge merge = Merge::No;
    };
    struct Location {
        size_t block = 0;
        size_t start = 0;  // offset of the block's first byte
    };

    // The raw edit: no undo record. Returns the change it made.
    Change Apply(size_t offset, size_t length, std::string_view bytes);
    void InsertBytes(size_t offset, std::string_view bytes);
    void EraseBytes(size_t offset, size_t length);
    void Notify(const Change& change);
    // Tells of change now, or, inside a group, after the group.
    void NotifyOrDefer(const Change& change);
    // Grows into the smallest change that covers it and next, an edit made after it.
    static void Cover(Change& change, const Change& next);
    void Record(Edit edit, Merge merge);
    static bool MergeInto(Step& step, const Edit& edit, Merge merge);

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

    size_t UnitLength(size_t offset) const;
    // The byte after a block's last, or -1 after the last block.
    int ByteAfter(size_t block) const;
    // Sets the carries of the blocks from first to last (bytes before first unchanged), and
    // of those after them whose carry changes in turn.
    void FixCarries(size_t first, size_t last);
    static void SetCarries(std::vector<Block>& blocks, size_t first, size_t last);
    enum class ScanFor { First, Last };
    // The first or last match starting at a character in [from, limit); from is a boundary.
    std::optional<size_t> Scan(std::string_view pattern, size_t from, size_t limit,
                               CaseSensitivity sensitivity, ScanFor wanted) const;

    std::vector<Block> m_blocks;
    std::vector<size_t> m_byteTree;
    std::vector<size_t> m_breakTree;
    size_t m_length = 0;
    size_t m_breaks = 0;

    // The block last looked up, for reading bytes in a row.
    mutable Location m_cache;
    mutable bool m_cacheValid = false;
    // The character start CharStart found last, until the next edit.
    mutable std::optional<size_t> m_lastStart;

    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    int m_groupDepth = 0;
    bool m_groupStarted = false;
    bool m_mergeOpen = false;
    // The undo depth at which the text was saved; unreachable once that state is dropped.
    static constexpr size_t kNoSavePoint = static_cast<size_t>(-1);
    size_t m_savePoint = 0;
    bool m_forcedModified = false;
    // The edits of the open group, told when it ends.
    std::optional<Change> m_pending;

    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListenerId = 1;
};
