// The clipboard as the edit view uses it: what a copy offers other programs and other views,
// and the paste command's state, which follows the clipboard's changes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include "tests/view/view_fixture.h"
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
