// Load on a running editor: fifty documents open at once, and one 100 MiB file loaded into a
// shown view and saved again, replaced and in place. Each reports its time and the memory it
// took: the resident size before it, while its documents are open, and its peak (getrusage
// ru_maxrss). The load is also a ratio to the floor of any load: reading the file and counting
// its lines, in turn with it in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/tavix_app.h"
#include "bench/bench_support.h"
#include "document/tavix_doc.h"
#include "platform/document.h"

namespace {

constexpr size_t kSmallFileSize = size_t{64} << 10;
constexpr size_t kLargeFileSize = size_t{100} << 20;
constexpr int kOpenDocuments = 50;

double MiB(double bytes) { return bytes / (1 << 20); }

double PeakResidentMiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return MiB(static_cast<double>(usage.ru_maxrss) * 1024);
}

// Starts a new peak at the present resident size (Linux: "5" to clear_refs), so that each
// benchmark's peak is its own; where that is refused, the peak is the process's.
void ResetPeakResident()
{
    if (FILE* clearRefs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clearRefs);
        std::fclose(clearRefs);
    }
}


// The floor: the file read in large pieces and its line ends counted.
size_t ReadAndCountLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::vector<char> piece(size_t{1} << 20);
    size_t lines = 0;
    for (ssize_t count; (count = ::read(fd, piece.data(), piece.size())) > 0;) {
        const char* const end = piece.data() + count;
        for (const char* at = piece.data(); (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))); ++at)
            ++lines;
    }
    ::close(fd);
    return lines;
}

void Close(std::vector<CDocument*>& documents)
{
    for (CDocument* document : documents)
        document->OnCloseDocument();
    documents.clear();
    ProcessBenchEvents();
}

void BM_FiftyDocumentsOpenAtOnce(benchmark::State& state)
{
    BenchEditor& editor = TheBenchEditor();
    std::vector<std::string> paths;
    for (int index = 0; index < kOpenDocuments; ++index) {
        paths.push_back(editor.folder + "open" + std::to_string(index) + ".pl");
        WriteBenchFile(paths.back(), CgiLikeText(kSmallFileSize));
    }
    ResetPeakResident();
    const double before = ResidentMiB();
    double withAllOpen = 0;
    std::vector<CDocument*> documents;
    for (auto _ : state) {
        for (const std::string& path : paths)
            documents.push_back(editor.app->OpenDocumentFile(path.c_str()));
        ProcessBenchEvents();
        state.PauseTiming();
        withAllOpen = ResidentMiB();
        if (documents.size() != static_cast<size_t>(kOpenDocuments) ||
            std::find(documents.begin(), documents.end(), nullptr) != documents.end())
            state.SkipWithError("a document did not open");
        Close(documents);
        state.ResumeTiming();
    }
    state.counters["documents"] = kOpenDocuments;
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_all_open_MiB"] = withAllOpen;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// One document window for the large file, its text given by a load that is not timed.
struct LargeFile {
    std::string path;
    std::string savedPath;
    CTavixDoc* document = nullptr;
    bool loaded = false;

    explicit LargeFile(BenchEditor& editor)
        : path(editor.folder + "large.pl"), savedPath(editor.folder + "large-saved.pl")
    {
        WriteBenchFile(path, CgiLikeText(kLargeFileSize));
        document = static_cast<CTavixDoc*>(editor.Template()->OpenDocumentFile(nullptr));
        ProcessBenchEvents();
    }
};

LargeFile& TheLargeFile()
{
    static LargeFile file(TheBenchEditor());
    return file;
}

void BM_Load100MiBIntoShownView(benchmark::State& state)
{
    LargeFile& file = TheLargeFile();
    if (!file.document) {
        state.SkipWithError("no document window for the large file");
        return;
    }
    ResetPeakResident();
    const double before = ResidentMiB();
    size_t lines = 0;
    const PairedSeconds seconds = TimeInTurn(
        state, [&] { lines = ReadAndCountLines(file.path); },
        [&] {
            file.document->OnOpenDocument(file.path.c_str());
            ProcessBenchEvents();
        });
    file.loaded = true;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["vs_read_and_count"] = seconds.Ratio();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileSize));
    state.counters["MiB"] = MiB(static_cast<double>(kLargeFileSize));
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_loaded_MiB"] = ResidentMiB();
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// Saving the loaded 100 MiB: replaced, then in place (the file has a second hard link), each
// in both forms. The figure is the peak resident size during the saves over the resident size
// of the loaded editor before them, both of this run: the save streams the saved form from the
// text in pieces, so it should stay near 1.
void SaveLargeFile(benchmark::State& state, bool inPlace)
{
    LargeFile& file = TheLargeFile();
    if (!file.document || !file.loaded) {
        state.SkipWithError("the large file is not loaded");
        return;
    }
    std::filesystem::remove(file.savedPath);
    WriteBenchFile(file.savedPath, "old\n");
    const std::string link = file.savedPath + ".link";
    std::filesystem::remove(link);
    if (inPlace)
        std::filesystem::create_hard_link(file.savedPath, link);
    ResetPeakResident();
    const double before = ResidentMiB();
    BOOL saved = TRUE;
    for (auto _ : state) {
        for (BOOL unixMode : {TRUE, FALSE}) {
            file.document->m_bUnixMode = unixMode;
            saved = file.document->OnSaveDocument(file.savedPath.c_str()) && saved;
        }
    }
    const double peak = PeakResidentMiB();
    if (!saved)
        state.SkipWithError("a save failed");
    std::filesystem::remove(link);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kLargeFileSize));
    state.counters["MiB"] = MiB(static_cast<double>(kLargeFileSize));
    state.counters["rss_loaded_MiB"] = before;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_over_loaded"] = peak / before;
}

void BM_Save100MiBFromShownView(benchmark::State& state)
{
    SaveLargeFile(state, false);
}

void BM_Save100MiBInPlace(benchmark::State& state)
{
    SaveLargeFile(state, true);
    LargeFile& file = TheLargeFile();
    std::vector<CDocument*> large{file.document};
    file.document = nullptr;
    Close(large);
    std::filesystem::remove(file.path);
    std::filesystem::remove(file.savedPath);
}

BENCHMARK(BM_FiftyDocumentsOpenAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
// Load before save: the save takes the text the load left in the view.
BENCHMARK(BM_Load100MiBIntoShownView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save100MiBFromShownView)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Save100MiBInPlace)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
