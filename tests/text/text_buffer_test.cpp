#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <new>
#include <span>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "text/cp932_codec.h"

// Byte fixtures were written by hand from the layout of code page 932: 0x95 0x5C is 表 (its
// trail byte is "\"), 0x83 0x41 is ア (its trail byte is "A"), 0x88 0x9F is 亜 (both bytes
// lie in the lead range), 0x82 0x60 / 0x82 0x81 are full-width Ａ / ａ.

// Allocations fail on demand: once g_allocationsLeft counts down to 0, each one throws until
// it is set back to -1.
namespace {
int g_allocationsLeft = -1;
}  // namespace

void* operator new(std::size_t size)
{
    if (g_allocationsLeft == 0)
        throw std::bad_alloc();
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// These deletes free what the new above took with malloc, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using Sensitivity = TextBuffer::CaseSensitivity;

// The plain model: the text as one string, its lines and characters found by walking it
// from the start.
struct Model {
    std::string text;

    std::vector<size_t> LineStarts() const
    {
        std::vector<size_t> starts{0};
        for (size_t at = 0; at + 1 < text.size(); ++at) {
            if (text[at] == '\r' && text[at + 1] == '\n')
                starts.push_back(at + 2);
        }
        return starts;
    }

    std::vector<size_t> Boundaries() const
    {
        std::vector<size_t> boundaries;
        size_t at = 0;
        while (at < text.size()) {
            boundaries.push_back(at);
            const auto first = static_cast<unsigned char>(text[at]);
            const bool pair = at + 1 < text.size()
                && ((IsCp932LeadByte(first) && IsCp932TrailByte(static_cast<unsigned char>(text[at + 1])))
                    || (first == '\r' && text[at + 1] == '\n'));
            at += pair ? 2 : 1;
        }
        boundaries.push_back(text.size());
        return boundaries;
    }
};

// The buffer's text, line index and character boundaries against the model's, everywhere.
void ExpectSame(const TextBuffer& buffer, const Model& model)
{
    ASSERT_EQ(buffer.Length(), model.text.size());
    ASSERT_EQ(buffer.GetText(), model.text);
    const std::vector<size_t> starts = model.LineStarts();
    ASSERT_EQ(buffer.LineCount(), starts.size()) << Hex(model.text);
    for (size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(buffer.LineStart(line), starts[line]) << "line " << line;
        const size_t end = line + 1 < starts.size() ? starts[line + 1] - 2 : model.text.size();
        ASSERT_EQ(buffer.LineEnd(line), end) << "line " << line;
    }
    size_t line = 0;
    for (size_t offset = 0; offset <= model.text.size(); ++offset) {
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        ASSERT_EQ(buffer.LineFromOffset(offset), line) << "offset " << offset;
    }
    const std::vector<size_t> boundaries = model.Boundaries();
    size_t next = 0;
    for (size_t offset = 0; offset <= model.text.size(); ++offset) {
        while (boundaries[next] < offset)
            ++next;
        const bool boundary = boundaries[next] == offset;
        ASSERT_EQ(buffer.IsCharBoundary(offset), boundary) << "offset " << offset << " in " << Hex(model.text);
        ASSERT_EQ(buffer.CharStart(offset), boundary || offset == model.text.size() ? offset : boundaries[next - 1])
            << "offset " << offset;
    }
}

TEST(TextBufferTest, LineIndexCountsOnlyCrLfAsLineBreaks)
{
    const char* const texts[] = {
        "",
        "abc",
        "a\r\nb\r\n",
        "\r\n\r\n\r\n",
        "a\rb\nc",         // a lone CR and a lone LF are bytes of their line
        "\r\r\n\n",        // only the middle pair breaks the line
        "\n\r",
        "\x95\r\n\x95\n",  // a lead byte before CR or LF stands alone
    };
    for (const char* text : texts) {
        SCOPED_TRACE(Hex(text));
        TextBuffer buffer;
        buffer.SetText(text);
        ExpectSame(buffer, {text});
    }
}

TEST(TextBufferTest, EditsThatJoinOrSplitACrLfKeepTheLineIndex)
{
    struct Case {
        const char* text;
        size_t offset;
        size_t length;
        const char* inserted;
    };
    const Case cases[] = {
        {"a\rb", 2, 0, "\n"},          // LF after a lone CR makes a line break
        {"a\nb", 1, 0, "\r"},          // CR before a lone LF too
        {"a\r\nb", 2, 0, "x"},         // a byte between CR and LF breaks the pair
        {"a\rx\nb", 2, 1, ""},         // erasing it joins them again
        {"a\r\r\nb", 1, 1, ""},        // erasing the first of two CRs keeps one break
        {"a\r\nb", 1, 1, ""},          // erasing the CR leaves a lone LF
        {"a\r\nb", 2, 1, "\r\n"},      // replacing the LF by CR LF: a lone CR, then a break
        {"\r\n\r\n", 1, 2, ""},        // erasing LF CR joins the outer CR and LF
        {"\r\n", 0, 2, "\r\n\r\n"},
        {"abc", 0, 3, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Hex(each.text) + "at " + std::to_string(each.offset));
        TextBuffer buffer;
        buffer.SetText(each.text);
        buffer.Replace(each.offset, each.length, each.inserted);
        Model model{each.text};
        model.text.replace(each.offset, each.length, each.inserted);
        ExpectSame(buffer, model);
    }
}

// Texts of many blocks, with line breaks and double-byte characters straddling every
// kind of seam, edited where the seams lie.
TEST(TextBufferTest, EditsAroundBlockSeamsKeepTheLineIndex)
{
    std::string pattern;
    for (int i = 0; i < 3000; ++i)
        pattern += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\x88\x9F" : "a\r";
    for (size_t seam : {size_t{4096}, size_t{8192}, size_t{12288}}) {
        for (size_t offset = seam - 3; offset <= seam + 3; ++offset) {
            for (const char* inserted : {"\n", "\r", "\r\n", "\x88", ""}) {
                for (size_t length : {size_t{0}, size_t{1}, size_t{3}}) {
                    TextBuffer buffer;
                    Model model{pattern + pattern + pattern};
                    buffer.SetText(model.text);
                    buffer.Replace(offset, length, inserted);
                    model.text.replace(offset, length, inserted);
                    ASSERT_EQ(buffer.LineCount(), model.LineStarts().size())
                        << "at " << offset << " length " << length << " inserting " << Hex(inserted);
                    ASSERT_EQ(buffer.LineStart(buffer.LineCount() - 1), model.LineStarts().back());
                    ASSERT_EQ(buffer.LineFromOffset(offset), buffer.LineFromOffset(0) + [&] {
                        size_t count = 0;
                        for (size_t start : model.LineStarts())
                            count += start != 0 && start <= offset;
                        return count;
                    }());
                }
            }
        }
    }
}

TEST(TextBufferTest, CharacterBoundariesFollowTheCodePage)
{
    struct Case {
        std::string text;
        std::vector<size_t> boundaries;
    };
    const Case cases[] = {
        {"\x95\x5C\x5C", {0, 2, 3}},                  // 表 then "\"
        {"\x88\x9F\x88\x9F", {0, 2, 4}},              // a run of bytes that are all lead bytes
        {"a\x9F\x88\x9F", {0, 1, 3, 4}},
        {"\x82\r\n", {0, 1, 3}},                      // a lead byte before CR LF stands alone
        {"\x82", {0, 1}},                             // a lead byte at the end
        {"\r\r\n\n", {0, 1, 3, 4}},
        {"\x83\x41\x41", {0, 2, 3}},                  // ア then "A"
        {std::string("\x81\x00", 2), {0, 1, 2}},      // byte 0 is no trail byte
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Hex(each.text));
        TextBuffer buffer;
        buffer.SetText(each.text);
        std::vector<size_t> found;
        for (size_t offset = 0; offset <= each.text.size(); ++offset) {
            if (buffer.IsCharBoundary(offset))
                found.push_back(offset);
        }
        EXPECT_EQ(found, each.boundaries);
        // Stepping by characters visits the same boundaries both ways.
        std::vector<size_t> forward{0};
        while (forward.back() < each.text.size())
            forward.push_back(buffer.NextChar(forward.back()));
        EXPECT_EQ(forward, each.boundaries);
        std::vector<size_t> backward{each.text.size()};
        while (backward.front() > 0)
            backward.insert(backward.begin(), buffer.PrevChar(backward.front()));
        EXPECT_EQ(backward.front(), 0u);
    }
}

