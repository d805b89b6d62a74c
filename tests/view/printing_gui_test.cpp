// Printing the view's text: to a PDF file through the print dialog, directly without one,
// the printer font, and print preview.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGraphicsView>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QPointer>
#include <QScrollBar>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>

#include "platform/print.h"
#include "platform/print_preview.h"
#include "platform/printing_dialog.h"
#include "platform/qtstring.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"
#include "text/text_buffer.h"
#include "text/text_print.h"

namespace {

// The pages of a PDF that Qt wrote: one page object each.
int PdfPages(const std::string& pdf)
{
    int pages = 0;
    // "/Type /Page" is also the start of "/Type /Pages", the node that groups pages, so each hit
    // is compared over 12 characters and the grouping nodes are left out. One "/Type /Pages" and
    // three page objects give 3. Searching on from at + 1 keeps the loop moving past the hit just
    // examined.
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

// A count of 0 gives an empty text. Otherwise each line ends in CR LF, the last one too, and holds
// a tab, so the printouts also pass through tab handling.
CString Lines(int count)
{
    CString text;
    for (int line = 1; line <= count; ++line)
        text += CString::Format("line %d\tof the printout\r\n", line);
    return text;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other. Returning false lets the
        // event go on to the watched widget, which therefore still paints.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// What a printout showed of itself while it ran, looked at between its pages.
struct PrintingSeen {
    // One entry for each change of the page line; turns of the event loop that find the same line
    // again add nothing.
    std::vector<QString> pageLines;
    QString caption;
    QStringList texts;          // the dialog's static texts and its button, in template order
    bool modalState = false;    // requests from the desktop wait
    bool blocksInput = false;   // the windows behind take no input
    bool viewPainted = false;   // the view repainted while the printout ran
};

// Builds on PrintoutTest, which clears the direct printer and the preview's page choice before
// each test, so a test starts from the same state whatever the one before it chose.
class Printing : public PrintoutTest {
protected:
    // The print dialog's choice: print to that PDF file, optionally only some pages.
    void ChoosePdf(const std::string& path, int fromPage = 0, int toPage = 0)
    {
        // The lambda runs later, when the print command reaches ViewModalUi::PrintDialog, so it
        // captures by value; a reference to path could outlive its string by then.
        ui.choosePrinter = [path, fromPage, toPage](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path));
            // A fromPage of 0 leaves the printer's range alone, and toPage is then ignored.
            if (fromPage) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(fromPage, toPage);
            }
        };
        // Assigning replaces any answers already there. A test that wants the dialog refused must
        // therefore set printAnswers after this call, not before it.
        ui.printAnswers = {true};
    }

    std::string PdfPath() const { return workDir.file("out.pdf"); }

    // Runs the print command; on each turn of the event loop while the printing dialog shows,
    // records what it shows and calls onPage with its page line.
    PrintingSeen PrintWatching(CEditView* view, const std::function<void(CPrintingDialog&, const QString&)>& onPage)
    {
        PrintingSeen seen;
        QTimer watcher;
        // With an interval of 0 the timer fires on each turn of the event loop, so it gets a look
        // in whenever the printout lets events run between pages.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // The timer can fire before the dialog exists or is shown, and such turns record
            // nothing.
            CPrintingDialog* dialog = CPrintingDialog::Current();
            if (!dialog || !dialog->GetDialogWindow()->isVisible())
                return;
            const QString line = ToQString(dialog->GetDlgItemText(AFX_IDC_PRINT_PAGENUM));
            // Several turns may pass on one page. Only a changed line goes further, so pageLines
            // counts pages and onPage is called once per line shown.
            if (!seen.pageLines.empty() && seen.pageLines.back() == line)
                return;
            seen.pageLines.push_back(line);
            // The parts that don't change from page to page are read once, at the first page line
            // seen.
            if (seen.pageLines.size() == 1) {
                seen.caption = dialog->GetDialogWindow()->windowTitle();
                for (QWidget* control : dialog->GetControls()) {
                    if (auto* label = qobject_cast<QLabel*>(control))
                        seen.texts << label->text();
                    else if (auto* button = qobject_cast<QPushButton*>(control))
                        seen.texts << button->text();
                }
                seen.modalState = AfxInModalState();
                seen.blocksInput = dialog->GetDialogWindow()->isModal();
                // update() only queues a repaint. The paint arrives only if the printout goes on
                // handling events for the windows behind its dialog, which is what viewPainted
                // records.
                view->GetEditCtrl()->viewport()->update();
            }
            // An empty function, passed as {}, means that the caller only wants the record.
            if (onPage)
                onPage(*dialog, line);
        });
        PaintCounter painted;
        // The filter goes in before the command starts and needs no removal: Qt drops an event
        // filter when its object is destroyed, here on return.
        view->GetEditCtrl()->viewport()->installEventFilter(&painted);
        watcher.start();
        // The watcher works from inside this call, through the events handled while the printout
        // runs, and fills seen by reference.
        Command(ID_FILE_PRINT);
        watcher.stop();
        seen.viewPainted = painted.paints > 0;
        return seen;
    }

    // Replaces the active view's text before opening the preview. The result is whatever preview
    // is current afterwards, and null if none opened.
    CPreviewView* OpenPreview(int lines)
    {
        ActiveView()->SetWindowText(Lines(lines));
        Command(ID_FILE_PRINT_PREVIEW);
        return CPreviewView::Current();
    }
};

