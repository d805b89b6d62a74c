#include "text/text_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/text_model.h"
#include "text/reading.h"

// Byte fixtures were written by hand from the layout of code page 932: 0x95 0x5C is 表 (its
// trail byte is "\"), 0x88 0x9F is 亜 (both bytes lie in the lead range), 0x83 0x41 is ア
// (its trail byte is "A").

namespace {

TEST(TextStorageTest, LineIndexCountsOnlyCrLfAsLineBreaks)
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
        const TextStorage storage(text);
        ExpectSameText(storage, {text});
    }
}

TEST(TextStorageTest, EditsThatJoinOrSplitACrLfKeepTheLineIndex)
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
        TextStorage storage(each.text);
        storage.Replace(each.offset, each.length, each.inserted);
        TextModel model{each.text};
        model.text.replace(each.offset, each.length, each.inserted);
        ExpectSameText(storage, model);
    }
}

// Texts of many blocks, with line breaks and double-byte characters straddling every
// kind of seam, edited where the seams lie.
TEST(TextStorageTest, EditsAroundBlockSeamsKeepTheLineIndex)
{
    std::string pattern;
    for (int i = 0; i < 3000; ++i)
        pattern += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\x88\x9F" : "a\r";
    for (size_t seam : {size_t{4096}, size_t{8192}, size_t{12288}}) {
        for (size_t offset = seam - 3; offset <= seam + 3; ++offset) {
            for (const char* inserted : {"\n", "\r", "\r\n", "\x88", ""}) {
                for (size_t length : {size_t{0}, size_t{1}, size_t{3}}) {
                    TextModel model{pattern + pattern + pattern};
                    TextStorage storage(model.text);
                    storage.Replace(offset, length, inserted);
                    model.text.replace(offset, length, inserted);
                    ASSERT_EQ(storage.LineCount(), model.LineStarts().size())
                        << "at " << offset << " length " << length << " inserting " << Hex(inserted);
                    ASSERT_EQ(storage.LineStart(storage.LineCount() - 1), model.LineStarts().back());
                    ASSERT_EQ(storage.LineFromOffset(offset), storage.LineFromOffset(0) + [&] {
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

TEST(TextStorageTest, CharacterBoundariesFollowTheCodePage)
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
        const TextStorage storage(each.text);
        std::vector<size_t> found;
        for (size_t offset = 0; offset <= each.text.size(); ++offset) {
            if (storage.IsCharBoundary(offset))
                found.push_back(offset);
        }
        EXPECT_EQ(found, each.boundaries);
        // Stepping by characters visits the same boundaries both ways.
        std::vector<size_t> forward{0};
        while (forward.back() < each.text.size())
            forward.push_back(storage.NextChar(forward.back()));
        EXPECT_EQ(forward, each.boundaries);
        std::vector<size_t> backward{each.text.size()};
        while (backward.front() > 0)
            backward.insert(backward.begin(), storage.PrevChar(backward.front()));
        EXPECT_EQ(backward.front(), 0u);
    }
}

// A run of lead-range bytes over many blocks pairs from its start: an edit at that start
// shifts every pair after it, and the boundaries everywhere must follow.
TEST(TextStorageTest, EditsAtTheStartOfALongLeadByteRunMoveEveryBoundaryAfter)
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
        // Blocks of an odd length start one character fewer when their first byte is carried.
        {"odd blocks all shifted", {{1500, 0, "\x88"}, {2600, 0, "\x88"}, {3700, 0, "\x88"}, {4800, 0, "\x88"}, {1, 0, "\x88"}}},
    };
    const std::string text = "a" + std::string(6001, '\x88') + "@";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TextModel model{text};
        TextStorage storage(model.text);
        std::vector<Edit> inverses;
        for (const Edit& edit : each.edits) {
            inverses.push_back({edit.offset, edit.inserted.size(), model.text.substr(edit.offset, edit.length)});
            storage.Replace(edit.offset, edit.length, edit.inserted);
            model.text.replace(edit.offset, edit.length, edit.inserted);
            ExpectSameText(storage, model);
        }
        // And back, as undoing goes.
        for (auto inverse = inverses.rbegin(); inverse != inverses.rend(); ++inverse)
            storage.Replace(inverse->offset, inverse->length, inverse->inserted);
        ExpectSameText(storage, TextModel{text});
    }
}

// Each reading makes characters of the same kinds of bytes differently: UTF-8 of up to four
// bytes, EUC-JP of up to three (0x8F and two), and every byte that starts none is one alone.
TEST(TextStorageTest, CharacterBoundariesFollowTheReading)
{
    struct Case {
        Reading reading;
        std::string text;
        std::vector<size_t> boundaries;
    };
    const Case cases[] = {
        // a, 日, 😀, é, CR LF
        {Reading::Utf8, "a\xE6\x97\xA5\xF0\x9F\x98\x80\xC3\xA9\r\n", {0, 1, 4, 8, 10, 12}},
        // a stray continuation byte, a sequence cut short by "a", a lead byte at the end
        {Reading::Utf8, "\x80\xE6\x97" "a\xF0", {0, 1, 2, 3, 4, 5}},
        // U+240D, which a lone CR shows as, is kept as its bytes
        {Reading::Utf8, "\xE2\x90\x8D", {0, 1, 2, 3}},
        // code page 932's 表 is no UTF-8
        {Reading::Utf8, "\x95\x5C", {0, 1, 2}},
        // あ, a JIS X 0212 kanji, half-width ｱ, "a"
        {Reading::EucJp, "\xA4\xA2\x8F\xB0\xA1\x8E\xB1" "a", {0, 2, 5, 7, 8}},
        // a lead byte before CR LF, and one at the end
        {Reading::EucJp, "\xA4\r\n\xA4", {0, 1, 3, 4}},
        // code page 932's 表: its lead byte stands alone in EUC-JP, "\" follows
        {Reading::EucJp, "\x95\x5C", {0, 1, 2}},
        // a run of bytes that are all lead and trail bytes pairs from its start
        {Reading::EucJp, "\xB0\xA1\xB0\xA1\xB0", {0, 2, 4, 5}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(ReadingName(each.reading)) + " " + Hex(each.text));
        TextStorage storage(each.text);
        storage.SetReading(each.reading);
        std::vector<size_t> found;
        for (size_t offset = 0; offset <= each.text.size(); ++offset) {
            if (storage.IsCharBoundary(offset))
                found.push_back(offset);
        }
        EXPECT_EQ(found, each.boundaries);
        ExpectSameText(storage, {each.text, each.reading});
    }
}

// Characters of every length, whole and broken, and line ends, in random order over a few
// blocks: each reading finds the boundaries of a forward walk everywhere, across the seams,
// after edits that move the seams, and after the reading changes under the edited text.
TEST(TextStorageTest, BoundariesAcrossBlockSeamsFollowEachReading)
{
    const std::string units[] = {
        "a", "\r\n", "\r", "\n",
        "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xC3\xA9", "\x80", "\xE6\x97",        // UTF-8
        "\xA4\xA2", "\x8F\xB0\xA1", "\x8E\xB1", "\xA4", "\x8F\xB0",                // EUC-JP
        "\x95\x5C", "\x88\x9F",                                                    // code page 932
    };
    const Reading readings[] = {Reading::Cp932, Reading::Utf8, Reading::EucJp};
    std::mt19937 random(7);
    auto piece = [&](size_t count) {
        std::string bytes;
        while (count-- > 0)
            bytes += units[random() % std::size(units)];
        return bytes;
    };
    for (const Reading reading : readings) {
        SCOPED_TRACE(ReadingName(reading));
        TextModel model{piece(2500), reading};
        TextStorage storage(model.text);
        storage.SetReading(reading);
        ExpectSameText(storage, model);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("edit " + std::to_string(round));
            const size_t offset = random() % (model.text.size() + 1);
            const size_t length = std::min<size_t>(random() % 3 == 0 ? random() % 2000 : random() % 4,
                                                   model.text.size() - offset);
            const std::string inserted = piece(random() % 3 == 0 ? 900 : random() % 3);
            storage.Replace(offset, length, inserted);
            model.text.replace(offset, length, inserted);
            ExpectSameText(storage, model);
        }
        for (const Reading next : readings) {
            SCOPED_TRACE(std::string("then ") + ReadingName(next));
            storage.SetReading(next);
            model.reading = next;
            ExpectSameText(storage, model);
        }
    }
}

// Blocks can be left as short as a byte when their neighbours are too full to join: a
// character then runs over three blocks, and an edit in the last of them changes where the
// first one's character ends.
TEST(TextStorageTest, ACharacterRunningOverThreeBlocksFollowsItsEdits)
{
    struct Case {
        Reading reading;
        std::string character;
    };
    const Case cases[] = {
        {Reading::Utf8, "\xF0\x9F\x98\x80"},
        {Reading::EucJp, "\x8F\xB0\xA1"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(ReadingName(each.reading));
        TextModel model{std::string(3 * TextStorage::Builder::kBlockBytes, 'a'), each.reading};
        TextStorage storage(model.text);
        storage.SetReading(each.reading);
        auto replace = [&](size_t offset, size_t length, const std::string& bytes) {
            storage.Replace(offset, length, bytes);
            model.text.replace(offset, length, bytes);
        };
        // Two full blocks around a middle one cut to a byte, which then holds the character's
        // second byte: the first block ends in its first, the third starts with the rest.
        replace(10, 0, std::string(800, 'b'));
        replace(2858, 0, std::string(800, 'c'));
        replace(1825, 1023, "");
        replace(1825, 0, each.character.substr(1, 1));
        replace(1824, 1, "");
        replace(1823, 1, each.character.substr(0, 1));
        replace(1826, 0, each.character.substr(2));
        replace(1825, 1, "");
        ASSERT_EQ(storage.PieceAt(1824).bytes.size(), 1u) << "the fixture's middle block";
        ASSERT_EQ(model.text.substr(1823, each.character.size()), each.character);
        ExpectSameText(storage, model);
        EXPECT_EQ(storage.NextChar(1823), 1823 + each.character.size());
        EXPECT_EQ(storage.CharStart(1825), 1823u);
        // The character broken in its last block, then mended there.
        replace(1825, 1, "a");
        ExpectSameText(storage, model);
        replace(1825, 1, each.character.substr(2, 1));
        ExpectSameText(storage, model);
        EXPECT_EQ(storage.CharStart(1825), 1823u);
    }
}

TEST(TextStorageTest, OutOfRangeEditsAndReadsThrow)
{
    TextStorage storage("abc");
    EXPECT_THROW(storage.Replace(4, 0, "x"), std::out_of_range);
    EXPECT_THROW(storage.Replace(2, 2, ""), std::out_of_range);
    EXPECT_THROW(storage.Text(1, 3), std::out_of_range);
    EXPECT_THROW(storage.ByteAt(3), std::out_of_range);
    EXPECT_THROW(storage.LineStart(1), std::out_of_range);
    EXPECT_THROW(storage.LineFromOffset(4), std::out_of_range);
    EXPECT_EQ(storage.GetText(), "abc");
}

// A text put together in pieces of any size, a CR LF split between two of them included,
// indexes as the same text set at once.
TEST(TextStorageTest, ATextBuiltInPiecesIsTheTextSetAtOnce)
{
    const std::string alphabet = "ab\r\n\r\n\r\x95\x5C";
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TextModel model;
        for (size_t count = random() % 5000; count > 0; --count)
            model.text += alphabet[random() % alphabet.size()];
        TextStorage::Builder pieces;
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
        const TextStorage storage(std::move(pieces));
        ExpectSameText(storage, model);
    }
}

// A large text is cut into blocks on a thread of its own while it is written, past what was
// foreseen too: it indexes as the same text set at once, its watch sees every byte once and
// in order, and a builder moved meanwhile, or given up halfway, lets its threads go.
TEST(TextStorageTest, ALargeTextCutBesideItsWritingIsTheTextSetAtOnce)
{
    const std::string alphabet = "ab\r\n\r\n\x95\x5C\x88";
    std::mt19937 random(11);
    TextModel model;
    model.text.resize(size_t{10} << 20);
    for (char& byte : model.text)
        byte = alphabet[random() % alphabet.size()];
    std::string watched;
    TextStorage::Builder pieces;
    pieces.Watch([&watched](std::string_view piece) { watched += piece; });
    pieces.Reserve(model.text.size() - (size_t{1} << 20));
    for (size_t at = 0; at < model.text.size();) {
        const std::span<char> room = pieces.Room();
        const size_t taken = std::min({room.size(), model.text.size() - at, size_t{1} + random() % 300000});
        std::copy_n(model.text.data() + at, taken, room.data());
        pieces.Filled(taken);
        at += taken;
    }
    TextStorage::Builder moved(std::move(pieces));
    moved.Wait();
    EXPECT_TRUE(watched == model.text);
    const TextStorage storage(std::move(moved));
    ASSERT_TRUE(storage.GetText() == model.text);
    const std::vector<size_t> starts = model.LineStarts();
    ASSERT_EQ(storage.LineCount(), starts.size());
    for (size_t line = 0; line < starts.size(); ++line)
        ASSERT_EQ(storage.LineStart(line), starts[line]) << "line " << line;
    // Each block's carry: the boundaries on either side of every seam.
    const std::vector<size_t> boundaries = model.Boundaries();
    for (size_t seam = TextStorage::Builder::kBlockBytes; seam < model.text.size(); seam += TextStorage::Builder::kBlockBytes)
        for (size_t offset = seam - 2; offset <= seam + 2; ++offset)
            ASSERT_EQ(storage.IsCharBoundary(offset), std::binary_search(boundaries.begin(), boundaries.end(), offset))
                << "offset " << offset;

    TextStorage::Builder dropped;
    dropped.Watch([](std::string_view) {});
    dropped.Reserve(model.text.size());
    dropped.Append(std::string_view(model.text).substr(0, size_t{9} << 20));
}

// A text written in stretches, each on a thread of its own and all at once, as a large file's
// pieces are converted, indexes as the same text set at once: stretches of any length (none,
// one byte, across two chunks, a CR LF split between two of them), the builder's own bytes
// after the last, and edits that take bytes out of them. A stretch never joined, and a
// builder given up with stretches out, give their memory back (the sanitizers hold that).
TEST(TextStorageTest, ATextWrittenInStretchesOnThreadsIsTheTextSetAtOnce)
{
    const std::string alphabet = "ab\r\n\r\n\r\x95\x5C\x88";
    std::mt19937 random(17);
    for (const size_t size : {size_t{3000}, size_t{600} << 10}) {
        for (const bool foreseenShort : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (foreseenShort ? " foreseen short" : ""));
            TextModel model;
            model.text.resize(size);
            for (char& byte : model.text)
                byte = alphabet[random() % alphabet.size()];
            const std::string_view tail = "\n\r\n";
            model.text += tail;
            TextStorage::Builder builder;
            builder.Expect(foreseenShort ? size / 3 : size);
            std::vector<TextStorage::Builder::Stretch> stretches;
            std::vector<std::thread> writers;
            for (size_t at = 0; at < size;) {
                const size_t length = std::min<size_t>(stretches.empty() ? 0 : random() % 3 == 0 ? 1 : random() % (size / 5), size - at);
                stretches.push_back(builder.TakeStretch(length));
                writers.emplace_back([stretch = &stretches.back(), piece = std::string_view(model.text).substr(at, length)]() mutable {
                    for (size_t room; !piece.empty(); piece.remove_prefix(room)) {
                        const std::span<char> place = stretch->Room();
                        room = std::min(place.size(), piece.size());
                        std::copy_n(piece.data(), room, place.data());
                        stretch->Filled(room);
                    }
                    stretch->Cut();
                });
                at += length;
                if (stretches.size() == stretches.capacity()) {
                    // The vector is about to move them: the writers finish first.
                    for (std::thread& writer : writers)
                        writer.join();
                    writers.clear();
                }
            }
            for (std::thread& writer : writers)
                writer.join();
            TextStorage::Builder::Stretch never = builder.TakeStretch(0);
            for (TextStorage::Builder::Stretch& stretch : stretches)
                builder.Join(std::move(stretch));
            builder.Append(tail);
            TextStorage storage(std::move(builder));
            ExpectSameText(storage, model);
            for (int edit = 0; edit < 20; ++edit) {
                const size_t offset = random() % model.text.size();
                const size_t length = std::min<size_t>(random() % 300, model.text.size() - offset);
                storage.Replace(offset, length, "");
                model.text.erase(offset, length);
            }
            ASSERT_TRUE(storage.GetText() == model.text);

            TextStorage::Builder givenUp;
            givenUp.Expect(size);
            TextStorage::Builder::Stretch out = givenUp.TakeStretch(size / 2);
            const std::span<char> room = out.Room();
            std::fill(room.begin(), room.end(), 'x');
            out.Filled(room.size());
            out.Cut();
            TextStorage::Builder::Stretch dropped = givenUp.TakeStretch(size / 4);
            givenUp.Join(std::move(out));
        }
    }
}

