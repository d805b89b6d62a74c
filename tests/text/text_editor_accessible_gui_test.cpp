#include "text/text_editor_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "text/text_codec.h"
#include "text/text_editor.h"
#include "text/text_editor_events.h"

// Fixtures are written as Unicode and encoded with the code page ("\n" becomes CR LF).

namespace {

std::string Bytes(std::u16string_view text)
{
    return TextCodec::ForCodePage(kDocumentCodePage).Encode(text);
}

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends the process with a message when a query does not answer in time, so that a hang fails
// the test run instead of stopping it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "a text query did not answer within %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class AccessibleViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextEditorAccessible::Install();
        view = std::make_unique<TextEditor>(buffer);
        view->resize(400, 300);
        view->move(120, 80);
        view->show();
        view->setFocus();
        QApplication::processEvents();
        accessible = QAccessible::queryAccessibleInterface(view.get());
        ASSERT_NE(accessible, nullptr);
        text = accessible->textInterface();
        ASSERT_NE(text, nullptr);
    }
    void TearDown() override { SetTextViewEventHook({}); }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view.get(), &press);
    }

    QString All() const { return text->text(0, text->characterCount()); }

    TextBuffer buffer;
    std::unique_ptr<TextEditor> view;
    QAccessibleInterface* accessible = nullptr;
    QAccessibleTextInterface* text = nullptr;
};