// A fromPage of 0 prints everything. The page bounds are inclusive, since the exact number depends
// on the font and the paper.
struct PageCase {
    int lines;
    int fromPage;
    int toPage;
    int minPages;
    int maxPages;
};

class PrintToPdf : public Printing, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintToPdf, WritesThePagesOfTheText)
{
    ActiveView()->SetWindowText(Lines(GetParam().lines));
    ChoosePdf(PdfPath(), GetParam().fromPage, GetParam().toPage);
    Command(ID_FILE_PRINT);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    const std::string pdf = ReadFileBytes(PdfPath());
    // Stops here if the file is no PDF, as counting page objects in it would then mean nothing.
    ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_GE(PdfPages(pdf), GetParam().minPages);
    EXPECT_LE(PdfPages(pdf), GetParam().maxPages);
}

// An empty text still prints one page. 400 lines take at least 3 pages and at most one page per
// line. A range from 2 to 3 includes both ends, hence exactly 2 pages.
INSTANTIATE_TEST_SUITE_P(Texts, PrintToPdf,
                         ::testing::Values(PageCase{0, 0, 0, 1, 1}, PageCase{3, 0, 0, 1, 1},
                                           PageCase{400, 0, 0, 3, 400}, PageCase{400, 2, 3, 2, 2}));

TEST_F(Printing, ALongerTextTakesMorePages)
{
    ActiveView()->SetWindowText(Lines(200));
    ChoosePdf(PdfPath());
    Command(ID_FILE_PRINT);
    // Counted before the second print, which writes to the same path and replaces this file.
    const int shorter = PdfPages(ReadFileBytes(PdfPath()));
    ActiveView()->SetWindowText(Lines(400));
    ChoosePdf(PdfPath());
    Command(ID_FILE_PRINT);
    const int longer = PdfPages(ReadFileBytes(PdfPath()));
    EXPECT_GT(shorter, 1);
    // Each last page may be partly filled, so doubling the lines can fall one page short of
    // doubling the pages. At 60 lines a page, 200 lines take 4 pages and 400 take 7, not 8.
    EXPECT_NEAR(longer, 2 * shorter, 1);
}