TEST(TextBufferTest, FindMatchesWholeCharactersOnly)
{
    struct Case {
        const char* text;
        const char* pattern;
        Sensitivity sensitivity;
        std::vector<size_t> matches;
    };
    const Case cases[] = {
        {"\x95\x5C\\", "\\", Sensitivity::Sensitive, {2}},          // not the trail byte of 表
        {"\x95\x5C", "\x95", Sensitivity::Sensitive, {}},           // nor its lead byte alone
        {"\x83\x41" "A", "a", Sensitivity::Insensitive, {2}},       // nor ア's trail byte "A"
        {"\x83\x41", "\x83\x61", Sensitivity::Insensitive, {}},     // trail bytes are never folded
        {"a\r\nb\r", "\r", Sensitivity::Sensitive, {4}},            // a lone CR, not half of CR LF
        {"a\r\nb\n", "\n", Sensitivity::Sensitive, {4}},
        {"a\r\nb", "\r\n", Sensitivity::Sensitive, {1}},
        {"\x88\x9F\x88\x9F", "\x9F\x88", Sensitivity::Sensitive, {}},
        {"aAa", "A", Sensitivity::Sensitive, {1}},
        {"aAa", "A", Sensitivity::Insensitive, {0, 1, 2}},
        {"\x82\x60\x82\x81", "\x82\x81", Sensitivity::Insensitive, {0, 2}},  // Ａ ａ
        {"\x83\x9F\x83\xBF", "\x83\xBF", Sensitivity::Insensitive, {0, 2}},  // Α α
        {"\x84\x46\x84\x76\x84\x60\x84\x91", "\x84\x76", Sensitivity::Insensitive, {0, 2}},  // Ё ё
        {"\x84\x60\x84\x91", "\x84\x91", Sensitivity::Insensitive, {0, 2}},  // Я я
        {"aaa", "aa", Sensitivity::Sensitive, {0, 1}},
        {"\x95", "\x95", Sensitivity::Sensitive, {0}},             // a lone lead byte is itself
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Hex(each.text) + "for " + Hex(each.pattern));
        TextBuffer buffer;
        buffer.SetText(each.text);
        std::vector<size_t> forward;
        for (auto at = buffer.FindForward(each.pattern, 0, each.sensitivity); at;
             at = buffer.FindForward(each.pattern, *at + 1, each.sensitivity))
            forward.push_back(*at);
        EXPECT_EQ(forward, each.matches);
        std::vector<size_t> backward;
        for (auto at = buffer.FindBackward(each.pattern, buffer.Length(), each.sensitivity); at;
             at = buffer.FindBackward(each.pattern, *at, each.sensitivity))
            backward.insert(backward.begin(), *at);
        EXPECT_EQ(backward, each.matches);
    }
}

