#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextCharFormat>
#include <functional>
#include <vector>
#include <string>

#include "tests/text/text_editor_fixture.h"
#include "text/reading.h"
#include "text/text_codec.h"
#include "text/text_editor.h"
#include "text/text_layout.h"

// Text that comes in from other programs and from the input method.

namespace {

class TextEditorIncoming : public TextEditorInput {
protected:
    QVariant Query(Qt::InputMethodQuery query) { return static_cast<QWidget*>(view.get())->inputMethodQuery(query); }
    void Preedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes = {})
    {
        QInputMethodEvent event(text, attributes);
        QApplication::sendEvent(view.get(), &event);
    }
    void Commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(view.get(), &event);
    }

    // Every way text comes in from outside: a key's text (whole, so a surrogate pair stays
    // one key), a paste, a drop and the input method's commit.
    std::vector<std::function<void(const QString&)>> WaysIn()
    {
        return {
            [this](const QString& text) { Key(0, Qt::NoModifier, text); },
            [this](const QString& text) {
                auto* data = new QMimeData;
                data->setText(text);
                QApplication::clipboard()->setMimeData(data);
                view->Paste();
            },
            [this](const QString& text) {
                QMimeData data;
                data.setText(text);
                const QPointF at(3, 3);
                QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &enter);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &drop);
            },
            [this](const QString& text) { Commit(text); },
        };
    }
};

// Web pages and mail write these code points for characters of the code page, which holds
// them under others: whichever way they come in, they become the code page's characters.
// What those bytes show and how they are copied out does not change.
TEST_F(TextEditorIncoming, OtherProgramsCodePointsForCodePageCharactersGoInAsThose)
{
    struct Case {
        char16_t unit;
        std::string bytes;
    };
    const Case cases[] = {
        {u'\u301C', "\x81\x60"}, {u'\u2014', "\x81\x5C"}, {u'\u2016', "\x81\x61"}, {u'\u2212', "\x81\x7C"},
        {u'\u00A2', "\x81\x91"}, {u'\u00A3', "\x81\x92"}, {u'\u00AC', "\x81\xCA"},
    };
    const auto paths = WaysIn();
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    for (const Case& each : cases) {
        const QString text = QChar(each.unit);
        for (size_t path = 0; path < std::size(paths); ++path) {
            SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(each.unit) << " path " << path);
            buffer.SetText("");
            paths[path](text);
            EXPECT_EQ(buffer.GetText(), each.bytes);
        }
        // Shown as the code page's character, which is what other programs get back.
        const char32_t shown = codec.DecodedByCodePage(static_cast<unsigned char>(each.bytes[0]) << 8
                                                       | static_cast<unsigned char>(each.bytes[1]));
        EXPECT_EQ(DecodeLineForDisplay(each.bytes).text, QString::fromUcs4(&shown, 1));
        EXPECT_EQ(UnicodeForOtherPrograms(each.bytes), QString::fromUcs4(&shown, 1));
        EXPECT_NE(shown, static_cast<char32_t>(each.unit));
    }
}

// At the length limit a commit that does not fit at all beeps, as one cut short does.
TEST_F(TextEditorIncoming, ACommitAtTheLimitIsRefusedAloud)
{
    buffer.SetText(std::string(TextEditor::kTextLimit - 1, 'a'));
    view->SetSelection(0, 0);
    int refused = 0;
    QObject::connect(view.get(), &TextEditor::insertRefused, [&] { ++refused; });
    Commit(QString::fromUtf8("漢"));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(buffer.Length(), TextEditor::kTextLimit - 1);
    Commit(QString::fromUtf8("x漢"));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(buffer.Text(0, 2), "xa");
}

// The limit cuts a commit at a whole character of the text's reading: 日 is three bytes in
// UTF-8 and never goes in by two, and the EUC-JP supplement's codes are three bytes too.
TEST_F(TextEditorIncoming, ACommitAtTheLimitIsCutAtAWholeCharacterOfTheReading)
{
    struct Case {
        Reading reading;
        size_t room;
        const char* committed;
        std::string kept;
    };
    const Case cases[] = {
        {Reading::Utf8, 3, "x日", "x"},
        {Reading::Utf8, 2, "日", ""},
        {Reading::EucJp, 3, "x丂", "x"},  // 0x8F 0xB0 0xA1
        {Reading::Utf8, 3, "xy\n", "xy"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.committed);
        buffer.SetReading(each.reading);
        buffer.SetText(std::string(TextEditor::kTextLimit - each.room, 'a'));
        view->SetSelection(0, 0);
        Commit(QString::fromUtf8(each.committed));
        EXPECT_EQ(buffer.Text(0, each.kept.size() + 1), each.kept + "a");
        EXPECT_LE(buffer.Length(), TextEditor::kTextLimit);
    }
}

