/*
 * Checks how code page 932 bytes are decoded for display, wrapped into rows and edited through a
 * TextView widget. The first tests call the decoding functions and LineLayout directly; the rest
 * use a fixture that shows a view over a TextBuffer, sends it synthesized key and mouse events,
 * and then reads the buffer, caret and scroll position back. Offsets in the buffer, the view and
 * LineLayout count bytes, while decoded lines and the accessibility interface count UTF-16 units,
 * so many expected numbers are conversions between the two. A QApplication has to exist before the
 * tests run, since fonts, the clipboard and widgets depend on it.
 */
#include "platform/text_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <random>
#include <string>

#include "platform/cp932_codec.h"
#include "platform/text_layout.h"
#include "platform/text_view_accessible.h"

// Byte fixtures were written by hand from the layout of code page 932: 0xED40 and 0xFA5C are
// both 纊 (iconv encodes it back to 0xFA5C), 0x8790 is ≒ (which iconv encodes to 0x81E0),
// 0x95 0x5C is 表, 0x82 0xA0 is あ, 0xB1 is the half-width ｱ; 0x8540 is unassigned.

namespace {

// Labels a failing case with its bytes, which stay readable where the text itself would not: 0x95
// 0x5C gives "95 5C ", trailing space included.
std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The loop variable must be unsigned: where char is signed, a byte from 0x80 up would turn
    // negative and index outside digits.
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
        hex += ' ';
    }
    return hex;
}

TEST(TextViewTest, EveryByteShowsAsItself)
{
    // hexBoxes lists the texts of the hex boxes in the order they appear; marks counts the
    // remaining boxes, such as CR or NUL.
    struct Case {
        std::string bytes;
        QString shown;
        QStringList hexBoxes;
        int marks;
    };
    // The case with control characters passes its length, 6, because a plain literal would end at
    // the NUL. In the second case 0x5C occurs twice: first as the trail byte of 表, then as a
    // backslash of its own. An unassigned pair such as 0x85 0x40 shares one box, whereas 0x80 gets
    // its own.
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
        // The map has one entry more than the text has units, so that a caret after the last unit
        // also has a byte. This is an assertion because back() below needs a vector that is not
        // empty.
        ASSERT_EQ(line.byteOfUnit.size(), static_cast<size_t>(line.text.size()) + 1);
        EXPECT_EQ(line.byteOfUnit.back(), static_cast<int>(each.bytes.size()));
    }
}

TEST(TextViewTest, DisplayUnitsMapBackToTheirBytes)
{
    // a, 表 (two bytes), the box "80" (one byte), then the line's end.
    const DisplayLine line = DecodeLineForDisplay("a\x95\x5C\x80");
    // The text is a, 表, 8, 0, so there are four units and the end. Both digits of the box belong
    // to byte 3, which is why 3 appears twice.
    EXPECT_EQ(line.byteOfUnit, (std::vector<int>{0, 1, 3, 3, 4}));
    // Byte 2 is the trail byte of 表 and maps to unit 1, where the character starts. Byte 3 maps to
    // unit 2, the first digit of its box, not the second.
    const int units[] = {0, 1, 1, 2, 4};
    for (int byte = 0; byte <= 4; ++byte)
        EXPECT_EQ(line.UnitOfByte(byte), units[byte]) << "byte " << byte;
}

TEST(TextViewTest, OtherProgramsGetTheDuplicatesAsCharacters)
{
    // The codec's own decoding is the reference for whatever must stay unchanged. Duplicates are
    // spelled out as characters instead, since the codec turns them into escapes.
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    auto codecText = [&](std::string_view bytes) { return QString::fromStdU16String(codec.Decode(bytes)); };
    // Line breaks and the bytes that are no character stay as the codec gives them.
    EXPECT_EQ(UnicodeForOtherPrograms("a\r\nb\r"), codecText("a\r\nb\r"));
    EXPECT_EQ(UnicodeForOtherPrograms("\x80\x85\x40"), codecText("\x80\x85\x40"));
    // Both duplicates become ordinary characters, while the lead byte left alone at the end comes
    // out just as the codec gives it.
    EXPECT_EQ(UnicodeForOtherPrograms("x\xED\x40\x87\x90\x95"), QString::fromUtf8("x纊≒") + codecText("\x95"));
    EXPECT_EQ(UnicodeForOtherPrograms("\x95\x5C\x88\x9F"), QString::fromUtf8("表亜"));
}

