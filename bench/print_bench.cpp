// Print preview and printing of a long text in a running editor.
//
// Preview's first page of 10 MiB against that of 10 KiB in the same run, and the heap the
// preview of 10 MiB takes above the editor with the text loaded, over the text's size.
// Printing 10 MiB to a PDF file: the highest heap seen between its pages above the loaded
// editor, over the text's size, and the pages a second.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "document/tavix_doc.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/modal.h"
#include "platform/print_preview.h"
#include "platform/printing_dialog.h"
#include "platform/stdids.h"

namespace {

// The print dialog's answer: print to a PDF file. Nothing else is asked while benchmarking.
class PdfModalUi final : public CModalUi {
public:
    explicit PdfModalUi(std::string path) : m_path(std::move(path)) {}
    int MessageBox(const CString&, const CString&, UINT) override { return IDOK; }
    bool FileDialog(const FileDialogRequest&, CString&) override { return false; }
    bool FontDialog(QFont&) override { return false; }
    bool BrowseForFolder(const CString&, CString&) override { return false; }
    bool PrintDialog(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(m_path));
        return true;
    }
    bool PrintSetupDialog(QPrinter&) override { return false; }
    int RunDialog(CDialog&, const std::function<int()>&) override { return IDCANCEL; }

private:
    std::string m_path;
};

void Close(CEditView* view)
{
    CDocument* document = view->GetDocument();
    document->SetModifiedFlag(FALSE);
    document->OnCloseDocument();
    ProcessBenchEvents();
}

void PreviewFirstPage(CEditView* view)
{
    view->OnFilePrintPreview();
    ProcessBenchEvents();
}

void ClosePreview()
{
    if (CPreviewView* preview = CPreviewView::Current())
        preview->OnPreviewClose();
    ProcessBenchEvents();
}

void BM_PreviewFirstPageOf10MiB(benchmark::State& state)
{
    constexpr size_t kSize = size_t{10} << 20;
    CEditView* small = NewViewWithText(10 * 1024);
    CEditView* large = NewViewWithText(kSize);
    const PairedSeconds seconds = TimeInTurn(
        state,
        [&] {
            PreviewFirstPage(small);
            ClosePreview();
        },
        [&] {
            PreviewFirstPage(large);
            ClosePreview();
        });
    state.counters["vs_10KiB"] = seconds.Ratio();

    const double before = AllocatedMiB();
    PreviewFirstPage(large);
    state.counters["heap_above_editor_vs_text"] = (AllocatedMiB() - before) / (static_cast<double>(kSize) / (1 << 20));
    ClosePreview();
    Close(large);
    Close(small);
}

BENCHMARK(BM_PreviewFirstPageOf10MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrintToPdf10MiB(benchmark::State& state)
{
    constexpr size_t kSize = size_t{10} << 20;
    CEditView* view = NewViewWithText(kSize);
    const std::string path = TheBenchEditor().folder + "print.pdf";
    PdfModalUi pdf(path);
    AfxSetModalUi(&pdf);
    const double before = AllocatedMiB();
    double peak = before;
    UINT pages = 0;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        peak = std::max(peak, AllocatedMiB());
        if (CPrintingDialog* dialog = CPrintingDialog::Current()) {
            const CString line = dialog->GetDlgItemText(AFX_IDC_PRINT_PAGENUM);
            pages = std::max(pages, static_cast<UINT>(std::atoi(line.c_str() + line.rfind(' ') + 1)));
        }
    });
    double seconds = 0;
    for (auto _ : state) {
        sampler.start();
        seconds = Timed([&] { view->OnCmdMsg(ID_FILE_PRINT, CmdMsg::Execute, nullptr); });
        sampler.stop();
        state.SetIterationTime(seconds);
    }
    AfxSetModalUi(nullptr);
    state.counters["peak_heap_above_editor_vs_text"] = (peak - before) / (static_cast<double>(kSize) / (1 << 20));
    state.counters["pages_per_s"] = pages / seconds;
    Close(view);
}

BENCHMARK(BM_PrintToPdf10MiB)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
