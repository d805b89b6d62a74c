// Load on a running editor: fifty documents open at once, and one 100 MiB file loaded into a
// shown view and saved again. Each reports its time and the memory it took: the resident size
// before it, while its documents are open, and its peak (getrusage ru_maxrss).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/tavix_app.h"
#include "doc/tavix_doc.h"
#include "platform/document.h"
#include "settings/program_dir.h"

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

double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return MiB(static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)));
}

// Perl CGI lines in UNIX form, some with code page 932 text, up to the size asked for.
std::string CgiLikeBytes(size_t size)
{
    const char* const lines[] = {
        "#!/usr/bin/perl",
        "print \"Content-type: text/html\\n\\n\";",
        "my %form = map { split /=/, $_, 2 } split /&/, $ENV{'QUERY_STRING'};",
        "",
        "print \"<p>\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD $form{'name'}</p>\";",
        "    foreach my $row (@rows) { print \"<tr><td>$row->[0]</td></tr>\"; }",
    };
    std::string bytes;
    bytes.reserve(size + 128);
    while (bytes.size() < size)
        for (const char* line : lines)
            bytes.append(line).append("\n");
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

void ProcessEvents()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The running editor: the one already started in this process by another benchmark, or one
// started here with its program and profile folders in a temporary folder.
struct Editor {
    std::string folder;
    CTavixApp* app = nullptr;

    Editor()
    {
        char pattern[] = "/tmp/tavix-load-bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        static int argc = 1;
        static char name[] = "tavix_bench";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            if (std::getenv("QT_QPA_PLATFORM") == nullptr)
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            new QApplication(argc, argv);
        }
        app = static_cast<CTavixApp*>(AfxGetApp());
        if (!app) {
            SetProgramDirectoryForTesting(folder);
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
            app = new CTavixApp;
            app->SetArguments({folder + "Tavix"});
            app->InitInstance();
            ProcessEvents();
        }
    }
    // The editor itself is left to the end of the process; only the files are removed.
    ~Editor() { std::filesystem::remove_all(folder); }

    CDocTemplate* Template() const { return app->GetFirstDocTemplate(); }
};

Editor& TheEditor()
{
    static Editor editor;
    return editor;
}

void Close(std::vector<CDocument*>& documents)
{
    for (CDocument* document : documents)
        document->OnCloseDocument();
    documents.clear();
    ProcessEvents();
}

void BM_FiftyDocumentsOpenAtOnce(benchmark::State& state)
{
    Editor& editor = TheEditor();
    std::vector<std::string> paths;
    for (int index = 0; index < kOpenDocuments; ++index) {
        paths.push_back(editor.folder + "open" + std::to_string(index) + ".pl");
        WriteFile(paths.back(), CgiLikeBytes(kSmallFileSize));
    }
    ResetPeakResident();
    const double before = ResidentMiB();
    double withAllOpen = 0;
    std::vector<CDocument*> documents;
    for (auto _ : state) {
        for (const std::string& path : paths)
            documents.push_back(editor.app->OpenDocumentFile(path.c_str()));
        ProcessEvents();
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

    explicit LargeFile(Editor& editor)
        : path(editor.folder + "large.pl"), savedPath(editor.folder + "large-saved.pl")
    {
        WriteFile(path, CgiLikeBytes(kLargeFileSize));
        document = static_cast<CTavixDoc*>(editor.Template()->OpenDocumentFile(nullptr));
        ProcessEvents();
    }
};

LargeFile& TheLargeFile()
{
    static LargeFile file(TheEditor());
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
    for (auto _ : state) {
        file.document->OnOpenDocument(file.path.c_str());
        ProcessEvents();
    }
    file.loaded = true;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileSize));
    state.counters["MiB"] = MiB(static_cast<double>(kLargeFileSize));
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_loaded_MiB"] = ResidentMiB();
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_Save100MiBFromShownView(benchmark::State& state)
{
    LargeFile& file = TheLargeFile();
    if (!file.document || !file.loaded) {
        state.SkipWithError("the large file is not loaded");
        return;
    }
    ResetPeakResident();
    const double before = ResidentMiB();
    for (auto _ : state)
        file.document->OnSaveDocument(file.savedPath.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileSize));
    state.counters["MiB"] = MiB(static_cast<double>(kLargeFileSize));
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    std::vector<CDocument*> large{file.document};
    file.document = nullptr;
    Close(large);
    std::filesystem::remove(file.path);
    std::filesystem::remove(file.savedPath);
}

BENCHMARK(BM_FiftyDocumentsOpenAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
// Load before save: the save takes the text the load left in the view.
BENCHMARK(BM_Load100MiBIntoShownView)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Save100MiBFromShownView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