TEST(TextBufferTest, FindStartsFromTheGivenOffset)
{
    TextBuffer buffer;
    buffer.SetText("\x95\x5Cx\x95\x5Cx");
    // From inside 表 the search starts at the next character.
    EXPECT_EQ(buffer.FindForward("\x95\x5C", 1, Sensitivity::Sensitive), 3u);
    EXPECT_EQ(buffer.FindForward("x", 3, Sensitivity::Sensitive), 5u);
    EXPECT_EQ(buffer.FindForward("x", 6, Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(buffer.FindBackward("x", 5, Sensitivity::Sensitive), 2u);
    EXPECT_EQ(buffer.FindBackward("\x95\x5C", 4, Sensitivity::Sensitive), 3u);  // starts before 4
    EXPECT_EQ(buffer.FindBackward("x", 2, Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(buffer.FindForward("", 0, Sensitivity::Sensitive), std::nullopt);
}

// Backward search reads the text in windows; a match far behind, or one across a window's
// start, is still found, and a window never starts inside a character.
TEST(TextBufferTest, FindBackwardReachesFarAndAcrossWindows)
{
    std::string text = "needle";
    for (int i = 0; i < 100000; ++i)
        text += "\x88\x9F";  // lead-range bytes only: no sure boundary nearby
    text += "\x9F";
    TextBuffer buffer;
    buffer.SetText(text);
    EXPECT_EQ(buffer.FindBackward("needle", text.size(), Sensitivity::Sensitive), 0u);
    EXPECT_EQ(buffer.FindBackward("\x9F\x88", text.size(), Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(buffer.FindBackward("\x88\x9F\x9F", text.size(), Sensitivity::Sensitive), text.size() - 3);
}

TEST(TextBufferTest, TypingAndDeletingRunsUndoAsOneStep)
{
    TextBuffer buffer;
    buffer.SetText("ab");
    for (const char* key : {"x", "y", "\r\n", "z"})
        buffer.Insert(buffer.Length(), key, TextBuffer::Merge::Typing);
    EXPECT_EQ(buffer.GetText(), "abxy\r\nz");
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.GetText(), "ab");
    EXPECT_FALSE(buffer.CanUndo());

    // Backspace, then Delete at one place.
    buffer.SetText("abcdef");
    buffer.Erase(2, 1, TextBuffer::Merge::Deleting);
    buffer.Erase(1, 1, TextBuffer::Merge::Deleting);
    buffer.Erase(1, 1, TextBuffer::Merge::Deleting);
    EXPECT_EQ(buffer.GetText(), "aef");
    const auto restored = buffer.Undo();
    EXPECT_EQ(buffer.GetText(), "abcdef");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->offset, 1u);
    EXPECT_EQ(restored->length, 3u);
    EXPECT_FALSE(buffer.CanUndo());
}

TEST(TextBufferTest, TypingStepsEndWhereTheRunBreaks)
{
    struct Case {
        const char* name;
        void (*between)(TextBuffer&);
        size_t steps;
    };
    const Case cases[] = {
        {"typing on", [](TextBuffer& b) { b.Insert(2, "y", TextBuffer::Merge::Typing); }, 1},
        {"caret moved", [](TextBuffer& b) { b.StopMerging(); b.Insert(2, "y", TextBuffer::Merge::Typing); }, 2},
        {"typing elsewhere", [](TextBuffer& b) { b.Insert(0, "y", TextBuffer::Merge::Typing); }, 2},
        {"then Backspace", [](TextBuffer& b) { b.Erase(1, 1, TextBuffer::Merge::Deleting); }, 2},
        {"then a paste", [](TextBuffer& b) { b.Insert(2, "y"); }, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TextBuffer buffer;
        buffer.SetText("a");
        buffer.Insert(1, "x", TextBuffer::Merge::Typing);
        each.between(buffer);
        size_t steps = 0;
        while (buffer.Undo())
            ++steps;
        EXPECT_EQ(steps, each.steps);
        EXPECT_EQ(buffer.GetText(), "a");
    }
}

TEST(TextBufferTest, UndoRedoAndGroupsRestoreEachState)
{
    TextBuffer buffer;
    buffer.SetText("one two one");
    buffer.Replace(0, 3, "1");
    buffer.BeginUndoGroup();
    buffer.Replace(6, 3, "1");
    buffer.Replace(2, 3, "2");
    buffer.EndUndoGroup();
    EXPECT_EQ(buffer.GetText(), "1 2 1");

    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.GetText(), "1 two one");
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.GetText(), "one two one");
    EXPECT_FALSE(buffer.Undo());

    const auto redone = buffer.Redo();
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->offset, 0u);
    EXPECT_EQ(redone->length, 1u);
    EXPECT_EQ(buffer.GetText(), "1 two one");
    // A new edit drops what could be redone.
    buffer.Insert(0, ">");
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_FALSE(buffer.Redo());
    EXPECT_EQ(buffer.GetText(), ">1 two one");

    buffer.SetText("fresh");
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
}

TEST(TextBufferTest, ListenersHearEveryChangeWithItsLines)
{
    TextBuffer buffer;
    std::vector<TextBuffer::Change> heard;
    const int id = buffer.AddListener([&](const TextBuffer::Change& change) { heard.push_back(change); });
    buffer.SetText("a\r\nb");
    buffer.Replace(1, 2, "\r\n\r\n");
    buffer.Undo();
    buffer.RemoveListener(id);
    buffer.Insert(0, "x");

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].removed, 0u);
    EXPECT_EQ(heard[0].inserted, 4u);
    EXPECT_EQ(heard[0].lineDelta, 1);
    EXPECT_EQ(heard[1].offset, 1u);
    EXPECT_EQ(heard[1].removed, 2u);
    EXPECT_EQ(heard[1].inserted, 4u);
    EXPECT_EQ(heard[1].lineDelta, 1);
    EXPECT_EQ(heard[2].lineDelta, -1);
}

