// The text view over a text buffer, shown offscreen, against the toolkit's floor: a bare
// QPlainTextEdit given the same text through the codec. Each benchmark runs both in
// alternation in the same process and reports the view as a ratio to the floor:
//   - opening 10 MiB of CGI-like text until the window has painted, and the heap it took;
//   - opening 100 MiB the same way, and the memory resident then (the floor once: ~15 s);
//   - select all + copy of that text;
//   - a keystroke at the end of 1,000,000 bytes, and at the end of a 1 MB line, over one at
//     the end of 1 KiB (the view alone; keys the length limit takes), and a keystroke the
//     limit refuses at the end of 10 MiB;
//   - a Delete in the middle of 50 MiB with a screen reader listening, over one in 1 MiB;
//   - a 1 MB line without a break, opened and scrolled to its end, over the same bytes in
//     100-byte lines (the view alone);
//   - the first Ctrl+End past a 1 MB line followed by a line end, over the same in 100-byte
//     lines (the view alone);
//   - a 1 MB line of CGI text with Japanese in UTF-8, opened and scrolled to its end, over the
//     same characters in code page 932 (the view alone).

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <chrono>
#include <malloc.h>
#include <string>

#include "bench/bench_support.h"
#include "text/text_codec.h"
#include "text/text_editor.h"
#include "text/text_editor_accessible.h"
#include "text/text_editor_events.h"

