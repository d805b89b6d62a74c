// A file's name in the window titles, the recent-file list and the messages, whatever bytes it
// is made of.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <sys/stat.h>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "files/display_name.h"
#include "files/file_error.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/modal.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

namespace {

struct NameCase {
    const char* what;
    std::string bytes;  // the file name on disk
    QString shown;
};

void PrintTo(const NameCase& name, std::ostream* out)
{
    *out << name.what;
}

// テスト in code page 932 is 83 65 83 58 83 67; in UTF-8 E3 83 86 E3 82 B9 E3 83 88. The name
// that is neither has 0xFF, no character in code page 932: the codec's mark for that byte,
// as the text view's codec shows it.
const NameCase kNames[] = {
    {"utf8", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.pl", QStringLiteral("テスト.pl")},
    {"cp932", "\x83\x65\x83\x58\x83\x67.pl", QStringLiteral("テスト.pl")},
    {"cp932HalfWidthKana", "\xc3\xbd\xc4.cgi", QStringLiteral("ﾃｽﾄ.cgi")},
    {"neither", "a\xff" "b.pl", QStringLiteral("a") + QString::fromUcs4(U"\U000F00FF") + QStringLiteral("b.pl")},
};

class FileNames : public EditorTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNames, ShowInTheTitlesAndTheRecentList)
{
    ASSERT_TRUE(started);
    EXPECT_EQ(DisplayNameOf(GetParam().bytes), GetParam().shown);
    const std::string path = workDir.file(GetParam().bytes);
    WriteFileBytes(path, "print 1;\n");
    CDocument* document = app->OpenDocumentFile(path.c_str());
    ASSERT_NE(document, nullptr);
    ProcessEvents();

    QMdiSubWindow* window = MainFrame()->MDIGetActive()->GetSubWindow();
    EXPECT_EQ(window->windowTitle(), GetParam().shown);
    window->showNormal();
    MainFrame()->OnUpdateFrameTitle();
    EXPECT_TRUE(MainFrame()->GetMainWindow()->windowTitle().endsWith(QStringLiteral(" - ") + GetParam().shown));

    // The recent-file item, as the File menu shows it when it opens.
    QMenu* file = MainFrame()->GetMenuBar()->actions().constFirst()->menu();
    ASSERT_NE(file, nullptr);
    QMetaObject::invokeMethod(file, "aboutToShow");
    QStringList items;
    for (QAction* action : file->actions())
        items << action->text();
    EXPECT_TRUE(items.filter(GetParam().shown).size() == 1) << items.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(items.filter(QChar(0xFFFD)).isEmpty());
}

TEST_P(FileNames, ShowInTheMessagesThatNameTheFile)
{
    ASSERT_TRUE(started);
    const std::string path = workDir.file(GetParam().bytes);
    WriteFileBytes(path, "print 1;\n");
    CDocument* document = app->OpenDocumentFile(path.c_str());
    ASSERT_NE(document, nullptr);
    ProcessEvents();
    const CString pathName = document->GetPathName();
    const auto expected = [](UINT id, const QString& name) {
        return QString::fromStdString(AfxLoadString(id)).replace(QStringLiteral("%1"), name).toStdString();
    };

    // A file error names the whole path, the save question the file.
    EXPECT_EQ(AfxFileErrorText(CFileException(CFileException::accessDenied, pathName)),
              expected(AFX_IDP_FILE_NONE + CFileException::accessDenied, DisplayNameOf(pathName)));
    Type("#");
    // The save of a read-only file names its path, and the close asks about the file.
    ::chmod(path.c_str(), 0444);
    modal.messageAnswers = {IDOK, IDNO};
    modal.fileAnswers.push_back(std::nullopt);
    Command(ID_FILE_SAVE);
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(modal.MessageBoxes().size(), 2u);
    EXPECT_EQ(QString::fromStdString(modal.MessageBoxes()[0].text),
              DisplayNameOf(pathName) + QString::fromUtf8(" はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです."));
    EXPECT_EQ(modal.MessageBoxes()[1].text, expected(AFX_IDP_ASK_TO_SAVE, GetParam().shown));
    // What the document holds stays the file system's bytes.
    EXPECT_TRUE(pathName.ends_with("/" + GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Names, FileNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

}  // namespace
