// The caret's place in the status bar costs the same at the end of any text and any line: a
// caret move by a key (Left, then Right back) at the end of 100 MiB of CGI-like text, and at the
// end of a line of 20 MB of kanji, with the line and column worked out and the status bar
// brought up to date, against the same in 1 KiB, measured in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <string>

#include "bench/bench_support.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "platform/view.h"
#include "platform/winapp.h"

namespace {

void CaretMove(CEditView* view)
{
    for (int key : {Qt::Key_Left, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view->GetEditCtrl(), &press);
    }
    QApplication::processEvents();
    AfxGetMainWnd()->OnIdleUpdateCmdUI();
}

void TimeCaretMoves(benchmark::State& state, CEditView* small, CEditView* large)
{
    // Each moves in the active window, whose caret the status bar shows.
    const PairedSeconds seconds
        = TimeInTurnActive(state, small, [&] { CaretMove(small); }, large, [&] { CaretMove(large); });
    state.counters["vs_1KiB"] = seconds.Ratio();
    for (CEditView* view : {large, small}) {
        view->GetDocument()->SetModifiedFlag(FALSE);
        view->GetDocument()->OnCloseDocument();
        ProcessBenchEvents();
    }
}

void BM_CaretMoveAtTheEndOfText(benchmark::State& state)
{
    CEditView* small = NewViewWithText(1024);
    TimeCaretMoves(state, small, NewViewWithText(static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_CaretMoveAtTheEndOfText)->Arg(100 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// One line of 亜 of about size bytes.
std::string KanjiLine(size_t size)
{
    std::string line;
    line.reserve(size + 1);
    while (line.size() < size)
        line += "\x88\x9F";
    return line;
}

void BM_CaretMoveAtTheEndOfALine(benchmark::State& state)
{
    CEditView* small = NewViewWithBytes(KanjiLine(1024));
    TimeCaretMoves(state, small, NewViewWithBytes(KanjiLine(static_cast<size_t>(state.range(0)))));
}

BENCHMARK(BM_CaretMoveAtTheEndOfALine)->Arg(20000000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
