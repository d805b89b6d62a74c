// Loading a 10 MiB CGI-like file into the shown view of a running editor: the document's own
// load (read, convert, hand the text to the edit control) and the layout that follows it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "doc/tavix_doc.h"
#include "platform/document.h"
#include "settings/program_dir.h"

namespace {

constexpr size_t kFileSize = size_t{10} << 20;

// Perl CGI lines in UNIX form, some with code page 932 text.
std::string CgiLikeFile()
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
    while (bytes.size() < kFileSize)
        for (const char* line : lines)
            bytes.append(line).append("\n");
    return bytes;
}

// One editor for the whole run, its program and profile folders in a temporary folder so
// that no settings of a real installation are read or written.
struct Editor {
    std::string folder;
    std::string file;
    CTavixApp* app = nullptr;
    CTavixDoc* document = nullptr;
    size_t fileSize = 0;

    Editor()
    {
        char pattern[] = "/tmp/tavix-bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        SetProgramDirectoryForTesting(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        file = folder + "load.pl";
        FILE* out = std::fopen(file.c_str(), "wb");
        const std::string bytes = CgiLikeFile();
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        fileSize = bytes.size();

        app = new CTavixApp;
        app->SetArguments({folder + "Tavix"});
        app->InitInstance();
        QApplication::processEvents();
        auto docs = app->GetFirstDocTemplate()->GetDocuments();
        document = docs.empty() ? nullptr : static_cast<CTavixDoc*>(docs.front());
    }
    // The editor itself is left to the end of the process; only the files are removed.
    ~Editor() { std::filesystem::remove_all(folder); }
};

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "tavix_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

void BM_LoadFileIntoShownView(benchmark::State& state)
{
    Application();
    static Editor editor;
    if (!editor.document) {
        state.SkipWithError("the editor started without a document");
        return;
    }
    for (auto _ : state) {
        editor.document->OnOpenDocument(editor.file.c_str());
        QApplication::processEvents();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * editor.fileSize));
    state.counters["MiB"] = static_cast<double>(editor.fileSize) / (1 << 20);
}

BENCHMARK(BM_LoadFileIntoShownView)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
