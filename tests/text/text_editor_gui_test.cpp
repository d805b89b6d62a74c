#include "text/text_editor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTranslator>
#include <QFontMetricsF>
#include <QFontInfo>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <random>
#include <string>

#include "tests/support/files.h"
#include "tests/text/text_editor_fixture.h"
#include "text/reading.h"
#include "text/text_codec.h"
#include "text/text_editor_accessible.h"
#include "text/text_editor_events.h"
#include "text/text_layout.h"
#include "text/text_print.h"

// Byte fixtures were written by hand from the layout of code page 932: 0xED40 and 0xFA5C are
// both 纊 (iconv encodes it back to 0xFA5C), 0x8790 is ≒ (which iconv encodes to 0x81E0),
// 0x95 0x5C is 表, 0x82 0xA0 is あ, 0xB1 is the half-width ｱ; 0x8540 is unassigned.

namespace {

TEST(TextEditorTest, EveryByteShowsAsItself)
{
    struct Case {
        std::string bytes;
        QString shown;
        QStringList hexBoxes;
        int marks;
    };
    const Case cases[] = {
        {"\xED\x40\x87\x90\xFA\x5C", QString::fromUtf8("纊≒纊"), {}, 0},
        {"\x95\x5C\\", QString::fromUtf8("表\\"), {}, 0},
        {"\xB1\t", QString::fromUtf8("ｱ\t"), {}, 0},
        {std::string("a\rb\nc\0", 6), QStringLiteral("aCRbLFcNUL"), {}, 3},
        {"\x80\x85\x40", QStringLiteral("808540"), {QStringLiteral("80"), QStringLiteral("8540")}, 0},
        {"x\x95", QStringLiteral("x95"), {QStringLiteral("95")}, 0},
        {"\x01\x7F\xFD", QStringLiteral("017FFD"), {QStringLiteral("01"), QStringLiteral("7F"), QStringLiteral("FD")}, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Hex(each.bytes));
        const DisplayLine line = DecodeLineForDisplay(each.bytes);
        EXPECT_EQ(line.text, each.shown);
        QStringList hexBoxes;
        int marks = 0;
        for (const DisplayLine::Box& box : line.boxes) {
            if (box.hex)
                hexBoxes << line.text.mid(box.start, box.length);
            else
                ++marks;
        }
        EXPECT_EQ(hexBoxes, each.hexBoxes);
        EXPECT_EQ(marks, each.marks);
        ASSERT_EQ(line.byteOfUnit.size(), static_cast<size_t>(line.text.size()) + 1);
        EXPECT_EQ(line.byteOfUnit.back(), static_cast<int>(each.bytes.size()));
    }
}

TEST(TextEditorTest, DisplayUnitsMapBackToTheirBytes)
{
    // a, 表 (two bytes), the box "80" (one byte), then the line's end.
    const DisplayLine line = DecodeLineForDisplay("a\x95\x5C\x80");
    EXPECT_EQ(line.byteOfUnit, (std::vector<int>{0, 1, 3, 3, 4}));
    const int units[] = {0, 1, 1, 2, 4};
    for (int byte = 0; byte <= 4; ++byte)
        EXPECT_EQ(line.UnitOfByte(byte), units[byte]) << "byte " << byte;
}

TEST(TextEditorTest, OtherProgramsGetTheDuplicatesAsCharacters)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    auto codecText = [&](std::string_view bytes) { return QString::fromStdU16String(codec.Decode(bytes)); };
    // Line breaks and the bytes that are no character stay as the codec gives them.
    EXPECT_EQ(UnicodeForOtherPrograms("a\r\nb\r"), codecText("a\r\nb\r"));
    EXPECT_EQ(UnicodeForOtherPrograms("\x80\x85\x40"), codecText("\x80\x85\x40"));
    EXPECT_EQ(UnicodeForOtherPrograms("x\xED\x40\x87\x90\x95"), QString::fromUtf8("x纊≒") + codecText("\x95"));
    EXPECT_EQ(UnicodeForOtherPrograms("\x95\x5C\x88\x9F"), QString::fromUtf8("表亜"));
}

TEST(TextEditorTest, LinesWrapAtTheWidthAndTabsStopEveryEightWidths)
{
    QFont font = QApplication::font();
    const std::string longLine(300, 'a');
    const LineLayout wide(longLine, font, 400);
    const LineLayout narrow(longLine, font, 100);
    EXPECT_GT(narrow.RowCount(), wide.RowCount());
    EXPECT_GT(wide.RowCount(), 1);
    for (int row = 0; row + 1 < narrow.RowCount(); ++row)
        EXPECT_EQ(narrow.RowEnd(row), narrow.RowStart(row + 1));
    EXPECT_EQ(narrow.RowEnd(narrow.RowCount() - 1), 300);

    for (int pixels : {12, 20}) {
        font.setPixelSize(pixels);
        const qreal stop = QFontMetricsF(font).averageCharWidth() * 8;
        const LineLayout tabs("\tx\tabc\ty", font, 2000);
        EXPECT_NEAR(tabs.CaretPoint(1).x(), stop, 1.0) << pixels;
        EXPECT_NEAR(tabs.CaretPoint(3).x(), 2 * stop, 1.0) << pixels;
        EXPECT_NEAR(tabs.CaretPoint(7).x(), 3 * stop, 1.0) << pixels;
    }
}