TEST_F(Printing, ThePrintingDialogShowsEachPageWhileTheWindowsPaint)
{
    ActiveView()->SetWindowText(Lines(400));
    ChoosePdf(PdfPath());
    const PrintingSeen seen = PrintWatching(ActiveView(), {});
    const int pages = PdfPages(ReadFileBytes(PdfPath()));
    ASSERT_GT(pages, 2);
    // Equal counts show that the event loop turned during each page; a page printed without a turn
    // would be missing from pageLines. The assertion also guards the indexing in the loop below.
    ASSERT_EQ(seen.pageLines.size(), static_cast<size_t>(pages));
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(seen.pageLines[static_cast<size_t>(page - 1)], QStringLiteral("ﾍﾟｰｼﾞ %1").arg(page));
    EXPECT_EQ(seen.caption, QStringLiteral("Tavix"));
    // Guards the fixed indexes that follow. Texts 3 and 5 are counted but not compared.
    ASSERT_EQ(seen.texts.size(), 7);
    EXPECT_EQ(seen.texts[0], QStringLiteral("印刷中"));
    EXPECT_EQ(seen.texts[1], ToQString(ActiveView()->GetDocument()->GetTitle()));
    EXPECT_EQ(seen.texts[2], QStringLiteral("を"));
    EXPECT_EQ(seen.texts[4], QString::fromStdString(PdfPath()) + QStringLiteral(" へ"));
    EXPECT_EQ(seen.texts[6], QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_TRUE(seen.modalState);
    EXPECT_TRUE(seen.blocksInput);
    EXPECT_TRUE(seen.viewPainted);
    // Done: the dialog and the hold on the program are gone.
    EXPECT_EQ(CPrintingDialog::Current(), nullptr);
    EXPECT_FALSE(AfxInModalState());
}

// Cancel as the user gives it: the button, Esc, the close box.
struct CancelWay {
    const char* name;
    std::function<void(CPrintingDialog&)> press;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in CancelWay's
// namespace. Without it a failing case would print the parameter as raw bytes.
void PrintTo(const CancelWay& way, std::ostream* out)
{
    *out << way.name;
}

class CancelPrinting : public Printing, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(CancelPrinting, StopsAfterThePageAndLeavesNoHalfFile)
{
    ActiveView()->SetWindowText(Lines(400));
    ChoosePdf(PdfPath());
    // Cancels from within the printout, while page 2 is showing. PrintWatching reports each
    // changed line once, so the press happens once.
    const PrintingSeen seen = PrintWatching(ActiveView(), [](CPrintingDialog& dialog, const QString& line) {
        if (line == QStringLiteral("ﾍﾟｰｼﾞ 2"))
            GetParam().press(dialog);
    });
    // The last line recorded is still page 2, so no further page was announced after the cancel.
    EXPECT_EQ(seen.pageLines.back(), QStringLiteral("ﾍﾟｰｼﾞ 2"));
    EXPECT_FALSE(FileExists(PdfPath()));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(CPrintingDialog::Current(), nullptr);
    EXPECT_FALSE(AfxInModalState());

    // Nothing of the cancelled printout is left: the next prints whole.
    ChoosePdf(PdfPath());
    Command(ID_FILE_PRINT);
    EXPECT_GT(PdfPages(ReadFileBytes(PdfPath())), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CancelPrinting,
    ::testing::Values(
        CancelWay{"button", [](CPrintingDialog& dialog) { qobject_cast<QPushButton*>(dialog.GetDlgItem(IDCANCEL))->click(); }},
        CancelWay{"escape",
                  [](CPrintingDialog& dialog) {
                      // sendEvent delivers before it returns, so the event can live on the stack.
                      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                      QApplication::sendEvent(dialog.GetDialogWindow(), &escape);
                  }},
        CancelWay{"closeBox", [](CPrintingDialog& dialog) { dialog.GetDialogWindow()->close(); }}),
    [](const ::testing::TestParamInfo<CancelWay>& info) { return std::string(info.param.name); });

TEST_F(Printing, CancellingThePrintDialogPrintsNothing)
{
    ActiveView()->SetWindowText("abc");
    ChoosePdf(PdfPath());
    // Overrides the acceptance that ChoosePdf scripted. The printer is still set up for the PDF
    // path before the refusal comes back, so the missing file shows that the answer was obeyed,
    // not that no path was given.
    ui.printAnswers = {false};
    Command(ID_FILE_PRINT);
    EXPECT_FALSE(FileExists(PdfPath()));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(Printing, APrinterThatCannotStartIsReported)
{
    ActiveView()->SetWindowText("abc");
    // The folder does not exist, so the output file cannot be created and the print fails at its
    // start.
    ChoosePdf(workDir.file("no-such-folder/out.pdf"));
    ui.messageAnswers = {IDOK};
    Command(ID_FILE_PRINT);
    const auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "印刷を開始できませんでした。");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
}

// Points the print system's client at that server (null: the default again). libcups reads
// CUPS_SERVER once, at its first use in a thread, and earlier tests have used it already.
void PointCupsAt(const char* server)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process; otherwise the
    // result is null and nothing is done. A successful call still takes a reference, which dlclose
    // gives back.
    if (void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto setServer = reinterpret_cast<void (*)(const char*)>(::dlsym(cups, "cupsSetServer")))
            setServer(server);
        ::dlclose(cups);
    }
}

class PrintDirect : public Printing, public ::testing::WithParamInterface<const char*> {};

// Without a print server no printer exists; a named printer that does not exist is no better.
TEST_P(PrintDirect, WithoutThePrinterSaysPrintingCannotStart)
{
    const char* previous = std::getenv("CUPS_SERVER");
    // The text is copied because setenv may invalidate what getenv returned. After that, previous
    // only tells whether the variable was set at all, which decides between restoring and
    // unsetting it.
    const std::string saved = previous ? previous : "";
    ::setenv("CUPS_SERVER", workDir.file("no-cups-here").c_str(), 1);
    PointCupsAt(workDir.file("no-cups-here").c_str());
    // The choice outlives this test; the next printing test's SetUp puts it back to the empty
    // name.
    AfxSetDirectPrinter(GetParam());
    ActiveView()->SetWindowText("abc");
    ui.messageAnswers = {IDOK};
    Command(ID_FILE_PRINT_DIRECT);
    if (previous)
        ::setenv("CUPS_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    // The environment and the server are both restored before the first assertion, so a failed
    // ASSERT, which returns at once, cannot leave them changed for later tests.
    PointCupsAt(nullptr);

    const auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "印刷を開始できませんでした。");
    // Direct printing must not fall back to asking, whether the printer name is empty or unknown.
    for (const ModalCall& call : ui.calls)
        EXPECT_NE(call.kind, ModalCall::Kind::PrintDialog);
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintDirect, ::testing::Values("", "Tavix Missing Printer"));

TEST_F(Printing, TheScreenFontIsScaledToThePrinterAndTheSystemFontLeftToIt)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    // No font has been chosen yet, so the application's font is expected, resolved for the
    // printer.
    EXPECT_EQ(ActiveView()->PrinterFont(printer), QFont(QApplication::font(), &printer));

    QFont chosen(QStringLiteral("IPAMincho"));
    chosen.setPixelSize(24);
    ui.fontAnswers = {chosen};
    Command(ID_TOOLS_FONT);
    const QFont printed = ActiveView()->PrinterFont(printer);
    EXPECT_EQ(printed.family(), QStringLiteral("IPAMincho"));
    // The pixel size grows by the ratio of the two resolutions: on a 96 dpi screen, 24 pixels
    // become 24 * 300 / 96 = 75. Multiplying first keeps the integer division from losing the
    // ratio.
    EXPECT_EQ(printed.pixelSize(), 24 * 300 / ActiveView()->GetEditCtrl()->logicalDpiY());
}

