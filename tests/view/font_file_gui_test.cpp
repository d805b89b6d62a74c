// The font file's life across views: read once at each view's initial update, written by
// the font command, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file.h"
#include "files/file_faults.h"
#include "res/resource.h"
#include "tests/view/view_fixture.h"
#include "view/font_mapping.h"

namespace {

// The order of steps decides what a test proves: the fixture's first window is open before the
// test body runs, so a file written there can only reach windows opened afterwards through
// OpenWindow.
class FontFile : public ViewTest {
protected:
    std::string FontPath() const { return programDir.file("Tavixpad.fn"); }

    // A choice unlike SampleRecord in face, size and slant, so a test can tell which of the two
    // ended up in a view or in the file.
    static QFont ChosenFont()
    {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(21);
        font.setWeight(QFont::Bold);
        return font;
    }

    // Gives the packed record as a string, so it can be compared directly with what ReadFileBytes
    // returns or written out as a font file.
    static std::string Bytes(const LOGFONTA& record)
    {
        const auto packed = PackLogFont(record);
        return std::string(packed.begin(), packed.end());
    }

    static LOGFONTA SampleRecord()
    {
        LOGFONTA record;
        // A negative height counts the character height in pixels: -19 shows up as a pixel size of
        // 19.
        record.lfHeight = -19;
        record.lfWeight = 700;
        record.lfItalic = 1;
        record.lfCharSet = 128;
        SetFaceName(record, "IPAMincho");
        return record;
    }

    // A new document window, opened after the font file was put in place.
    CTavixView* OpenWindow()
    {
        // Write the font file before this call. The new view reads it during its initial update,
        // and the command leaves that view active.
        Command(ID_FILE_NEW);
        return ActiveView();
    }
};

TEST_F(FontFile, WithoutFileTheViewShowsTheSystemFontAndTheDialogOpensOnIt)
{
    CTavixView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->GetFontRecord().has_value());
    EXPECT_EQ(view->GetEditCtrl()->font(), QApplication::font());

    // An empty answer plays a cancelled dialog. The fonts the dialog was opened on collect in
    // fontsShown, one entry per dialog.
    ui.fontAnswers = {std::nullopt};
    Command(ID_TOOLS_FONT);
    ASSERT_EQ(ui.fontsShown.size(), 1u);
    EXPECT_EQ(ui.fontsShown[0], QApplication::font());
    // Cancelled: nothing changes, nothing is written.
    EXPECT_FALSE(view->GetFontRecord().has_value());
    EXPECT_EQ(view->GetEditCtrl()->font(), QApplication::font());
    EXPECT_FALSE(FileExists(FontPath()));
}

