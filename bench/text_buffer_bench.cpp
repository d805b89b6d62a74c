// The text buffer on CGI-like text. Each benchmark times its case and a baseline in
// alternation, in the same run, and reports the case as a ratio to the baseline:
//   - a keystroke (a typed byte, then Backspace) in 10 MiB over the same in 1 KiB, at the
//     text's end and in its middle;
//   - loading 10 and 100 MiB (SetText) over copying the same bytes into one string;
//   - reading the whole text back (GetText) over the same copy;
//   - line lookups (line to offset, offset to line) over a binary search in a plain vector
//     of line starts;
//   - a search through 10 and 100 MiB that finds nothing over std::string::find of the same
//     pattern in the same bytes, matching case and (100 MiB) folding ASCII case;
//   - Ctrl+End's and Backspace's boundary lookups at the end of a 20,000,000-byte line of
//     0x88 (every byte in the lead range) over the same at the end of 20 MB of 亜;
//   - the same text in UTF-8 over code page 932: the caret stepped through 1 MiB of it
//     character by character, and a search through 10 MiB that finds nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "text/text_buffer.h"
#include "text/text_codec.h"

namespace {

constexpr size_t kSmall = size_t{1} << 10;
constexpr size_t kLarge = size_t{10} << 20;

// Keystrokes as an edit control makes them: a byte typed, then taken back with Backspace.
// The undo steps are let go now and then, as they would be by a save point, so that the
// measured cost stays that of the edit.
void Keystrokes(TextBuffer& buffer, size_t offset, int count)
{
    for (int i = 0; i < count; ++i) {
        buffer.Insert(offset, "x", TextBuffer::Merge::Typing);
        buffer.Erase(offset, 1, TextBuffer::Merge::Deleting);
        if ((i & 1023) == 1023)
            buffer.ClearUndo();
    }
}

void KeystrokeRatio(benchmark::State& state, bool atEnd)
{
    TextBuffer small;
    TextBuffer large;
    small.SetText(CgiLikeText(kSmall, "\r\n"));
    large.SetText(CgiLikeText(kLarge, "\r\n"));
    const size_t smallAt = atEnd ? small.Length() : small.CharStart(small.Length() / 2);
    const size_t largeAt = atEnd ? large.Length() : large.CharStart(large.Length() / 2);
    constexpr int kKeys = 20000;
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { Keystrokes(small, smallAt, kKeys); }, [&] { Keystrokes(large, largeAt, kKeys); });
    const double keys = 2.0 * kKeys * static_cast<double>(state.iterations());
    state.counters["ns_per_key_1KiB"] = seconds.baseline / keys * 1e9;
    state.counters["ns_per_key_10MiB"] = seconds.measured / keys * 1e9;
    state.counters["ratio_10MiB_to_1KiB"] = seconds.Ratio();
}

void BM_KeystrokeAtEnd(benchmark::State& state) { KeystrokeRatio(state, true); }
void BM_KeystrokeInMiddle(benchmark::State& state) { KeystrokeRatio(state, false); }
BENCHMARK(BM_KeystrokeAtEnd)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_KeystrokeInMiddle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_Load(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const std::string bytes = CgiLikeText(size, "\r\n");
    double copyTime = 0;
    double loadTime = 0;
    double allocatedPerByte = 0;
    double residentPerByte = 0;
    for (auto _ : state) {
        {
            std::string copy;
            copyTime += Timed([&] { copy = bytes; });
            benchmark::DoNotOptimize(copy.data());
        }
        const double before = AllocatedMiB();
        const double residentBefore = ResidentMiB();
        TextBuffer buffer;
        const double time = Timed([&] { buffer.SetText(bytes); });
        const double mebibytes = static_cast<double>(bytes.size()) / (1 << 20);
        allocatedPerByte = (AllocatedMiB() - before) / mebibytes;
        residentPerByte = (ResidentMiB() - residentBefore) / mebibytes;
        loadTime += time;
        state.SetIterationTime(time);
    }
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.counters["ratio_to_copy"] = loadTime / copyTime;
    // The heap's count leaves out the large pieces of a big text, which are mapped apart from
    // it; the resident growth holds them all.
    state.counters["allocated_per_byte"] = allocatedPerByte;
    state.counters["resident_per_byte"] = residentPerByte;
}
BENCHMARK(BM_Load)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetText(benchmark::State& state)
{
    const std::string bytes = CgiLikeText(kLarge, "\r\n");
    TextBuffer buffer;
    buffer.SetText(bytes);
    double copyTime = 0;
    double readTime = 0;
    for (auto _ : state) {
        std::string copy;
        copyTime += Timed([&] { copy = bytes; });
        benchmark::DoNotOptimize(copy.data());
        std::string text;
        const double time = Timed([&] { text = buffer.GetText(); });
        benchmark::DoNotOptimize(text.data());
        readTime += time;
        state.SetIterationTime(time);
    }
    state.counters["ratio_to_copy"] = readTime / copyTime;
}
BENCHMARK(BM_GetText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LineLookup(benchmark::State& state)
{
    const std::string bytes = CgiLikeText(kLarge, "\r\n");
    TextBuffer buffer;
    buffer.SetText(bytes);
    std::vector<size_t> starts{0};
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
        starts.push_back(at + 2);
    std::mt19937 random(7);
    std::vector<size_t> lines(100000);
    std::vector<size_t> offsets(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = std::uniform_int_distribution<size_t>(0, starts.size() - 1)(random);
        offsets[i] = std::uniform_int_distribution<size_t>(0, bytes.size())(random);
    }
    double plainTime = 0;
    double bufferTime = 0;
    for (auto _ : state) {
        size_t sum = 0;
        plainTime += Timed([&] {
            for (size_t i = 0; i < lines.size(); ++i) {
                sum += starts[lines[i]];
                sum += static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offsets[i]) - starts.begin());
            }
        });
        const double time = Timed([&] {
            for (size_t i = 0; i < lines.size(); ++i) {
                sum += buffer.LineStart(lines[i]);
                sum += buffer.LineFromOffset(offsets[i]);
            }
        });
        benchmark::DoNotOptimize(sum);
        bufferTime += time;
        state.SetIterationTime(time);
    }
    state.counters["ns_per_lookup_pair"] = bufferTime / (static_cast<double>(lines.size() * state.iterations())) * 1e9;
    state.counters["ratio_to_vector"] = bufferTime / plainTime;
}
BENCHMARK(BM_LineLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FindNothing(benchmark::State& state, const std::string& pattern, TextBuffer::CaseSensitivity sensitivity)
{
    const std::string bytes = CgiLikeText(static_cast<size_t>(state.range(0)) << 20, "\r\n");
    TextBuffer buffer;
    buffer.SetText(bytes);
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { benchmark::DoNotOptimize(bytes.find(pattern)); },
        [&] { benchmark::DoNotOptimize(buffer.FindForward(pattern, 0, sensitivity)); });
    state.counters["ratio_to_string_find"] = seconds.Ratio();
}