// A long line is laid out in pieces; its rows must break where one layout of the whole line
// breaks them, and points must map to the same bytes across the pieces' seams, in each reading.
TEST(TextEditorTest, ALongLineWrapsAsOneLayoutWould)
{
    struct Case {
        Reading reading;
        std::string kanji;  // 表ｦ, then past the BMP in UTF-8 and of JIS X 0212 in EUC-JP
    };
    const Case cases[] = {
        {Reading::Cp932, "\x95\x5C\x8E\xA6 "},
        {Reading::Utf8, "\xE8\xA1\xA8\xEF\xBD\xA6\xF0\x9F\x98\x80 "},
        {Reading::EucJp, "\xC9\xBD\x8E\xA6\x8F\xB0\xA1 "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(ReadingName(each.reading));
        const TextCodec& codec = TextCodec::ForReading(each.reading);
        std::string bytes;
        for (int word = 0; bytes.size() < 40000; ++word)
            bytes += word % 7 == 0 ? each.kanji : word % 5 == 0 ? "tab\there " : "word" + std::to_string(word) + " ";
        const QFont font = QApplication::font();
        const qreal width = 300;
        const LineLayout layout(codec, bytes, font, width);

        const DisplayLine line = DecodeLineForDisplay(bytes, codec);
        QTextLayout whole(line.text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
        whole.setTextOption(option);
        whole.beginLayout();
        std::vector<int> rowStarts;
        for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine()) {
            row.setLineWidth(width);
            rowStarts.push_back(line.byteOfUnit[static_cast<size_t>(row.textStart())]);
        }
        whole.endLayout();

        // Asked row by row, the line is laid out as it goes; its row count is exact near its end.
        const int rows = static_cast<int>(rowStarts.size());
        for (int row = 0; row < rows; ++row) {
            ASSERT_EQ(layout.RowStart(row), rowStarts[static_cast<size_t>(row)]) << "row " << row;
            const int start = layout.RowStart(row);
            EXPECT_EQ(layout.RowOfByte(start), row);
            const QPointF point = layout.CaretPoint(start) + QPointF(0.5, layout.RowHeight() / 2);
            EXPECT_EQ(layout.ByteAtPoint(point), start) << "row " << row;
        }
        ASSERT_EQ(layout.RowCount(), rows);
        EXPECT_EQ(layout.RowEnd(rows - 1), static_cast<int>(bytes.size()));

        // Asked first about its end, it lays out only the end, placed by estimate; laid out from
        // the start after that, it gives the same rows as before.
        const LineLayout fromEnd(codec, bytes, font, width);
        const int endRow = fromEnd.RowOfByte(static_cast<int>(bytes.size()));
        EXPECT_NEAR(endRow, rows - 1, rows / 5);
        EXPECT_EQ(fromEnd.RowEnd(endRow), static_cast<int>(bytes.size()));
        for (int row = 0; row < rows; ++row)
            ASSERT_EQ(fromEnd.RowStart(row), rowStarts[static_cast<size_t>(row)]) << "row " << row;
        EXPECT_EQ(fromEnd.RowCount(), rows);
        EXPECT_EQ(fromEnd.Height(), layout.Height());

        // Walked up row by row from its end, as a view scrolls, the rows join up to its start.
        const LineLayout upward(codec, bytes, font, width);
        int top = upward.RowStart(upward.RowOfByte(static_cast<int>(bytes.size())));
        int steps = 0;
        for (int row = upward.RowOfByte(top); row > 0; row = upward.RowOfByte(top), ++steps) {
            const int above = upward.RowStart(row - 1);
            ASSERT_LT(above, top) << "step " << steps;
            ASSERT_EQ(upward.RowEnd(row - 1), upward.RowStart(row)) << "step " << steps;
            top = above;
        }
        EXPECT_EQ(top, 0);
        EXPECT_NEAR(steps, rows - 1, rows / 20);

        const LineLayout byPoint(codec, bytes, font, width);
        const int middle = rows / 2;
        EXPECT_EQ(byPoint.ByteAtPoint(layout.CaretPoint(rowStarts[static_cast<size_t>(middle)]) + QPointF(0.5, 1)),
                  rowStarts[static_cast<size_t>(middle)]);
    }
}

// Hex boxes and marks among words and kanji, laid out in segments, wrap as one layout of the
// whole line with a small format on each box does.
TEST(TextEditorTest, ALongLineOfHexBoxesWrapsAsOneLayoutWould)
{
    std::string bytes;
    for (int piece = 0; bytes.size() < 12000; ++piece) {
        bytes += piece % 4 == 0 ? std::string(300 + piece, '\x88') : piece % 4 == 1 ? "word\x80\x80\r\x95\x5C " : "\x01\x7F\xFD\xFD";
    }
    const QFont font = QApplication::font();
    const qreal width = 400;
    const DisplayLine line = DecodeLineForDisplay(bytes);
    QTextLayout whole(line.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
    whole.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const DisplayLine::Box& box : line.boxes) {
        QTextLayout::FormatRange range{box.start, box.length, {}};
        range.format.setFontPointSize(std::max(1.0, QFontInfo(font).pointSizeF() * 0.75));
        formats.push_back(range);
    }
    whole.setFormats(formats);
    whole.beginLayout();
    std::vector<int> rowStarts;
    for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine()) {
        row.setLineWidth(width);
        rowStarts.push_back(line.byteOfUnit[static_cast<size_t>(row.textStart())]);
    }
    whole.endLayout();

    const LineLayout layout(bytes, font, width);
    const int rows = static_cast<int>(rowStarts.size());
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(layout.RowStart(row), rowStarts[static_cast<size_t>(row)]) << "row " << row;
    EXPECT_EQ(layout.RowCount(), rows);
}

// A boundary deep in a long run of lead bytes comes from the character starts the buffer
// samples: the run laid out at the line's end starts where the pairs from the run's start fall.
TEST(TextEditorTest, ALongRunOfLeadBytesIsLaidOutFromItsTrueBoundaries)
{
    // After "a", the run's pairs start at odd bytes of the line; the line starts at byte 3.
    const std::string line = "a" + std::string(150001, '\x88');
    TextBuffer buffer;
    buffer.SetText("x\r\n" + line);
    const std::vector<int> starts = SampledCharacterStarts(buffer, 3, line.size());
    ASSERT_EQ(starts.size(), 2u);
    for (int start : starts)
        EXPECT_EQ(start % 2, 1);
    const QFont font = QApplication::font();
    const LineLayout sampled(line, font, 300, starts);
    const LineLayout walked(line, font, 300);
    const int lastRow = sampled.RowOfByte(sampled.Length());
    ASSERT_EQ(walked.RowOfByte(walked.Length()), lastRow);
    EXPECT_LT(sampled.LaidOutBytes(), 40000);
    for (int row = lastRow; row > lastRow - 60; --row) {
        const int start = sampled.RowStart(row);
        ASSERT_EQ(start, walked.RowStart(row)) << "row " << row;
        ASSERT_EQ(start % 2, 1) << "row " << row;
    }
}

// Drawn with a clip, a long line of hex boxes draws the clip's rows as it draws them unclipped,
// and drawn again further down (scrolled), the same rows with their frames.
TEST(TextEditorTest, ALongLineDrawnInAClipMatchesItsWholeDrawing)
{
    std::string bytes;
    while (bytes.size() < 20000)
        bytes += std::string(97, '\x88') + "\x80 word ";
    const LineLayout layout(bytes, QApplication::font(), 300);
    const auto drawn = [&](QRect clip, qreal top = -200) {
        QImage image(320, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(clip);
        layout.Draw(painter, QPointF(0, top), 0, 0, Qt::blue, Qt::white);
        return image;
    };
    const QRect band(0, 150, 320, 100);
    const QImage clipped = drawn(band);
    const QImage whole = drawn(QRect(0, 0, 320, 400));
    EXPECT_EQ(clipped.copy(band), whole.copy(band));
    EXPECT_NE(whole.copy(band), drawn(QRect(0, 0, 1, 1)).copy(band));
    EXPECT_EQ(drawn(QRect(0, 0, 320, 400), -100).copy(band.translated(0, 100)), whole.copy(band));
}

// Records what a painter draws, as a printer's engine receives it.
class DrawnTexts : public QPaintEngine {
public:
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pixmaps; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++pixmaps; }
    void drawTextItem(const QPointF& at, const QTextItem& item) override { texts << item.text(); }
    void drawRects(const QRectF*, int count) override { rects += count; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
    int rects = 0;
    int pixmaps = 0;
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable DrawnTexts engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 400;
        case PdmHeight: return 400;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 1;
        }
    }
};