namespace {

constexpr size_t kLarge = size_t{10} << 20;

QString Decoded(const std::string& bytes)
{
    const std::u16string text = TextCodec::ForCodePage(kDocumentCodePage).Decode(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void Settle(QWidget& widget)
{
    widget.repaint();
    QApplication::processEvents();
}

void BM_ViewOpen10MiB(benchmark::State& state)
{
    TheBenchEditor();
    const std::string bytes = CgiLikeText(kLarge, "\r\n");
    double floorTime = 0;
    double viewTime = 0;
    double floorAllocated = 0;
    double viewAllocated = 0;
    for (auto _ : state) {
        {
            const double before = AllocatedMiB();
            QPlainTextEdit edit;
            edit.resize(800, 600);
            edit.show();
            floorTime += Timed([&] {
                edit.setPlainText(Decoded(bytes));
                Settle(edit);
            });
            floorAllocated = AllocatedMiB() - before;
        }
        const double before = AllocatedMiB();
        TextBuffer buffer;
        TextEditor view(buffer);
        view.resize(800, 600);
        view.show();
        const double time = Timed([&] {
            buffer.SetText(bytes);
            Settle(view);
        });
        viewAllocated = AllocatedMiB() - before;
        viewTime += time;
        state.SetIterationTime(time);
    }
    state.counters["ratio_to_floor"] = viewTime / floorTime;
    state.counters["view_allocated_MiB"] = viewAllocated;
    state.counters["floor_allocated_MiB"] = floorAllocated;
}
BENCHMARK(BM_ViewOpen10MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewOpen100MiB(benchmark::State& state)
{
    TheBenchEditor();
    const std::string bytes = CgiLikeText(size_t{100} << 20, "\r\n");
    for (auto _ : state) {
        // The view first, so that the floor's heap, which glibc keeps, is not counted for it;
        // the heap freed while the text was made goes back to the system first.
        ::malloc_trim(0);
        const double before = ResidentMiB();
        const double allocatedBefore = AllocatedMiB();
        double viewTime = 0;
        double viewResident = 0;
        {
            TextBuffer buffer;
            TextEditor view(buffer);
            view.resize(800, 600);
            view.show();
            viewTime = Timed([&] {
                buffer.SetText(bytes);
                Settle(view);
            });
            viewResident = ResidentMiB();
            state.counters["view_allocated_MiB"] = AllocatedMiB() - allocatedBefore;
        }
        QPlainTextEdit edit;
        edit.resize(800, 600);
        edit.show();
        const double floorTime = Timed([&] {
            edit.setPlainText(Decoded(bytes));
            Settle(edit);
        });
        state.SetIterationTime(viewTime);
        state.counters["ratio_to_floor"] = viewTime / floorTime;
        state.counters["floor_s"] = floorTime;
        // The source bytes are in memory already, as a file's would be while it is read.
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_view_open_MiB"] = viewResident;
    }
}
BENCHMARK(BM_ViewOpen100MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ViewSelectAllCopy10MiB(benchmark::State& state)
{
    TheBenchEditor();
    const std::string bytes = CgiLikeText(kLarge, "\r\n");
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(Decoded(bytes));
    TextBuffer buffer;
    TextEditor view(buffer);
    view.resize(800, 600);
    view.show();
    buffer.SetText(bytes);
    const PairedSeconds seconds = TimeInTurn(
        state,
        [&] {
            edit.selectAll();
            edit.copy();
        },
        [&] {
            view.SetSelection(0, buffer.Length());
            view.Copy();
        });
    state.counters["ratio_to_floor"] = seconds.Ratio();
}
BENCHMARK(BM_ViewSelectAllCopy10MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void TypeAtEnd(TextEditor& view, int keys)
{
    view.SetSelection(view.Buffer().Length(), view.Buffer().Length());
    for (int i = 0; i < keys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
    }
}

std::string OneLongLine()
{
    std::string line;
    while (line.size() < 1000000)
        line += "print \"<td>$row->[0]</td>\"; ";
    return line;
}

void KeystrokeRatio(benchmark::State& state, const std::string& largeText)
{
    TheBenchEditor();
    TextBuffer small;
    TextBuffer large;
    small.SetText(CgiLikeText(1024, "\r\n"));
    large.SetText(largeText);
    TextEditor smallView(small);
    TextEditor largeView(large);
    for (TextEditor* view : {&smallView, &largeView}) {
        view->resize(800, 600);
        view->show();
        Settle(*view);
    }
    constexpr int kKeys = 200;
    const PairedSeconds seconds =
        TimeInTurn(state, [&] { TypeAtEnd(smallView, kKeys); }, [&] { TypeAtEnd(largeView, kKeys); });
    state.counters["us_per_key"] = seconds.measured / (kKeys * static_cast<double>(state.iterations())) * 1e6;
    state.counters["ratio_to_1KiB"] = seconds.Ratio();
}

// Keys the length limit takes: 1,000,000 bytes and the 1,000 keys typed stay under it.
void BM_ViewKeystrokeAtEnd(benchmark::State& state)
{
    std::string text = CgiLikeText(1000000, "\r\n");
    text.resize(1000000);
    KeystrokeRatio(state, text);
}
// Keys the limit refuses, at the end of 10 MiB.
void BM_ViewRefusedKeystrokeAtEnd(benchmark::State& state) { KeystrokeRatio(state, CgiLikeText(kLarge, "\r\n")); }
void BM_ViewKeystrokeAtEndOfLongLine(benchmark::State& state) { KeystrokeRatio(state, OneLongLine()); }
BENCHMARK(BM_ViewKeystrokeAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewRefusedKeystrokeAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewKeystrokeAtEndOfLongLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Deletes at the middle of the text and types back what went, so the text stays as it was.
void DeleteInTheMiddle(TextEditor& view, int keys)
{
    const size_t middle = view.Buffer().LineStart(view.Buffer().LineCount() / 2) + 2;
    for (int i = 0; i < keys; ++i) {
        view.SetSelection(middle, middle);
        const std::string gone = view.Buffer().Text(middle, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        view.ReplaceSelection(gone);
    }
}

// With a screen reader listening (the events hook stands for one), an edit costs what it
// changes: the decoded text it keeps is mended block by block.
void BM_ViewDeleteWithScreenReader(benchmark::State& state)
{
    TheBenchEditor();
    TextEditorAccessible::Install();
    SetTextViewEventHook([](QAccessibleEvent*) {});
    TextBuffer small;
    TextBuffer large;
    small.SetText(CgiLikeText(size_t{1} << 20, "\r\n"));
    large.SetText(CgiLikeText(size_t{50} << 20, "\r\n"));
    TextEditor smallView(small);
    TextEditor largeView(large);
    for (TextEditor* view : {&smallView, &largeView}) {
        view->resize(800, 600);
        view->show();
        Settle(*view);
        // The screen reader reads the text once, as it does when the window gets the focus.
        QAccessible::queryAccessibleInterface(view)->textInterface()->characterCount();
    }
    constexpr int kKeys = 200;
    const PairedSeconds seconds = TimeInTurn(state, [&] { DeleteInTheMiddle(smallView, kKeys); },
                                             [&] { DeleteInTheMiddle(largeView, kKeys); });
    SetTextViewEventHook({});
    state.counters["us_per_delete"] = seconds.measured / (kKeys * static_cast<double>(state.iterations())) * 1e6;
    state.counters["ratio_to_1MiB"] = seconds.Ratio();
}
BENCHMARK(BM_ViewDeleteWithScreenReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double OpenAndScrollToEnd(const std::string& bytes, Reading reading = Reading::Cp932)
{
    TextBuffer buffer;
    buffer.SetReading(reading);
    TextEditor view(buffer);
    view.resize(800, 600);
    view.show();
    return Timed([&] {
        buffer.SetText(bytes);
        Settle(view);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&view, &end);
        Settle(view);
    });
}

// The same bytes as 100-byte lines: 98 of the line's bytes and CR LF each.
std::string InHundredByteLines(const std::string& oneLine)
{
    std::string lines;
    for (size_t at = 0; at < oneLine.size(); at += 98)
        lines += oneLine.substr(at, 98) + "\r\n";
    return lines;
}

void BM_ViewOneMegabyteLine(benchmark::State& state)
{
    TheBenchEditor();
    const std::string oneLine = OneLongLine();
    const std::string shortLines = InHundredByteLines(oneLine);
    double shortTime = 0;
    double longTime = 0;
    for (auto _ : state) {
        shortTime += OpenAndScrollToEnd(shortLines);
        const double time = OpenAndScrollToEnd(oneLine);
        longTime += time;
        state.SetIterationTime(time);
    }
    state.counters["ratio_to_100_byte_lines"] = longTime / shortTime;
}
BENCHMARK(BM_ViewOneMegabyteLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The first Ctrl+End in a view showing the start of a 1 MB line of CGI text that a line end
// follows, as a file of one long line is: from there the view counts its way back up the long
// line's rows, which must cost the rows it shows, not the line. Over the same Ctrl+End in the
// same bytes as 100-byte lines.
double FirstControlEnd(const std::string& bytes)
{
    TextBuffer buffer;
    TextEditor view(buffer);
    view.resize(800, 600);
    view.show();
    buffer.SetText(bytes);
    Settle(view);
    return Timed([&] {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&view, &end);
        Settle(view);
    });
}

void BM_ViewFirstControlEndOfLongLine(benchmark::State& state)
{
    TheBenchEditor();
    const std::string oneLine = CgiLikeText(1000000, " ");
    const std::string shortLines = InHundredByteLines(oneLine);
    double shortTime = 0;
    double longTime = 0;
    for (auto _ : state) {
        shortTime += FirstControlEnd(shortLines);
        const double time = FirstControlEnd(oneLine + "\r\n");
        longTime += time;
        state.SetIterationTime(time);
    }
    state.counters["ratio_to_100_byte_lines"] = longTime / shortTime;
}
BENCHMARK(BM_ViewFirstControlEndOfLongLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ViewUtf8LongLineToEnd(benchmark::State& state)
{
    TheBenchEditor();
    const std::string cp932 = CgiLikeText(1000000, " ");
    const std::string utf8 = TextCodec::ForReading(Reading::Utf8).Encode(TextCodec::ForCodePage(kDocumentCodePage).Decode(cp932));
    double cp932Time = 0;
    double utf8Time = 0;
    for (auto _ : state) {
        cp932Time += OpenAndScrollToEnd(cp932);
        const double time = OpenAndScrollToEnd(utf8, Reading::Utf8);
        utf8Time += time;
        state.SetIterationTime(time);
    }
    state.counters["ratio_to_cp932"] = utf8Time / cp932Time;
}
BENCHMARK(BM_ViewUtf8LongLineToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
