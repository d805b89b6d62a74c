/*
 * Drives UndoHistory through a small string editor and checks the text, the range handed back, the
 * number of steps and the modified flag. The string changes first and the edit is recorded
 * afterwards, with the bytes taken out and the bytes put in. Undo and redo run the other way: the
 * history calls back with an offset, a length and the bytes to put there, and the editor applies
 * them to its string. The offsets fit only the text the previous edit left, so string and history
 * have to move in step.
 */
#include "text/undo_history.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// A plain string edited through the history, as the text buffer edits its storage: each
// edit recorded as made, each undo and redo applying the edits the history hands back.
class EditedText {
public:
    // Bytes of the text as it stands after the edit: where the new bytes begin and how many there
    // are. The length is 0 when the edit only took bytes out.
    struct Range {
        size_t offset = 0;
        size_t length = 0;
    };

    const std::string& GetText() const { return m_text; }
    size_t Length() const { return m_text.size(); }
    void SetText(std::string_view bytes)
    {
        // Text set this way is no edit. Trading steps with a fresh history leaves nothing to undo
        // or redo and an unmodified text, even after SetModified, as the last cases of the save
        // point test expect.
        m_text = bytes;
        UndoHistory fresh;
        m_history.ExchangeSteps(fresh);
    }
    void Replace(size_t offset, size_t length, std::string_view bytes, UndoHistory::Merge merge = UndoHistory::Merge::No)
    {
        // The bytes about to go are copied before the replace, since afterwards the string no
        // longer has them. Replace(6, 3, "1") on "1 two one" records offset 6, "one" out and "1"
        // in.
        UndoHistory::Edit edit{offset, m_text.substr(offset, length), std::string(bytes)};
        m_text.replace(offset, length, bytes);
        m_history.Record(std::move(edit), merge);
    }
    void Insert(size_t offset, std::string_view bytes, UndoHistory::Merge merge = UndoHistory::Merge::No)
    {
        Replace(offset, 0, bytes, merge);
    }
    void Erase(size_t offset, size_t length, UndoHistory::Merge merge = UndoHistory::Merge::No)
    {
        Replace(offset, length, {}, merge);
    }
    // Where the step's last edit left the text, as the buffer tells it.
    std::optional<Range> Undo() { return Take(true); }
    std::optional<Range> Redo() { return Take(false); }

    bool CanUndo() const { return m_history.CanUndo(); }
    bool CanRedo() const { return m_history.CanRedo(); }
    void StopMerging() { m_history.StopMerging(); }
    void BeginUndoGroup() { m_history.BeginGroup(); }
    void EndUndoGroup() { m_history.EndGroup(); }
    void ClearUndo() { m_history.Clear(); }
    bool IsModified() const { return m_history.IsModified(); }
    void SetSavePoint() { m_history.SetSavePoint(); }
    void SetModified() { m_history.SetModified(); }

private:
    // The callback runs once per edit of the step and overwrites range each time, so a group
    // reports its last applied edit. The range takes bytes.size(), not length, because it
    // describes the text after the edit.
    std::optional<Range> Take(bool undo)
    {
        Range range;
        auto apply = [&](size_t offset, size_t length, std::string_view bytes) {
            m_text.replace(offset, length, bytes);
            range = {offset, bytes.size()};
        };
        // False from the history means there was no step to take; the text is then unchanged and
        // the caller gets nullopt instead of an empty range at 0.
        if (!(undo ? m_history.Undo(apply) : m_history.Redo(apply)))
            return std::nullopt;
        return range;
    }

    std::string m_text;
    UndoHistory m_history;
};

TEST(UndoHistoryTest, TypingAndDeletingRunsUndoAsOneStep)
{
    EditedText text;
    text.SetText("ab");
    // The keys go in at offsets 2, 3, 4 and 6, as the line break is two bytes. It does not end the
    // run: one undo takes back all four.
    for (const char* key : {"x", "y", "\r\n", "z"})
        text.Insert(text.Length(), key, UndoHistory::Merge::Typing);
    EXPECT_EQ(text.GetText(), "abxy\r\nz");
    ASSERT_TRUE(text.Undo());
    EXPECT_EQ(text.GetText(), "ab");
    EXPECT_FALSE(text.CanUndo());

    // Backspace, then Delete at one place.
    text.SetText("abcdef");
    // "abcdef" loses c, then b before it, then d at the same place, which leaves "aef". Both
    // directions have to join into one removal of "bcd" at 1.
    text.Erase(2, 1, UndoHistory::Merge::Deleting);
    text.Erase(1, 1, UndoHistory::Merge::Deleting);
    text.Erase(1, 1, UndoHistory::Merge::Deleting);
    EXPECT_EQ(text.GetText(), "aef");
    const auto restored = text.Undo();
    EXPECT_EQ(text.GetText(), "abcdef");
    ASSERT_TRUE(restored);
    // Offset 1 and length 3 show one joined edit. Three edits undone one by one would end with c
    // going back in, at offset 2 with length 1.
    EXPECT_EQ(restored->offset, 1u);
    EXPECT_EQ(restored->length, 3u);
    EXPECT_FALSE(text.CanUndo());
}

