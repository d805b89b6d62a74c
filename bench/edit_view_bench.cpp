// The edit view's cost per key and of select all + copy on a running editor.
//
// A key that is taken (a letter, then Backspace) at the end of a text of 1,000,000 bytes,
// just under the length limit, against the same key in a 1 KiB text measured in the same
// run. A letter the limit refuses, at the end of 10 MiB, is a case of its own.
//
// Select all + copy of 10 MiB, then reading the clipboard as another program would (its plain
// text) and as another edit view would (its bytes), against a bare QPlainTextEdit's select all
// + copy of the same text; and what stays resident while the copy is on the clipboard, after
// another program has read it once, over the text's size.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <malloc.h>
#include <string>

#include "bench/bench_support.h"
#include "doc/tavix_doc.h"
#include "doc/text_form.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/text_layout.h"

namespace {

CEditView* NewViewWithText(size_t size)
{
    BenchEditor& editor = TheBenchEditor();
    editor.Template()->OpenDocumentFile(nullptr);
    ProcessBenchEvents();
    auto* document = static_cast<CTavixDoc*>(editor.Template()->GetDocuments().back());
    CEditView* view = document->GetView();
    std::string text = CgiLikeText(size, "\r\n");
    text.resize(size);
    view->SetWindowText(CString(text));
    view->GetEditCtrl()->SetSelection(size, size);
    return view;
}

void Close(CEditView* view)
{
    CDocument* document = view->GetDocument();
    document->SetModifiedFlag(FALSE);
    document->OnCloseDocument();
    ProcessBenchEvents();
}

void OneKey(CEditView* view)
{
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view->GetEditCtrl(), &letter);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(view->GetEditCtrl(), &backspace);
    QApplication::processEvents();
}

void BM_KeyAtTheEndOfText(benchmark::State& state)
{
    CEditView* small = NewViewWithText(1024);
    CEditView* large = NewViewWithText(static_cast<size_t>(state.range(0)));
    const PairedSeconds seconds = TimeInTurn(state, [&] { OneKey(small); }, [&] { OneKey(large); });
    state.counters["vs_1KiB"] = seconds.Ratio();
    Close(large);
    Close(small);
}

BENCHMARK(BM_KeyAtTheEndOfText)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// A letter the length limit refuses (it beeps), against a key taken in 1 KiB.
void BM_RefusedKeyAtTheEndOfText(benchmark::State& state)
{
    CEditView* small = NewViewWithText(1024);
    CEditView* large = NewViewWithText(static_cast<size_t>(state.range(0)));
    const PairedSeconds seconds = TimeInTurn(state, [&] { OneKey(small); }, [&] {
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(large->GetEditCtrl(), &letter);
        QApplication::processEvents();
    });
    state.counters["vs_1KiB_taken"] = seconds.Ratio();
    Close(large);
    Close(small);
}

BENCHMARK(BM_RefusedKeyAtTheEndOfText)->Arg(10 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_SelectAllAndCopy(benchmark::State& state)
{
    constexpr size_t kSize = size_t{10} << 20;
    CEditView* view = NewViewWithText(kSize);
    QPlainTextEdit bare;
    bare.setPlainText(UnicodeForOtherPrograms(view->GetWindowText()));
    double bareSeconds = 0;
    double ownSeconds = 0;
    size_t read = 0;
    for (auto _ : state) {
        bareSeconds += Timed([&] {
            bare.selectAll();
            bare.copy();
            read += QApplication::clipboard()->mimeData()->text().size();
        });
        bare.moveCursor(QTextCursor::End);

        const double seconds = Timed([&] {
            view->GetEditCtrl()->SetSelection(0, kSize);
            view->GetEditCtrl()->Copy();
            const QMimeData* copied = QApplication::clipboard()->mimeData();
            read += copied->text().size() + copied->data(CEditControl::ExactBytesMimeType()).size();
        });
        ownSeconds += seconds;
        state.SetIterationTime(seconds);
        view->GetEditCtrl()->SetSelection(kSize, kSize);
    }
    benchmark::DoNotOptimize(read);
    state.counters["vs_bare_QPlainTextEdit"] = ownSeconds / bareSeconds;
    state.counters["MiB"] = static_cast<double>(kSize) / (1 << 20);

    bare.clear();
    QApplication::clipboard()->clear();
    view->GetEditCtrl()->SetSelection(kSize, kSize);
    ProcessBenchEvents();
    ::malloc_trim(0);
    const double before = ResidentMiB();
    view->GetEditCtrl()->SetSelection(0, kSize);
    view->GetEditCtrl()->Copy();
    read += QApplication::clipboard()->mimeData()->text().size();
    view->GetEditCtrl()->SetSelection(kSize, kSize);
    ProcessBenchEvents();
    ::malloc_trim(0);
    state.counters["resident_after_copy_vs_text"] = (ResidentMiB() - before) / state.counters["MiB"];
    QApplication::clipboard()->clear();
    Close(view);
}

BENCHMARK(BM_SelectAllAndCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
