/*
 * Builds the test text, opens it in a real editor window and reads the process's memory for the
 * benchmarks. The view helpers reach the editor through TheBenchEditor, whose first call creates
 * the application in a temporary folder. A new view takes its path through the document template,
 * gets its text and caret, and has its events run before it is returned, so that start-up work
 * stays out of a timed section.
 */
#include "bench/bench_support.h"

#include <QApplication>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "settings/program_dir.h"

std::string CgiLikeText(size_t size, const char* lineEnd)
{
    const char* const lines[] = {
        "#!/usr/bin/perl",
        "use strict;",
        "print \"Content-type: text/html\\n\\n\";",
        "my %form = map { split /=/, $_, 2 } split /&/, $ENV{'QUERY_STRING'};",
        "",
        "print \"<p>\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD $form{'name'}</p>\";",
        "    foreach my $row (@rows) { print \"<tr><td>$row->[0]</td><td>$row->[1]</td></tr>\"; }",
        "}",
    };
    std::string text;
    // The size is checked only between whole passes over the lines, so the text ends with a
    // complete line and can run past size; size 0 gives an empty text.
    text.reserve(size + 256);
    while (text.size() < size) {
        for (const char* line : lines) {
            text += line;
            text += lineEnd;
        }
    }
    return text;
}

void WriteBenchFile(const std::string& path, const std::string& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

void ProcessBenchEvents()
{
    // Sent explicitly because processEvents by itself does not carry out deferred deletions.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

CDocTemplate* BenchEditor::Template() const
{
    return app->GetFirstDocTemplate();
}

namespace {

struct BenchEditorOwner {
    BenchEditor editor;
    BenchEditorOwner()
    {
        // Static because QApplication keeps referring to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "tavix_bench";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            if (std::getenv("QT_QPA_PLATFORM") == nullptr)
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            new QApplication(argc, argv);
        }
        char pattern[] = "/tmp/tavix-bench-XXXXXX";
        editor.folder = std::string(::mkdtemp(pattern)) + "/";
        // The folders must be redirected before InitInstance, which replays journals, loads the
        // profile and registers file types.
        SetProgramFolderForTesting(editor.folder);
        ::setenv("XDG_CONFIG_HOME", editor.folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", editor.folder.c_str(), 1);
        // The journals of in-place saves go to the bench's folder too.
        ::setenv("XDG_STATE_HOME", editor.folder.c_str(), 1);
        editor.app = new CTavixApp;
        editor.app->SetArguments({editor.folder + "Tavix"});
        editor.app->InitInstance();
        ProcessBenchEvents();
    }
    // The editor itself is left to the end of the process; only the files are removed.
    ~BenchEditorOwner() { std::filesystem::remove_all(editor.folder); }
};

}  // namespace

BenchEditor& TheBenchEditor()
{
    static BenchEditorOwner owner;
    return owner.editor;
}

double AllocatedMiB()
{
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so both are
    // added.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // The file counts pages: 25600 resident pages of 4096 bytes give 100 MiB. A failed read gives
    // 0.
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void ActivateView(CEditView* view)
{
    view->GetParentFrame()->MDIActivate();
    ProcessBenchEvents();
}

CEditView* NewViewWithText(size_t size)
{
    std::string text = CgiLikeText(size, "\r\n");
    // Cuts the overshoot to exactly size bytes, which may split a line end or a two-byte
    // character.
    text.resize(size);
    return NewViewWithBytes(text);
}

CEditView* NewViewWithBytes(const std::string& text)
{
    BenchEditor& editor = TheBenchEditor();
    editor.Template()->OpenDocumentFile(nullptr);
    ProcessBenchEvents();
    // The document just opened is taken to be the last in the template's list.
    auto* document = static_cast<CTavixDoc*>(editor.Template()->GetDocuments().back());
    CEditView* view = document->GetView();
    view->SetWindowText(CString(text));
    view->GetEditCtrl()->SetSelection(text.size(), text.size());
    ProcessBenchEvents();
    return view;
}
