// Loading a 10 MiB CGI-like file into the shown view of a running editor: the document's own
// load (read, convert, hand the text to the edit control) and the layout that follows it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "bench/bench_support.h"
#include "document/tavix_doc.h"
#include "platform/document.h"

namespace {

constexpr size_t kFileSize = size_t{10} << 20;

void BM_LoadFileIntoShownView(benchmark::State& state)
{
    BenchEditor& editor = TheBenchEditor();
    const std::string file = editor.folder + "load.pl";
    WriteBenchFile(file, CgiLikeText(kFileSize));
    editor.Template()->OpenDocumentFile(nullptr);
    ProcessBenchEvents();
    auto* document = static_cast<CTavixDoc*>(editor.Template()->GetDocuments().back());
    for (auto _ : state) {
        document->OnOpenDocument(file.c_str());
        QApplication::processEvents();
    }
    document->OnCloseDocument();
    ProcessBenchEvents();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    state.counters["MiB"] = static_cast<double>(kFileSize) / (1 << 20);
}

BENCHMARK(BM_LoadFileIntoShownView)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