// A hex box shows its own digits in its frame: on screen from an image of the box, on a
// printer as the layout's text, once; a selected box's digits take the selection's colour alone.
TEST(TextEditorTest, HexBoxesShowTheirDigitsOnScreenAndInPrint)
{
    // 0x8840 and 0x8841 are unassigned pairs: a box each.
    const QFont font = QApplication::font();
    const auto drawn = [&](const std::string& bytes, int selectionEnd = 0) {
        const LineLayout layout(bytes, font, 300);
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(image.rect());
        layout.Draw(painter, QPointF(0, 0), 0, selectionEnd, Qt::blue, Qt::blue);
        return image;
    };
    const QImage first = drawn("\x88\x40");
    EXPECT_NE(first, drawn("\x88\x41"));
    EXPECT_EQ(drawn("\x88\x40"), first);

    // Inside the frame of a selected box drawn in one colour, that colour alone.
    const LineLayout box("\x88\x40", font, 300);
    const int left = static_cast<int>(box.CaretPoint(0).x()) + 2;
    const int right = static_cast<int>(box.CaretPoint(2).x()) - 2;
    const int bottom = static_cast<int>(box.RowHeight()) - 3;
    ASSERT_GT(right - left, 4);
    const QImage selected = drawn("\x88\x40", 2);
    int unselectedInk = 0;
    for (int y = 2; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            ASSERT_EQ(selected.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
            unselectedInk += first.pixelColor(x, y) != QColor(Qt::white);
        }
    }
    EXPECT_GT(unselectedInk, 10);

    // A printed page, laid out as printing lays it out.
    RecordingDevice printer;
    TextBuffer printed;
    printed.SetText("a\x88\x40\x88\x41");
    TextPrintPages pages(printed, font, QSizeF(400, 400), &printer);
    QPainter painter(&printer);
    pages.DrawPage(painter, 1);
    painter.end();
    // Each box's digits as text, once: a PDF's text search finds them as shown.
    const QString texts = printer.engine.texts.join(QString());
    EXPECT_EQ(texts.count(QStringLiteral("8840")), 1) << printer.engine.texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("8841")), 1);
    EXPECT_EQ(printer.engine.rects, 2);
    EXPECT_EQ(printer.engine.pixmaps, 0);
}

// A long line is laid out only as far as it is asked about; the rest is estimated from its
// bytes, and stepping down its rows never runs past its real end.
TEST(TextEditorTest, ALongLineIsLaidOutOnlyAsFarAsAsked)
{
    std::string bytes;
    while (bytes.size() < 200000)
        bytes += "print \"<td>$row->[0]</td>\"; ";
    const QFont font = QApplication::font();
    const LineLayout layout(bytes, font, 300);
    const int estimate = layout.RowCount();
    EXPECT_GT(estimate, 64);
    EXPECT_LT(layout.Height(), estimate * layout.RowHeight() * 1.01 + 1);

    // Stepped as the view scrolls: each row's start asked for on the way.
    int row = 0;
    while (row + 1 < layout.RowCount())
        layout.RowStart(++row);
    EXPECT_EQ(layout.RowEnd(row), static_cast<int>(bytes.size()));
    EXPECT_EQ(layout.RowOfByte(static_cast<int>(bytes.size())), row);
    // The estimate is of the right size: a byte is about one average character width.
    EXPECT_NEAR(estimate, row + 1, (row + 1) / 3);
}

// Counting a long line's rows, as the view does at every step it scrolls, lays out no more of
// it than the rows asked about need.
TEST(TextEditorTest, CountingALongLinesRowsLaysOutNoFurther)
{
    std::string bytes;
    while (bytes.size() < 1000000)
        bytes += "print \"<td>$row->[0]</td>\"; ";
    const LineLayout layout(bytes, QApplication::font(), 300);
    layout.RowStart(10);
    const int laidOut = layout.LaidOutBytes();
    for (int count = 0; count < 200; ++count)
        layout.RowCount();
    EXPECT_EQ(layout.LaidOutBytes(), laidOut);
    // Its end is laid out apart from its start.
    layout.RowOfByte(layout.Length());
    EXPECT_LT(layout.LaidOutBytes(), 100000);
}

// After an edit inside a long line, the layout that takes over the earlier one's segments
// breaks its rows exactly where a fresh layout does.
TEST(TextEditorTest, ALongLineLaidOutAgainAfterAnEditMatchesAFreshLayout)
{
    std::string bytes;
    for (int word = 0; bytes.size() < 30000; ++word)
        bytes += word % 3 == 0 ? "\x95\x5C\x8E\xA6" : "w" + std::to_string(word) + " ";
    const QFont font = QApplication::font();
    for (size_t offset : {size_t{0}, size_t{100}, size_t{8000}, size_t{8190}, size_t{16500}, bytes.size() - 3, bytes.size()}) {
        for (const char* inserted : {"x", "long-word-without-a-break-", " "}) {
            auto earlier = std::make_unique<LineLayout>(bytes, font, 250);
            std::string edited = bytes;
            edited.insert(offset, inserted);
            const LineLayout reused(DocumentCodec(), edited, font, 250, std::move(earlier), offset);
            const LineLayout fresh(edited, font, 250);
            // Both laid out to the end, so that their row counts are exact.
            reused.RowOfByte(reused.Length());
            fresh.RowOfByte(fresh.Length());
            ASSERT_EQ(reused.RowCount(), fresh.RowCount()) << "at " << offset;
            for (int row = 0; row < fresh.RowCount(); ++row)
                ASSERT_EQ(reused.RowStart(row), fresh.RowStart(row)) << "at " << offset << " row " << row;
            EXPECT_EQ(reused.Height(), fresh.Height());
        }
    }
}

using TextEditorFixture = TextEditorInput;