// Tabs stay tabs on paper: a stop every eight average character widths of the printer font,
// whatever the printer's resolution.
class PrintedTabs : public Printing, public ::testing::WithParamInterface<int> {};

TEST_P(PrintedTabs, StandEveryEightAverageWidthsOfThePrinterFont)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(GetParam());
    const QFont font = ActiveView()->PrinterFont(printer);
    // The font is bound to the printer and measured on it, so the tab width comes out in printer
    // pixels, the unit used for the page rectangle too.
    const qreal tab = QFontMetricsF(QFont(font, &printer), &printer).averageCharWidth() * 8;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    TextBuffer text;
    text.SetText("col1\tcol2\tcol3\r\n\tindented\r\n\t\ttwice\r\nab\tc");
    TextPrintPages pages(text, font, QSizeF(page.size()), &printer);
    EXPECT_EQ(pages.PageCount(), 1);
    const struct {
        size_t line;
        size_t column;
        int stops;
    } places[] = {{0, 5, 1}, {0, 10, 2}, {1, 1, 1}, {2, 2, 2}, {3, 3, 1}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << "line " << place.line << " column " << place.column);
        // The tolerance is one pixel for rounding plus a hundredth of a tab, so it grows with the
        // resolution: a tab of 400 pixels allows 5.
        EXPECT_NEAR(pages.XOf(text.LineStart(place.line) + place.column), place.stops * tab, 1 + tab / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PrintedTabs, ::testing::Values(72, 300, 1200));