TEST(TextBufferTest, ASetTextThatRunsOutOfMemoryLeavesTheTextWhole)
{
    TextBuffer buffer;
    buffer.SetText("old\r\ntext");
    buffer.Insert(0, "x");
    // A listener that allocates as it hears, as a view laying out its lines does.
    std::vector<std::string> heard;
    buffer.AddListener([&](const TextBuffer::Change&) { heard.push_back(buffer.GetText()); });
    const std::string large(20000, 'b');  // some twenty blocks
    bool done = false;
    for (int allowed = 0; allowed < 100 && !done; ++allowed) {
        SCOPED_TRACE(allowed);
        g_allocationsLeft = allowed;
        try {
            buffer.SetText(large);
            done = true;
        } catch (const std::bad_alloc&) {
            g_allocationsLeft = -1;
            EXPECT_EQ(buffer.GetText(), "xold\r\ntext");
            EXPECT_EQ(buffer.LineCount(), 2u);
            EXPECT_EQ(buffer.LineStart(1), 6u);
            EXPECT_TRUE(buffer.CanUndo());
            EXPECT_TRUE(buffer.IsModified());
            // A listener that heard of the new text heard of the way back too.
            if (!heard.empty())
                EXPECT_EQ(heard.back(), "xold\r\ntext");
        }
        g_allocationsLeft = -1;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(buffer.GetText(), large);
    EXPECT_FALSE(buffer.IsModified());
}

// Any failure of a listener, not only a lack of memory, leaves the old text and its history.
TEST(TextBufferTest, AListenerThatThrowsDuringSetTextLeavesTheTextAsItWas)
{
    TextBuffer buffer;
    buffer.SetText("saved");
    buffer.Insert(5, "!");
    bool fail = true;
    std::vector<size_t> lengths;
    buffer.AddListener([&](const TextBuffer::Change&) {
        lengths.push_back(buffer.Length());
        if (std::exchange(fail, false))
            throw std::runtime_error("listener");
    });
    EXPECT_THROW(buffer.SetText("a new text"), std::runtime_error);
    EXPECT_EQ(buffer.GetText(), "saved!");
    EXPECT_EQ(lengths, (std::vector<size_t>{10, 6}));
    EXPECT_TRUE(buffer.IsModified());
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.GetText(), "saved");
    EXPECT_FALSE(buffer.IsModified());
    // Later edits are edits as ever.
    buffer.Insert(0, ">");
    EXPECT_TRUE(buffer.IsModified());
}