TEST(UndoHistoryTest, TypingStepsEndWhereTheRunBreaks)
{
    struct Case {
        const char* name;
        void (*between)(EditedText&);
        size_t steps;
    };
    const Case cases[] = {
        {"typing on", [](EditedText& b) { b.Insert(2, "y", UndoHistory::Merge::Typing); }, 1},
        {"caret moved", [](EditedText& b) { b.StopMerging(); b.Insert(2, "y", UndoHistory::Merge::Typing); }, 2},
        {"typing elsewhere", [](EditedText& b) { b.Insert(0, "y", UndoHistory::Merge::Typing); }, 2},
        {"then Backspace", [](EditedText& b) { b.Erase(1, 1, UndoHistory::Merge::Deleting); }, 2},
        {"then a paste", [](EditedText& b) { b.Insert(2, "y"); }, 2},
    };
    // Each case starts from "ax" with a typing run open at offset 2. The paste inserts at that
    // same offset and differs from typing on only in its Merge value.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EditedText text;
        text.SetText("a");
        text.Insert(1, "x", UndoHistory::Merge::Typing);
        each.between(text);
        size_t steps = 0;
        while (text.Undo())
            ++steps;
        EXPECT_EQ(steps, each.steps);
        EXPECT_EQ(text.GetText(), "a");
    }
}

TEST(UndoHistoryTest, UndoRedoAndGroupsRestoreEachState)
{
    EditedText text;
    text.SetText("one two one");
    text.Replace(0, 3, "1");
    text.BeginUndoGroup();
    // The later match goes first, so its shorter replacement does not shift the earlier one: "one"
    // is at 6 and "two" still at 2 afterwards.
    text.Replace(6, 3, "1");
    text.Replace(2, 3, "2");
    text.EndUndoGroup();
    EXPECT_EQ(text.GetText(), "1 2 1");

    // A group has to be undone last edit first. "1 2 1" is 5 bytes long, so putting "one" back at
    // 6 works only once "two" is back at 2.
    ASSERT_TRUE(text.Undo());
    EXPECT_EQ(text.GetText(), "1 two one");
    ASSERT_TRUE(text.Undo());
    EXPECT_EQ(text.GetText(), "one two one");
    EXPECT_FALSE(text.Undo());

    const auto redone = text.Redo();
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->offset, 0u);
    EXPECT_EQ(redone->length, 1u);
    EXPECT_EQ(text.GetText(), "1 two one");
    // A new edit drops what could be redone.
    text.Insert(0, ">");
    // The group was still waiting to be redone when the insert came, so this fails if the insert
    // leaves it there.
    EXPECT_FALSE(text.CanRedo());
    EXPECT_FALSE(text.Redo());
    EXPECT_EQ(text.GetText(), ">1 two one");

    text.SetText("fresh");
    EXPECT_FALSE(text.CanUndo());
    EXPECT_FALSE(text.CanRedo());
}

// "Modified" is where the undo history stands against the save point.
TEST(UndoHistoryTest, ModifiedIsTheDistanceFromTheSavePoint)
{
    using Steps = void (*)(EditedText&);
    struct Case {
        const char* name;
        Steps steps;
        const char* text;
        bool modified;
    };
    auto type = [](EditedText& b, const char* key) { b.Insert(b.Length(), key, UndoHistory::Merge::Typing); };
    // The cases are plain function pointers, so their lambdas may capture nothing. A static local
    // can be used without a capture, which a plain local could not.
    static decltype(type) s_type = type;
    const Case cases[] = {
        {"set text", [](EditedText&) {}, "abc", false},
        {"an edit", [](EditedText& b) { b.Insert(0, "x"); }, "xabc", true},
        {"undone", [](EditedText& b) { b.Insert(0, "x"); b.Undo(); }, "abc", false},
        {"redone", [](EditedText& b) { b.Insert(0, "x"); b.Undo(); b.Redo(); }, "xabc", true},
        {"saved after an edit", [](EditedText& b) { b.Insert(0, "x"); b.SetSavePoint(); }, "xabc", false},
        {"undone past the save point", [](EditedText& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); }, "abc", true},
        {"back to the save point", [](EditedText& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); b.Redo(); },
         "xabc", false},
        // Typing on after a save is a step of its own, so one undo returns to the saved text.
        {"typing on after a save",
         [](EditedText& b) { s_type(b, "d"); b.SetSavePoint(); s_type(b, "e"); b.Undo(); }, "abcd", false},
        {"a group on after a save",
         [](EditedText& b) { b.BeginUndoGroup(); b.Insert(0, "x"); b.SetSavePoint(); b.Insert(0, "y");
                             // Saving splits the open group: the undo takes back only the y and
                             // stops at the saved "xabc".
                             b.EndUndoGroup(); b.Undo(); }, "xabc", false},
        // An edit after undoing past the save point drops the saved text for good.
        {"saved text dropped", [](EditedText& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); b.Insert(0, "y"); },
         "yabc", true},
        {"marked modified", [](EditedText& b) { b.Insert(0, "x"); b.Undo(); b.SetModified(); }, "abc", true},
        {"marked, then undo and redo", [](EditedText& b) { b.SetModified(); b.Insert(0, "x"); b.Undo(); },
         "abc", true},
        {"marked, then saved", [](EditedText& b) { b.SetModified(); b.SetSavePoint(); }, "abc", false},
        {"history cleared when modified", [](EditedText& b) { b.Insert(0, "x"); b.ClearUndo(); }, "xabc", true},
        {"history cleared when saved", [](EditedText& b) { b.Insert(0, "x"); b.Undo(); b.ClearUndo(); }, "abc",
         false},
        {"a new text", [](EditedText& b) { b.Insert(0, "x"); b.SetModified(); b.SetText("abc"); }, "abc", false},
        {"a new text after a save", [](EditedText& b) { b.Insert(0, "x"); b.SetSavePoint(); b.SetText("abc"); }, "abc",
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EditedText text;
        // Leaves a step and a modified text behind, so that the "set text" case shows SetText
        // dropping both.
        text.Insert(0, "old");
        text.SetText("abc");
        each.steps(text);
        EXPECT_EQ(text.GetText(), each.text);
        EXPECT_EQ(text.IsModified(), each.modified);
    }
}

} // namespace
