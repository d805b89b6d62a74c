#include "text/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/text_model.h"
#include "text/reading.h"
#include "text/text_storage.h"

// Byte fixtures were written by hand from the layout of code page 932: 0x95 0x5C is 表 (its
// trail byte is "\"), 0x83 0x41 is ア (its trail byte is "A"), 0x88 0x9F is 亜 (both bytes
// lie in the lead range), 0x82 0x60 / 0x82 0x81 are full-width Ａ / ａ, 0x83 0x9F / 0x83 0xBF
// Greek Α / α, 0x84 0x46 / 0x84 0x76 and 0x84 0x60 / 0x84 0x91 Cyrillic Ё / ё and Я / я.

namespace {

using Sensitivity = CaseSensitivity;

// Every match of pattern found forward, backward and by MatchesAt, which must agree.
void ExpectMatches(const TextStorage& storage, std::string_view pattern, Sensitivity sensitivity,
                   const std::vector<size_t>& matches)
{
    const TextSearch search(storage);
    std::vector<size_t> forward;
    for (auto at = search.FindForward(pattern, 0, sensitivity); at; at = search.FindForward(pattern, *at + 1, sensitivity))
        forward.push_back(*at);
    EXPECT_EQ(forward, matches);
    std::vector<size_t> backward;
    for (auto at = search.FindBackward(pattern, storage.Length(), sensitivity); at;
         at = search.FindBackward(pattern, *at, sensitivity))
        backward.insert(backward.begin(), *at);
    EXPECT_EQ(backward, matches);
    for (size_t offset = 0; offset <= storage.Length(); ++offset) {
        const bool listed = std::find(matches.begin(), matches.end(), offset) != matches.end();
        EXPECT_EQ(search.MatchesAt(pattern, offset, sensitivity), listed) << "at " << offset;
    }
}

TEST(TextSearchTest, FindMatchesWholeCharactersOnly)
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
        const TextStorage storage(each.text);
        const TextSearch search(storage);
        std::vector<size_t> forward;
        for (auto at = search.FindForward(each.pattern, 0, each.sensitivity); at;
             at = search.FindForward(each.pattern, *at + 1, each.sensitivity))
            forward.push_back(*at);
        EXPECT_EQ(forward, each.matches);
        std::vector<size_t> backward;
        for (auto at = search.FindBackward(each.pattern, storage.Length(), each.sensitivity); at;
             at = search.FindBackward(each.pattern, *at, each.sensitivity))
            backward.insert(backward.begin(), *at);
        EXPECT_EQ(backward, each.matches);
        // MatchesAt agrees with both, at every offset.
        for (size_t offset = 0; offset <= storage.Length(); ++offset) {
            const bool listed = std::find(each.matches.begin(), each.matches.end(), offset) != each.matches.end();
            EXPECT_EQ(search.MatchesAt(each.pattern, offset, each.sensitivity), listed) << "at " << offset;
        }
    }
}

// The same rule in the other readings: UTF-8 (日 E6 97 A5, 😀 F0 9F 98 80, Ａ/ａ EF BC A1 /
// EF BD 81, Ω/ω CE A9 / CF 89, Р/р D0 A0 / D1 80, Ё/ё D0 81 / D1 91) and EUC-JP (あ A4 A2,
// Ａ/ａ A3 C1 / A3 E1, Я/я A7 C1 / A7 F1, Ω/ω A6 B8 / A6 D8, a JIS X 0212 kanji 8F B0 A1).
TEST(TextSearchTest, FindMatchesWholeCharactersOfTheReading)
{
    struct Case {
        Reading reading;
        std::string text;
        std::string pattern;
        Sensitivity sensitivity;
        std::vector<size_t> matches;
    };
    const Case cases[] = {
        {Reading::Utf8, "caf\xC3\xA9 \xC3\xA9", "\xC3\xA9", Sensitivity::Sensitive, {3, 6}},
        {Reading::Utf8, "Perl\xE3\x81\xAE\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC",
         Sensitivity::Sensitive, {7}},
        {Reading::Utf8, "\xE6\x97\xA5\xA5", "\x97\xA5", Sensitivity::Sensitive, {}},  // a character's tail
        {Reading::Utf8, "\xE6\x97\xA5\xA5", "\xA5", Sensitivity::Sensitive, {3}},     // a stray byte is itself
        {Reading::Utf8, "\xF0\x9F\x98\x80", "\xF0\x9F", Sensitivity::Sensitive, {}},  // a character's head
        {Reading::Utf8, "x\xF0\x9F\x98\x80", "x\xF0", Sensitivity::Sensitive, {}},
        {Reading::Utf8, "\xEF\xBC\xA1\xEF\xBD\x81", "\xEF\xBD\x81", Sensitivity::Sensitive, {3}},
        {Reading::Utf8, "\xEF\xBC\xA1\xEF\xBD\x81", "\xEF\xBD\x81", Sensitivity::Insensitive, {0, 3}},
        {Reading::Utf8, "\xCE\xA9\xCF\x89", "\xCE\xA9", Sensitivity::Insensitive, {0, 2}},
        {Reading::Utf8, "\xD0\xA0\xD1\x80", "\xD1\x80", Sensitivity::Insensitive, {0, 2}},  // cases lead apart
        {Reading::Utf8, "\xD0\x81\xD1\x91", "\xD0\x81", Sensitivity::Insensitive, {0, 2}},
        {Reading::Utf8, "ABC\xEF\xBD\x81", "abc\xEF\xBC\xA1", Sensitivity::Insensitive, {0}},
        {Reading::Utf8, "\xEF\xBC\xA1", "\xEF\xBD", Sensitivity::Insensitive, {}},
        {Reading::EucJp, "\xA4\xA2\xA4\xA2", "\xA2\xA4", Sensitivity::Sensitive, {}},
        {Reading::EucJp, "\xA4\xA2\xA4\xA2", "\xA4\xA2", Sensitivity::Sensitive, {0, 2}},
        {Reading::EucJp, "\x8F\xB0\xA1\xB0\xA1", "\xB0\xA1", Sensitivity::Sensitive, {3}},
        {Reading::EucJp, "\xA3\xC1\xA3\xE1", "\xA3\xE1", Sensitivity::Sensitive, {2}},
        {Reading::EucJp, "\xA3\xC1\xA3\xE1", "\xA3\xE1", Sensitivity::Insensitive, {0, 2}},
        {Reading::EucJp, "\xA7\xC1\xA7\xF1", "\xA7\xC1", Sensitivity::Insensitive, {0, 2}},
        {Reading::EucJp, "\xA6\xB8\xA6\xD8", "\xA6\xD8", Sensitivity::Insensitive, {0, 2}},
        {Reading::EucJp, "\xA4\xA2\xA4\xC2", "\xA4\xA2", Sensitivity::Insensitive, {0}},  // kana do not fold
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(ReadingName(each.reading)) + " " + Hex(each.text) + "for " + Hex(each.pattern));
        TextStorage storage(each.text);
        storage.SetReading(each.reading);
        ExpectMatches(storage, each.pattern, each.sensitivity, each.matches);
    }
    // A character cut by a block's end is read on into the next block.
    std::string seam(TextStorage::Builder::kBlockBytes - 2, 'x');
    seam += "\xF0\x9F\x98\x80";
    TextStorage storage(seam);
    storage.SetReading(Reading::Utf8);
    ExpectMatches(storage, "\xF0\x9F", Sensitivity::Sensitive, {});
    ExpectMatches(storage, "\xF0\x9F\x98\x80", Sensitivity::Sensitive, {seam.size() - 4});
}