TEST_F(TextEditorFixture, TypingGoesInAsBytesAndUndoesAsOneStep)
{
    buffer.SetText("x\r\n");
    view->SetSelection(1, 1);
    Type(QString::fromUtf8("aあ€"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("b"));
    // € is not in the code page: it goes in as "?", as it will be saved.
    EXPECT_EQ(buffer.GetText(), "xa\x82\xA0?\r\nb\r\n");
    EXPECT_EQ(view->CaretOffset(), 8u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(buffer.GetText(), "x\r\n");
    EXPECT_EQ(view->CaretOffset(), 1u);
}

TEST_F(TextEditorFixture, CaretKeysMoveByWholeCharacters)
{
    buffer.SetText("\x95\x5C" "a\r\nb");
    view->SetSelection(0, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(view->CaretOffset(), 2u);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier);  // over CR LF at once
    EXPECT_EQ(view->SelectionStart(), 3u);
    EXPECT_EQ(view->SelectionEnd(), 5u);
    Key(Qt::Key_Left);                       // collapses to the selection's start
    EXPECT_EQ(view->CaretOffset(), 3u);
    Key(Qt::Key_Down);
    EXPECT_EQ(buffer.LineFromOffset(view->CaretOffset()), 1u);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->CaretOffset(), 6u);
    Key(Qt::Key_Home);
    EXPECT_EQ(view->CaretOffset(), 5u);

    // Backspace and Delete take a whole character, CR LF included.
    view->SetSelection(2, 2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(buffer.GetText(), "a\r\nb");
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    EXPECT_EQ(buffer.GetText(), "ab");

    // Backspace between a lone lead byte and a trail byte joins them: the caret goes before
    // the character they make, never into it.
    buffer.SetText("\x88 \x9F");
    view->SetSelection(2, 2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(buffer.GetText(), "\x88\x9F");
    EXPECT_EQ(view->CaretOffset(), 0u);
}

TEST_F(TextEditorFixture, TheLengthLimitStopsTypingAtAWholeCharacter)
{
    std::string text;
    while (text.size() < TextEditor::kTextLimit - 1)
        text += std::string(98, 'a') + "\r\n";
    text.resize(TextEditor::kTextLimit - 1, 'a');
    buffer.SetText(text);
    view->SetSelection(buffer.Length(), buffer.Length());
    int refused = 0;
    QObject::connect(view.get(), &TextEditor::insertRefused, [&] { ++refused; });
    Type(QString::fromUtf8("あ"));   // two bytes do not fit in one
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit - 1);
    Type(QStringLiteral("bc"));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit);
    EXPECT_EQ(buffer.ByteAt(buffer.Length() - 1), 'b');
}

TEST_F(TextEditorFixture, ViewsOfOneBufferFollowEachOthersEdits)
{
    buffer.SetText("one\r\ntwo\r\n");
    TextEditor other(buffer);
    other.resize(400, 300);
    other.SetSelection(5, 8);  // "two"
    view->SetSelection(0, 0);
    Type(QString::fromUtf8("表"));
    EXPECT_EQ(other.SelectedBytes(), "two");
    view->SetSelection(7, 9);  // "tw", the start of the other's selection
    Key(Qt::Key_Delete);
    EXPECT_EQ(other.SelectionStart(), 7u);
    EXPECT_EQ(other.SelectedBytes(), "o");

    // Lines added above the other view's top leave the same line at its top.
    std::string many;
    for (int line = 0; line < 100; ++line)
        many += "line " + std::to_string(line) + "\r\n";
    buffer.SetText(many);
    other.SetSelection(buffer.Length(), buffer.Length());
    const size_t topLine = other.TopLine();
    ASSERT_GT(topLine, 0u);
    const std::string topText = buffer.Text(buffer.LineStart(topLine), 8);
    view->SetSelection(0, 0);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    EXPECT_EQ(buffer.Text(buffer.LineStart(other.TopLine()), 8), topText);

    // A whole new text shows from its top in every view.
    buffer.SetText(many);
    EXPECT_EQ(other.TopLine(), 0u);
    EXPECT_EQ(other.CaretOffset(), 0u);
}

TEST_F(TextEditorFixture, ClicksPlaceTheCaretAndDoubleClicksSelectAWord)
{
    buffer.SetText("foo bar_1 \x95\x5C\x88\x9F.");
    const QPoint inBar = (PointOf(5) + PointOf(6)) / 2;
    Mouse(QEvent::MouseButtonPress, inBar);
    EXPECT_TRUE(view->CaretOffset() == 5 || view->CaretOffset() == 6) << view->CaretOffset();
    Mouse(QEvent::MouseButtonDblClick, inBar);
    EXPECT_EQ(view->SelectedBytes(), "bar_1");
    Mouse(QEvent::MouseButtonDblClick, (PointOf(10) + PointOf(12)) / 2);
    EXPECT_EQ(view->SelectedBytes(), "\x95\x5C\x88\x9F");
}

TEST_F(TextEditorFixture, CopyCarriesExactBytesAndPasteTakesOtherProgramsText)
{
    buffer.SetText("\x87\x90\xED\x40");  // duplicates: their own bytes, not the canonical codes
    view->SetSelection(0, 4);
    view->Copy();
    // Other programs get the characters; the exact bytes ride along for Tavix.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("≒纊"));
    TextBuffer second;
    TextEditor target(second);
    target.Paste();
    EXPECT_EQ(second.GetText(), "\x87\x90\xED\x40");

    auto* fromElsewhere = new QMimeData;
    fromElsewhere->setText(QString::fromUtf8("表\r\n€"));
    QApplication::clipboard()->setMimeData(fromElsewhere);
    target.Paste();
    EXPECT_EQ(second.GetText(), "\x87\x90\xED\x40\x95\x5C\r\n?");
}

TEST_F(TextEditorFixture, ScrollingMovesByWrappedRowsAndKeepsTheCaretInView)
{
    std::string text;
    for (int line = 0; line < 500; ++line)
        text += (line == 3 ? std::string(400, 'w') : "line " + std::to_string(line)) + "\r\n";
    buffer.SetText(text);
    view->SetSelection(0, 0);
    ASSERT_GT(view->verticalScrollBar()->maximum(), 400);

    // Line 3 wraps: single steps go through each of its rows.
    const int rowsOfLine3 = LineLayout(std::string(400, 'w'), view->font(), view->viewport()->width() - 4).RowCount();
    ASSERT_GT(rowsOfLine3, 1);
    for (int step = 0; step < 3 + rowsOfLine3; ++step)
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->TopLine(), 4u);
    EXPECT_EQ(view->TopRow(), 0);

    Key(Qt::Key_PageDown);
    EXPECT_GT(view->TopLine(), 4u);
    const size_t caretLine = buffer.LineFromOffset(view->CaretOffset());
    EXPECT_GE(caretLine, view->TopLine());

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->CaretOffset(), buffer.Length());
    EXPECT_EQ(view->TopLine(), buffer.LineCount() - static_cast<size_t>(view->RowsInView()));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->TopLine(), 0u);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(TextEditorFixture, PagingThroughALongTextKeepsTheLayoutsOfAFewScreens)
{
    std::string text;
    for (int line = 0; line < 20000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    buffer.SetText(text);
    size_t most = 0;
    for (int press = 0; press < 150; ++press) {
        Key(Qt::Key_PageDown);
        view->viewport()->repaint();
        most = std::max(most, view->LaidOutLines());
    }
    ASSERT_GT(view->TopLine(), 150u * static_cast<size_t>(view->RowsInView() - 1) - 1);
    EXPECT_LT(most, 40u * static_cast<size_t>(view->RowsInView()));
    // What was let go is laid out again when it comes back into sight.
    Key(Qt::Key_Home, Qt::ControlModifier);
    view->viewport()->repaint();
    EXPECT_EQ(view->OffsetAt(QPoint(3, 3)), 0u);
}

// The end of a long line is shown without laying out the line before it; scrolling up from
// there goes through every row once, back to the line's start.
TEST_F(TextEditorFixture, ALongLineScrollsFromItsEndBackToItsStart)
{
    std::string line;
    while (line.size() < 300000)
        line += "print \"<td>$row->[0]</td>\"; \x95\x5C ";
    buffer.SetText(line);
    Key(Qt::Key_End, Qt::ControlModifier);
    view->viewport()->repaint();
    EXPECT_EQ(view->CaretOffset(), buffer.Length());
    EXPECT_TRUE(view->viewport()->rect().contains(view->RectAt(buffer.Length()).center()));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

    const QPoint topLeft(3, 1);
    size_t top = view->OffsetAt(topLeft);
    for (int step = 0; step < 300; ++step) {
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        view->viewport()->repaint();
        const size_t above = view->OffsetAt(topLeft);
        ASSERT_LT(above, top) << "step " << step;
        top = above;
    }
    const int rows = LineLayout(line, view->font(), view->viewport()->width() - 4).RowCount();
    int pages = 0;
    while (view->OffsetAt(topLeft) > 0 && pages < 2 * rows / view->RowsInView()) {
        Key(Qt::Key_PageUp);
        view->viewport()->repaint();
        ++pages;
    }
    EXPECT_EQ(view->OffsetAt(topLeft), 0u);
    EXPECT_EQ(view->TopRow(), 0);
}

TEST_F(TextEditorFixture, TheSelectionStaysVisibleWithoutTheFocus)
{
    buffer.SetText("selected text");
    view->SetSelection(0, 8);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.setFocus();
    view->clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(view->hasFocus());
    const QImage shot = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Inactive, QPalette::Highlight);
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            highlighted += shot.pixelColor(x, y) == highlight;
    }
    EXPECT_GT(highlighted, 50);
}

