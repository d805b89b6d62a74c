#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/text_model.h"

// Byte fixtures were written by hand from the layout of code page 932: 0x95 0x5C is 表 (its
// trail byte is "\"), 0x83 0x41 is ア (its trail byte is "A"), 0x88 0x9F is 亜 (both bytes
// lie in the lead range).

// Allocations fail on demand: once g_allocationsLeft counts down to 0, each one throws until
// it is set back to -1, or only the first one with g_failOnce; g_failed tells that one did.
namespace {
int g_allocationsLeft = -1;
bool g_failOnce = false;
bool g_failed = false;
}  // namespace

void* operator new(std::size_t size)
{
    if (g_allocationsLeft == 0) {
        if (g_failOnce)
            g_allocationsLeft = -1;
        g_failed = true;
        throw std::bad_alloc();
    }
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
            if (!heard.empty()) {
                EXPECT_EQ(heard.back(), "xold\r\ntext");
            }
        }
        g_allocationsLeft = -1;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(buffer.GetText(), large);
    EXPECT_FALSE(buffer.IsModified());
}

// An edit, an undo or a redo that runs out of memory at any allocation leaves the text as it was
// before it, its index whole and its history able to take it the whole way back and forth, or,
// where even the way back could not be had (every allocation failing from then on), no history,
// since none would fit the text. Either way the listeners hear of every change to it. Edits of a few KiB split and join blocks; the group's undo and redo
// run out halfway through their edits.
TEST(TextBufferTest, EditsUndoAndRedoThatRunOutOfMemoryLeaveTextAndHistoryWhole)
{
    std::string original;
    for (int line = 0; line < 400; ++line)
        original += "line " + std::to_string(line) + " \x95\x5C\r\n";
    const std::string large(5000, 'w');
    using Operation = void (*)(TextBuffer&, const std::string&);
    const Operation operations[] = {
        [](TextBuffer& buffer, const std::string& bytes) { buffer.Replace(100, 3000, bytes); },
        [](TextBuffer& buffer, const std::string& bytes) { buffer.Insert(2000, bytes, TextBuffer::Merge::Typing); },
        [](TextBuffer& buffer, const std::string& bytes) {
            const TextBuffer::UndoGroup group(buffer);
            buffer.Replace(50, 10, bytes);
            buffer.Erase(3000, 2500);
            buffer.Insert(7000, bytes);
        },
    };
    for (const bool once : {true, false}) {
        for (size_t index = 0; index < std::size(operations); ++index) {
            for (const int step : {0, 1, 2}) {  // the edit itself, its undo, its redo
                bool done = false;
                for (int allowed = 0; allowed < 200 && !done; ++allowed) {
                    SCOPED_TRACE(testing::Message() << (once ? "one failure" : "failures from then on") << ", operation "
                                                    << index << ", step " << step << ", allowed " << allowed);
                    TextBuffer buffer;
                    buffer.SetText(original);
                    buffer.Insert(0, "x");
                    // Told without allocating, so that only the buffer runs out.
                    int told = 0;
                    buffer.AddListener([&told](const TextBuffer::Change&) { ++told; });
                    if (step > 0)
                        operations[index](buffer, large);
                    const std::string edited = buffer.GetText();
                    if (step > 1)
                        buffer.Undo();
                    const std::string before = buffer.GetText();
                    told = 0;
                    g_failOnce = once;
                    g_failed = false;
                    g_allocationsLeft = allowed;
                    bool failed = false;
                    try {
                        if (step == 0)
                            operations[index](buffer, large);
                        else if (step == 1)
                            buffer.Undo();
                        else
                            buffer.Redo();
                    } catch (const std::bad_alloc&) {
                        failed = true;
                    }
                    g_allocationsLeft = -1;
                    g_failOnce = false;
                    // Done once no allocation failed; one that failed may have been got over.
                    done = !g_failed;
                    if (!failed)
                        continue;
                    ExpectSameText(buffer, {buffer.GetText()});
                    // What the views show is the text.
                    if (buffer.GetText() != before) {
                        EXPECT_GT(told, 0);
                    }
                    // A group keeps the edits it made before the one that failed; anything
                    // else fails whole, unless even its way back failed.
                    const bool partOfAGroup = step == 0 && index == 2;
                    if (!buffer.CanUndo() && !buffer.CanRedo()) {
                        // The way back failed too: nothing is left to undo into a wrong text.
                        EXPECT_FALSE(once);
                        EXPECT_TRUE(buffer.IsModified());
                        continue;
                    }
                    if (!partOfAGroup) {
                        EXPECT_TRUE(buffer.GetText() == before);
                    }
                    // The history takes the text the whole way back and forth again, each step
                    // a change (no step left empty by an edit that could not be recorded).
                    const std::string now = buffer.GetText();
                    ASSERT_TRUE(buffer.Undo());
                    EXPECT_FALSE(buffer.GetText() == now);
                    while (buffer.Undo()) {
                    }
                    EXPECT_TRUE(buffer.GetText() == original);
                    while (buffer.Redo()) {
                    }
                    EXPECT_TRUE(buffer.GetText() == (step == 0 ? now : edited));
                }
                EXPECT_TRUE(done);
            }
        }
    }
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

// Whether change, told after a step, turns before into after: the bytes outside it are
// before's, those inside it after's, and its line delta is the step's.
void ExpectChangeMends(const std::string& before, const std::string& after, const TextBuffer::Change& change)
{
    ASSERT_LE(change.offset + change.removed, before.size());
    ASSERT_LE(change.offset + change.inserted, after.size());
    const std::string mended = before.substr(0, change.offset) + after.substr(change.offset, change.inserted)
        + before.substr(change.offset + change.removed);
    EXPECT_EQ(mended, after);
    EXPECT_EQ(change.lineDelta, static_cast<long long>(TextModel{after}.LineStarts().size())
                                    - static_cast<long long>(TextModel{before}.LineStarts().size()));
}

// A text set from pieces replaces the text, its lines and its history at once.
TEST(TextBufferTest, ATextSetFromPiecesStartsAfresh)
{
    TextBuffer buffer;
    buffer.SetText("old");
    buffer.Insert(3, "\r\nmore");
    buffer.Insert(0, ">");
    buffer.Undo();
    std::vector<TextBuffer::Change> heard;
    buffer.AddListener([&](const TextBuffer::Change& change) { heard.push_back(change); });
    TextBuffer::Builder pieces;
    pieces.Append("new\r\n");
    pieces.Append("text\r\n\r\n");
    buffer.SetText(std::move(pieces));
    ExpectSameText(buffer, {"new\r\ntext\r\n\r\n"});
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_FALSE(buffer.IsModified());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].removed, 9u);
    EXPECT_EQ(heard[0].inserted, 13u);
    EXPECT_EQ(heard[0].lineDelta, 2);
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
        TextModel model{bytes(pick(6000))};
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

