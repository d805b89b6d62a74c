#pragma once
// A text's undo history: the steps to undo and to redo, how typing merges into one step, the
// groups of edits that undo as one, and the save point.
//
// "Modified" is a place in the history (its save point), as in Scintilla's: undoing back to
// the saved text makes the text unmodified again. The history holds the bytes each edit took
// and put, never the text; whoever undoes applies them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class UndoHistory {
public:
    // How an edit joins the undo step before it, as an edit control groups a run of keys.
    enum class Merge {
        No,        // a step of its own
        Typing,    // joins typing that ended where this one starts
        Deleting,  // joins Backspace or Delete presses next to the last one
    };

    // One edit as made: at offset, the bytes removed gave way to the bytes inserted.
    struct Edit {
        size_t offset = 0;
        std::string removed;
        std::string inserted;
    };

    // Adds an edit just made: to the open group, to the step it merges with, or as a step of
    // its own. What could be redone is gone. Throws (std::bad_alloc) with the history and the
    // edit as they were.
    void Record(Edit&& edit, Merge merge);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Takes back the last step: apply(offset, length, bytes) for each of its edits, the last
    // first, each replacing length bytes at offset with bytes; the step then waits to be
    // redone. False, and no call, when there is no step. Where apply throws, the edits taken
    // back are applied again and the step stays; where that throws too, the history is
    // cleared. Either way the exception goes on.
    template <typename Apply>
    bool Undo(Apply&& apply)
    {
        return Retrace(m_undo, m_redo, Direction::Back, apply);
    }
    // Makes the last step undone again, its edits in the order made.
    template <typename Apply>
    bool Redo(Apply&& apply)
    {
        return Retrace(m_redo, m_undo, Direction::Forth, apply);
    }

    // Edits recorded between Begin and End (nested pairs count as one) make one step.
    void BeginGroup();
    // True when this End closed the outermost group.
    bool EndGroup();
    bool InGroup() const { return m_groupDepth > 0; }
    // The next typing or deleting starts a step of its own (the caret moved, say).
    void StopMerging() { m_mergeOpen = false; }
    // Forgets undo and redo; a modified text stays modified.
    void Clear();

    // Whether the text differs from its save point: SetModified was called since the last
    // save point, or the history stands elsewhere than at it.
    bool IsModified() const { return m_forcedModified || m_undo.size() != m_savePoint; }
    // The text as it is now is the saved one (a save, or a new document).
    void SetSavePoint();
    // The text counts as modified until the next save point, wherever undo takes it.
    void SetModified() { m_forcedModified = true; }

    // Exchanges the steps and the save point with other's; an open group stays open, but the
    // next edit starts a step of its own. Never throws, so that a history can be put back.
    void ExchangeSteps(UndoHistory& other) noexcept;

private:
    struct Step {
        std::vector<Edit> edits;
        Merge merge = Merge::No;
    };
    enum class Direction { Back, Forth };

    static bool MergeInto(Step& step, const Edit& edit, Merge merge);
    template <typename Apply>
    bool Retrace(std::vector<Step>& from, std::vector<Step>& to, Direction direction, Apply& apply);

    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    int m_groupDepth = 0;
    bool m_groupStarted = false;
    bool m_mergeOpen = false;
    // The undo depth at which the text was saved; unreachable once that state is dropped.
    static constexpr size_t kNoSavePoint = static_cast<size_t>(-1);
    size_t m_savePoint = 0;
    bool m_forcedModified = false;
};

template <typename Apply>
bool UndoHistory::Retrace(std::vector<Step>& from, std::vector<Step>& to, Direction direction, Apply& apply)
{
    if (from.empty())
        return false;
    // Room first, so that a step retraced cannot be lost on its way to the other list.
    to.reserve(to.size() + 1);
    const Step& step = from.back();
    m_mergeOpen = false;
    m_groupStarted = false;
    const size_t count = step.edits.size();
    const bool back = direction == Direction::Back;
    // The edits in the order they are retraced: the last first going back.
    const auto nth = [&](size_t index) -> const Edit& { return step.edits[back ? count - 1 - index : index]; };
    size_t done = 0;
    try {
        for (; done < count; ++done) {
            const Edit& edit = nth(done);
            if (back)
                apply(edit.offset, edit.inserted.size(), std::string_view(edit.removed));
            else
                apply(edit.offset, edit.removed.size(), std::string_view(edit.inserted));
        }
    } catch (...) {
        // A step fails whole (out of memory halfway, say): what was retraced of it is made
        // again the other way, and it stays where it was. Where even that fails, the text is
        // between two steps and no history fits it any more.
        try {
            while (done > 0) {
                const Edit& edit = nth(--done);
                if (back)
                    apply(edit.offset, edit.removed.size(), std::string_view(edit.inserted));
                else
                    apply(edit.offset, edit.inserted.size(), std::string_view(edit.removed));
            }
        } catch (...) {
            Clear();
            SetModified();
            throw;
        }
        throw;
    }
    to.push_back(std::move(from.back()));
    from.pop_back();
    return true;
}