TEST_F(TextEditorFixture, AScreenReaderReadsTheTextCaretAndSelection)
{
    buffer.SetText("a\x95\x5C\r\n\x87\x90z\x80\r\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // What the view shows: 表, a line break, the duplicate as its character ≒, z, a byte that is
    // no character, a lone CR; one unit each.
    const QString expected = QString::fromUtf8("a表\n≒z\uFFFD\u240D\n");
    EXPECT_EQ(accessible->text(QAccessible::Value), expected);
    EXPECT_EQ(text->characterCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(text->text(1, 3), QString::fromUtf8("表\n"));

    view->SetSelection(9, 10);  // the lone CR, after the duplicate and the byte 0x80
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(text->cursorPosition(), 7);

    text->setCursorPosition(2);  // after 表
    EXPECT_EQ(view->CaretOffset(), 3u);
    text->setSelection(0, 3, 4);  // the duplicate
    EXPECT_EQ(view->SelectedBytes(), "\x87\x90");

    // Edits go through the view's insertion path and the text read next is the new one.
    accessible->editableTextInterface()->replaceText(0, 1, QString::fromUtf8("あ€"));
    EXPECT_EQ(buffer.GetText(), "\x82\xA0?\x95\x5C\r\n\x87\x90z\x80\r\r\n");
    EXPECT_EQ(text->text(0, 3), QString::fromUtf8("あ?表"));
}

// Random keys over a text of every kind of byte, in a narrow window that wraps: the caret and
// the anchor stay on character boundaries, the top stays in the text, undo takes the text back.
TEST_F(TextEditorFixture, RandomKeysKeepCaretAndScrollPositionValid)
{
    std::string mixed;
    const std::string pieces[] = {"word ", "\x95\x5C", "\r\n", "\r", "\n", "\x80", "\x88\x9F\x88", "\t",
                                  std::string(300, 'w')};
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i)
        mixed += pieces[random() % std::size(pieces)];
    mixed.push_back('\0');
    // One line long enough to be laid out in parts, its end apart from its start; Return
    // would soon cut it into short lines.
    std::string longLine;
    while (longLine.size() < 60000)
        longLine += pieces[random() % 2] + pieces[random() % 2 == 0 ? 0 : 7];
    struct Case {
        std::string text;
        bool withReturn;
    };
    for (const auto& [text, withReturn] : {Case{mixed, true}, Case{longLine, false}}) {
        buffer.SetText(text);
        view->resize(160, 120);
        QApplication::processEvents();
        const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                            Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, 0};
        const QString typed[] = {QStringLiteral("a"), QString::fromUtf8("表"), QStringLiteral("\\")};
        for (int round = 0; round < 1500; ++round) {
            const int key = keys[random() % std::size(keys)];
            if (key == Qt::Key_Return && !withReturn)
                continue;
            const Qt::KeyboardModifiers modifiers = random() % 3 == 0 ? Qt::ShiftModifier : Qt::NoModifier;
            if (key == 0)
                Key(0, Qt::NoModifier, typed[random() % std::size(typed)]);
            else
                Key(key, random() % 10 == 0 ? Qt::ControlModifier : modifiers);
            ASSERT_LE(view->CaretOffset(), buffer.Length());
            ASSERT_TRUE(buffer.IsCharBoundary(view->CaretOffset())) << "round " << round;
            ASSERT_TRUE(buffer.IsCharBoundary(view->SelectionStart())) << "round " << round;
            ASSERT_TRUE(buffer.IsCharBoundary(view->SelectionEnd())) << "round " << round;
            ASSERT_LT(view->TopLine(), buffer.LineCount());
            // The caret where it shows (after End, at the end of the row above the next).
            const QRect caret = static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            ASSERT_TRUE(view->viewport()->rect().contains(caret.translated(-view->viewport()->pos()).center()))
                << "round " << round;
            const QScrollBar* bar = view->verticalScrollBar();
            ASSERT_GE(bar->value(), bar->minimum());
            ASSERT_LE(bar->value(), bar->maximum());
            if (round % 100 == 0)
                view->viewport()->repaint();
        }
        while (buffer.CanUndo())
            view->Undo();
        EXPECT_EQ(buffer.GetText(), text);
    }
}

TEST_F(TextEditorFixture, TheMiddleButtonPastesThePrimarySelection)
{
    // Offscreen there is no primary selection: the clipboard stands in for it.
    const bool standIn = !QApplication::clipboard()->supportsSelection();
    if (standIn)
        TextEditor::SetPrimarySelectionStandIn(QClipboard::Clipboard);
    struct Restore {
        ~Restore() { TextEditor::SetPrimarySelectionStandIn(std::nullopt); }
    } restore;
    QApplication::clipboard()->clear(standIn ? QClipboard::Clipboard : QClipboard::Selection);
    buffer.SetText("take \x87\x90 here: ");
    const QPoint end = PointOf(buffer.Length());
    const QPoint beforeHere = PointOf(8);
    const auto middleClick = [&](QPoint at) {
        QMouseEvent middle(QEvent::MouseButtonPress, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                           Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &middle);
    };
    // A double-click's word, pasted at the click, wherever the caret was.
    Mouse(QEvent::MouseButtonDblClick, (PointOf(5) + PointOf(7)) / 2);
    ASSERT_EQ(view->SelectedBytes(), "\x87\x90");
    middleClick(end);
    EXPECT_EQ(buffer.GetText(), "take \x87\x90 here: \x87\x90");
    // A selection made with Shift and the keys.
    view->SetSelection(0, 0);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    middleClick(beforeHere);
    EXPECT_EQ(buffer.GetText(), "take \x87\x90 tahere: \x87\x90");
}

