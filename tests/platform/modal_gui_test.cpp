// The modal seam's entry points and the file-error report, through the scripted seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include "files/file.h"
#include "platform/modal.h"
#include "tests/support/scripted_modal.h"

namespace {

// Puts a scripted seam in place of the real dialogs for one test. googletest builds a new fixture
// object per test, so recorded calls and queued answers don't carry over.
class ModalSeam : public ::testing::Test {
protected:
    void SetUp() override { AfxSetModalUi(&modal); }
    // The scripted seam is a member and dies with the fixture, so the global pointer must let go
    // of it first.
    void TearDown() override { AfxSetModalUi(nullptr); }
    ScriptedModalUi modal;
};

TEST_F(ModalSeam, MessageBoxWithoutIconGetsExclamationAndTheApplicationTitle)
{
    // Answers are used up in order, one per box: OK for the first, No for the second.
    modal.messageAnswers = {IDOK, IDNO};
    EXPECT_EQ(AfxMessageBox("abc", MB_OK), IDOK);
    EXPECT_EQ(AfxMessageBox("def", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(modal.calls.size(), 2u);
    EXPECT_EQ(modal.calls[0].text, "abc");
    EXPECT_EQ(modal.calls[0].caption, "Tavix");
    // MB_OK is zero and carries no icon bits, so the exclamation icon is added; the question below
    // brings its own icon and keeps it.
    EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(modal.calls[1].type, MB_YESNOCANCEL | MB_ICONQUESTION);
}

TEST_F(ModalSeam, ModalStateHoldsOnlyWhileTheInteractionRuns)
{
    // Samples the state from inside the box, the one moment it should be set; the checks before
    // and after it expect it clear.
    struct Probe : ScriptedModalUi {
        bool seen = false;
        int MessageBox(const CString&, const CString&, UINT) override
        {
            seen = AfxInModalState();
            return IDOK;
        }
    } probe;
    AfxSetModalUi(&probe);
    EXPECT_FALSE(AfxInModalState());
    AfxMessageBox("x");
    EXPECT_TRUE(probe.seen);
    EXPECT_FALSE(AfxInModalState());
}

struct FileErrorCase {
    int cause;
    const char* name;
    const char* text;
};

// Every cause's text, with the name in place of %1.
const FileErrorCase kFileErrors[] = {
    {0, "/a/b.pl", "ｴﾗｰはありません。"},
    {1, "/a/b.pl", "/a/b.pl へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
    {2, "/a/b.pl", "/a/b.pl が見つかりません。"},
    {3, "/a/b.pl", "/a/b.pl は無効なﾊﾟｽです。"},
    {4, "/a/b.pl", "開いているﾌｧｲﾙが多すぎるため /a/b.pl を開けませんでした。"},
    {5, "/a/b.pl", "/a/b.pl へのｱｸｾｽは拒否されました。"},
    {6, "/a/b.pl", "/a/b.pl へ無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが関連付けられています。"},
    {7, "/a/b.pl", "ｶﾚﾝﾄ ﾃﾞｨﾚｸﾄﾘ /a/b.pl は削除できません。"},
    {8, "/a/b.pl", "/a/b.pl を作成できません。そのﾃﾞｨﾚｸﾄﾘはいっぱいです。 "},
    {9, "/a/b.pl", "/a/b.pl のｼｰｸに失敗しました"},
    {10, "/a/b.pl", "/a/b.pl へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
    {11, "/a/b.pl", "/a/b.pl へのｱｸｾｽ中に共有違反が発生しました。"},
    {12, "/a/b.pl", "/a/b.pl へのｱｸｾｽ中にﾛｯｷﾝｸﾞ違反が発生しました。"},
    {13, "/a/b.pl", "/a/b.pl へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
    {14, "/a/b.pl", "/a/b.pl のﾌｧｲﾙの終わりです。"},
    {2, "", "無題のﾌｧｲﾙ が見つかりません。"},
};

TEST_F(ModalSeam, FileErrorReportIsTheCauseTextWithStopIconAndOk)
{
    for (const FileErrorCase& expected : kFileErrors) {
        // One fixture serves all the causes, so the record is emptied and an answer queued again;
        // calls[0] then belongs to this cause.
        modal.calls.clear();
        modal.messageAnswers = {IDOK};
        AfxReportFileError(CFileException(expected.cause, expected.name));
        ASSERT_EQ(modal.calls.size(), 1u);
        EXPECT_EQ(modal.calls[0].text, expected.text) << "cause " << expected.cause;
        EXPECT_EQ(modal.calls[0].caption, "Tavix");
        EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
    }
}

// Opened on the application's font, whose family is an alias, and on a font by its own name:
// the dialog shows each font as it is drawn, and offers no underline or strike-out.
TEST(FontDialogFirstState, ShowsTheFontAsDrawnWithoutTheEffectsGroup)
{
    QFont named(QStringLiteral("IPAGothic"));
    named.setPixelSize(16);
    named.setWeight(QFont::Bold);
    for (const QFont& font : {QApplication::font(), named}) {
        SCOPED_TRACE(font.toString().toStdString());
        QFontDialog dialog;
        PrepareFontDialog(dialog, font);
        const QFont shown = dialog.currentFont();
        // QFontInfo tells which font was really matched, while QFont::family() would only repeat
        // the alias asked for.
        EXPECT_EQ(shown.family(), QFontInfo(font).family());
        EXPECT_TRUE(QFontDatabase::families().contains(shown.family()));
        EXPECT_EQ(shown.styleName(), QFontInfo(font).styleName());
        // Both sides go through QFontInfo because QFont::pixelSize() is -1 for a font sized in
        // points.
        EXPECT_EQ(QFontInfo(shown).pixelSize(), QFontInfo(font).pixelSize());
        const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
        // Without this check a dialog with no check boxes would pass the loop below untested.
        EXPECT_FALSE(boxes.isEmpty());
        // The dialog isn't shown yet, so isVisible() would be false for any box; isVisibleTo()
        // tells whether it would appear with the dialog.
        for (QCheckBox* box : boxes)
            EXPECT_FALSE(box->isVisibleTo(&dialog)) << box->text().toStdString();
        // The sample still shows its text.
        dialog.show();
        // Lets the pending layout run, so that the height measured below is the final one.
        QCoreApplication::processEvents();
        // This is Qt's internal object name for the sample field, so a Qt that renames it stops
        // the test at the null check.
        QLineEdit* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
        ASSERT_NE(sample, nullptr);
        EXPECT_GE(sample->height(), sample->fontMetrics().height());
    }
}

}  // namespace
