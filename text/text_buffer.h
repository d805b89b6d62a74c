#pragma once
// The document's text: bytes in its reading, lines ending in CR LF, held apart from any
// window so that all views of a document show and edit one text.
//
// Three units do the work, as Scintilla keeps its cell buffer, undo history and document
// apart: the storage (the bytes, the line index and character boundaries, in
// text_storage.h), the undo history with its save point (undo_history.h), and the search
// (text_search.h). The buffer joins them: each edit changes the storage and is recorded in
// the history, and listeners hear of it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_codec.h"
#include "text/text_search.h"
#include "text/text_storage.h"
#include "text/undo_history.h"

class TextBuffer {
public:
    using Merge = UndoHistory::Merge;
    using CaseSensitivity = ::CaseSensitivity;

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

    // The text's bytes and lines, as the storage gives them.
    size_t Length() const { return m_storage.Length(); }
    // Line breaks + 1: a text ending in CR LF has an empty last line, where the caret can go.
    size_t LineCount() const { return m_storage.LineCount(); }
    // The first byte of a line; line must be below LineCount().
    size_t LineStart(size_t line) const { return m_storage.LineStart(line); }
    // Where a line's bytes end: at its CR LF, or at the text's end for the last line.
    size_t LineEnd(size_t line) const { return m_storage.LineEnd(line); }
    // The line holding offset (offset <= Length()); the CR LF belongs to the line it ends.
    size_t LineFromOffset(size_t offset) const { return m_storage.LineFromOffset(offset); }

    unsigned char ByteAt(size_t offset) const { return m_storage.ByteAt(offset); }
    std::string Text(size_t offset, size_t length) const { return m_storage.Text(offset, length); }

    // The whole text, every byte.
    std::string GetText() const { return m_storage.GetText(); }
    // Replaces the whole text; undo and redo start afresh, and the text is unmodified. When
    // anything in it runs out of memory or throws, its listeners included, the text, its undo
    // history and its save point are left as they were (the listeners told of the way back).
    void SetText(std::string_view bytes);

    // A whole text put together piece by piece (a file as it is read), in the storage's own
    // blocks; the buffer changes only when SetText takes it.
    using Builder = TextStorage::Builder;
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
    bool CanUndo() const { return m_history.CanUndo(); }
    bool CanRedo() const { return m_history.CanRedo(); }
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
    void StopMerging() { m_history.StopMerging(); }
    // Forgets undo and redo; a modified text stays modified.
    void ClearUndo();

    // Whether the text differs from its save point: SetModified was called since the last
    // save point, or the undo history stands elsewhere than at it.
    bool IsModified() const { return m_history.IsModified(); }
    // The text as it is now is the saved one (a save, or a new document).
    void SetSavePoint();
    // The text counts as modified until the next save point, wherever undo takes it.
    void SetModified() { m_history.SetModified(); }

    // How the bytes are read as characters. A new reading changes no byte, no undo step and
    // no save point; the widgets over the buffer are told by their owner.
    void SetReading(Reading reading)
    {
        m_storage.SetReading(reading);
        m_reading = reading;
    }
    Reading GetReading() const { return m_reading; }
    const TextCodec& Codec() const { return TextCodec::ForReading(m_reading); }

    // Character boundaries of the reading.
    bool IsCharBoundary(size_t offset) const { return m_storage.IsCharBoundary(offset); }
    // The start of the character that holds offset (offset itself when it is a boundary).
    size_t CharStart(size_t offset) const { return m_storage.CharStart(offset); }
    // The boundary after, or before, the character at a boundary; offset stays at the ends.
    size_t NextChar(size_t offset) const { return m_storage.NextChar(offset); }
    size_t PrevChar(size_t offset) const { return m_storage.PrevChar(offset); }
    // The characters that start in [from, to), two boundaries; costs a sum over blocks, not bytes.
    size_t CharactersBetween(size_t from, size_t to) const { return m_storage.CharactersBetween(from, to); }

    // Finds pattern as whole characters, never from or into the middle of one. Forward: the
    // first match starting at or after from. Backward: the last match starting before
    // `before`. Insensitive folds Latin, Greek and Cyrillic letters, half and full width.
    std::optional<size_t> FindForward(std::string_view pattern, size_t from, CaseSensitivity sensitivity) const
    {
        return TextSearch(m_storage).FindForward(pattern, from, sensitivity);
    }
    std::optional<size_t> FindBackward(std::string_view pattern, size_t before, CaseSensitivity sensitivity) const
    {
        return TextSearch(m_storage).FindBackward(pattern, before, sensitivity);
    }
    // Whether pattern matches, as the searches match, at the character boundary offset.
    bool MatchesAt(std::string_view pattern, size_t offset, CaseSensitivity sensitivity) const
    {
        return TextSearch(m_storage).MatchesAt(pattern, offset, sensitivity);
    }

    // Listeners hear of every change, undo and redo included, after it is made.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    // The edit made in the storage, unrecorded; returns the change it made.
    Change Apply(size_t offset, size_t length, std::string_view bytes);
    // Undo or Redo: the history's step applied, told as one change.
    template <typename Take>
    std::optional<Range> Retrace(Take take);
    void Notify(const Change& change);
    // Tells of change now, or, inside a group, after the group.
    void NotifyOrDefer(const Change& change);
    // Grows into the smallest change that covers it and next, an edit made after it.
    static void Cover(Change& change, const Change& next);

    TextStorage m_storage;
    Reading m_reading = Reading::Cp932;
    UndoHistory m_history;
    // The edits of the open group, told when it ends.
    std::optional<Change> m_pending;

    // Shared, so that telling a change can hold each listener without a copy of it (which could
    // fail for want of memory) while a listener removes itself or another.
    std::vector<std::pair<int, std::shared_ptr<const Listener>>> m_listeners;
    int m_nextListenerId = 1;
};