TEST_F(TextEditorFixture, TypedTextNeverBringsInBytesNobodyCanType)
{
    // The codec's stand-ins for a NUL, a lone CR and LF, and the byte 0x80, coming back as text
    // (another program's paste, a drop, the input method, a screen reader's edit).
    const std::u16string standIns = TextCodec::ForCodePage(kDocumentCodePage).Decode(std::string("\0\r|\n|\x80", 6));
    ASSERT_EQ(TextCodec::ForCodePage(kDocumentCodePage).Encode(standIns), std::string("\0\r|\n|\x80", 6));
    view->InsertUnicode(QString::fromStdU16String(standIns) + QString::fromUtf8("表😀"));
    EXPECT_EQ(buffer.GetText(), "??|?|?\x95\x5C?");
}

TEST_F(TextEditorFixture, FindStepsThroughWholeCharactersWithoutWrapping)
{
    // 表 ends in the byte of "\"; "a" is also the trail byte of ア (0x83 0x41 is "ア").
    buffer.SetText("\x95\x5C\\a\x83\x41" "A\\aa");
    struct Step {
        const char* text;
        bool forward;
        bool matchCase;
        size_t start;  // where the match is, or npos for none
    };
    const size_t none = std::string::npos;
    auto run = [&](size_t anchor, size_t caret, std::initializer_list<Step> steps) {
        view->SetSelection(anchor, caret);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.text) + (step.forward ? " forward" : " backward"));
            const size_t before = view->SelectionStart();
            const bool found = view->Find(QString::fromUtf8(step.text), step.forward, step.matchCase);
            EXPECT_EQ(found, step.start != none);
            EXPECT_EQ(view->SelectionStart(), found ? step.start : before);
        }
    };
    run(0, 0, {{"\\", true, true, 2}, {"\\", true, true, 7}, {"\\", true, true, none}, {"\\", false, true, 2},
               {"\\", false, true, none}});
    run(0, 0, {{"a", true, false, 3}, {"a", true, false, 6}, {"a", true, true, 8}, {"a", true, true, 9},
               {"a", true, true, none}});
    // Overlapping matches follow one another; a selection that is no match is searched from.
    run(8, 8, {{"aa", true, true, 8}, {"aa", true, true, none}});
    run(3, 7, {{"A", true, true, 6}});
    EXPECT_EQ(view->SelectedBytes(), "A");
    // A character the code page cannot hold is nowhere in the text (not its "?").
    buffer.SetText("a?b");
    run(0, 0, {{"€", true, true, none}, {"", true, true, none}});
}

TEST_F(TextEditorFixture, ReplaceAllIsOneUndoStepThroughTheInsertionPath)
{
    buffer.SetText("a\\b\x95\x5C\\c");
    EXPECT_EQ(view->ReplaceAll(QStringLiteral("\\"), QString::fromUtf8("[\\€]"), true), 2);
    // Never the trail byte of 表; the replacement, with "?" for what the code page lacks, is not searched again.
    EXPECT_EQ(buffer.GetText(), "a[\\?]b\x95\x5C[\\?]c");
    EXPECT_EQ(view->CaretOffset(), buffer.Length() - 1);
    EXPECT_EQ(view->ReplaceAll(QStringLiteral("zz"), QStringLiteral("y"), true), 0);
    view->Undo();
    EXPECT_EQ(buffer.GetText(), "a\\b\x95\x5C\\c");

    // Growing stops at the length limit, left to right, and says so; shrinking always goes.
    int refused = 0;
    QObject::connect(view.get(), &TextEditor::insertRefused, [&] { ++refused; });
    std::string lines;
    while (lines.size() < TextEditor::kTextLimit - 7 - 60)
        lines += std::string(58, '-') + "\r\n";
    buffer.SetText("xxxxx" + lines + std::string(TextEditor::kTextLimit - 7 - lines.size(), '-'));
    EXPECT_EQ(view->ReplaceAll(QStringLiteral("X"), QStringLiteral("XX"), false), 2);
    EXPECT_EQ(buffer.GetText().substr(0, 8), "XXXXxxx-");
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(view->ReplaceAll(QStringLiteral("x"), QString(), true), 3);
    EXPECT_EQ(refused, 1);

    // Replacing the selection is typing: at the limit it is refused.
    buffer.SetText(lines + std::string(TextEditor::kTextLimit - lines.size(), 'a'));
    view->SetSelection(0, 1);
    EXPECT_TRUE(view->ReplaceSelectionText(QStringLiteral("b")));
    view->SetSelection(0, 1);
    EXPECT_TRUE(view->ReplaceSelectionText(QStringLiteral("cd")));
    EXPECT_EQ(buffer.GetText().substr(0, 2), "c-");
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit);
    EXPECT_EQ(refused, 2);
}