struct Unit {
    QString text;
    int start;
    int end;
    bool operator==(const Unit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Unit& unit)
{
    return out << "'" << unit.text.toStdString() << "' " << unit.start << ".." << unit.end;
}

// Every boundary at the start, the end, each line's start and end and inside Japanese answers
// at once, inside the line around the offset, and the units before, at and after meet.
TEST_F(AccessibleViewTest, EveryBoundaryAnswersWithinItsLine)
{
    buffer.SetText(Bytes(u"#!/usr/bin/perl\n# 日本語のコメント：表示と。次の文\n\nuse strict;\n"));
    const QString all = All();
    const QAccessible::TextBoundaryType types[] = {
        QAccessible::CharBoundary, QAccessible::WordBoundary,      QAccessible::SentenceBoundary,
        QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary};
    std::vector<int> offsets = {0, static_cast<int>(all.size()), static_cast<int>(all.indexOf(u'本'))};
    for (int at = 0; at < all.size(); ++at)
        if (all.at(at) == QLatin1Char('\n'))
            offsets.insert(offsets.end(), {at, at + 1});

    const Watchdog watchdog(std::chrono::seconds(20));
    for (const QAccessible::TextBoundaryType type : types) {
        for (const int offset : offsets) {
            SCOPED_TRACE(testing::Message() << "boundary " << type << " at " << offset);
            Unit at;
            at.text = text->textAtOffset(offset, type, &at.start, &at.end);
            Unit before;
            before.text = text->textBeforeOffset(offset, type, &before.start, &before.end);
            Unit after;
            after.text = text->textAfterOffset(offset, type, &after.start, &after.end);
            for (const Unit& unit : {at, before, after}) {
                EXPECT_EQ(unit.text, all.mid(unit.start, unit.end - unit.start)) << unit;
                if (type != QAccessible::NoBoundary) {
                    // Never across a line break: a break ends a unit.
                    const qsizetype lineBreak = unit.text.indexOf(QLatin1Char('\n'));
                    EXPECT_TRUE(lineBreak < 0 || lineBreak == unit.text.size() - 1) << unit;
                }
            }
            EXPECT_LE(at.start, offset);
            EXPECT_TRUE(offset < at.end || at.end == all.size()) << at;
            if (before.start != before.end) {
                EXPECT_EQ(before.end, at.start) << before;
            }
            if (after.start != after.end) {
                EXPECT_EQ(after.start, at.end) << after;
            }
        }
    }

    auto atOffset = [&](int offset, QAccessible::TextBoundaryType type) {
        Unit unit;
        unit.text = text->textAtOffset(offset, type, &unit.start, &unit.end);
        return unit;
    };
    const int kanji = static_cast<int>(all.indexOf(u'本'));
    const int end = static_cast<int>(all.size());
    EXPECT_EQ(atOffset(0, QAccessible::WordBoundary), (Unit{QStringLiteral("#"), 0, 1}));
    EXPECT_EQ(atOffset(0, QAccessible::LineBoundary), (Unit{QStringLiteral("#!/usr/bin/perl\n"), 0, 16}));
    EXPECT_EQ(atOffset(kanji, QAccessible::WordBoundary), (Unit{Q(u"日本語"), kanji - 1, kanji + 2}));
    EXPECT_EQ(atOffset(kanji, QAccessible::SentenceBoundary),
              (Unit{Q(u"# 日本語のコメント：表示と。"), 16, 31}));
    EXPECT_EQ(atOffset(kanji + 3, QAccessible::CharBoundary), (Unit{Q(u"コ"), kanji + 3, kanji + 4}));
    EXPECT_EQ(atOffset(end, QAccessible::CharBoundary), (Unit{QString(), end, end}));
    EXPECT_EQ(atOffset(end, QAccessible::LineBoundary), (Unit{QString(), end, end}));
    EXPECT_EQ(atOffset(end - 1, QAccessible::LineBoundary), (Unit{QStringLiteral("use strict;\n"), end - 12, end}));
    EXPECT_EQ(atOffset(-1, QAccessible::NoBoundary), (Unit{all, 0, end}));
    Unit outside;
    outside.text = text->textAtOffset(end + 1, QAccessible::WordBoundary, &outside.start, &outside.end);
    EXPECT_EQ(outside, (Unit{QString(), -1, -1}));
    Unit afterKanji;
    afterKanji.text = text->textAfterOffset(kanji, QAccessible::WordBoundary, &afterKanji.start, &afterKanji.end);
    EXPECT_EQ(afterKanji, (Unit{Q(u"の"), kanji + 2, kanji + 3}));
}

// A run covers the whole line around the offset, its last character included, in the view's
// font and colours; the states say an editable text of many lines.
TEST_F(AccessibleViewTest, AUtf8TextIsReadAsItsCharactersWithOffsetsInCharacters)
{
    // # 日本 ©, then x 😀 y and a byte that is no character.
    buffer.SetReading(Reading::Utf8);
    buffer.SetText("# \xE6\x97\xA5\xE6\x9C\xAC \xC2\xA9\r\nx\xF0\x9F\x98\x80y\x80");
    view->ReadingChanged();
    const QString expected = QString::fromUtf8("# 日本 ©\nx😀y\uFFFD");
    EXPECT_EQ(All(), expected);
    EXPECT_EQ(text->characterCount(), expected.size());

    view->SetSelection(8, 8);  // after 本
    EXPECT_EQ(text->cursorPosition(), 4);
    text->setCursorPosition(6);  // after ©
    EXPECT_EQ(view->CaretOffset(), 11u);
    text->setSelection(0, 2, 4);
    EXPECT_EQ(view->SelectedBytes(), "\xE6\x97\xA5\xE6\x9C\xAC");
    // The character past the BMP is one, its surrogate pair whole from either unit.
    for (int offset : {8, 9}) {
        Unit at;
        at.text = text->textAtOffset(offset, QAccessible::CharBoundary, &at.start, &at.end);
        EXPECT_EQ(at, (Unit{QString::fromUtf8("😀"), 8, 10})) << offset;
    }
    view->SetSelection(18, 18);  // before y
    EXPECT_EQ(text->cursorPosition(), 10);
}

TEST_F(AccessibleViewTest, AttributeRunsAndStatesDescribeAnEditableText)
{
    buffer.SetText("#!/usr/bin/perl\r\nuse strict;\r\n");
    QFont font(QStringLiteral("Monospace"));
    font.setPointSize(13);
    view->SetViewFont(font);
    int start = 0;
    int end = 0;
    const QString run = text->attributes(20, &start, &end);
    EXPECT_EQ(text->text(start, end), QStringLiteral("use strict;\n"));
    EXPECT_TRUE(run.contains(QStringLiteral("font-family:\"%1\";").arg(view->font().family()))) << run.toStdString();
    EXPECT_TRUE(run.contains(QStringLiteral("font-size:13pt;"))) << run.toStdString();
    const QColor ink = view->palette().color(QPalette::Text);
    EXPECT_TRUE(run.contains(QStringLiteral("color:rgb(%1,%2,%3);").arg(ink.red()).arg(ink.green()).arg(ink.blue())));
    text->attributes(0, &start, &end);
    EXPECT_EQ(text->text(start, end), QStringLiteral("#!/usr/bin/perl\n"));

    const QAccessible::State state = accessible->state();
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(state.multiLine);
    EXPECT_FALSE(state.readOnly);
    EXPECT_TRUE(state.focused);
}

// In screen coordinates every character of wrapped rows has its own box, the last of a row
// too, and the point inside a box gives back that character.
TEST_F(AccessibleViewTest, CharacterBoxesAndPointsMeetOnTheScreen)
{
    view->resize(120, 300);
    QApplication::processEvents();
    buffer.SetText(Bytes(u"example.com/path/to/some/file\nかきくけこさしすせそたちつてと"));
    const QRect screen(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    int rowEnds = 0;
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        SCOPED_TRACE(offset);
        const QRect box = text->characterRect(offset);
        EXPECT_TRUE(screen.contains(box.center()));
        if (text->text(offset, offset + 1) != QLatin1String("\n")) {
            EXPECT_GT(box.width(), 2);
            EXPECT_EQ(text->offsetAtPoint(box.center() - QPoint(box.width() / 4, 0)), offset);
        }
        if (offset + 1 < text->characterCount() && text->characterRect(offset + 1).top() > box.top())
            ++rowEnds;
    }
    EXPECT_GE(rowEnds, 4);  // the rows wrap, so their last characters were asked about

    // A line is the wrapped row as shown: its characters side by side, the rows one after the
    // other making up the paragraph, the last with the break.
    int start = 0;
    int end = 0;
    const QString paragraph = text->textAtOffset(0, QAccessible::ParagraphBoundary, &start, &end);
    const int paragraphEnd = end;
    EXPECT_EQ(paragraph, QStringLiteral("example.com/path/to/some/file\n"));
    QString rows;
    for (int at = 0; at < paragraphEnd;) {
        int rowStart = 0;
        int rowEnd = 0;
        const QString row = text->textAtOffset(at, QAccessible::LineBoundary, &rowStart, &rowEnd);
        ASSERT_EQ(rowStart, at);
        ASSERT_GT(rowEnd, rowStart);
        for (int inRow = rowStart; inRow < rowEnd; ++inRow) {
            if (text->text(inRow, inRow + 1) != QLatin1String("\n")) {
                EXPECT_EQ(text->characterRect(inRow).top(), text->characterRect(rowStart).top()) << inRow;
            }
        }
        EXPECT_EQ(text->textAtOffset(rowEnd - 1, QAccessible::LineBoundary, &start, &end), row);
        rows += row;
        at = rowEnd;
    }
    EXPECT_EQ(rows, paragraph);
    EXPECT_NE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), paragraph);
}

