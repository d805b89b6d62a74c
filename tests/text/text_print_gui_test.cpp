#include "text/text_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <string>

#include "text/text_buffer.h"
#include "text/text_layout.h"

namespace {

// A page of a printer's resolution, far above the screen's.
QImage Page(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    page.setDotsPerMeterX(23622);  // 600 dpi
    page.setDotsPerMeterY(23622);
    page.fill(Qt::white);
    return page;
}

// The leftmost column with ink, or -1.
int FirstInkColumn(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

TEST(TextPrintPagesTest, TabStopsAreEightAverageWidthsOfThePrintersFont)
{
    TextBuffer buffer;
    buffer.SetText("\tX");
    QImage page = Page(QSize(4000, 400));
    const QFont font(QApplication::font().family(), 10);
    TextPrintPages pages(buffer, font, QSizeF(page.size()), &page);
    QPainter painter(&page);
    pages.DrawPage(painter, 1);
    painter.end();
    // Not scaled again by the device's resolution over the screen's.
    const qreal stop = QFontMetricsF(QFont(font, &page), &page).averageCharWidth() * 8;
    const int ink = FirstInkColumn(page);
    EXPECT_GE(ink, stop - 2);
    EXPECT_LT(ink, stop + QFontMetricsF(QFont(font, &page), &page).maxWidth());
}

TEST(TextPrintPagesTest, PagesAreCutBetweenRowsOfWrappedLines)
{
    const QFont font(QApplication::font().family(), 10);
    QImage probe = Page(QSize(10, 10));
    const qreal row = QFontMetricsF(QFont(font, &probe), &probe).lineSpacing();
    TextBuffer buffer;
    std::string text;
    for (int line = 0; line < 10; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    // A last line that wraps into many rows at the page's width.
    std::string words;
    for (int word = 0; word < 200; ++word)
        words += "word" + std::to_string(word) + " ";
    buffer.SetText(text + words);
    const QSizeF size(1500, row * 4 + row / 2);  // four whole rows a page
    TextPrintPages pages(buffer, font, size, &probe);
    ASSERT_GT(pages.PageCount(), 4);
    EXPECT_EQ(pages.PageStartOffset(1), 0u);
    EXPECT_EQ(pages.PageStartOffset(2), buffer.LineStart(4));
    EXPECT_EQ(pages.PageStartOffset(3), buffer.LineStart(8));
    // The long line goes on from page to page at the start of a word.
    const size_t fourth = pages.PageStartOffset(4);
    EXPECT_GT(fourth, buffer.LineStart(10));
    EXPECT_EQ(buffer.ByteAt(fourth - 1), ' ');
    EXPECT_EQ(buffer.ByteAt(fourth), 'w');

    // Each page shows its own rows only: a row of the page after never shows at the bottom.
    QImage third = Page(size.toSize());
    QPainter painter(&third);
    pages.DrawPage(painter, 3);
    painter.end();
    bool inkBelow = false;
    for (int y = static_cast<int>(row * 4) + 1; y < third.height(); ++y)
        for (int x = 0; x < third.width(); ++x)
            inkBelow |= qGray(third.pixel(x, y)) < 128;
    EXPECT_FALSE(inkBelow);
    EXPECT_GE(FirstInkColumn(third), 0);

    // One line of 200 KiB, far past what a line lays out at first: every row is on a page,
    // the last page ends with the line.
    TextBuffer longLine;
    std::string many;
    while (many.size() < 200 * 1024)
        many += "word" + std::to_string(many.size()) + " ";
    longLine.SetText(many);
    TextPrintPages longPages(longLine, font, size, &probe);
    QImage last = Page(size.toSize());
    QPainter lastPainter(&last);
    longPages.DrawPage(lastPainter, longPages.PageCount());
    lastPainter.end();
    EXPECT_GE(FirstInkColumn(last), 0);
    const size_t lastStart = longPages.PageStartOffset(longPages.PageCount());
    EXPECT_GT(lastStart, many.size() - 4 * 300);  // four rows of at most a few hundred bytes
    EXPECT_EQ(many[lastStart - 1], ' ');

    TextBuffer empty;
    EXPECT_EQ(TextPrintPages(empty, font, size, &probe).PageCount(), 1);
}

// A page at the screen's resolution lays out with the font as it is, so one layout of a
// whole line says where its rows start.
QImage ScreenPage(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(QImage(1, 1, QImage::Format_RGB32).logicalDpiY() / 0.0254);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    page.fill(Qt::white);
    return page;
}

// A line of several hundred KiB is laid out a piece at a time for the pages, and still breaks
// exactly where one layout of the whole line breaks, across every piece it was cut into.
TEST(TextPrintPagesTest, ALongLineBreaksOnEveryPageAsOneLayoutOfItDoes)
{
    QFont font(QApplication::font().family());
    font.setPixelSize(14);
    QImage probe = ScreenPage(QSize(10, 10));
    ASSERT_NEAR(QFontMetricsF(QFont(font, &probe), &probe).height(), QFontMetricsF(font).height(), 0.01);
    std::string many;
    while (many.size() < 300 * 1024)
        many += "w" + std::to_string(many.size() % 9973) + (many.size() % 7 ? " " : "-");
    TextBuffer buffer;
    buffer.SetText(many);
    const qreal width = 700;
    const LineLayout whole(many, font, width);
    const qreal row = whole.RowHeight();
    const int rowsPerPage = 3;
    TextPrintPages pages(buffer, font, QSizeF(width, row * rowsPerPage + row / 2), &probe);
    const int count = pages.PageCount();
    ASSERT_GT(count, 300);
    for (int page = 1; page <= count; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(pages.PageStartOffset(page), static_cast<size_t>(whole.RowStart((page - 1) * rowsPerPage)));
    }
    const int lastRows = whole.RowCount() - (count - 1) * rowsPerPage;
    EXPECT_GT(lastRows, 0);
    EXPECT_LE(lastRows, rowsPerPage);
    EXPECT_FALSE(pages.HasPage(count + 1));
}

// Going through a printout keeps the layouts of a few pages, never of the whole text, and a
// page let go is laid out again when it is asked for once more.
TEST(TextPrintPagesTest, KeepsTheLayoutsOfAFewPagesOnly)
{
    const QFont font(QApplication::font().family(), 10);
    QImage probe = Page(QSize(10, 10));
    const qreal row = QFontMetricsF(QFont(font, &probe), &probe).lineSpacing();
    std::string text;
    for (int line = 0; line < 3000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    TextBuffer buffer;
    buffer.SetText(text);
    const QSizeF size(1500, row * 10 + row / 2);
    TextPrintPages pages(buffer, font, size, &probe);
    EXPECT_TRUE(pages.HasPage(2));
    EXPECT_LE(pages.KeptLayouts(), 20u);
    EXPECT_EQ(pages.PageCount(), 301);  // 3000 lines and the empty one after the last break
    EXPECT_LE(pages.KeptLayouts(), 30u);
    EXPECT_EQ(pages.PageStartOffset(200), buffer.LineStart(1990));

    QImage first = Page(size.toSize());
    QPainter painter(&first);
    pages.DrawPage(painter, 1);
    painter.end();
    EXPECT_GE(FirstInkColumn(first), 0);
    EXPECT_LE(pages.KeptLayouts(), 30u);
}

// The same characters print alike from UTF-8 and from code page 932; the UTF-8 bytes read as
// code page 932 would print other characters.
TEST(TextPrintPagesTest, AUtf8TextPrintsItsCharacters)
{
    const QFont font(QApplication::font().family(), 10);
    auto printed = [&](const std::string& bytes, Reading reading) {
        TextBuffer buffer;
        buffer.SetText(bytes);
        buffer.SetReading(reading);
        QImage page = Page(QSize(2000, 400));
        TextPrintPages pages(buffer, font, QSizeF(page.size()), &page);
        QPainter painter(&page);
        pages.DrawPage(painter, 1);
        painter.end();
        return page;
    };
    // 日本語 α, then a line of ｱ.
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xCE\xB1\r\n\xEF\xBD\xB1";
    const QImage fromUtf8 = printed(utf8, Reading::Utf8);
    EXPECT_EQ(fromUtf8, printed("\x93\xFA\x96\x7B\x8C\xEA \x83\xBF\r\n\xB1", Reading::Cp932));
    EXPECT_NE(fromUtf8, printed(utf8, Reading::Cp932));
}

} // namespace