TEST_F(TextEditorFixture, TheContextMenuIsTheEditControlsOwn)
{
    // In the program's language, as the toolkit's edit controls show it.
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&japanese);
    auto items = [](QMenu& menu) {
        QStringList shown;
        for (const QAction* action : menu.actions())
            shown << (action->isSeparator() ? QStringLiteral("--") : action->objectName() + QLatin1Char(' ') + action->text()
                          + (action->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off")));
        return shown;
    };
    auto action = [](QMenu& menu, const char* name) { return menu.findChild<QAction*>(QLatin1String(name)); };

    QApplication::clipboard()->setText(QStringLiteral("clip"));
    QPlainTextEdit standard;
    standard.setPlainText(QStringLiteral("one two"));
    buffer.SetText("one two");
    {
        QTextCursor cursor = standard.textCursor();
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        standard.setTextCursor(cursor);
        cursor.insertText(QStringLiteral("six"));
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        standard.setTextCursor(cursor);
    }
    view->SetSelection(4, 7);
    view->ReplaceSelection("six");
    view->SetSelection(0, 3);
    std::unique_ptr<QMenu> menu = view->CreateContextMenu();
    std::unique_ptr<QMenu> expected(standard.createStandardContextMenu());
    EXPECT_EQ(items(*menu), items(*expected));
    QApplication::removeTranslator(&japanese);

    action(*menu, "edit-delete")->trigger();
    EXPECT_EQ(buffer.GetText(), " six");
    action(*menu, "edit-undo")->trigger();
    EXPECT_EQ(buffer.GetText(), "one six");
    action(*view->CreateContextMenu(), "edit-redo")->trigger();
    EXPECT_EQ(buffer.GetText(), " six");
    std::unique_ptr<QMenu> nothingSelected = view->CreateContextMenu();
    EXPECT_FALSE(action(*nothingSelected, "edit-cut")->isEnabled());
    action(*nothingSelected, "select-all")->trigger();
    EXPECT_EQ(view->SelectedBytes(), " six");
    action(*nothingSelected, "edit-paste")->trigger();
    EXPECT_EQ(buffer.GetText(), "clip");
}

class TextEditorDragTest : public TextEditorFixture {
protected:
    void TearDown() override { TextEditor::SetDragHook({}); }

    // Drags the selection from the press at `from` and drops it on target at `to`.
    Qt::DropAction Drag(QPoint from, QWidget* target, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Qt::DropAction result = Qt::IgnoreAction;
        TextEditor::SetDragHook([&](QDrag& drag) {
            QDragEnterEvent enter(to, Qt::MoveAction | Qt::CopyAction, drag.mimeData(), Qt::LeftButton, modifiers);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(to), Qt::MoveAction | Qt::CopyAction, drag.mimeData(), Qt::LeftButton, modifiers);
            QApplication::sendEvent(target, &drop);
            result = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
            return result;
        });
        Mouse(QEvent::MouseButtonPress, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), view->viewport()->mapToGlobal(QPointF(from)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        Mouse(QEvent::MouseButtonRelease, from + QPoint(30, 0));
        return result;
    }
};

TEST_F(TextEditorDragTest, DraggingTheSelectionMovesItWithinTheViewAndCopiesWithControl)
{
    buffer.SetText("one \x95\x5C three ");
    const QPoint inSelection = (PointOf(4) + PointOf(6)) / 2;
    const QPoint end = PointOf(buffer.Length()) + QPoint(2, 0);
    const QPoint inOne = PointOf(1);
    view->SetSelection(4, 7);
    EXPECT_EQ(Drag(inSelection, view->viewport(), end), Qt::MoveAction);
    EXPECT_EQ(buffer.GetText(), "one three \x95\x5C ");
    EXPECT_EQ(view->SelectedBytes(), "\x95\x5C ");
    view->Undo();
    EXPECT_EQ(buffer.GetText(), "one \x95\x5C three ");

    view->SetSelection(4, 7);
    EXPECT_EQ(Drag(inSelection, view->viewport(), inOne, Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(buffer.GetText(), "o\x95\x5C ne \x95\x5C three ");

    // Dropped onto itself nothing changes; a click in the selection without a drag places the caret.
    buffer.SetText("one \x95\x5C three ");
    view->SetSelection(4, 7);
    Drag(inSelection, view->viewport(), inSelection);
    EXPECT_EQ(buffer.GetText(), "one \x95\x5C three ");
    Mouse(QEvent::MouseButtonPress, inSelection);
    Mouse(QEvent::MouseButtonRelease, inSelection);
    EXPECT_EQ(view->SelectionStart(), view->SelectionEnd());
}

TEST_F(TextEditorDragTest, DragsBetweenViewsCarryExactBytesAndOtherProgramsText)
{
    buffer.SetText("keep \x87\x90\xED\x40 moved");
    TextBuffer otherBuffer;
    otherBuffer.SetText("to: ");
    TextEditor other(otherBuffer);
    other.resize(400, 300);
    other.show();
    const QPoint inSelection = (PointOf(5) + PointOf(7)) / 2;
    view->SetSelection(5, 9);
    const QPoint end = other.RectAt(otherBuffer.Length()).center() + QPoint(2, 0);
    EXPECT_EQ(Drag(inSelection, other.viewport(), end), Qt::MoveAction);
    EXPECT_EQ(otherBuffer.GetText(), "to: \x87\x90\xED\x40");
    EXPECT_EQ(buffer.GetText(), "keep  moved");

    // Into another view of the same text, before the dragged text: it moves all the same.
    buffer.SetText("first second");
    TextEditor same(buffer);
    same.resize(400, 300);
    same.show();
    const QPoint inSecond = (PointOf(7) + PointOf(8)) / 2;
    const QPoint atStart = same.RectAt(0).center();
    view->SetSelection(6, 12);
    EXPECT_EQ(Drag(inSecond, same.viewport(), atStart), Qt::MoveAction);
    EXPECT_EQ(buffer.GetText(), "secondfirst ");

    // From another program: Unicode text through the insertion path; files are only announced.
    QList<QUrl> announced;
    QObject::connect(&other, &TextEditor::filesDropped, [&](const QList<QUrl>& files) { announced = files; });
    auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(other.viewport(), &enter);
        QDropEvent event(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(other.viewport(), &event);
        return enter.isAccepted() && event.isAccepted();
    };
    otherBuffer.SetText("x");
    QMimeData text;
    text.setText(QString::fromUtf8("表€\n"));
    EXPECT_TRUE(drop(text));
    EXPECT_EQ(otherBuffer.GetText(), "x\x95\x5C?\r\n");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.cgi"))});
    files.setText(QStringLiteral("/tmp/a.cgi"));
    EXPECT_TRUE(drop(files));
    EXPECT_EQ(otherBuffer.GetText(), "x\x95\x5C?\r\n");
    EXPECT_EQ(announced, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.cgi"))});
}

TEST_F(TextEditorFixture, ThePreeditShowsInsideItsLineAndTheCommitIsTyping)
{
    // The preedit's place and wrapping match the same text typed in.
    const QString preeditText = QString::fromUtf8("かな漢字");
    TextBuffer typedBuffer;
    typedBuffer.SetText("ab\x82\xA9\x82\xC8\x8A\xBF\x8E\x9A" "cd\r\nnext");
    TextEditor typed(typedBuffer);
    typed.resize(view->size());
    typed.show();
    for (int width : {400, 60}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        typed.resize(width, 300);
        buffer.SetText("abcd\r\nnext");
        view->SetSelection(2, 2);
        QInputMethodEvent preedit(preeditText, {});
        QApplication::sendEvent(view.get(), &preedit);
        typed.SetSelection(10, 10);
        EXPECT_EQ(static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
                  static_cast<QWidget*>(&typed)->inputMethodQuery(Qt::ImCursorRectangle).toRect());
        // The next line moves down as far as in the typed text.
        QImage shown(view->viewport()->size(), QImage::Format_RGB32);
        QImage expected(typed.viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&shown);
        typed.viewport()->render(&expected);
        const int nextTop = typed.RectAt(typedBuffer.LineStart(1)).top();
        EXPECT_EQ(shown.copy(0, nextTop, shown.width(), shown.height() - nextTop),
                  expected.copy(0, nextTop, expected.width(), expected.height() - nextTop));
        EXPECT_EQ(buffer.GetText(), "abcd\r\nnext");
    }

    // Its formats: an underline that the plain text lacks; the IM's cursor inside it.
    view->resize(400, 300);
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QInputMethodEvent formatted(preeditText, {{QInputMethodEvent::TextFormat, 0, 2, underline},
                                              {QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    QApplication::sendEvent(view.get(), &formatted);
    QInputMethodEvent plain(preeditText, {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    QImage withUnderline(view->viewport()->size(), QImage::Format_RGB32);
    view->viewport()->render(&withUnderline);
    QApplication::sendEvent(view.get(), &plain);
    QImage without(view->viewport()->size(), QImage::Format_RGB32);
    view->viewport()->render(&without);
    EXPECT_NE(withUnderline, without);
    typed.resize(400, 300);
    typed.SetSelection(4, 4);  // after か
    EXPECT_EQ(static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
              static_cast<QWidget*>(&typed)->inputMethodQuery(Qt::ImCursorRectangle).toRect());

    // The commit goes in as typing: "?" for what the code page lacks, and the limit holds.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("漢€"));
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(buffer.GetText(), "ab\x8A\xBF?cd\r\nnext");
    buffer.SetText(std::string(TextEditor::kTextLimit - 1, 'a'));
    view->SetSelection(0, 0);
    QInputMethodEvent tooLong;
    tooLong.setCommitString(QString::fromUtf8("漢"));
    QApplication::sendEvent(view.get(), &tooLong);
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit - 1);
}

TEST_F(TextEditorFixture, TheInputMethodReadsTheTextAroundTheCaret)
{
    buffer.SetText("first\r\n\x95\x5C" "ab\x87\x90z\r\nlast");
    view->SetSelection(10, 13);  // "b" and the duplicate
    QWidget* widget = view.get();
    const std::u16string line = TextCodec::ForCodePage(kDocumentCodePage).Decode("\x95\x5C" "ab\x87\x90z");
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromStdU16String(line));
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 2);
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImCursorPosition).toInt(), static_cast<int>(line.size()) - 1);
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImCurrentSelection).toString(),
              QString::fromStdU16String(TextCodec::ForCodePage(kDocumentCodePage).Decode("b\x87\x90")));
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImCursorRectangle).toRect(), view->RectAt(13).translated(view->viewport()->pos()));

    // A reconversion takes out the text before the caret that the commit replaces.
    view->SetSelection(11, 11);  // after "ab"
    QInputMethodEvent reconvert;
    reconvert.setCommitString(QString::fromUtf8("亜"), -2, 2);
    QApplication::sendEvent(widget, &reconvert);
    EXPECT_EQ(buffer.GetText(), "first\r\n\x95\x5C\x88\x9F\x87\x90z\r\nlast");
}