TEST(TextViewTest, LinesWrapAtTheWidthAndTabsStopEveryEightWidths)
{
    QFont font = QApplication::font();
    const std::string longLine(300, 'a');
    const LineLayout wide(longLine, font, 400);
    const LineLayout narrow(longLine, font, 100);
    EXPECT_GT(narrow.RowCount(), wide.RowCount());
    EXPECT_GT(wide.RowCount(), 1);
    // Rows must join without a gap or an overlap: each ends at the byte where the next begins, and
    // the last ends at byte 300.
    for (int row = 0; row + 1 < narrow.RowCount(); ++row)
        EXPECT_EQ(narrow.RowEnd(row), narrow.RowStart(row + 1));
    EXPECT_EQ(narrow.RowEnd(narrow.RowCount() - 1), 300);

    // Two font sizes show that the tab stops follow the font's average character width rather than
    // a fixed number of pixels.
    for (int pixels : {12, 20}) {
        font.setPixelSize(pixels);
        const qreal stop = QFontMetricsF(font).averageCharWidth() * 8;
        // Bytes 1, 3 and 7 are the x, the a and the y, each right after a tab, so they stand at
        // the first, second and third stop. The width of 2000 keeps the line from wrapping.
        const LineLayout tabs("\tx\tabc\ty", font, 2000);
        EXPECT_NEAR(tabs.CaretPoint(1).x(), stop, 1.0) << pixels;
        EXPECT_NEAR(tabs.CaretPoint(3).x(), 2 * stop, 1.0) << pixels;
        EXPECT_NEAR(tabs.CaretPoint(7).x(), 3 * stop, 1.0) << pixels;
    }
}

// A long line is laid out in pieces; its rows must break where one layout of the whole line
// breaks them, and points must map to the same bytes across the pieces' seams.
TEST(TextViewTest, ALongLineWrapsAsOneLayoutWould)
{
    // Double-byte characters and tabs are mixed into the words so that byte offsets drift away
    // from display units and widths depend on the position in the row.
    std::string bytes;
    for (int word = 0; bytes.size() < 40000; ++word)
        bytes += word % 7 == 0 ? "\x95\x5C\x8E\xA6 " : word % 5 == 0 ? "tab\there " : "word" + std::to_string(word) + " ";
    const QFont font = QApplication::font();
    const qreal width = 300;
    const LineLayout layout(bytes, font, width);

    // The reference is a single QTextLayout over the whole decoded line. Its wrap mode, tab
    // distance and width must equal those LineLayout uses, or the breaks would differ for reasons
    // unrelated to the pieces.
    const DisplayLine line = DecodeLineForDisplay(bytes);
    QTextLayout whole(line.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 8);
    whole.setTextOption(option);
    whole.beginLayout();
    std::vector<int> rowStarts;
    for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine()) {
        row.setLineWidth(width);
        // textStart() counts display units, so it goes through byteOfUnit to be comparable with
        // RowStart, which counts bytes.
        rowStarts.push_back(line.byteOfUnit[static_cast<size_t>(row.textStart())]);
    }
    whole.endLayout();

    // The counts must agree before the loop, which uses rows of the layout to index rowStarts.
    ASSERT_EQ(layout.RowCount(), static_cast<int>(rowStarts.size()));
    for (int row = 0; row < layout.RowCount(); ++row) {
        ASSERT_EQ(layout.RowStart(row), rowStarts[static_cast<size_t>(row)]) << "row " << row;
        const int start = layout.RowStart(row);
        EXPECT_EQ(layout.RowOfByte(start), row);
        // Half a pixel right of the caret and half a row down lies inside the row, close to its
        // first character's left edge, so the hit must give the row's first byte and not the end
        // of the row above.
        const QPointF point = layout.CaretPoint(start) + QPointF(0.5, layout.RowHeight() / 2);
        EXPECT_EQ(layout.ByteAtPoint(point), start) << "row " << row;
    }
    EXPECT_EQ(layout.RowEnd(layout.RowCount() - 1), static_cast<int>(bytes.size()));
}