// A text of many megabytes lies in several large pieces of memory that its blocks share:
// edits that take blocks out of them, empty one of them, or span two, and the edits that take
// them back, keep the text, and a text replaced or never set gives its memory back (the
// sanitizers hold that).
TEST(TextStorageTest, ALargeTextEditsAndEditsBackAsASmallOne)
{
    std::string text;
    for (size_t line = 0; text.size() < (size_t{20} << 20); ++line)
        text += "line " + std::to_string(line) + " \x95\x5C\x88\x9F\r\n";
    {
        TextStorage::Builder dropped;
        dropped.Append(text);
    }
    TextStorage storage(text);
    std::string model = text;
    auto expectSame = [&] {
        ASSERT_EQ(storage.Length(), model.size());
        ASSERT_EQ(storage.GetText(), model);
        const size_t lines = static_cast<size_t>(std::count(model.begin(), model.end(), '\n')) + 1;
        ASSERT_EQ(storage.LineCount(), lines);
        for (size_t line = 0; line < lines; line += 997) {
            const size_t start = storage.LineStart(line);
            ASSERT_TRUE(start == 0 || model.compare(start - 2, 2, "\r\n") == 0) << "line " << line;
            ASSERT_EQ(storage.LineFromOffset(start), line);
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
    struct Inverse {
        size_t offset, length;
        std::string inserted;
    };
    std::vector<Inverse> inverses;
    for (const auto& edit : edits) {
        const size_t offset = edit.offset == kFromTheEnd ? model.size() - 4000 : edit.offset;
        inverses.push_back({offset, edit.inserted.size(), model.substr(offset, edit.length)});
        storage.Replace(offset, edit.length, edit.inserted);
        model.replace(offset, edit.length, edit.inserted);
        expectSame();
    }
    for (auto inverse = inverses.rbegin(); inverse != inverses.rend(); ++inverse)
        storage.Replace(inverse->offset, inverse->length, inverse->inserted);
    model = text;
    expectSame();
    TextStorage small("small\r\n");
    storage.swap(small);
    EXPECT_EQ(storage.GetText(), "small\r\n");
}

} // namespace