TEST_F(Printing, PreviewShowsTheBarOfTheResourcesAndWalksThePages)
{
    CPreviewView* preview = OpenPreview(400);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->Button(ID_FILE_PRINT)->text(), QStringLiteral("印刷(&P)..."));
    // The label names the mode that a click switches to, so it offers two pages while one is
    // shown.
    EXPECT_EQ(preview->Button(AFX_ID_PREVIEW_NUMPAGE)->text(), QStringLiteral("2 ﾍﾟｰｼﾞ(&T)"));
    EXPECT_EQ(preview->Button(AFX_ID_PREVIEW_CLOSE)->text(), QStringLiteral("閉じる(&C)"));
    ASSERT_TRUE(preview->HasPage(3));
    EXPECT_EQ(preview->PreviewWidget()->pageCount(), 1);
    EXPECT_FALSE(preview->Button(AFX_ID_PREVIEW_PREV)->isEnabled());

    preview->Button(AFX_ID_PREVIEW_NEXT)->click();
    EXPECT_EQ(preview->CurrentPage(), 2);
    EXPECT_TRUE(preview->Button(AFX_ID_PREVIEW_PREV)->isEnabled());
    // Relies on Next being disabled at the last page; that ends the loop.
    while (preview->Button(AFX_ID_PREVIEW_NEXT)->isEnabled())
        preview->Button(AFX_ID_PREVIEW_NEXT)->click();
    EXPECT_TRUE(preview->HasPage(preview->CurrentPage()));
    // Together with the line above, this shows that the walk ended on the last page and not before
    // it.
    EXPECT_FALSE(preview->HasPage(preview->CurrentPage() + 1));
}

TEST_F(Printing, PreviewTogglesTwoPagesAndKeepsTheChoice)
{
    CPreviewView* preview = OpenPreview(400);
    preview->Button(AFX_ID_PREVIEW_NUMPAGE)->click();
    EXPECT_EQ(preview->PagesShown(), 2);
    EXPECT_EQ(preview->PreviewWidget()->pageCount(), 2);
    EXPECT_EQ(preview->Button(AFX_ID_PREVIEW_NUMPAGE)->text(), QStringLiteral("1 ﾍﾟｰｼﾞ(&O)"));
    // The choice is kept outside the view, which is how the preview opened at the end of this test
    // can start with it.
    EXPECT_EQ(AfxGetPreviewPages(), 2);

    // Zoomed in, one page is shown and the page choice waits.
    preview->Button(AFX_ID_PREVIEW_ZOOMIN)->click();
    EXPECT_EQ(preview->PagesShown(), 1);
    EXPECT_FALSE(preview->Button(AFX_ID_PREVIEW_NUMPAGE)->isEnabled());
    EXPECT_TRUE(preview->Button(AFX_ID_PREVIEW_ZOOMOUT)->isEnabled());
    // There are two zoom steps above the whole page. After the second, zooming in is disabled, and
    // it takes two steps out to get the two pages back.
    preview->Button(AFX_ID_PREVIEW_ZOOMIN)->click();
    EXPECT_FALSE(preview->Button(AFX_ID_PREVIEW_ZOOMIN)->isEnabled());
    preview->Button(AFX_ID_PREVIEW_ZOOMOUT)->click();
    preview->Button(AFX_ID_PREVIEW_ZOOMOUT)->click();
    EXPECT_EQ(preview->PagesShown(), 2);
    preview->Button(AFX_ID_PREVIEW_CLOSE)->click();
    ProcessEvents();
    EXPECT_EQ(CPreviewView::Current(), nullptr);

    CPreviewView* again = OpenPreview(400);
    EXPECT_EQ(again->PagesShown(), 2);
    EXPECT_EQ(again->Button(AFX_ID_PREVIEW_NUMPAGE)->text(), QStringLiteral("1 ﾍﾟｰｼﾞ(&O)"));
}

TEST_F(Printing, PreviewOfOnePageShowsOneEvenInTwoPageMode)
{
    AfxSetPreviewPages(2);
    // Three lines fill one page, so the stored choice of two has no second page to show.
    CPreviewView* preview = OpenPreview(3);
    EXPECT_FALSE(preview->HasPage(2));
    EXPECT_EQ(preview->PagesShown(), 1);
    EXPECT_FALSE(preview->Button(AFX_ID_PREVIEW_NEXT)->isEnabled());
}

TEST_F(Printing, PreviewKeysTurnPagesAndEscapeCloses)
{
    // QPointer turns null when the view is destroyed, so the test can check for closing without
    // touching a dead object.
    QPointer<CPreviewView> preview = OpenPreview(400);
    QWidget* window = preview->window();
    QApplication::setActiveWindow(window);
    ProcessEvents();
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes to the inner page widget and not to the preview itself, so this also checks
        // that keys are handled when that widget receives them.
        QApplication::sendEvent(preview->PreviewWidget(), &event);
        ProcessEvents();
    };
    press(Qt::Key_PageDown);
    EXPECT_EQ(preview->CurrentPage(), 2);
    press(Qt::Key_PageUp);
    EXPECT_EQ(preview->CurrentPage(), 1);
    press(Qt::Key_Escape);
    EXPECT_TRUE(preview.isNull());
}

