// What the widget shows of a document in each reading: the characters of the reading, hex
// boxes for bytes that are none, the marks of lone CR, LF and NUL; the caret steps whole
// characters; other programs and a screen reader get the reading's characters.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <string>

#include "tests/support/files.h"
#include "tests/text/text_editor_fixture.h"
#include "text/reading.h"
#include "text/text_codec.h"
#include "text/text_editor_events.h"
#include "text/text_layout.h"

namespace {

// Reads a sample by its bare file name from the source tree, as raw bytes. TAVIX_SOURCE_DIR has to
// point at the sources, since nothing is copied to where the test runs.
std::string Corpus(const std::string& name)
{
    return ReadFileBytes(std::string(TAVIX_SOURCE_DIR) + "/tests/text/readings/" + name);
}

// Pads with zeros on the left so that a byte always takes two digits and a pair four: 0x01 with 2
// digits gives "01", not "1". A longer number would not be cut.
QString HexOf(unsigned code, int digits)
{
    return QString::number(code, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// A line as it should show, from the codec's decoding alone: an escape as the hex digits of its
// byte or pair (or a duplicate's character), a placeholder as its mark, a control or private
// use character as the digits of its bytes (a pair together but in UTF-8), every other
// character as itself.
QString ExpectedShown(std::string_view bytes, const TextCodec& codec)
{
    const std::u16string decoded = codec.Decode(bytes);
    QString shown;
    char32_t previous = 0;
    // toUcs4 joins surrogate pairs, so an escape, which takes two UTF-16 units, arrives here as
    // one code point and can be compared with kEscapeBase directly.
    for (char32_t codePoint : QString::fromStdU16String(decoded).toUcs4()) {
        // Tab is left out because it shows as itself; DEL and the C1 range 0x80 to 0x9F count as
        // controls.
        const bool control = (codePoint < 0x20 && codePoint != U'\t') || (codePoint >= 0x7F && codePoint < 0xA0);
        if (control || (codePoint >= 0xE000 && codePoint <= 0xF8FF)) {
            // Encoding the character again gives the very bytes it came from, and those are what
            // the boxes must show.
            const std::u16string character = QString::fromUcs4(&codePoint, 1).toStdU16String();
            const std::string encoded = codec.Encode(character);
            for (size_t at = 0; at < encoded.size(); ++at) {
                // Outside UTF-8 the last two bytes go together, so a three-byte EUC-JP code comes
                // out as its first byte and then a pair. In UTF-8 each byte stands alone: C2 85
                // gives "C2" and "85".
                const bool pair = codec.GetReading() != Reading::Utf8 && encoded.size() - at == 2;
                // The cast to unsigned char keeps bytes from 0x80 up from turning negative where
                // char is signed, which would spoil the digits and the shift below.
                const auto byte = static_cast<unsigned char>(encoded[at]);
                shown += pair ? HexOf(byte << 8 | static_cast<unsigned char>(encoded[at + 1]), 4) : HexOf(byte, 2);
                // Skips the pair's second byte; the loop's own step takes the first.
                at += pair ? 1 : 0;
            }
        } else if (codePoint >= TextCodec::kEscapeBase && codePoint < TextCodec::kEscapeBase + 0x10000) {
            // A pair kept as an escape though the code page has a character for it (a
            // duplicate) shows as that character; in EUC-JP not the pair after an escaped 0x8F,
            // which is the rest of a three-byte sequence.
            const unsigned code = codePoint - TextCodec::kEscapeBase;
            // For 8F A1 A1 the escape before this one is kEscapeBase + 0x8F, so A1A1 is the tail
            // of that sequence. Looking it up as a pair of its own could show a character the file
            // does not hold.
            const bool afterSupplement = codec.GetReading() == Reading::EucJp && previous == TextCodec::kEscapeBase + 0x8F;
            // Zero stands for "no character": a single escaped byte (below 0x100) and the tail of
            // a three-byte sequence are not looked up at all.
            const char32_t duplicate = code < 0x100 || afterSupplement ? 0 : codec.DecodedByCodePage(code);
            // A duplicate that maps to a control or a private use character stays as digits, in
            // line with the first branch, which does not show such characters either.
            if (duplicate && duplicate >= 0xA0 && !(duplicate >= 0xE000 && duplicate <= 0xF8FF))
                shown += QString::fromUcs4(&duplicate, 1);
            else
                shown += HexOf(code, code < 0x100 ? 2 : 4);
        } else if (codePoint == TextCodec::kLoneCrPlaceholder) {
            shown += QStringLiteral("CR");
        } else if (codePoint == TextCodec::kLoneLfPlaceholder) {
            shown += QStringLiteral("LF");
        } else if (codePoint == TextCodec::kNulPlaceholder) {
            shown += QStringLiteral("NUL");
        } else {
            shown += QString::fromUcs4(&codePoint, 1);
        }
        // Set after every branch, so that only an 0x8F directly before a pair counts; any
        // character between them clears it.
        previous = codePoint;
    }
    return shown;
}

class ReadingDisplay : public TextEditorInput {
protected:
    // The buffer tells its listeners nothing when its reading changes, so the view has to be told
    // by hand, and only once the buffer already has the new reading.
    void Show(std::string bytes, Reading reading)
    {
        buffer.SetText(std::move(bytes));
        buffer.SetReading(reading);
        view->ReadingChanged();
    }
};

TEST_F(ReadingDisplay, EveryCorpusFileShowsAsItsReadingDecodesIt)
{
    // The patterns take .pl, .pm and .cgi, which leaves the README in the same folder out.
    const QStringList names = QDir(QStringLiteral(TAVIX_SOURCE_DIR "/tests/text/readings"))
                                  .entryList({QStringLiteral("*.p?"), QStringLiteral("*.cgi")}, QDir::Files);
    // Without a lower bound, a wrong folder would give an empty list and the loops below would
    // pass without checking anything.
    ASSERT_GE(names.size(), 14);
    // In its own reading and in the two others: the same bytes, other characters and boxes.
    for (const QString& name : names) {
        const std::string bytes = Corpus(name.toStdString());
        for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp}) {
            SCOPED_TRACE(name.toStdString() + " as " + ReadingName(reading));
            Show(bytes, reading);
            const TextCodec& codec = TextCodec::ForReading(reading);
            for (size_t line = 0; line < buffer.LineCount(); ++line) {
                const size_t start = buffer.LineStart(line);
                const std::string lineBytes = buffer.Text(start, buffer.LineEnd(line) - start);
                const QString shown = view->ShownTextOf(line);
                const QString expected = ExpectedShown(lineBytes, codec);
                // Counts the leading units that agree, so that a failure can quote 20 units from
                // the first difference instead of leaving two long lines to compare by eye.
                qsizetype same = 0;
                while (same < std::min(shown.size(), expected.size()) && shown[same] == expected[same])
                    ++same;
                ASSERT_EQ(shown, expected) << "line " << line + 1 << ", from unit " << same << ": "
                                           << shown.mid(same, 20).toStdString() << " against "
                                           << expected.mid(same, 20).toStdString();
            }
        }
    }
}

TEST_F(ReadingDisplay, TheCopyrightSignOfADebianModuleShowsAsItself)
{
    const std::string bytes = Corpus("utf8_dpkg_getopt.pm");
    const size_t sign = bytes.find("\xC2\xA9");
    // Guards the line lookup below, which needs a real offset and not npos.
    ASSERT_NE(sign, std::string::npos);
    // The reading is detected rather than given, so the test covers the way from raw bytes to the
    // shown line.
    Show(bytes, DetectReading(bytes));
    const size_t line = buffer.LineFromOffset(sign);
    EXPECT_TRUE(view->ShownTextOf(line).contains(QString::fromUtf8("Copyright © "))) << view->ShownTextOf(line).toStdString();
}

TEST(ReadingDisplayLine, CharactersBoxesAndMarksOfEachReading)
{
    struct Case {
        const char* name;
        Reading reading;
        std::string bytes;
        QString shown;
        // Only boxes flagged as hex are listed. The marks CR, LF and NUL must not be flagged so,
        // which is why the case with marks expects none.
        QStringList hexBoxes;
    };
    // The text with a NUL in it needs its length of 7 spelled out, since a plain literal would end
    // at the NUL.
    const Case cases[] = {
        {"UTF-8 of two, three and four bytes", Reading::Utf8, "\xC2\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", QString::fromUtf8("©日😀"), {}},
        {"UTF-8 marks", Reading::Utf8, std::string("a\rb\nc\0\t", 7), QStringLiteral("aCRbLFcNUL\t"), {}},
        {"UTF-8 cut short, stray, overlong", Reading::Utf8, "\xE6\x97x\x80\xC0\xAF", QStringLiteral("E697x80C0AF"),
         {QStringLiteral("E6"), QStringLiteral("97"), QStringLiteral("80"), QStringLiteral("C0"), QStringLiteral("AF")}},
        {"UTF-8 of the codec's own placeholder", Reading::Utf8, "\xE2\x90\x8D", QStringLiteral("E2908D"),
         {QStringLiteral("E2"), QStringLiteral("90"), QStringLiteral("8D")}},
        {"UTF-8 line separator, byte order mark, C1 control, private use, bidi override", Reading::Utf8,
         "\xE2\x80\xA8\xEF\xBB\xBF\xC2\x85\xEE\x80\x80\xE2\x80\xAE",
         QStringLiteral("E280A8EFBBBFC285EE8080E280AE"),
         {QStringLiteral("E2"), QStringLiteral("80"), QStringLiteral("A8"), QStringLiteral("EF"), QStringLiteral("BB"),
          QStringLiteral("BF"), QStringLiteral("C2"), QStringLiteral("85"), QStringLiteral("EE"), QStringLiteral("80"),
          QStringLiteral("80"), QStringLiteral("E2"), QStringLiteral("80"), QStringLiteral("AE")}},
        {"UTF-8 control byte", Reading::Utf8, "\x01", QStringLiteral("01"), {QStringLiteral("01")}},
        {"EUC-JP kanji, half-width kana, JIS X 0212", Reading::EucJp, "\xC6\xFC\x8E\xB1\x8F\xB0\xA1", QString::fromUtf8("日ｱ丂"), {}},
        {"EUC-JP unassigned pair and three-byte run", Reading::EucJp, "\xA9\xA1\x8F\xA1\xA1",
         QStringLiteral("A9A18FA1A1"), {QStringLiteral("A9A1"), QStringLiteral("8F"), QStringLiteral("A1A1")}},
        {"EUC-JP lead at the end, code page 932 bytes", Reading::EucJp, "\x82\xA0\xC6", QStringLiteral("82A0C6"),
         {QStringLiteral("82"), QStringLiteral("A0"), QStringLiteral("C6")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const DisplayLine line = DecodeLineForDisplay(each.bytes, TextCodec::ForReading(each.reading));
        EXPECT_EQ(line.text, each.shown);
        QStringList hexBoxes;
        for (const DisplayLine::Box& box : line.boxes)
            if (box.hex)
                hexBoxes << line.text.mid(box.start, box.length);
        EXPECT_EQ(hexBoxes, each.hexBoxes);
        // One entry more than there are units: the last one gives the byte for the position after
        // the last unit, the end of the line.
        ASSERT_EQ(line.byteOfUnit.size(), static_cast<size_t>(line.text.size()) + 1);
    }
    // Every unit of a character, and of the boxes of one, maps back to the character's start.
    const DisplayLine utf8 = DecodeLineForDisplay("a\xE6\x97\xA5\xF0\x9F\x98\x80\xE2\x80\xA8", TextCodec::ForReading(Reading::Utf8));
    // The bytes are a at 0, 日 at 1 to 3, the emoji at 4 to 7 and the line separator at 8 to 10.
    // The emoji's two surrogates both give 4, the separator's six hex digits all give 8, and 11 is
    // the end.
    EXPECT_EQ(utf8.byteOfUnit, (std::vector<int>{0, 1, 4, 4, 8, 8, 8, 8, 8, 8, 11}));
    // The other way round, a byte inside a character gives its first unit: byte 2 lies in 日, which
    // is unit 1, and byte 6 in the emoji, whose first surrogate is unit 2.
    EXPECT_EQ(utf8.UnitOfByte(2), 1);
    EXPECT_EQ(utf8.UnitOfByte(6), 2);
}

TEST(ReadingDisplayLine, OtherProgramsGetTheCharactersOfTheReading)
{
    const TextCodec& utf8 = TextCodec::ForReading(Reading::Utf8);
    const TextCodec& eucJp = TextCodec::ForReading(Reading::EucJp);
    // The codec's plain decoding, placeholders and escapes included, serves as the expected value
    // wherever the conversion is to leave these alone.
    auto decoded = [](const TextCodec& codec, std::string_view bytes) {
        return QString::fromStdU16String(codec.Decode(bytes));
    };
    EXPECT_EQ(UnicodeForOtherPrograms("a\r\n\xE6\x97\xA5\xC2\xA9", utf8), QString::fromUtf8("a\n日©"));
    // What the codec escapes only to keep its placeholders apart is the file's character.
    EXPECT_EQ(UnicodeForOtherPrograms("\xE2\x90\x8Dx\r", utf8), QString::fromUtf8("\u240Dx") + decoded(utf8, "\r"));
    // These four bytes are well-formed UTF-8 for U+F0000, which lies in the plane where the codec
    // puts its escapes, so only the conversion gives the real character back.
    EXPECT_EQ(UnicodeForOtherPrograms("\xF3\xB0\x80\x80", utf8), QString::fromUcs4(U"\U000F0000", 1));
    // Bytes that are no character stay the codec's escapes.
    EXPECT_EQ(UnicodeForOtherPrograms("\x80\xE6\x97", utf8), decoded(utf8, "\x80\xE6\x97"));
    // The assigned pair and the JIS X 0212 code become characters; the unassigned pair A9 A1 keeps
    // its escape.
    EXPECT_EQ(UnicodeForOtherPrograms("\xC6\xFC\x8F\xB0\xA1\xA9\xA1", eucJp), QString::fromUtf8("日丂") + decoded(eucJp, "\xA9\xA1"));
}

TEST_F(ReadingDisplay, RightAndLeftStepOverAWholeCharacter)
{
    struct Case {
        Reading reading;
        std::string bytes;  // a, a character of three bytes, b
    };
    // The literals are split before b because b is a hex digit and would otherwise be read as part
    // of the \x escape before it.
    for (const Case& each : {Case{Reading::Utf8, "a\xE6\x97\xA5" "b"}, Case{Reading::EucJp, "a\x8F\xB0\xA1" "b"}}) {
        SCOPED_TRACE(ReadingName(each.reading));
        Show(each.bytes, each.reading);
        view->SetSelection(1, 1);
        Key(Qt::Key_Right);
        // Offsets count bytes: from 1, past three bytes, to 4. A stop at 2 or 3 would leave the
        // caret inside the character.
        EXPECT_EQ(view->CaretOffset(), 4u);
        Key(Qt::Key_Left);
        EXPECT_EQ(view->CaretOffset(), 1u);
        // Left has brought the caret back to 1, so this selects exactly bytes 1 to 3, the whole
        // character.
        Key(Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(view->SelectedBytes(), each.bytes.substr(1, 3));
    }
}

TEST_F(ReadingDisplay, ANewReadingRelaysOutKeepsTheTopLineAndTellsTheScreenReader)
{
    std::vector<QAccessible::Event> heard;
    QString inserted;
    SetTextViewEventHook([&](QAccessibleEvent* event) {
        heard.push_back(event->type());
        // The event type is what makes the cast below valid. Only the text of the latest update is
        // kept.
        if (event->type() == QAccessible::TextUpdated)
            inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    });
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "line " + std::to_string(line) + " \xE6\x97\xA5\r\n";
    buffer.SetText(text);
    view->SetSelection(buffer.LineStart(120) + 6, buffer.LineStart(120) + 8);
    const size_t topLine = view->TopLine();
    ASSERT_GT(topLine, 0u);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    // Taken in the old reading, to show later that the screen reader's text really became another
    // one.
    const QString before = accessible->textInterface()->text(0, accessible->textInterface()->characterCount());
    int caretMoves = 0;
    QObject::connect(view.get(), &TextEditor::caretMoved, [&] { ++caretMoves; });

    // Drops what the setup caused, so that only events of the reading change are judged.
    heard.clear();
    buffer.SetReading(Reading::Utf8);
    view->ReadingChanged();
    // Taken off before the checks, so that the queries below cannot add to what was heard.
    SetTextViewEventHook({});
    EXPECT_EQ(view->ShownTextOf(120), QString::fromUtf8("line 120 日"));
    EXPECT_EQ(view->TopLine(), topLine);
    EXPECT_EQ(view->CaretOffset(), buffer.CharStart(buffer.LineStart(120) + 8));
    EXPECT_EQ(view->SelectionStart(), buffer.CharStart(buffer.LineStart(120) + 6));
    // The caret's byte offset stays the same, yet the signal must come.
    EXPECT_GE(caretMoves, 1);
    // The screen reader hears the text change and reads the new one.
    EXPECT_NE(std::find(heard.begin(), heard.end(), QAccessible::TextUpdated), heard.end());
    EXPECT_TRUE(inserted.startsWith(QString::fromUtf8("日"))) << inserted.toStdString();
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    EXPECT_NE(textInterface->text(0, textInterface->characterCount()), before);
    EXPECT_EQ(textInterface->text(0, textInterface->characterCount()), UnicodeForOtherPrograms(text, buffer.Codec()));
}

}  // namespace