// "Modified" is where the undo history stands against the save point.
TEST(TextBufferTest, ModifiedIsTheDistanceFromTheSavePoint)
{
    using Steps = void (*)(TextBuffer&);
    struct Case {
        const char* name;
        Steps steps;
        const char* text;
        bool modified;
    };
    auto type = [](TextBuffer& b, const char* key) { b.Insert(b.Length(), key, TextBuffer::Merge::Typing); };
    static decltype(type) s_type = type;
    const Case cases[] = {
        {"set text", [](TextBuffer&) {}, "abc", false},
        {"an edit", [](TextBuffer& b) { b.Insert(0, "x"); }, "xabc", true},
        {"undone", [](TextBuffer& b) { b.Insert(0, "x"); b.Undo(); }, "abc", false},
        {"redone", [](TextBuffer& b) { b.Insert(0, "x"); b.Undo(); b.Redo(); }, "xabc", true},
        {"saved after an edit", [](TextBuffer& b) { b.Insert(0, "x"); b.SetSavePoint(); }, "xabc", false},
        {"undone past the save point", [](TextBuffer& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); }, "abc", true},
        {"back to the save point", [](TextBuffer& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); b.Redo(); },
         "xabc", false},
        // Typing on after a save is a step of its own, so one undo returns to the saved text.
        {"typing on after a save",
         [](TextBuffer& b) { s_type(b, "d"); b.SetSavePoint(); s_type(b, "e"); b.Undo(); }, "abcd", false},
        {"a group on after a save",
         [](TextBuffer& b) { b.BeginUndoGroup(); b.Insert(0, "x"); b.SetSavePoint(); b.Insert(0, "y");
                             b.EndUndoGroup(); b.Undo(); }, "xabc", false},
        // An edit after undoing past the save point drops the saved text for good.
        {"saved text dropped", [](TextBuffer& b) { b.Insert(0, "x"); b.SetSavePoint(); b.Undo(); b.Insert(0, "y"); },
         "yabc", true},
        {"marked modified", [](TextBuffer& b) { b.Insert(0, "x"); b.Undo(); b.SetModified(); }, "abc", true},
        {"marked, then undo and redo", [](TextBuffer& b) { b.SetModified(); b.Insert(0, "x"); b.Undo(); },
         "abc", true},
        {"marked, then saved", [](TextBuffer& b) { b.SetModified(); b.SetSavePoint(); }, "abc", false},
        {"history cleared when modified", [](TextBuffer& b) { b.Insert(0, "x"); b.ClearUndo(); }, "xabc", true},
        {"history cleared when saved", [](TextBuffer& b) { b.Insert(0, "x"); b.Undo(); b.ClearUndo(); }, "abc",
         false},
        {"a new text", [](TextBuffer& b) { b.Insert(0, "x"); b.SetModified(); b.SetText("abc"); }, "abc", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TextBuffer buffer;
        buffer.Insert(0, "old");
        buffer.SetText("abc");
        each.steps(buffer);
        EXPECT_EQ(buffer.GetText(), each.text);
        EXPECT_EQ(buffer.IsModified(), each.modified);
    }
}

// Whether change, told after a step, turns before into after: the bytes outside it are
// before's, those inside it after's, and its line delta is the step's.
void ExpectChangeMends(const std::string& before, const std::string& after, const TextBuffer::Change& change)
{
    ASSERT_LE(change.offset + change.removed, before.size());
    ASSERT_LE(change.offset + change.inserted, after.size());
    const std::string mended = before.substr(0, change.offset) + after.substr(change.offset, change.inserted)
        + before.substr(change.offset + change.removed);
    EXPECT_EQ(mended, after);
    EXPECT_EQ(change.lineDelta, static_cast<long long>(Model{after}.LineStarts().size())
                                    - static_cast<long long>(Model{before}.LineStarts().size()));
}