TEST(TextSearchTest, FindStartsFromTheGivenOffset)
{
    const TextStorage storage("\x95\x5Cx\x95\x5Cx");
    const TextSearch search(storage);
    // From inside 表 the search starts at the next character.
    EXPECT_EQ(search.FindForward("\x95\x5C", 1, Sensitivity::Sensitive), 3u);
    EXPECT_EQ(search.FindForward("x", 3, Sensitivity::Sensitive), 5u);
    EXPECT_EQ(search.FindForward("x", 6, Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(search.FindBackward("x", 5, Sensitivity::Sensitive), 2u);
    EXPECT_EQ(search.FindBackward("\x95\x5C", 4, Sensitivity::Sensitive), 3u);  // starts before 4
    EXPECT_EQ(search.FindBackward("x", 2, Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(search.FindForward("", 0, Sensitivity::Sensitive), std::nullopt);
}

// Backward search reads the text in windows; a match far behind, or one across a window's
// start, is still found, and a window never starts inside a character.
TEST(TextSearchTest, FindBackwardReachesFarAndAcrossWindows)
{
    std::string text = "needle";
    for (int i = 0; i < 100000; ++i)
        text += "\x88\x9F";  // lead-range bytes only: no sure boundary nearby
    text += "\x9F";
    const TextStorage storage(text);
    const TextSearch search(storage);
    EXPECT_EQ(search.FindBackward("needle", text.size(), Sensitivity::Sensitive), 0u);
    EXPECT_EQ(search.FindBackward("\x9F\x88", text.size(), Sensitivity::Sensitive), std::nullopt);
    EXPECT_EQ(search.FindBackward("\x88\x9F\x9F", text.size(), Sensitivity::Sensitive), text.size() - 3);
}

// Find against the plain model on texts of several blocks, after edits that leave blocks of
// every size: a match starts and ends at character boundaries, with the bytes equal, or
// (ASCII patterns) equal but for the case of letters.
void ExpectPlainSearchResults(Reading reading, const std::vector<std::string>& alphabet, unsigned seed)
{
    std::mt19937 random(seed);
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(random); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TextModel model{"", reading};
        for (size_t count = 2000 + pick(4000); count > 0; --count)
            model.text += alphabet[pick(alphabet.size() - 1)];
        TextStorage storage(model.text);
        storage.SetReading(reading);
        const TextSearch search(storage);
        for (int edit = 0; edit < 20; ++edit) {
            const size_t offset = pick(model.text.size());
            const std::string inserted = model.text.substr(pick(model.text.size()), pick(700));
            storage.Replace(offset, 0, inserted);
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
        for (auto at = search.FindForward(pattern, 0, sensitivity); at; at = search.FindForward(pattern, *at + 1, sensitivity))
            forward.push_back(*at);
        EXPECT_EQ(forward, expected);
        std::vector<size_t> backward;
        for (auto at = search.FindBackward(pattern, storage.Length(), sensitivity); at;
             at = search.FindBackward(pattern, *at, sensitivity))
            backward.insert(backward.begin(), *at);
        EXPECT_EQ(backward, expected);
    }
}

TEST(TextSearchTest, FindFindsWhatAPlainSearchFinds)
{
    std::vector<std::string> cp932;
    for (const char byte : std::string("aAbB\r\n\x88\x9F\x95\x5C@"))
        cp932.push_back(std::string(1, byte));
    ExpectPlainSearchResults(Reading::Cp932, cp932, 3);
    const std::vector<std::string> mixed = {"a", "A", "b", "B", "\r", "\n", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                            "\xC3\xA9", "\xA4\xA2", "\x8F\xB0\xA1", "\x97", "\xA5", "\xB0"};
    ExpectPlainSearchResults(Reading::Utf8, mixed, 4);
    ExpectPlainSearchResults(Reading::EucJp, mixed, 5);
}

} // namespace