// The preedit is drawn where its commit will go: in place of the selection, here within one
// line and across two. Compared with the same text typed in, with the caret hidden by the
// input method's cursor attribute and the preedit given a format that draws nothing.
TEST_F(TextEditorIncoming, ThePreeditStandsInPlaceOfTheSelectionItWillReplace)
{
    const QString kana = QString::fromUtf8("かな");
    struct Case {
        size_t anchor;
        size_t caret;
        std::string typed;
    };
    const std::string text = "abcdef\r\nnext line\r\nlast";
    const std::string kanaBytes = TextEditor::EncodedForInsertion(kana);
    const Case cases[] = {
        {2, 4, "ab" + kanaBytes + "ef\r\nnext line\r\nlast"},
        {12, 3, "abc" + kanaBytes + " line\r\nlast"},
    };
    TextBuffer typedBuffer;
    TextEditor typed(typedBuffer);
    typed.resize(view->size());
    typed.show();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.typed);
        buffer.SetText(text);
        view->SetSelection(each.anchor, each.caret);
        Preedit(kana, {{QInputMethodEvent::TextFormat, 0, 2, QTextCharFormat()}, {QInputMethodEvent::Cursor, 2, 0, QVariant()}});
        typedBuffer.SetText(each.typed);
        const size_t afterKana = std::min(each.anchor, each.caret) + kanaBytes.size();
        typed.SetSelection(afterKana, afterKana);
        EXPECT_EQ(Query(Qt::ImCursorRectangle).toRect(), static_cast<QWidget*>(&typed)->inputMethodQuery(Qt::ImCursorRectangle).toRect());
        QImage shown(view->viewport()->size(), QImage::Format_RGB32);
        QImage expected(typed.viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&shown);
        typed.viewport()->render(&expected);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(buffer.GetText(), text);

        Commit(kana);
        EXPECT_EQ(buffer.GetText(), each.typed);
        EXPECT_EQ(view->CaretOffset(), afterKana);
    }

    // A selection from far above: the preedit, at its start, comes into sight.
    std::string lines;
    for (int line = 0; line < 200; ++line)
        lines += "line " + std::to_string(line) + "\r\n";
    buffer.SetText(lines);
    view->SetSelection(buffer.LineStart(3) + 2, buffer.LineStart(150));
    ASSERT_GT(view->TopLine(), 100u);
    Preedit(kana);
    EXPECT_TRUE(view->viewport()->rect().contains(ShownCaret().center()));
    EXPECT_EQ(ShownCaret().top(), view->RectAt(buffer.LineStart(3)).top());
    Commit(kana);
    EXPECT_EQ(buffer.Text(buffer.LineStart(3), 10), "li" + kanaBytes + "line");

    // Without the cursor attribute's hiding, the caret shows in the preedit.
    buffer.SetText(text);
    view->SetSelection(2, 2);
    Preedit(kana, {{QInputMethodEvent::TextFormat, 0, 2, QTextCharFormat()}, {QInputMethodEvent::Cursor, 2, 0, QVariant()}});
    const QImage hidden = view->viewport()->grab().toImage();
    Preedit(kana, {{QInputMethodEvent::TextFormat, 0, 2, QTextCharFormat()}, {QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    EXPECT_NE(view->viewport()->grab().toImage(), hidden);
}

// The input method places its window by the anchor and caret: with a selection on the caret's
// line, at both ends; from another line, at that end of the caret's line; with a preedit, at
// the preedit's cursor.
TEST_F(TextEditorIncoming, TheAnchorAndCaretRectanglesFollowTheSelection)
{
    buffer.SetText("first line\r\n\x95\x5C" "abc\r\nlast");
    const QPoint shift = view->viewport()->pos();
    view->SetSelection(13, 16);
    EXPECT_EQ(Query(Qt::ImAnchorRectangle).toRect(), view->RectAt(13).translated(shift));
    EXPECT_EQ(Query(Qt::ImCursorRectangle).toRect(), view->RectAt(16).translated(shift));
    view->SetSelection(16, 13);
    EXPECT_EQ(Query(Qt::ImAnchorRectangle).toRect(), view->RectAt(16).translated(shift));
    EXPECT_EQ(Query(Qt::ImCursorRectangle).toRect(), view->RectAt(13).translated(shift));
    view->SetSelection(3, 14);
    EXPECT_EQ(Query(Qt::ImAnchorPosition).toInt(), 0);
    EXPECT_EQ(Query(Qt::ImAnchorRectangle).toRect(), view->RectAt(buffer.LineStart(1)).translated(shift));
    view->SetSelection(20, 14);
    EXPECT_EQ(Query(Qt::ImAnchorRectangle).toRect(), view->RectAt(buffer.LineEnd(1)).translated(shift));

    view->SetSelection(13, 13);
    Preedit(QString::fromUtf8("かな"), {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    EXPECT_EQ(Query(Qt::ImAnchorRectangle).toRect(), Query(Qt::ImCursorRectangle).toRect());
    EXPECT_GT(Query(Qt::ImCursorRectangle).toRect().left(), view->RectAt(13).translated(shift).left());
}

// Typed, pasted, dropped or committed, text goes in as the buffer's reading writes it: what
// the reading cannot hold is "?", and the code points code page 932 holds under others go in
// as those only there (UTF-8 and EUC-JP hold the wave dash as itself).
TEST_F(TextEditorIncoming, TextGoesInAsTheReadingWritesIt)
{
    struct Case {
        Reading reading;
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {Reading::Utf8, "日本語", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {Reading::EucJp, "日本語", "\xC6\xFC\xCB\xDC\xB8\xEC"},
        {Reading::Utf8, "©", "\xC2\xA9"},
        {Reading::Cp932, "©", "?"},
        {Reading::Utf8, "〜", "\xE3\x80\x9C"},
        {Reading::EucJp, "〜", "\xA1\xC1"},
        {Reading::EucJp, "ｶ", "\x8E\xB6"},
        {Reading::EucJp, "😀", "?"},
        {Reading::Utf8, "😀", "\xF0\x9F\x98\x80"},
        // A byte's escape stands for what nobody types, in every reading.
        {Reading::Utf8, "\U000F00FF", "?"},
    };
    const auto paths = WaysIn();
    for (const Case& each : cases) {
        buffer.SetReading(each.reading);
        for (size_t path = 0; path < std::size(paths); ++path) {
            SCOPED_TRACE(testing::Message() << each.text << " as " << ReadingName(each.reading) << " path " << path);
            buffer.SetText("");
            paths[path](QString::fromUtf8(each.text));
            EXPECT_EQ(buffer.GetText(), each.bytes);
        }
    }
}

// In a UTF-8 text the preedit shows as its UTF-8 bytes would (compared with them typed in),
// and the input method's surrounding text, positions and replacement range are in the units of
// the text's own characters.
TEST_F(TextEditorIncoming, ThePreeditAndTheTextAroundTheCaretAreTheReadingsCharacters)
{
    const QString kana = QString::fromUtf8("かな");
    const std::string text = "\xC2\xA9\xE6\x97\xA5\xE6\x9C\xAC";  // ©日本
    buffer.SetReading(Reading::Utf8);
    buffer.SetText(text);
    view->SetSelection(text.size(), text.size());
    EXPECT_EQ(Query(Qt::ImSurroundingText).toString(), QString::fromUtf8("©日本"));
    EXPECT_EQ(Query(Qt::ImCursorPosition).toInt(), 3);
    view->SetSelection(2, text.size());
    EXPECT_EQ(Query(Qt::ImCurrentSelection).toString(), QString::fromUtf8("日本"));
    EXPECT_EQ(Query(Qt::ImAnchorPosition).toInt(), 1);

    view->SetSelection(text.size(), text.size());
    Preedit(kana, {{QInputMethodEvent::TextFormat, 0, 2, QTextCharFormat()}, {QInputMethodEvent::Cursor, 2, 0, QVariant()}});
    TextBuffer typedBuffer;
    typedBuffer.SetReading(Reading::Utf8);
    typedBuffer.SetText(text + "\xE3\x81\x8B\xE3\x81\xAA");
    TextEditor typed(typedBuffer);
    typed.resize(view->size());
    typed.show();
    typed.SetSelection(typedBuffer.Length(), typedBuffer.Length());
    EXPECT_EQ(Query(Qt::ImCursorRectangle).toRect(), static_cast<QWidget*>(&typed)->inputMethodQuery(Qt::ImCursorRectangle).toRect());
    QImage shown(view->viewport()->size(), QImage::Format_RGB32);
    QImage expected(typed.viewport()->size(), QImage::Format_RGB32);
    view->viewport()->render(&shown);
    typed.viewport()->render(&expected);
    EXPECT_EQ(shown, expected);

    // The input method takes back the character before the caret (本) and puts its own in.
    QInputMethodEvent replace;
    replace.setCommitString(QString::fromUtf8("語"), -1, 1);
    QApplication::sendEvent(view.get(), &replace);
    EXPECT_EQ(buffer.GetText(), "\xC2\xA9\xE6\x97\xA5\xE8\xAA\x9E");
}

} // namespace