// A group of edits, and its undo and redo, are told once each, as one change that spans
// the first edit to the last; a Replace All of many matches mends a view once.
TEST(TextBufferTest, AGroupAndItsUndoAndRedoAreToldOnceEach)
{
    const std::string alphabet = "ab\r\n\x88\x9F";
    std::mt19937 random(11);
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(random); };
    auto bytes = [&](size_t count) {
        std::string result;
        while (result.size() < count)
            result += alphabet[pick(alphabet.size() - 1)];
        return result;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TextBuffer buffer;
        Model model{bytes(pick(6000))};
        buffer.SetText(model.text);
        std::vector<TextBuffer::Change> heard;
        buffer.AddListener([&](const TextBuffer::Change& change) { heard.push_back(change); });
        const std::string before = model.text;
        size_t lowest = model.text.size();
        {
            TextBuffer::UndoGroup group(buffer);
            for (size_t edits = 1 + pick(30); edits > 0; --edits) {
                const size_t offset = pick(model.text.size());
                const size_t length = std::min(model.text.size() - offset, pick(4));
                const std::string inserted = bytes(pick(4));
                buffer.Replace(offset, length, inserted);
                model.text.replace(offset, length, inserted);
                if (length > 0 || !inserted.empty())
                    lowest = std::min(lowest, offset);
            }
            EXPECT_TRUE(heard.empty()) << "told before the group ended";
            group.End();
        }
        ASSERT_EQ(buffer.GetText(), model.text);
        if (heard.empty()) {
            EXPECT_EQ(before, model.text);
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].offset, lowest);
        ExpectChangeMends(before, model.text, heard[0]);

        ASSERT_TRUE(buffer.Undo());
        ASSERT_EQ(heard.size(), 2u);
        ExpectChangeMends(model.text, before, heard[1]);
        ASSERT_TRUE(buffer.Redo());
        ASSERT_EQ(heard.size(), 3u);
        ExpectChangeMends(before, model.text, heard[2]);
    }
}

// A group left by an exception still ends, and its edits are still told.
TEST(TextBufferTest, AGroupLeftByAnExceptionEnds)
{
    TextBuffer buffer;
    buffer.SetText("abc");
    int told = 0;
    buffer.AddListener([&](const TextBuffer::Change&) { ++told; });
    try {
        TextBuffer::UndoGroup group(buffer);
        buffer.Insert(0, "x");
        buffer.Replace(9, 1, "y");  // out of range
    } catch (const std::out_of_range&) {
    }
    EXPECT_EQ(told, 1);
    buffer.Insert(0, "z");
    EXPECT_EQ(told, 2);
    buffer.Undo();
    EXPECT_EQ(buffer.GetText(), "xabc");
}

// A text set inside a group replaces what the group did: the listeners hear of the new text
// only, never afterwards of edits to a text that is gone.
TEST(TextBufferTest, ATextSetInsideAGroupIsToldAlone)
{
    TextBuffer buffer;
    buffer.SetText("abc");
    std::vector<TextBuffer::Change> heard;
    buffer.AddListener([&](const TextBuffer::Change& change) { heard.push_back(change); });
    {
        TextBuffer::UndoGroup group(buffer);
        buffer.Insert(3, "defgh");
        buffer.SetText("x");
        group.End();
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].offset, 0u);
    EXPECT_EQ(heard[0].removed, 8u);
    EXPECT_EQ(heard[0].inserted, 1u);
}

// A run of lead-range bytes over many blocks pairs from its start: an edit at that start
// shifts every pair after it, and the boundaries everywhere must follow.
TEST(TextBufferTest, EditsAtTheStartOfALongLeadByteRunMoveEveryBoundaryAfter)
{
    struct Edit {
        size_t offset;
        size_t length;
        std::string inserted;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"a lead byte inserted", {{1, 0, "\x88"}}},
        {"a lead byte erased", {{1, 1, ""}}},
        {"an ASCII byte in the middle", {{3001, 0, "a"}}},
        {"the run cut by a line break", {{2500, 0, "\r\n"}}},
        {"a pair replaced by one byte", {{1, 2, "\x9F"}}},
        {"a long piece inserted", {{100, 0, "\x88\x88\x88"}}},
        // The block after the first starts inside a pair; it becomes the first.
        {"the first block erased", {{0, 1024, ""}}},
        // A block grown past its bound is cut in pieces; the edit lies in a later piece,
        // which starts inside a pair.
        {"a grown block cut", {{500, 0, std::string(500, '\x88')}, {1300, 0, std::string(1000, 'b')}}},
    };
    const std::string text = "a" + std::string(6001, '\x88') + "@";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Model model{text};
        TextBuffer buffer;
        buffer.SetText(model.text);
        for (const Edit& edit : each.edits) {
            buffer.Replace(edit.offset, edit.length, edit.inserted);
            model.text.replace(edit.offset, edit.length, edit.inserted);
            ExpectSame(buffer, model);
        }
        // And back.
        while (buffer.Undo()) {
        }
        ExpectSame(buffer, Model{text});
    }
}

