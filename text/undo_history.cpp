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

void UndoHistory::Record(Edit edit, Merge merge)
{
    // The saved text lay among the steps to redo: no undo reaches it again.
    if (m_savePoint > m_undo.size())
        m_savePoint = kNoSavePoint;
    m_redo.clear();
    if (m_groupDepth > 0) {
        if (!m_groupStarted) {
            m_undo.push_back({});
            m_groupStarted = true;
        }
        m_undo.back().edits.push_back(std::move(edit));
        m_mergeOpen = false;
        return;
    }
    if (m_mergeOpen && !m_undo.empty() && MergeInto(m_undo.back(), edit, merge))
        return;
    m_undo.push_back({{std::move(edit)}, merge});
    m_mergeOpen = merge != Merge::No;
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