// The preview bar's access keys win over the menu bar's (&T is also "ﾂｰﾙ(&T)", &V "表示(&V)").
TEST_F(Printing, PreviewAccessKeysPressTheBarsButtons)
{
    QPointer<CPreviewView> preview = OpenPreview(400);
    QApplication::setActiveWindow(preview->window());
    ProcessEvents();
    // As the desktop delivers a key: the shortcut map first, then the press to the focus.
    auto pressAlt = [&](Qt::Key key) {
        PressAtFocus(key, Qt::AltModifier);
        // An open popup here would mean that the menu bar had taken the key.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    };
    pressAlt(Qt::Key_T);
    EXPECT_EQ(preview->PagesShown(), 2);
    pressAlt(Qt::Key_N);
    EXPECT_EQ(preview->CurrentPage(), 2);
    pressAlt(Qt::Key_V);
    EXPECT_EQ(preview->CurrentPage(), 1);
    // "1 ﾍﾟｰｼﾞ(&O)" and "ｽﾞｰﾑ ｱｳﾄ(&O)" share a key; the one enabled takes it.
    pressAlt(Qt::Key_I);
    // Zoomed in, the page choice is disabled and zooming out is enabled, so the first Alt+O zooms
    // out and brings back two pages. That swaps the enabled button, and the second Alt+O changes
    // to one page.
    ASSERT_TRUE(preview->Button(AFX_ID_PREVIEW_ZOOMOUT)->isEnabled());
    pressAlt(Qt::Key_O);
    EXPECT_FALSE(preview->Button(AFX_ID_PREVIEW_ZOOMOUT)->isEnabled());
    EXPECT_EQ(preview->PagesShown(), 2);
    pressAlt(Qt::Key_O);
    EXPECT_EQ(preview->PagesShown(), 1);
    pressAlt(Qt::Key_C);
    EXPECT_TRUE(preview.isNull());
}

// Zoomed in, the page is larger than the window: it shows from its top left corner, where the
// text is, not from its middle.
TEST_F(Printing, ZoomedPreviewShowsThePageFromItsTopLeft)
{
    CPreviewView* preview = OpenPreview(400);
    // A small window ensures that the zoomed page does not fit, so there is something to scroll.
    preview->resize(600, 400);
    ProcessEvents();
    // QPrintPreviewWidget draws its pages in a QGraphicsView of its own, reached here as a child
    // to read its scroll bars.
    auto* view = preview->PreviewWidget()->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        preview->Button(AFX_ID_PREVIEW_ZOOMIN)->click();
        ProcessEvents();
        // Without a scroll range the value would equal the minimum wherever the page was placed,
        // and the checks below would prove nothing.
        ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->minimum());
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());
    }
    preview->Button(AFX_ID_PREVIEW_NEXT)->click();
    ProcessEvents();
    EXPECT_EQ(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->minimum());
}

// The preview goes only once the print has begun, and its end must not end the print's pages.
TEST_F(Printing, PreviewPrintClosesThePreviewAndPrintsEveryPage)
{
    ActiveView()->SetWindowText(Lines(400));
    ChoosePdf(PdfPath());
    Command(ID_FILE_PRINT);
    // Printing the same text without a preview gives the page count to compare with.
    const int pages = PdfPages(ReadFileBytes(PdfPath()));
    ASSERT_GT(pages, 2);

    CPreviewView* preview = OpenPreview(400);
    // A separate file, so the first printout cannot be taken for the preview's.
    ChoosePdf(workDir.file("from-preview.pdf"));
    preview->Button(ID_FILE_PRINT)->click();
    ProcessEvents();
    EXPECT_EQ(CPreviewView::Current(), nullptr);
    EXPECT_EQ(PdfPages(ReadFileBytes(workDir.file("from-preview.pdf"))), pages);
}

TEST_F(Printing, ClosingTheDocumentClosesItsPreview)
{
    // The preview belongs to the document's view and is tracked by QPointer, since closing the
    // document is expected to destroy it.
    QPointer<CPreviewView> preview = OpenPreview(3);
    ASSERT_FALSE(preview.isNull());
    Command(ID_FILE_CLOSE);
    EXPECT_TRUE(preview.isNull());
}

}  // namespace
