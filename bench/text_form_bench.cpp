// The two text conversions over 64 MiB of CGI-like text, each timed next to a plain copy of
// the same bytes into a new string; the counter "vs_memcpy" is conversion time / copy time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "document/text_form.h"

namespace {

constexpr size_t kTextSize = size_t{64} << 20;


using Clock = std::chrono::steady_clock;

// Each iteration times the conversion and then a copy of the same input, so a drift in the
// machine's speed touches both sides of the ratio. Only the conversion becomes the iteration's
// time, so a benchmark that calls this has to be registered with UseManualTime.
template <typename Convert>
void TimeAgainstCopy(benchmark::State& state, const std::string& input, Convert convert)
{
    double convertSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The result lives until the iteration ends, after the last clock reading, so freeing it
        // counts in neither time.
        CString output = convert(input);
        benchmark::DoNotOptimize(output.data());
        const auto converted = Clock::now();
        // Left uninitialised, so the copy's time holds the allocation and the memcpy but no zero
        // fill.
        auto copy = std::make_unique_for_overwrite<char[]>(input.size());
        std::memcpy(copy.get(), input.data(), input.size());
        benchmark::DoNotOptimize(copy.get());
        // Makes the compiler take the copied bytes as read, so that it cannot drop the memcpy as
        // unused.
        benchmark::ClobberMemory();
        const auto copied = Clock::now();

        const double iterationSeconds = std::chrono::duration<double>(converted - start).count();
        state.SetIterationTime(iterationSeconds);
        convertSeconds += iterationSeconds;
        copySeconds += std::chrono::duration<double>(copied - converted).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    // A ratio of sums, not a mean of ratios: conversions of 30 and 50 ms over copies of 10 and 30
    // ms give 80 / 40 = 2.
    state.counters["vs_memcpy"] = convertSeconds / copySeconds;
}

// Timed by the library's own clock over the whole loop body, so freeing the buffer counts here,
// unlike in TimeAgainstCopy.
void BM_Memcpy(benchmark::State& state)
{
    const std::string input = CgiLikeText(kTextSize, "\n");
    for (auto _ : state) {
        auto copy = std::make_unique_for_overwrite<char[]>(input.size());
        std::memcpy(copy.get(), input.data(), input.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_FileBytesToText_UnixFile(benchmark::State& state)
{
    TimeAgainstCopy(state, CgiLikeText(kTextSize, "\n"),
                    [](const std::string& bytes) { return FileBytesToText(bytes); });
}

void BM_FileBytesToText_WindowsFile(benchmark::State& state)
{
    // The input ends in 0x1A, the DOS end-of-file mark, one byte beyond the generated text.
    TimeAgainstCopy(state, CgiLikeText(kTextSize, "\r\n") + "\x1A",
                    [](const std::string& bytes) { return FileBytesToText(bytes); });
}

void BM_TextToFileBytes_Unix(benchmark::State& state)
{
    TimeAgainstCopy(state, CgiLikeText(kTextSize, "\r\n"), [](const std::string& text) {
        return TextToFileBytes(text, SaveForm::Unix);
    });
}

void BM_TextToFileBytes_Windows(benchmark::State& state)
{
    TimeAgainstCopy(state, CgiLikeText(kTextSize, "\r\n"), [](const std::string& text) {
        return TextToFileBytes(text, SaveForm::Windows);
    });
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBytesToText_UnixFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBytesToText_WindowsFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToFileBytes_Unix)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToFileBytes_Windows)->UseManualTime()->Unit(benchmark::kMillisecond);