// Edits from the screen reader go through the view; scrolling brings a far place into sight.
TEST_F(AccessibleViewTest, DeleteReplaceAndScrollToSubstring)
{
    std::u16string lines;
    for (int line = 0; line < 200; ++line)
        lines += u"line " + std::u16string(1, u'a' + line % 26) + u" 表\n";
    buffer.SetText(Bytes(lines));
    QAccessibleEditableTextInterface* edit = accessible->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    edit->deleteText(5, 7);  // "a "
    EXPECT_EQ(buffer.Text(0, 11), Bytes(u"line 表\nli"));
    edit->replaceText(5, 6, Q(u"한x"));
    EXPECT_EQ(buffer.Text(0, 9), "line ?x\r\n");
    edit->insertText(0, QStringLiteral("#"));
    EXPECT_EQ(All().left(8), QStringLiteral("#line ?x"));

    const int far = static_cast<int>(All().indexOf(QStringLiteral("line z"), 1500));
    ASSERT_GT(far, 0);
    const QRect screen(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    EXPECT_FALSE(screen.contains(text->characterRect(far).center()));
    text->scrollToSubstring(far, far + 6);
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(text->characterRect(far).center()));
    EXPECT_TRUE(screen.contains(text->characterRect(far + 5).center()));
}

// Random edits of every kind over a text of many blocks: the events told, applied to a copy of
// the text heard first, give the text as it is, and what is read is the text itself.
TEST_F(AccessibleViewTest, EventsOfEveryEditRebuildTheText)
{
    std::u16string lines;
    for (int line = 0; line < 6000; ++line)
        lines += line % 7 == 0 ? u"\n" : u"print \"日本語\"; # ｶﾅ\n";
    buffer.SetText(Bytes(lines));
    QString heard = All();
    SetTextViewEventHook([&heard](QAccessibleEvent* event) {
        if (event->type() == QAccessible::TextInserted) {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            heard.insert(insert->changePosition(), insert->textInserted());
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            ASSERT_EQ(heard.mid(remove->changePosition(), remove->textRemoved().size()), remove->textRemoved());
            heard.remove(remove->changePosition(), remove->textRemoved().size());
        } else if (event->type() == QAccessible::TextUpdated) {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            ASSERT_EQ(heard.mid(update->changePosition(), update->textRemoved().size()), update->textRemoved());
            heard.replace(update->changePosition(), update->textRemoved().size(), update->textInserted());
        }
    });
    std::mt19937 random(7);
    const std::string pieces[] = {"x", "\r\n", "\x95\x5C", "\r\n\r\n", "", "\xB6\xC5 "};
    for (int step = 0; step < 300; ++step) {
        const size_t at = buffer.CharStart(random() % (buffer.Length() + 1));
        const size_t length = buffer.NextChar(std::min(buffer.Length(), at + random() % (step % 50 == 0 ? 10000 : 30)));
        view->SetSelection(at, length);
        switch (step % 5) {
        case 0: view->ReplaceSelection(pieces[random() % std::size(pieces)]); break;
        case 1: Key(Qt::Key_Delete); break;
        case 2: Key(Qt::Key_Backspace); break;
        case 3: Key(Qt::Key_Return); break;
        case 4: view->Undo(); break;
        }
        ASSERT_EQ(heard, TextEditorAccessible::TextOf(buffer.GetText())) << "step " << step;
    }
    // A text that ends with a line break has an empty last line.
    view->SetSelection(buffer.Length(), buffer.Length());
    Key(Qt::Key_Return);
    EXPECT_EQ(All(), heard);
    ASSERT_GT(heard.size(), 3 * 16384);  // still many blocks
    // Each line is found where it starts, the first of a block too.
    for (int at = 0; at <= heard.size(); ++at) {
        if (at > 0 && heard.at(at - 1) != QLatin1Char('\n'))
            continue;
        int start = 0;
        int end = 0;
        text->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
        ASSERT_EQ(start, at);
        const qsizetype lineBreak = heard.indexOf(QLatin1Char('\n'), at);
        ASSERT_EQ(end, lineBreak < 0 ? heard.size() : lineBreak + 1);
    }
}

// Ctrl+Right and Ctrl+Left step by the word rule through the keys; double-click selects a word.
TEST_F(AccessibleViewTest, KeysAndDoubleClickFollowTheWordRule)
{
    buffer.SetText(Bytes(u"# 日本語のコメント\nｶﾀｶﾅ x"));
    view->SetSelection(0, 0);
    std::vector<int> stops;
    for (int step = 0; step < 9; ++step) {
        Key(Qt::Key_Right, Qt::ControlModifier);
        stops.push_back(text->cursorPosition());
    }
    EXPECT_EQ(stops, (std::vector<int>{2, 5, 6, 10, 11, 16, 17, 17, 17}));
    Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), Q(u"ｶﾀｶﾅ x"));

    const QRect box = text->characterRect(3);  // 本
    const QPoint point = view->viewport()->mapFromGlobal(box.center());
    QMouseEvent press(QEvent::MouseButtonPress, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QApplication::sendEvent(view->viewport(), &release);
    QApplication::sendEvent(view->viewport(), &twice);
    EXPECT_EQ(view->SelectedBytes(), Bytes(u"日本語"));
}

} // namespace
