#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <string>

#include "tests/text/text_editor_fixture.h"
#include "text/text_editor.h"
#include "text/text_layout.h"

// Scrolling by the wheel and the scroll bar, the layouts kept on the way, and what the
// selection looks like without the focus.

namespace {

class TextEditorScroll : public TextEditorInput {
protected:
    void Wheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(20, 20);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // The byte at the top left of the window.
    size_t TopOffset() const { return view->OffsetAt(QPoint(3, 1)); }
    // Drags the scroll bar's thumb with the mouse by dy pixels.
    void DragThumb(int dy)
    {
        QScrollBar* bar = view->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        const QPoint thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
        const QPoint to = thumb + QPoint(0, dy);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), bar->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(bar, &event);
        };
        send(QEvent::MouseButtonPress, thumb, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (thumb + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

// A notch of the wheel goes three rows, a wrapped line's rows one by one; with Ctrl, a page.
TEST_F(TextEditorScroll, TheWheelScrollsByRowsAndWithControlByPages)
{
    std::string text = std::string(600, 'w') + "\r\n";
    for (int line = 1; line < 300; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    buffer.SetText(text);
    view->SetSelection(0, 0);
    const LineLayout layout = LayoutOfLine(0);
    ASSERT_GT(layout.RowCount(), 4);
    const int notch = QApplication::wheelScrollLines();
    Wheel(1);
    EXPECT_EQ(TopOffset(), static_cast<size_t>(layout.RowStart(notch)));
    Wheel(-1);
    EXPECT_EQ(TopOffset(), 0u);

    view->SetSelection(buffer.LineStart(20), buffer.LineStart(20));
    const size_t top = view->TopLine();
    Wheel(1, Qt::ControlModifier);
    EXPECT_EQ(view->TopLine(), top + static_cast<size_t>(view->RowsInView()));
    Wheel(-1, Qt::ControlModifier);
    EXPECT_EQ(view->TopLine(), top);
}

// The thumb dragged to a place shows the line at that place of the text, and stays there;
// so does a jump of the bar further than a few pages.
TEST_F(TextEditorScroll, TheThumbAndALongJumpLandOnTheLineTheyName)
{
    constexpr int kLines = 20000;
    SetNumberedLines(kLines);
    view->SetSelection(0, 0);
    QScrollBar* bar = view->verticalScrollBar();
    const auto lineAtValue = [&](int value) {
        return static_cast<double>(kLines) * value / (bar->maximum() + bar->pageStep());
    };
    int dragged = -1;
    QObject::connect(bar, &QScrollBar::sliderMoved, [&](int value) { dragged = value; });
    DragThumb(view->viewport()->height() / 2);
    ASSERT_GT(dragged, bar->maximum() / 4);
    EXPECT_NEAR(static_cast<double>(view->TopLine()), lineAtValue(dragged), kLines / 100.0);
    view->viewport()->repaint();
    EXPECT_NEAR(bar->value(), dragged, 1);
    EXPECT_EQ(TopOffset(), buffer.LineStart(view->TopLine()));

    const int target = bar->maximum() / 5;
    bar->setValue(target);
    EXPECT_NEAR(static_cast<double>(view->TopLine()), lineAtValue(target), kLines / 100.0);
    EXPECT_NEAR(bar->value(), target, 1);
    EXPECT_EQ(TopOffset(), buffer.LineStart(view->TopLine()));
    // A short way back goes by rows from there.
    const size_t top = view->TopLine();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view->TopLine(), top - 1);
}

// Paging through a long text by the scroll bar, the view keeps the layouts of the lines near
// the window and of the caret's line, which stays behind, and lets the rest go.
TEST_F(TextEditorScroll, TheLayoutsKeptAreThoseNearTheWindowAndTheCaretsLine)
{
    SetNumberedLines(20000);
    view->SetSelection(buffer.LineStart(5), buffer.LineStart(5));
    int trims = 0;
    for (int page = 0; page < 300; ++page) {
        const size_t before = view->LaidOutLines();
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
        EXPECT_LT(view->LaidOutLines(), 40u * static_cast<size_t>(view->RowsInView()));
        // Just after a paint that let layouts go, before anything lays out more.
        if (view->LaidOutLines() >= before)
            continue;
        ++trims;
        const size_t top = view->TopLine();
        SCOPED_TRACE(top);
        EXPECT_TRUE(view->KeepsLayoutOf(5));
        for (size_t line = top; line < top + static_cast<size_t>(view->RowsInView()); ++line)
            ASSERT_TRUE(view->KeepsLayoutOf(line)) << line;
        EXPECT_FALSE(view->KeepsLayoutOf(top / 2));
        EXPECT_FALSE(view->KeepsLayoutOf(6));
    }
    EXPECT_GT(view->TopLine(), 5000u);
    EXPECT_GT(trims, 2);
}

// Without the focus the selection shows in the inactive colours, with it in the active ones;
// the palette here makes the two differ.
TEST_F(TextEditorScroll, TheSelectionTakesTheInactiveColoursWithoutTheFocus)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 0));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 150, 0));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 255));
    view->setPalette(palette);
    buffer.SetText("selected text");
    view->SetSelection(0, 8);
    // Pixels of a colour, or near it: the text is smoothed into its ground.
    const auto count = [&](QColor color) {
        const QImage shot = view->viewport()->grab().toImage();
        int pixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                pixels += std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green())
                        + std::abs(pixel.blue() - color.blue()) < 120;
            }
        }
        return pixels;
    };
    ASSERT_TRUE(view->hasFocus());
    EXPECT_GT(count(QColor(200, 0, 0)), 50);
    EXPECT_EQ(count(QColor(0, 150, 0)), 0);

    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    view->clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(view->hasFocus());
    EXPECT_GT(count(QColor(0, 150, 0)), 50);
    EXPECT_GT(count(QColor(0, 0, 255)), 5);
    EXPECT_EQ(count(QColor(200, 0, 0)), 0);
    EXPECT_EQ(count(QColor(255, 255, 0)), 0);
}

} // namespace
