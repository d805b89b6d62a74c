#pragma once
// What the benchmarks share: CGI-like text, timing and memory readings, and one editor per
// process running offscreen with its program and profile folders in a temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

class CTavixApp;
class CDocTemplate;

// Perl CGI lines of mixed length, some with code page 932 text, each followed by lineEnd,
// until the text holds at least size bytes.
std::string CgiLikeText(size_t size, const char* lineEnd = "\n");

// The seconds that work takes, on the steady clock.
template <typename Work>
double Timed(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds of a baseline and of the work measured against it, run in turn in every
// iteration so that both meet the machine as it is then; an iteration's time is the work's.
struct PairedSeconds {
    double baseline = 0;
    double measured = 0;
    double Ratio() const { return measured / baseline; }
};
template <typename Baseline, typename Measured>
PairedSeconds TimeInTurn(benchmark::State& state, Baseline&& baseline, Measured&& measured)
{
    PairedSeconds total;
    for (auto _ : state) {
        total.baseline += Timed(baseline);
        const double seconds = Timed(measured);
        total.measured += seconds;
        state.SetIterationTime(seconds);
    }
    return total;
}

class CEditView;
// Makes view's window the active one, its events run: keys and commands go to the active view,
// and a window behind another is barely painted.
void ActivateView(CEditView* view);

// As TimeInTurn, with the view each works in made the active window (untimed) before its turn.
template <typename Baseline, typename Measured>
PairedSeconds TimeInTurnActive(benchmark::State& state, CEditView* baselineView, Baseline&& baseline,
                               CEditView* measuredView, Measured&& measured)
{
    PairedSeconds total;
    for (auto _ : state) {
        ActivateView(baselineView);
        total.baseline += Timed(baseline);
        ActivateView(measuredView);
        const double seconds = Timed(measured);
        total.measured += seconds;
        state.SetIterationTime(seconds);
    }
    return total;
}

// The bytes the heap has handed out (glibc), unaffected by what freed memory it keeps.
double AllocatedMiB();
// The process's resident memory now (Linux /proc/self/statm).
double ResidentMiB();

void WriteBenchFile(const std::string& path, const std::string& bytes);
// Lets deferred deletions and posted events run.
void ProcessBenchEvents();

// The editor of this process, started at first use (after a QApplication is made); it stays
// to the end of the process.
struct BenchEditor {
    std::string folder;     // temporary, ending with "/"; removed at exit
    CTavixApp* app = nullptr;
    CDocTemplate* Template() const;
};
BenchEditor& TheBenchEditor();

class CEditView;
// A new document window of the bench's editor holding size bytes of CGI-like text with CR LF
// line ends, the caret at its end, its events run.
CEditView* NewViewWithText(size_t size);
// The same with these bytes, the caret at their end.
CEditView* NewViewWithBytes(const std::string& text);