// Random edits, undos and redos on texts of a few blocks, made of the bytes that matter
// here (CR, LF, lead bytes, trail bytes, "\\"), checked against a plain string after each:
// what the history hands back, applied to the storage, gives each earlier text again.
// A new reading changes where characters lie and nothing else: not the bytes, the undo steps
// or the save point; and a text set later is read in it too.
TEST(TextBufferTest, ANewReadingKeepsBytesUndoAndSavePoint)
{
    TextBuffer buffer;
    buffer.SetText("a\xE6\x97\xA5");  // "a日" in UTF-8; in code page 932 a kanji between "a" and "･"
    buffer.Insert(1, "\xC3\xA9");      // é
    buffer.SetSavePoint();
    buffer.Insert(0, "x");
    ASSERT_TRUE(buffer.IsCharBoundary(3));  // inside é in UTF-8
    int told = 0;
    buffer.AddListener([&told](const TextBuffer::Change&) { ++told; });

    buffer.SetReading(Reading::Utf8);
    EXPECT_FALSE(buffer.IsCharBoundary(3));  // asked first: nothing of the old reading is kept
    EXPECT_EQ(told, 0);
    EXPECT_EQ(buffer.GetText(), "xa\xC3\xA9\xE6\x97\xA5");
    EXPECT_TRUE(buffer.IsModified());
    ExpectSameText(buffer, {buffer.GetText(), Reading::Utf8});
    ASSERT_TRUE(buffer.Undo());
    EXPECT_FALSE(buffer.IsModified());
    ExpectSameText(buffer, {"a\xC3\xA9\xE6\x97\xA5", Reading::Utf8});
    ASSERT_TRUE(buffer.Undo());
    ExpectSameText(buffer, {"a\xE6\x97\xA5", Reading::Utf8});

    buffer.SetText(std::string(3000, 'a') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(buffer.GetReading(), Reading::Utf8);
    ExpectSameText(buffer, {buffer.GetText(), Reading::Utf8});
    buffer.SetReading(Reading::EucJp);
    ExpectSameText(buffer, {buffer.GetText(), Reading::EucJp});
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
        TextModel model{bytes(pick(3) * 4000)};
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
                ExpectSameText(buffer, model);
        }
        ExpectSameText(buffer, model);
    }
}

} // namespace