TEST_F(FontFile, AChoiceChangesThisViewOnlyAndReachesWindowsOpenedLater)
{
    // Three views are open before the font file exists: the chooser, a second window on the same
    // document and a window on another document. None of the other two may follow the choice.
    CTavixView* chooser = ActiveView();
    Command(ID_WINDOW_NEW);
    CTavixView* sameDocument = ActiveView();
    CTavixView* otherDocument = OpenWindow();
    ASSERT_NE(sameDocument, chooser);
    ASSERT_NE(otherDocument, sameDocument);
    // The command goes to the active view, which is still the window opened last, so the chooser
    // has to be activated first.
    Activate(chooser);

    ui.fontAnswers = {ChosenFont()};
    Command(ID_TOOLS_FONT);

    const QFont shown = chooser->GetEditCtrl()->font();
    EXPECT_EQ(shown.family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(shown.pixelSize(), 21);
    EXPECT_EQ(shown.weight(), QFont::Bold);
    const std::string written = ReadFileBytes(FontPath());
    // This has to stop the test on a wrong length, because the next line dereferences the unpacked
    // record without asking whether there is one.
    ASSERT_EQ(written.size(), kLogFontSize);
    const LOGFONTA record = *UnpackLogFont(written);
    // The 21 pixels of the chosen font are stored as -21, the sign marking a character height
    // rather than a cell height.
    EXPECT_EQ(record.lfHeight, -21);
    EXPECT_EQ(record.lfWeight, 700);
    EXPECT_EQ(FaceNameOf(record), "IPAGothic");
    EXPECT_EQ(written, Bytes(*chooser->GetFontRecord()));

    EXPECT_EQ(sameDocument->GetEditCtrl()->font(), QApplication::font());
    EXPECT_EQ(otherDocument->GetEditCtrl()->font(), QApplication::font());

    // This window opens after the write, so its initial update finds the file. It must end up with
    // the same font and the same 60 bytes as the chooser.
    CTavixView* later = OpenWindow();
    EXPECT_EQ(later->GetEditCtrl()->font(), shown);
    EXPECT_EQ(Bytes(*later->GetFontRecord()), written);
}

TEST_F(FontFile, ALongFaceNameStillMakesSixtyBytes)
{
    // The record keeps 32 bytes for the name, the last of them for the closing NUL, so 31
    // characters survive: the cut falls right after the T of "Than".
    QFont font(QStringLiteral("An Imaginary Face Name Longer Than Thirty-One Bytes"));
    font.setPixelSize(14);
    ui.fontAnswers = {font};
    Command(ID_TOOLS_FONT);
    const std::string written = ReadFileBytes(FontPath());
    ASSERT_EQ(written.size(), kLogFontSize);
    EXPECT_EQ(FaceNameOf(*UnpackLogFont(written)), "An Imaginary Face Name Longer T");
}

TEST_F(FontFile, TheDialogOpensOnTheFontTheViewApplied)
{
    // The file is in place before the window opens, so the font comes from the record and not from
    // an earlier choice in the dialog.
    WriteFileBytes(FontPath(), Bytes(SampleRecord()));
    CTavixView* view = OpenWindow();
    ui.fontAnswers = {std::nullopt};
    Command(ID_TOOLS_FONT);
    ASSERT_EQ(ui.fontsShown.size(), 1u);
    EXPECT_EQ(ui.fontsShown[0], view->GetEditCtrl()->font());
    EXPECT_EQ(ui.fontsShown[0].family(), QStringLiteral("IPAMincho"));
    EXPECT_TRUE(ui.fontsShown[0].italic());
}

struct FileLengthCase {
    size_t length;
    bool applied;
};

// Combines the fixture with the parameter interface, so each length runs as a test of its own with
// a fresh program directory and windows.
class FontFileLength : public FontFile, public ::testing::WithParamInterface<FileLengthCase> {};

// A file shorter than a record is ignored; a longer one is read by its first 60 bytes.
TEST_P(FontFileLength, DecidesWhetherTheRecordIsApplied)
{
    // The 60 bytes of the record plus 10 of filler make 70, and resize cuts them to the length
    // under test. The filler differs from the record's own end, so reading from the wrong place
    // would show in the comparison.
    std::string bytes = Bytes(SampleRecord()) + std::string(10, '\x7F');
    bytes.resize(GetParam().length);
    WriteFileBytes(FontPath(), bytes);
    CTavixView* view = OpenWindow();
    if (GetParam().applied) {
        ASSERT_TRUE(view->GetFontRecord().has_value());
        EXPECT_EQ(Bytes(*view->GetFontRecord()), Bytes(SampleRecord()));
        EXPECT_EQ(view->GetEditCtrl()->font().pixelSize(), 19);
    } else {
        EXPECT_FALSE(view->GetFontRecord().has_value());
        EXPECT_EQ(view->GetEditCtrl()->font(), QApplication::font());
    }
}

// 59 and 60 sit on both sides of the limit, 0 is an existing but empty file, and 70 has ten bytes
// too many.
INSTANTIATE_TEST_SUITE_P(Lengths, FontFileLength,
                         ::testing::Values(FileLengthCase{0, false}, FileLengthCase{59, false},
                                           FileLengthCase{60, true}, FileLengthCase{70, true}));

TEST_F(FontFile, ARecordThatMakesNoFontLeavesTheSystemFont)
{
    LOGFONTA record = SampleRecord();
    // The file has its full 60 bytes, so only the height can be the reason for refusal. The view
    // then drops the whole record instead of keeping one it cannot show.
    record.lfHeight = -100000;
    WriteFileBytes(FontPath(), Bytes(record));
    CTavixView* view = OpenWindow();
    EXPECT_FALSE(view->GetFontRecord().has_value());
    EXPECT_EQ(view->GetEditCtrl()->font(), QApplication::font());
}

TEST_F(FontFile, ALockedFileIsReportedAsASharingViolationAndTheNewFontStays)
{
    const std::string before = Bytes(SampleRecord());
    WriteFileBytes(FontPath(), before);
    // The lock has to stay in scope until the command has run. The check that it was obtained
    // matters too, since without it the write would simply succeed.
    LockHeldElsewhere lock(FontPath());
    ASSERT_TRUE(lock.locked());
    // This view was opened before the sample file was written, so the font it shows at the end can
    // only be the one chosen here.
    CTavixView* view = ActiveView();
    ui.fontAnswers = {ChosenFont()};
    ui.messageAnswers = {IDOK};
    Command(ID_TOOLS_FONT);

    const auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FontPath() + " へのｱｸｾｽ中に共有違反が発生しました。");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(view->GetEditCtrl()->font().family(), QStringLiteral("IPAGothic"));
    // The view and the file now disagree: the window keeps the choice, while the file still holds
    // the earlier record byte for byte.
    EXPECT_EQ(ReadFileBytes(FontPath()), before);
}

TEST_F(FontFile, AFullDiskIsReportedWithTheFontFilesPath)
{
    CTavixView* view = ActiveView();
    ui.fontAnswers = {ChosenFont()};
    ui.messageAnswers = {IDOK};
    // The first write fails with ENOSPC, so the font command gets no record onto the disk.
    SetFileFaults({.failWriteNumber = 1, .writeErrno = ENOSPC});
    Command(ID_TOOLS_FONT);
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
    // would skip this call.
    ClearFileFaults();

    const auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FontPath() + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
    // The choice stays in the view as record and font, although no file is left behind for later
    // windows.
    EXPECT_TRUE(view->GetFontRecord().has_value());
    EXPECT_EQ(view->GetEditCtrl()->font().pixelSize(), 21);
    EXPECT_FALSE(FileExists(FontPath()));
}

}  // namespace