// Find against the plain model on texts of several blocks, after edits that leave blocks of
// every size: a match starts and ends at character boundaries, with the bytes equal, or
// (ASCII patterns) equal but for the case of letters.
TEST(TextBufferTest, FindFindsWhatAPlainSearchFinds)
{
    const std::string alphabet = "aAbB\r\n\x88\x9F\x95\x5C@";
    std::mt19937 random(3);
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(random); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model model;
        for (size_t count = 2000 + pick(4000); count > 0; --count)
            model.text += alphabet[pick(alphabet.size() - 1)];
        TextBuffer buffer;
        buffer.SetText(model.text);
        for (int edit = 0; edit < 20; ++edit) {
            const size_t offset = pick(model.text.size());
            const std::string inserted = model.text.substr(pick(model.text.size()), pick(700));
            buffer.Insert(offset, inserted);
            model.text.insert(offset, inserted);
        }
        const std::vector<size_t> boundaries = model.Boundaries();
        auto isBoundary = [&](size_t at) { return std::binary_search(boundaries.begin(), boundaries.end(), at); };
        const auto sensitivity = round % 2 ? Sensitivity::Insensitive : Sensitivity::Sensitive;
        std::string pattern = model.text.substr(pick(model.text.size() - 4), 1 + pick(3));
        if (sensitivity == Sensitivity::Insensitive)
            pattern = std::string("aB").substr(0, 1 + pick(1));
        auto fold = [&](char c) { return sensitivity == Sensitivity::Insensitive ? std::tolower(c) : c; };
        std::vector<size_t> expected;
        for (size_t at = 0; at + pattern.size() <= model.text.size(); ++at) {
            bool same = isBoundary(at) && isBoundary(at + pattern.size());
            for (size_t i = 0; same && i < pattern.size(); ++i)
                same = fold(model.text[at + i]) == fold(pattern[i])
                    && (sensitivity == Sensitivity::Sensitive || isBoundary(at + i));
            if (same)
                expected.push_back(at);
        }
        SCOPED_TRACE(Hex(pattern));
        std::vector<size_t> forward;
        for (auto at = buffer.FindForward(pattern, 0, sensitivity); at; at = buffer.FindForward(pattern, *at + 1, sensitivity))
            forward.push_back(*at);
        EXPECT_EQ(forward, expected);
        std::vector<size_t> backward;
        for (auto at = buffer.FindBackward(pattern, buffer.Length(), sensitivity); at;
             at = buffer.FindBackward(pattern, *at, sensitivity))
            backward.insert(backward.begin(), *at);
        EXPECT_EQ(backward, expected);
    }
}

TEST(TextBufferTest, OutOfRangeEditsAndReadsThrow)
{
    TextBuffer buffer;
    buffer.SetText("abc");
    EXPECT_THROW(buffer.Replace(4, 0, "x"), std::out_of_range);
    EXPECT_THROW(buffer.Replace(2, 2, ""), std::out_of_range);
    EXPECT_THROW(buffer.Text(1, 3), std::out_of_range);
    EXPECT_THROW(buffer.ByteAt(3), std::out_of_range);
    EXPECT_THROW(buffer.LineStart(1), std::out_of_range);
    EXPECT_EQ(buffer.GetText(), "abc");
}

// Random edits, undos and redos on texts of a few blocks, made of the bytes that matter
// here (CR, LF, lead bytes, trail bytes, "\"), checked against a plain string after each.
// A text put together in pieces of any size, a CR LF split between two of them included,
// indexes as the same text set at once.
TEST(TextBufferTest, ATextBuiltInPiecesIsTheTextSetAtOnce)
{
    const std::string alphabet = "ab\r\n\r\n\r\x95\x5C";
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model model;
        for (size_t count = random() % 5000; count > 0; --count)
            model.text += alphabet[random() % alphabet.size()];
        TextBuffer::Builder pieces;
        if (round % 2 == 1)
            pieces.Reserve(model.text.size() / 3);  // foreseen short, as a load's added CRs are
        for (size_t at = 0; at < model.text.size();) {
            const size_t length = std::min<size_t>(random() % 1500, model.text.size() - at);
            const std::string_view piece = std::string_view(model.text).substr(at, length);
            if (random() % 2 == 0) {
                pieces.Append(piece);
            } else {
                // Written in place, leaving part of the room unused.
                const std::span<char> room = pieces.Room();
                ASSERT_FALSE(room.empty());
                const size_t taken = std::min(room.size(), piece.size());
                std::copy_n(piece.data(), taken, room.data());
                pieces.Filled(taken);
                pieces.Append(piece.substr(taken));
            }
            at += length;
        }
        ASSERT_EQ(pieces.Length(), model.text.size());
        TextBuffer buffer;
        buffer.Insert(0, "old");
        buffer.SetText(std::move(pieces));
        ExpectSame(buffer, model);
        EXPECT_FALSE(buffer.CanUndo());
    }
}

