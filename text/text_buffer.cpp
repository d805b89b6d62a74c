#include "text/text_buffer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

TextBuffer::TextBuffer() = default;

TextBuffer::~TextBuffer() = default;

void TextBuffer::SetText(std::string_view bytes)
{
    Builder text;
    text.Reserve(bytes.size());
    text.Append(bytes);
    SetText(std::move(text));
}

void TextBuffer::SetText(Builder&& text)
{
    // Everything that can run out of memory happens here, before the text changes, so that a
    // SetText that fails leaves the old text whole. After the swaps the old text, its history
    // and its save point wait in these two until the listeners have heard.
    TextStorage old(std::move(text), m_reading);
    UndoHistory oldHistory;
    // What an open group did is part of the text being replaced, told with it.
    const std::optional<Change> oldPending = std::exchange(m_pending, std::nullopt);
    m_storage.swap(old);
    m_history.ExchangeSteps(oldHistory);
    const long long lineDelta =
        static_cast<long long>(m_storage.LineCount()) - static_cast<long long>(old.LineCount());
    try {
        Notify({0, old.Length(), m_storage.Length(), lineDelta});
    } catch (...) {
        m_storage.swap(old);
        m_history.ExchangeSteps(oldHistory);
        m_pending = oldPending;
        // Those that heard of the new text hear of the way back; a second failure there
        // leaves the first to be reported.
        try {
            Notify({0, old.Length(), m_storage.Length(), -lineDelta});
        } catch (...) {
        }
        throw;
    }
}

TextBuffer::Change TextBuffer::Apply(size_t offset, size_t length, std::string_view bytes)
{
    const long long lineDelta = m_storage.Replace(offset, length, bytes);
    return {offset, length, bytes.size(), lineDelta};
}

void TextBuffer::Replace(size_t offset, size_t length, std::string_view bytes, Merge merge)
{
    if (offset > Length() || length > Length() - offset)
        throw std::out_of_range("TextBuffer::Replace");
    if (length == 0 && bytes.empty())
        return;
    UndoHistory::Edit edit{offset, Text(offset, length), std::string(bytes)};
    const Change change = Apply(offset, length, bytes);
    try {
        m_history.Record(std::move(edit), merge);
    } catch (...) {
        // An edit with no step to take it back is taken back at once. Where even that cannot
        // be had, it stays, the listeners hear of it, and no history fits the text any more.
        try {
            Apply(offset, bytes.size(), edit.removed);
        } catch (...) {
            m_history.Clear();
            m_history.SetModified();
            NotifyOrDefer(change);
        }
        throw;
    }
    NotifyOrDefer(change);
}

//--------------------------------------------------------------------------------------
// Undo and redo

template <typename Take>
std::optional<TextBuffer::Range> TextBuffer::Retrace(Take take)
{
    Range range;
    std::optional<Change> whole;
    bool taken = false;
    try {
        taken = take([&](size_t offset, size_t length, std::string_view bytes) {
            const Change change = Apply(offset, length, bytes);
            range = {offset, bytes.size()};
            if (whole)
                Cover(*whole, change);
            else
                whole = change;
        });
    } catch (...) {
        // A step that failed halfway was made again the other way, or not; either way the
        // listeners hear of every byte it touched, so that what they show is the text.
        if (whole)
            NotifyOrDefer(*whole);
        throw;
    }
    if (!taken)
        return std::nullopt;
    NotifyOrDefer(*whole);
    return range;
}

std::optional<TextBuffer::Range> TextBuffer::Undo()
{
    return Retrace([this](auto apply) { return m_history.Undo(apply); });
}

std::optional<TextBuffer::Range> TextBuffer::Redo()
{
    return Retrace([this](auto apply) { return m_history.Redo(apply); });
}

void TextBuffer::BeginUndoGroup()
{
    m_history.BeginGroup();
}

void TextBuffer::EndUndoGroup()
{
    if (!m_history.EndGroup())
        return;
    if (m_pending) {
        const Change change = *m_pending;
        m_pending.reset();
        Notify(change);
    }
}

TextBuffer::UndoGroup::~UndoGroup()
{
    if (m_ended)
        return;
    // Left by an exception: the listeners still hear of what was done, but the exception
    // that is on its way is the one reported.
    try {
        m_buffer.EndUndoGroup();
    } catch (...) {
    }
}

void TextBuffer::UndoGroup::End()
{
    m_ended = true;
    m_buffer.EndUndoGroup();
}

void TextBuffer::ClearUndo()
{
    m_history.Clear();
}

void TextBuffer::SetSavePoint()
{
    m_history.SetSavePoint();
}

//--------------------------------------------------------------------------------------
// Listeners

int TextBuffer::AddListener(Listener listener)
{
    const int id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::make_shared<const Listener>(std::move(listener)));
    return id;
}

void TextBuffer::RemoveListener(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void TextBuffer::Cover(Change& change, const Change& next)
{
    const size_t end = change.offset + change.inserted;
    const long long grown = static_cast<long long>(change.inserted) - static_cast<long long>(change.removed)
        + static_cast<long long>(next.inserted) - static_cast<long long>(next.removed);
    size_t newEnd = next.offset + next.inserted;
    if (end >= next.offset + next.removed)
        newEnd = std::max(newEnd, end - next.removed + next.inserted);
    const size_t start = std::min(change.offset, next.offset);
    change.offset = start;
    change.inserted = newEnd - start;
    change.removed = static_cast<size_t>(static_cast<long long>(change.inserted) - grown);
    change.lineDelta += next.lineDelta;
}

void TextBuffer::NotifyOrDefer(const Change& change)
{
    if (!m_history.InGroup()) {
        Notify(change);
        return;
    }
    if (m_pending)
        Cover(*m_pending, change);
    else
        m_pending = change;
}

void TextBuffer::Notify(const Change& change)
{
    // A listener may remove itself or another while it hears of the change, or add one: those
    // there when it began are held here, in room of its own for as many as a text commonly has,
    // so that a change is told even where no memory is left.
    constexpr size_t kHeldHere = 16;
    std::array<std::shared_ptr<const Listener>, kHeldHere> here;
    std::vector<std::shared_ptr<const Listener>> more;
    const size_t count = m_listeners.size();
    if (count > kHeldHere)
        more.reserve(count - kHeldHere);
    for (size_t index = 0; index < count; ++index) {
        if (index < kHeldHere)
            here[index] = m_listeners[index].second;
        else
            more.push_back(m_listeners[index].second);
    }
    for (size_t index = 0; index < count; ++index)
        (*(index < kHeldHere ? here[index] : more[index - kHeldHere]))(change);
}
