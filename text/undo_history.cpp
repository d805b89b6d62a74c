#include "text/undo_history.h"

bool UndoHistory::MergeInto(Step& step, const Edit& edit, Merge merge)
{
    if (merge == Merge::No || step.merge != merge || step.edits.size() != 1)
        return false;
    Edit& last = step.edits.front();
    if (merge == Merge::Typing) {
        if (!edit.removed.empty() || edit.offset != last.offset + last.inserted.size())
            return false;
        last.inserted += edit.inserted;
        return true;
    }
    if (!edit.inserted.empty() || !last.inserted.empty())
        return false;
    if (edit.offset + edit.removed.size() == last.offset) {  // Backspace
        last.removed.insert(0, edit.removed);
        last.offset = edit.offset;
        return true;
    }
    if (edit.offset == last.offset) {  // Delete
        last.removed += edit.removed;
        return true;
    }
    return false;
}

void UndoHistory::Record(Edit&& edit, Merge merge)
{
    const size_t steps = m_undo.size();
    // Whatever can run out of memory comes first, and leaves the history and the edit as they
    // were when it does.
    if (m_groupDepth > 0) {
        const bool starts = !m_groupStarted;
        if (starts)
            m_undo.emplace_back();
        try {
            m_undo.back().edits.push_back(std::move(edit));
        } catch (...) {
            if (starts)
                m_undo.pop_back();
            throw;
        }
        m_groupStarted = true;
        m_mergeOpen = false;
    } else if (!(m_mergeOpen && !m_undo.empty() && MergeInto(m_undo.back(), edit, merge))) {
        m_undo.emplace_back();
        try {
            m_undo.back().edits.push_back(std::move(edit));
        } catch (...) {
            m_undo.pop_back();
            throw;
        }
        m_undo.back().merge = merge;
        m_mergeOpen = merge != Merge::No;
    }
    // The saved text lay among the steps to redo: no undo reaches it again.
    if (m_savePoint > steps)
        m_savePoint = kNoSavePoint;
    m_redo.clear();
}

void UndoHistory::BeginGroup()
{
    if (m_groupDepth++ == 0)
        m_groupStarted = false;
}

bool UndoHistory::EndGroup()
{
    if (m_groupDepth == 0 || --m_groupDepth > 0)
        return false;
    m_mergeOpen = false;
    return true;
}

void UndoHistory::Clear()
{
    const bool modified = IsModified();
    m_undo.clear();
    m_redo.clear();
    m_savePoint = modified ? kNoSavePoint : 0;
    m_mergeOpen = false;
    m_groupStarted = false;
}

void UndoHistory::SetSavePoint()
{
    m_savePoint = m_undo.size();
    m_forcedModified = false;
    // The saved step must not grow by the next key, nor by the group it belongs to.
    m_mergeOpen = false;
    m_groupStarted = false;
}

void UndoHistory::ExchangeSteps(UndoHistory& other) noexcept
{
    m_undo.swap(other.m_undo);
    m_redo.swap(other.m_redo);
    std::swap(m_savePoint, other.m_savePoint);
    std::swap(m_forcedModified, other.m_forcedModified);
    m_mergeOpen = false;
    m_groupStarted = false;
}