// What a screen reader hears of edits, from typing, undo and another view alike.
TEST_F(TextEditorFixture, AScreenReaderHearsEachEdit)
{
    struct Heard {
        QAccessible::Event type;
        int position;
        QString removed;
        QString inserted;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> events;
    std::vector<Heard>* heard = &events;
    SetTextViewEventHook([heard](QAccessibleEvent* event) {
        if (event->type() == QAccessible::TextInserted) {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            heard->push_back({event->type(), insert->changePosition(), {}, insert->textInserted()});
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            heard->push_back({event->type(), remove->changePosition(), remove->textRemoved(), {}});
        } else if (event->type() == QAccessible::TextUpdated) {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            heard->push_back({event->type(), update->changePosition(), update->textRemoved(), update->textInserted()});
        } else if (event->type() == QAccessible::TextCaretMoved) {
            heard->push_back({event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}, {}});
        } else if (event->type() == QAccessible::TextSelectionChanged) {
            auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            heard->push_back({event->type(), selection->selectionStart(), {}, QString::number(selection->selectionEnd())});
        }
    });
    buffer.SetText("a\x95\x5C\r\nb\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_EQ(text->characterCount(), 5);
    events.clear();

    auto expect = [&](std::vector<Heard> wanted) {
        EXPECT_EQ(events.size(), wanted.size());
        for (size_t at = 0; at < std::min(events.size(), wanted.size()); ++at) {
            EXPECT_EQ(events[at].type, wanted[at].type) << at;
            EXPECT_EQ(events[at].position, wanted[at].position) << at;
            EXPECT_EQ(events[at].removed, wanted[at].removed) << at;
            EXPECT_EQ(events[at].inserted, wanted[at].inserted) << at;
        }
        events.clear();
        // What is read after the events is the text itself.
        EXPECT_EQ(text->text(0, text->characterCount()), TextEditorAccessible::TextOf(buffer.GetText()));
    };
    // The caret and the selection, in units of the text (表 is one).
    auto moved = [](int caret, int start, int end) {
        return std::vector<Heard>{{QAccessible::TextCaretMoved, caret, {}, {}},
                                  {QAccessible::TextSelectionChanged, start, {}, QString::number(end)}};
    };
    auto with = [](std::vector<Heard> first, const std::vector<Heard>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    view->SetSelection(3, 3);  // after 表
    expect(moved(2, 0, 0));
    Type(QStringLiteral("x"));
    expect(with({{QAccessible::TextInserted, 2, {}, QStringLiteral("x")}}, moved(3, 0, 0)));
    Key(Qt::Key_Return);
    expect(with({{QAccessible::TextInserted, 3, {}, QStringLiteral("\n")}}, moved(4, 0, 0)));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    expect(with(with({{QAccessible::TextRemoved, 3, QStringLiteral("\n"), {}}}, moved(3, 0, 0)),
                with({{QAccessible::TextRemoved, 2, QStringLiteral("x"), {}}}, moved(2, 0, 0))));
    Key(Qt::Key_Home, Qt::ShiftModifier);
    expect(moved(0, 0, 2));
    view->ReplaceSelection("\x82\xA0");
    expect(with({{QAccessible::TextUpdated, 0, QString::fromUtf8("a表"), QString::fromUtf8("あ")}}, moved(1, 0, 0)));
    view->Undo();
    expect(with({{QAccessible::TextUpdated, 0, QString::fromUtf8("あ"), QString::fromUtf8("a表")}}, moved(2, 0, 0)));
    // A lone CR, and then an LF after it: joined they are one line break.
    const QString loneCr = QString::fromStdU16String(TextCodec::ForCodePage(kDocumentCodePage).Decode("\r"));
    buffer.Insert(6, "\r");
    expect({{QAccessible::TextInserted, 4, {}, loneCr}});
    buffer.Insert(7, "\n");
    expect({{QAccessible::TextUpdated, 4, loneCr, QStringLiteral("\n")}});
    // Random edits of every kind of byte: the events, applied to the text read before, give the
    // text read after.
    const std::string pieces[] = {"w", "\x95\x5C", "\x87\x90", "\r\n", "\r", "\n", "\x80", "\x88", "\x9F", ""};
    std::mt19937 random(7);
    QString shadow = text->text(0, text->characterCount());
    for (int step = 0; step < 400; ++step) {
        const size_t at = random() % (buffer.Length() + 1);
        const size_t length = std::min<size_t>(random() % 3, buffer.Length() - at);
        buffer.Replace(at, length, pieces[random() % std::size(pieces)]);
        for (const Heard& each : events)
            if (each.type == QAccessible::TextInserted || each.type == QAccessible::TextRemoved
                || each.type == QAccessible::TextUpdated)
                shadow.replace(each.position, each.removed.size(), each.inserted);
        events.clear();
        ASSERT_EQ(shadow, TextEditorAccessible::TextOf(buffer.GetText())) << "step " << step;
        ASSERT_EQ(text->text(0, text->characterCount()), shadow) << "step " << step;
    }

    TextEditor second(buffer);
    QAccessible::queryAccessibleInterface(&second)->textInterface()->characterCount();
    buffer.Erase(0, 1);
    EXPECT_EQ(events.size(), 2u);  // once for each view
    events.clear();

    SetTextViewEventHook({});
}

} // namespace