// After an edit inside a long line, the layout that takes over the earlier one's segments
// breaks its rows exactly where a fresh layout does.
TEST(TextViewTest, ALongLineLaidOutAgainAfterAnEditMatchesAFreshLayout)
{
    std::string bytes;
    for (int word = 0; bytes.size() < 30000; ++word)
        bytes += word % 3 == 0 ? "\x95\x5C\x8E\xA6" : "w" + std::to_string(word) + " ";
    const QFont font = QApplication::font();
    // The edits fall at the start, at several places within the line, near its end and at the very
    // end, where the insertion is an append.
    for (size_t offset : {size_t{0}, size_t{100}, size_t{8000}, size_t{8190}, size_t{16500}, bytes.size() - 3, bytes.size()}) {
        for (const char* inserted : {"x", "long-word-without-a-break-", " "}) {
            // Built anew on each pass because the layout below takes ownership of it. It must
            // describe the bytes before the edit, and offset tells the new layout where the two
            // texts begin to differ.
            auto earlier = std::make_unique<LineLayout>(bytes, font, 250);
            std::string edited = bytes;
            edited.insert(offset, inserted);
            const LineLayout reused(edited, font, 250, std::move(earlier), offset);
            const LineLayout fresh(edited, font, 250);
            ASSERT_EQ(reused.RowCount(), fresh.RowCount()) << "at " << offset;
            for (int row = 0; row < fresh.RowCount(); ++row)
                ASSERT_EQ(reused.RowStart(row), fresh.RowStart(row)) << "at " << offset << " row " << row;
            EXPECT_EQ(reused.Height(), fresh.Height());
        }
    }
}