// A text of many megabytes lies in several large pieces of memory that its blocks share:
// edits that take blocks out of them, empty one of them, or span two, and their undoing, keep
// the text, and a text replaced or never set gives its memory back (the sanitizers hold that).
TEST(TextBufferTest, ALargeTextEditsAndUndoesAsASmallOne)
{
    std::string text;
    for (size_t line = 0; text.size() < (size_t{20} << 20); ++line)
        text += "line " + std::to_string(line) + " \x95\x5C\x88\x9F\r\n";
    {
        TextBuffer::Builder dropped;
        dropped.Append(text);
    }
    TextBuffer buffer;
    buffer.SetText(text);
    std::string model = text;
    auto expectSame = [&] {
        ASSERT_EQ(buffer.Length(), model.size());
        ASSERT_EQ(buffer.GetText(), model);
        const size_t lines = static_cast<size_t>(std::count(model.begin(), model.end(), '\n')) + 1;
        ASSERT_EQ(buffer.LineCount(), lines);
        for (size_t line = 0; line < lines; line += 997) {
            const size_t start = buffer.LineStart(line);
            ASSERT_TRUE(start == 0 || model.compare(start - 2, 2, "\r\n") == 0) << "line " << line;
            ASSERT_EQ(buffer.LineFromOffset(start), line);
        }
    };
    const size_t mebibyte = size_t{1} << 20;
    const std::string pasted(3 * mebibyte, 'p');
    constexpr size_t kFromTheEnd = static_cast<size_t>(-1);
    struct { size_t offset, length; std::string_view inserted; } edits[] = {
        {5, 0, "typed"},                           // a block grows out of its place
        {8 * mebibyte - 700, 1500, ""},            // an erase across two pieces
        {7 * mebibyte, 9 * mebibyte, "\r\n"},      // one piece emptied whole
        {mebibyte + 3, 0, pasted},                 // a paste of many blocks
        {kFromTheEnd, 3990, "end"},                // the last piece shrinks in place
    };
    for (const auto& edit : edits) {
        const size_t offset = edit.offset == kFromTheEnd ? model.size() - 4000 : edit.offset;
        buffer.Replace(offset, edit.length, edit.inserted);
        model.replace(offset, edit.length, edit.inserted);
        expectSame();
    }
    while (buffer.Undo()) {
    }
    model = text;
    expectSame();
    buffer.SetText("small\r\n");
    EXPECT_EQ(buffer.GetText(), "small\r\n");
}

TEST(TextBufferTest, RandomEditsMatchAPlainString)
{
    const std::string alphabet = std::string("ab\r\n\r\n\x95\x5C\x88\x9F\x83\x41") + '\0';
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(random); };
        auto bytes = [&](size_t count) {
            std::string result;
            for (size_t i = 0; i < count; ++i)
                result += alphabet[pick(alphabet.size() - 1)];
            return result;
        };
        TextBuffer buffer;
        Model model{bytes(pick(3) * 4000)};
        buffer.SetText(model.text);
        std::vector<std::string> undo;
        std::vector<std::string> redo;
        for (int round = 0; round < 300; ++round) {
            const size_t action = pick(9);
            if (action == 0 && !undo.empty()) {
                ASSERT_TRUE(buffer.Undo());
                redo.push_back(model.text);
                model.text = undo.back();
                undo.pop_back();
            } else if (action == 1 && !redo.empty()) {
                ASSERT_TRUE(buffer.Redo());
                undo.push_back(model.text);
                model.text = redo.back();
                redo.pop_back();
            } else {
                const size_t offset = pick(model.text.size());
                const size_t length = std::min(model.text.size() - offset, pick(3) == 0 ? pick(9000) : pick(3));
                const std::string inserted = bytes(pick(4) == 0 ? pick(9000) : pick(3));
                if (length == 0 && inserted.empty())
                    continue;
                buffer.Replace(offset, length, inserted);
                undo.push_back(model.text);
                redo.clear();
                model.text.replace(offset, length, inserted);
            }
            ASSERT_EQ(buffer.GetText(), model.text) << "round " << round;
            ASSERT_EQ(buffer.LineCount(), model.LineStarts().size()) << "round " << round;
            if (round % 100 == 0)
                ExpectSame(buffer, model);
        }
        ExpectSame(buffer, model);
    }
}

} // namespace
