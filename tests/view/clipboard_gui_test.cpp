// The clipboard as the edit view uses it: what a copy offers other programs and other views,
// and the paste command's state, which follows the clipboard's changes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include "res/resource.h"
#include "tests/view/view_fixture.h"
#include "text/text_codec.h"
#include "text/text_layout.h"

namespace {

class Clipboard : public ViewTest {};

// Code page 932 bytes of a CGI line: kanji, half-width katakana, the NEC duplicate 0xED40 and
// the IBM duplicate 0x8790, each a character shown as itself.
const CString kCopied("print \"\x93\xfa\x96\x7b\xb6\xc5\xed\x40\x87\x90\";\r\nexit;\r\n");

TEST_F(Clipboard, ACopyOffersOtherProgramsUnicodeAndOtherViewsTheBytes)
{
    ActiveView()->SetWindowText(kCopied);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->formats().contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(copied->formats().contains(CEditControl::ExactBytesMimeType()));
    const QString unicode = QStringLiteral("print \"日本ｶﾅ纊≒\";\nexit;\n");
    EXPECT_EQ(UnicodeForOtherPrograms(kCopied), unicode);
    // Asked for again and again, and in the form a program names: made anew each time.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(copied->text(), unicode);
        EXPECT_EQ(copied->data(QStringLiteral("text/plain")), unicode.toUtf8());
    }
    EXPECT_EQ(copied->data(CEditControl::ExactBytesMimeType()), QByteArray(kCopied.data(), static_cast<qsizetype>(kCopied.size())));
    EXPECT_TRUE(copied->data(QStringLiteral("text/html")).isEmpty());

    // Another view takes the very bytes.
    Command(ID_FILE_NEW);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), kCopied);
}

// Between documents of one reading the exact bytes travel, an invalid byte among them; into a
// document of another reading goes the text, written as that reading writes it ("?" for what
// it lacks). Other programs get the source's characters.
TEST_F(Clipboard, ACopyTravelsAsBytesWithinAReadingAndAsTextAcrossReadings)
{
    // ©日本, a byte that is no UTF-8, a line end.
    const CString utf8("\xC2\xA9\xE6\x97\xA5\xE6\x9C\xAC \xFF\r\n");
    Command(ID_MODE_READING_UTF8);
    ActiveView()->SetWindowText(utf8);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->formats().contains(QStringLiteral("application/x-tavix-utf-8")));
    EXPECT_FALSE(copied->formats().contains(CEditControl::ExactBytesMimeType()));
    const char32_t escape = TextCodec::kEscapeBase + 0xFF;
    EXPECT_EQ(copied->text(), QString::fromUtf8("©日本 ") + QString::fromUcs4(&escape, 1) + QStringLiteral("\n"));

    struct Case {
        UINT reading;
        CString pasted;
    };
    const Case cases[] = {
        {ID_MODE_READING_UTF8, utf8},
        {ID_MODE_READING_CP932, CString("?\x93\xFA\x96\x7B ?\r\n")},
        {ID_MODE_READING_EUCJP, CString("\x8F\xA2\xED\xC6\xFC\xCB\xDC ?\r\n")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.reading);
        Command(ID_FILE_NEW);
        Command(each.reading);
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(ActiveView()->GetWindowText(), each.pasted);
    }

    // And back: code page 932's 日本ｶﾅ into a UTF-8 document.
    ActiveView()->SetWindowText(CString("\x93\xFA\x96\x7B\xB6\xC5"));
    Command(ID_MODE_READING_CP932);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    Command(ID_FILE_NEW);
    Command(ID_MODE_READING_UTF8);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), CString("\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB6\xEF\xBE\x85"));
}

// Select all offers the text as X11's primary selection, and Copy puts it on the clipboard:
// the second offer of the same bytes shares the first's rather than holding them again.
TEST_F(Clipboard, OfferingTheSameSelectionAgainSharesItsBytes)
{
    ActiveView()->SetWindowText(kCopied);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    const QByteArray first = QApplication::clipboard()->mimeData()->data(CEditControl::ExactBytesMimeType());
    Command(ID_EDIT_COPY);
    const QByteArray second = QApplication::clipboard()->mimeData()->data(CEditControl::ExactBytesMimeType());
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.constData(), first.constData());

    // Another selection is other bytes.
    ActiveView()->GetEditCtrl()->SetSelection(0, 5);
    Command(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(CEditControl::ExactBytesMimeType()), QByteArray("print"));
}

// Mime data that counts how often it is asked what it holds.
class CountingMimeData : public QMimeData {
public:
    explicit CountingMimeData(int* asked) : m_asked(asked) { setText(QStringLiteral("pasted")); }
    bool hasFormat(const QString& type) const override
    {
        ++*m_asked;
        return QMimeData::hasFormat(type);
    }
    QStringList formats() const override
    {
        ++*m_asked;
        return QMimeData::formats();
    }

private:
    int* m_asked;
};

TEST_F(Clipboard, PasteFollowsTheClipboardsChangesWithoutAskingItOnEveryUpdate)
{
    ActiveView()->SetWindowText("ab");
    QApplication::clipboard()->clear();
    EXPECT_FALSE(State(ID_EDIT_PASTE).enabled);

    int asked = 0;
    QApplication::clipboard()->setMimeData(new CountingMimeData(&asked));
    EXPECT_TRUE(State(ID_EDIT_PASTE).enabled);
    const int afterChange = asked;
    // Every key ends in the toolbar's update, which must not go to the clipboard (on X11 a
    // round trip to the server each time).
    Type("cdefgh");
    for (int update = 0; update < 20; ++update)
        EXPECT_TRUE(State(ID_EDIT_PASTE).enabled);
    EXPECT_EQ(asked, afterChange);

    QApplication::clipboard()->clear();
    EXPECT_FALSE(State(ID_EDIT_PASTE).enabled);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(State(ID_EDIT_PASTE).enabled);
}

}  // namespace
