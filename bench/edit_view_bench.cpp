// The edit view's cost per key, of undoing a large edit, of a long run of lead bytes and of
// select all + copy on a running editor.
//
// A key that is taken (a letter, then Backspace) at the end of a text of 1,000,000 bytes,
// just under the length limit, against the same key in a 1 KiB text measured in the same
// run. A letter the limit refuses, at the end of 10 MiB, is a case of its own.
//
// Undo and redo of a Replace All of every "strict" in 10 MiB (some 38,000 matches; the text
// is over the typing limit, so the replacement keeps the length), each with the events it
// posts handled, against the Replace All itself.
//
// Ctrl+End then Backspace (and Ctrl+Z and Ctrl+Home, to start again) on one line of
// 20,000,000 bytes of 0x88, every byte in the lead range, against the same on a line of 20 MB
// of 亜: a character boundary at the end of a long run of lead bytes costs no walk over it.
// Each view's window is made the active one before its turn, so that its Ctrl+Z undoes its
// own Backspace and it is shown whole, not behind the other.
//
// A screen of hex boxes drawn, against a screen of 亜, with the layout kept and laid out afresh.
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
#include <QImage>
#include <QPainter>
#include <malloc.h>
#include <string>

#include "bench/bench_support.h"
#include "document/tavix_doc.h"
#include "document/text_form.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "text/text_layout.h"

namespace {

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

void BM_UndoAndRedoOfReplaceAll(benchmark::State& state)
{
    constexpr size_t kSize = size_t{10} << 20;
    CEditView* view = NewViewWithText(kSize);
    CEditControl* edit = view->GetEditCtrl();
    edit->resize(800, 600);
    edit->show();
    ProcessBenchEvents();
    double replaceSeconds = 0;
    double undoSeconds = 0;
    double redoSeconds = 0;
    int matches = 0;
    for (auto _ : state) {
        edit->SetSelection(kSize / 2, kSize / 2);
        ProcessBenchEvents();
        replaceSeconds += Timed([&] {
            matches = view->ReplaceAll(QStringLiteral("strict"), QStringLiteral("STRICT"), true);
            QApplication::processEvents();
        });
        const double undo = Timed([&] {
            edit->Undo();
            QApplication::processEvents();
        });
        const double redo = Timed([&] {
            edit->Redo();
            QApplication::processEvents();
        });
        undoSeconds += undo;
        redoSeconds += redo;
        state.SetIterationTime(undo + redo);
        edit->Undo();
    }
    state.counters["matches"] = matches;
    state.counters["undo_vs_replace_all"] = undoSeconds / replaceSeconds;
    state.counters["redo_vs_replace_all"] = redoSeconds / replaceSeconds;
    Close(view);
}

BENCHMARK(BM_UndoAndRedoOfReplaceAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

CEditView* NewViewWithLine(const std::string& line)
{
    BenchEditor& editor = TheBenchEditor();
    editor.Template()->OpenDocumentFile(nullptr);
    ProcessBenchEvents();
    CEditView* view = static_cast<CTavixDoc*>(editor.Template()->GetDocuments().back())->GetView();
    view->SetWindowText(CString(line));
    ProcessBenchEvents();
    return view;
}

// The view's window made the active one, as a click on it would (untimed): Ctrl+Z goes to the
// active window's view, and only the active window is shown whole.
void EndThenBackspace(CEditView* view)
{
    CEditControl* edit = view->GetEditCtrl();
    const auto key = [edit](int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(edit, &press);
        QApplication::processEvents();
    };
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Backspace, Qt::NoModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Home, Qt::ControlModifier);
}

void BM_EndAndBackspaceOnALeadByteLine(benchmark::State& state)
{
    constexpr size_t kLength = 20000000;
    std::string kanji;
    kanji.reserve(kLength);
    while (kanji.size() < kLength)
        kanji += "\x88\x9F";  // 亜
    CEditView* kanjiView = NewViewWithLine(kanji);
    CEditView* leadView = NewViewWithLine(std::string(kLength, '\x88'));
    const PairedSeconds seconds = TimeInTurnActive(
        state, kanjiView, [&] { EndThenBackspace(kanjiView); }, leadView, [&] { EndThenBackspace(leadView); });
    state.counters["vs_kanji"] = seconds.Ratio();
    // Both back at their length: each Backspace was undone in its own view.
    state.counters["length_after"] = static_cast<double>(leadView->GetEditCtrl()->Buffer().Length());
    state.counters["kanji_length_after"] = static_cast<double>(kanjiView->GetEditCtrl()->Buffer().Length());
    Close(leadView);
    Close(kanjiView);
}

BENCHMARK(BM_EndAndBackspaceOnALeadByteLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A screen of a line of 0x88 drawn, against a screen of 亜 (800 x 600, the view's font):
// painted again, and laid out afresh and painted, as after an edit (fresh); and the same with a
// box of its own for each pair (distinct).
void BM_ScreenOfHexBoxes(benchmark::State& state)
{
    std::string kanji;
    while (kanji.size() < 200000)
        kanji += "\x88\x9F";
    std::string lead(200000, '\x88');
    if (state.range(1) != 0) {
        // Every pair of the user-defined area in turn, 0xF040 to 0xF9FC (the private use that
        // no line shows): some 1,200 distinct boxes on the screen.
        lead.clear();
        for (int code = 0; lead.size() < 200000; ++code) {
            const int trail = 0x40 + code % 188;
            lead += static_cast<char>(0xF0 + (code / 188) % 10);
            lead += static_cast<char>(trail >= 0x7F ? trail + 1 : trail);
        }
    }
    CEditView* view = NewViewWithText(16);
    const QFont font = view->GetEditCtrl()->font();
    Close(view);
    constexpr qreal kWidth = 780;
    QImage image(800, 600, QImage::Format_RGB32);
    const auto paint = [&](const LineLayout& layout) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(image.rect());
        layout.Draw(painter, QPointF(0, 0), 0, 0, Qt::blue, Qt::white);
    };
    const bool fresh = state.range(0) != 0;
    const LineLayout kanjiLayout(kanji, font, kWidth);
    const LineLayout leadLayout(lead, font, kWidth);
    const auto screen = [&](const std::string& bytes, const LineLayout& kept) {
        if (fresh)
            paint(LineLayout(bytes, font, kWidth));
        else
            paint(kept);
    };
    const PairedSeconds seconds = TimeInTurn(state, [&] { screen(kanji, kanjiLayout); }, [&] { screen(lead, leadLayout); });
    state.counters["vs_kanji"] = seconds.Ratio();
}

BENCHMARK(BM_ScreenOfHexBoxes)
    ->ArgNames({"fresh", "distinct"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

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