void BM_FindNothing(benchmark::State& state)
{
    FindNothing(state, "\x95\x5C", TextBuffer::CaseSensitivity::Sensitive);  // 表, not in the text
}
BENCHMARK(BM_FindNothing)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Near misses at every "Content-type", which folding takes as far as "text/".
void BM_FindNothingFoldingCase(benchmark::State& state)
{
    FindNothing(state, "content-type: text/plain", TextBuffer::CaseSensitivity::Insensitive);
}
BENCHMARK(BM_FindNothingFoldingCase)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What Ctrl+End and a Backspace ask of the text at its end: the boundary before the caret,
// then the erase of that character, which a key puts back.
void EndAndBackspace(TextBuffer& buffer, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t end = buffer.CharStart(buffer.Length());
        const size_t previous = buffer.PrevChar(end);
        const std::string character = buffer.Text(previous, end - previous);
        buffer.Erase(previous, end - previous, TextBuffer::Merge::Deleting);
        buffer.Insert(previous, character, TextBuffer::Merge::Typing);
        buffer.StopMerging();
        if ((i & 1023) == 1023)
            buffer.ClearUndo();
    }
}

void BM_EndOfALeadByteRun(benchmark::State& state)
{
    constexpr size_t kLength = 20000000;
    TextBuffer kanji;
    std::string text;
    text.reserve(kLength);
    while (text.size() < kLength)
        text += "\x88\x9F";  // 亜
    kanji.SetText(text);
    TextBuffer leadBytes;
    leadBytes.SetText(std::string(kLength, '\x88'));
    constexpr int kKeys = 2000;
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { EndAndBackspace(kanji, kKeys); }, [&] { EndAndBackspace(leadBytes, kKeys); });
    state.counters["ratio_to_kanji"] = seconds.Ratio();
}
BENCHMARK(BM_EndOfALeadByteRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The CGI-like text in code page 932, and the same characters in UTF-8, each in a buffer of
// its reading.
struct BothReadings {
    TextBuffer cp932;
    TextBuffer utf8;
    explicit BothReadings(size_t size)
    {
        const std::string bytes = CgiLikeText(size, "\r\n");
        cp932.SetText(bytes);
        utf8.SetReading(Reading::Utf8);
        utf8.SetText(TextCodec::ForReading(Reading::Utf8).Encode(TextCodec::ForReading(Reading::Cp932).Decode(bytes)));
    }
};

// The caret stepped to the end and back, as held arrow keys move it.
size_t StepThrough(const TextBuffer& buffer)
{
    size_t steps = 0;
    for (size_t at = 0; at < buffer.Length(); at = buffer.NextChar(at))
        ++steps;
    for (size_t at = buffer.Length(); at > 0; at = buffer.PrevChar(at))
        ++steps;
    return steps;
}

void BM_Utf8CaretSteps(benchmark::State& state)
{
    const BothReadings texts(kSmall << 10);
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { benchmark::DoNotOptimize(StepThrough(texts.cp932)); },
        [&] { benchmark::DoNotOptimize(StepThrough(texts.utf8)); });
    state.counters["ratio_to_cp932"] = seconds.Ratio();
}
BENCHMARK(BM_Utf8CaretSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Utf8FindNothing(benchmark::State& state)
{
    const BothReadings texts(kLarge);
    const std::u16string pattern = u"表";  // not in the text
    const std::string cp932 = TextCodec::ForReading(Reading::Cp932).Encode(pattern);
    const std::string utf8 = TextCodec::ForReading(Reading::Utf8).Encode(pattern);
    const auto sensitivity = TextBuffer::CaseSensitivity::Sensitive;
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { benchmark::DoNotOptimize(texts.cp932.FindForward(cp932, 0, sensitivity)); },
        [&] { benchmark::DoNotOptimize(texts.utf8.FindForward(utf8, 0, sensitivity)); });
    state.counters["ratio_to_cp932"] = seconds.Ratio();
}
BENCHMARK(BM_Utf8FindNothing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