// Holds one buffer with one visible view on it. Events are delivered with sendEvent, which returns
// after they have been handled, so a test can check the result on the next line. Keys go to the
// view itself and mouse events to its viewport, the widget that receives them in a Qt scroll area.
class TextViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test of the fixture, so Install is called repeatedly in one
        // process and has to tolerate that.
        TextViewAccessible::Install();
        view = std::make_unique<TextView>(buffer);
        view->resize(400, 300);
        view->show();
        view->setFocus();
        // Lets the pending show, resize and focus events arrive, so that tests start from a view
        // with its real geometry.
        QApplication::processEvents();
    }

    // Sends a press without a release. A key of 0 with a text stands for a typed character.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &press);
    }
    // Sends one key press for each UTF-16 unit, so the view sees separate keystrokes and not one
    // insertion of the whole string.
    void Type(const QString& text)
    {
        for (QChar character : text)
            Key(0, Qt::NoModifier, QString(character));
    }
    // Where the caret would stand before byte, in the viewport's coordinates.
    QPoint PointOf(size_t byte)
    {
        // Asking for a point moves the caret and drops any selection, so points have to be worked
        // out before the click or selection under test. The query is called through QWidget, where
        // it is public, and its result is moved from the view's coordinates to the viewport's.
        view->SetSelection(byte, byte);
        return static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() - view->viewport()->pos();
    }
    // Sends a single press or double-click of the left button, with no release after it.
    void Click(QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
    {
        QMouseEvent event(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Declared before the view, so it is destroyed after it: the view works on this buffer and
    // must not outlive it.
    TextBuffer buffer;
    std::unique_ptr<TextView> view;
};

TEST_F(TextViewFixture, TypingGoesInAsBytesAndUndoesAsOneStep)
{
    buffer.SetText("x\r\n");
    view->SetSelection(1, 1);
    Type(QString::fromUtf8("aあ€"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("b"));
    // € is not in the code page: it goes in as "?", as it will be saved.
    EXPECT_EQ(buffer.GetText(), "xa\x82\xA0?\r\nb\r\n");
    // x, a, あ (two bytes), ?, CR LF and b make 1 + 1 + 2 + 1 + 2 + 1 = 8.
    EXPECT_EQ(view->CaretOffset(), 8u);
    // One undo takes back the whole run, the line break included, and puts the caret where typing
    // began.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(buffer.GetText(), "x\r\n");
    EXPECT_EQ(view->CaretOffset(), 1u);
}

TEST_F(TextViewFixture, CaretKeysMoveByWholeCharacters)
{
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the a would become part of \x5C. The bytes are 表 at 0, a at 2, CR LF at 3 and b at 5.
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
    // Both bytes of 表 go and the caret lands at 0. Right then passes the a, so Delete stands
    // before CR LF and removes the two together.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(buffer.GetText(), "a\r\nb");
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    EXPECT_EQ(buffer.GetText(), "ab");

    // Backspace between a lone lead byte and a trail byte joins them: the caret goes before
    // the character they make, never into it.
    buffer.SetText("\x88 \x9F");
    view->SetSelection(2, 2);
    // Removing the space would leave the caret at 1, between 0x88 and 0x9F, which now form one
    // character; it has to move back to 0.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(buffer.GetText(), "\x88\x9F");
    EXPECT_EQ(view->CaretOffset(), 0u);
}

TEST_F(TextViewFixture, TheLengthLimitStopsTypingAtAWholeCharacter)
{
    std::string text;
    // Fills up with lines of 100 bytes rather than one enormous line; the resize then trims the
    // surplus to leave room for exactly one byte.
    while (text.size() < TextView::kTextLimit - 1)
        text += std::string(98, 'a') + "\r\n";
    text.resize(TextView::kTextLimit - 1, 'a');
    buffer.SetText(text);
    view->SetSelection(buffer.Length(), buffer.Length());
    int refused = 0;
    QObject::connect(view.get(), &TextView::insertRefused, [&] { ++refused; });
    Type(QString::fromUtf8("あ"));   // two bytes do not fit in one
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(buffer.Length(), TextView::kTextLimit - 1);
    // b takes the last free byte and c is refused, which brings the count to 2 and leaves b as the
    // last byte.
    Type(QStringLiteral("bc"));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(buffer.Length(), TextView::kTextLimit);
    EXPECT_EQ(buffer.ByteAt(buffer.Length() - 1), 'b');
}

TEST_F(TextViewFixture, ViewsOfOneBufferFollowEachOthersEdits)
{
    buffer.SetText("one\r\ntwo\r\n");
    TextView other(buffer);
    other.resize(400, 300);
    other.SetSelection(5, 8);  // "two"
    view->SetSelection(0, 0);
    // 表 adds two bytes before the other view's selection, which moves from 5–8 to 7–10 and still
    // covers "two".
    Type(QString::fromUtf8("表"));
    EXPECT_EQ(other.SelectedBytes(), "two");
    // The deletion overlaps the other view's selection. Its start stays at 7, where the removed
    // bytes were, and the surviving "o" remains selected.
    view->SetSelection(7, 9);  // "tw", the start of the other's selection
    Key(Qt::Key_Delete);
    EXPECT_EQ(other.SelectionStart(), 7u);
    EXPECT_EQ(other.SelectedBytes(), "o");

    // Lines added above the other view's top leave the same line at its top.
    std::string many;
    for (int line = 0; line < 100; ++line)
        many += "line " + std::to_string(line) + "\r\n";
    buffer.SetText(many);
    // Putting the other view's caret at the end scrolls it down, so there are lines above its top
    // for the next edit to push.
    other.SetSelection(buffer.Length(), buffer.Length());
    const size_t topLine = other.TopLine();
    ASSERT_GT(topLine, 0u);
    // The text is remembered instead of the line number, because two new lines at the start must
    // raise the number by two while the same line stays on top.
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

TEST_F(TextViewFixture, ClicksPlaceTheCaretAndDoubleClicksSelectAWord)
{
    buffer.SetText("foo bar_1 \x95\x5C\x88\x9F.");
    // The middle of the a in bar_1. Rounding may put the click on either side of the middle, so
    // both 5 and 6 are accepted.
    const QPoint inBar = (PointOf(5) + PointOf(6)) / 2;
    Click(inBar);
    EXPECT_TRUE(view->CaretOffset() == 5 || view->CaretOffset() == 6) << view->CaretOffset();
    Click(inBar, QEvent::MouseButtonDblClick);
    EXPECT_EQ(view->SelectedBytes(), "bar_1");
    // Aims at the middle of 表, bytes 10 and 11. The word takes in the kanji after it and stops
    // before the full stop.
    Click((PointOf(10) + PointOf(12)) / 2, QEvent::MouseButtonDblClick);
    EXPECT_EQ(view->SelectedBytes(), "\x95\x5C\x88\x9F");
}

TEST_F(TextViewFixture, CopyCarriesExactBytesAndPasteTakesOtherProgramsText)
{
    buffer.SetText("\x87\x90\xED\x40");  // duplicates: their own bytes, not the canonical codes
    view->SetSelection(0, 4);
    view->Copy();
    // Other programs get the characters; the exact bytes ride along for Tavix.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("≒纊"));
    TextBuffer second;
    TextView target(second);
    // Pasting through Unicode alone would give the canonical codes 0x81E0 and 0xFA5C, so getting
    // the original bytes back shows that the exact copy was used.
    target.Paste();
    EXPECT_EQ(second.GetText(), "\x87\x90\xED\x40");

    // The clipboard takes ownership of the object, so it is not deleted here. It carries text
    // alone, which makes the paste encode it: € has no code and becomes "?".
    auto* fromElsewhere = new QMimeData;
    fromElsewhere->setText(QString::fromUtf8("表\r\n€"));
    QApplication::clipboard()->setMimeData(fromElsewhere);
    target.Paste();
    EXPECT_EQ(second.GetText(), "\x87\x90\xED\x40\x95\x5C\r\n?");
}

TEST_F(TextViewFixture, ScrollingMovesByWrappedRowsAndKeepsTheCaretInView)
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
    // Lines can be subtracted from rows here because the lines at the end of the text take one row
    // each.
    EXPECT_EQ(view->TopLine(), buffer.LineCount() - static_cast<size_t>(view->RowsInView()));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->TopLine(), 0u);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(TextViewFixture, TheSelectionStaysVisibleWithoutTheFocus)
{
    buffer.SetText("selected text");
    view->SetSelection(0, 8);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.setFocus();
    // The selection must be painted while the view has no focus, so the focus is taken away and
    // its absence asserted before the picture is grabbed.
    view->clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(view->hasFocus());
    const QImage shot = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Inactive, QPalette::Highlight);
    // Counts pixels that match the inactive highlight colour exactly. Glyphs cover part of the
    // background, so the test asks for a modest minimum and not for the full area.
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            highlighted += shot.pixelColor(x, y) == highlight;
    }
    EXPECT_GT(highlighted, 50);
}

TEST_F(TextViewFixture, AScreenReaderReadsTheTextCaretAndSelection)
{
    buffer.SetText("a\x95\x5C\r\n\x87\x90z\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // The codec's text: 表, a line break, the duplicate's escape (two UTF-16 units), z.
    const std::u16string expected = TextCodec::ForCodePage(kDocumentCodePage).Decode(buffer.GetText());
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromStdU16String(expected));
    EXPECT_EQ(text->characterCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(text->text(1, 3), QString::fromUtf8("表\n"));

    // Bytes 7–8 are units 5–6: 表 takes two bytes but one unit, CR LF is read as a single line
    // feed, and the escape has two units for its two bytes.
    view->SetSelection(7, 8);  // "z", after the escape
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(text->cursorPosition(), 6);

    text->setCursorPosition(2);  // after 表
    EXPECT_EQ(view->CaretOffset(), 3u);
    // Units 3 to 5 are the whole escape, which maps back to bytes 5 to 7.
    text->setSelection(0, 3, 5);  // the duplicate
    EXPECT_EQ(view->SelectedBytes(), "\x87\x90");

    // Edits go through the view's insertion path and the text read next is the new one.
    accessible->editableTextInterface()->replaceText(0, 1, QString::fromUtf8("あ€"));
    EXPECT_EQ(buffer.GetText(), "\x82\xA0?\x95\x5C\r\n\x87\x90z\r\n");
    EXPECT_EQ(text->text(0, 3), QString::fromUtf8("あ?表"));
}

// Random keys over a text of every kind of byte, in a narrow window that wraps: the caret and
// the anchor stay on character boundaries, the top stays in the text, undo takes the text back.
TEST_F(TextViewFixture, RandomKeysKeepCaretAndScrollPositionValid)
{
    std::string text;
    // Neighbouring pieces can combine: a CR may meet an LF, and the lone 0x88 that ends one piece
    // may pair with the byte that follows it. Edits can make or break such pairs, which is what
    // puts the character boundaries to the test.
    const std::string pieces[] = {"word ", "\x95\x5C", "\r\n", "\r", "\n", "\x80", "\x88\x9F\x88", "\t",
                                  std::string(300, 'w')};
    // The fixed seed gives the same text and keys on each run, so a reported round can be
    // reproduced.
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i)
        text += pieces[random() % std::size(pieces)];
    text.push_back('\0');
    buffer.SetText(text);
    view->resize(160, 120);
    QApplication::processEvents();

    // The 0 stands for typing one of the characters in typed.
    const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, 0};
    const QString typed[] = {QStringLiteral("a"), QString::fromUtf8("表"), QStringLiteral("\\")};
    for (int round = 0; round < 1500; ++round) {
        const int key = keys[random() % std::size(keys)];
        const Qt::KeyboardModifiers modifiers = random() % 3 == 0 ? Qt::ShiftModifier : Qt::NoModifier;
        if (key == 0)
            Key(0, Qt::NoModifier, typed[random() % std::size(typed)]);
        else
            Key(key, random() % 10 == 0 ? Qt::ControlModifier : modifiers);
        // The caret may stand at the very end, so its offset can equal the length, whereas the top
        // line has to be an existing line.
        ASSERT_LE(view->CaretOffset(), buffer.Length());
        ASSERT_TRUE(buffer.IsCharBoundary(view->CaretOffset())) << "round " << round;
        ASSERT_TRUE(buffer.IsCharBoundary(view->SelectionStart())) << "round " << round;
        ASSERT_TRUE(buffer.IsCharBoundary(view->SelectionEnd())) << "round " << round;
        ASSERT_LT(view->TopLine(), buffer.LineCount());
        const QScrollBar* bar = view->verticalScrollBar();
        ASSERT_GE(bar->value(), bar->minimum());
        ASSERT_LE(bar->value(), bar->maximum());
        // An occasional immediate repaint runs the painting code on the states the keys have
        // produced.
        if (round % 100 == 0)
            view->viewport()->repaint();
    }
    // Undoing everything must stop at the text that was set, so SetText may not leave an undo step
    // of its own.
    while (buffer.CanUndo())
        view->Undo();
    EXPECT_EQ(buffer.GetText(), text);
}

TEST_F(TextViewFixture, TheMiddleButtonPastesThePrimarySelection)
{
    if (!QApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "this platform has no primary selection";
    buffer.SetText("take \x87\x90 here: ");
    // The double-click selects the duplicate, bytes 5 and 6, as a word, which must also make it
    // the primary selection.
    Click((PointOf(5) + PointOf(7)) / 2, QEvent::MouseButtonDblClick);
    ASSERT_EQ(view->SelectedBytes(), "\x87\x90");
    // PointOf collapses the view's selection, so the paste works only if that leaves the primary
    // selection's content in place.
    const QPoint end = PointOf(buffer.Length());
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(end), view->viewport()->mapToGlobal(QPointF(end)),
                       Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &middle);
    EXPECT_EQ(buffer.GetText(), "take \x87\x90 here: \x87\x90");
}

} // namespace
