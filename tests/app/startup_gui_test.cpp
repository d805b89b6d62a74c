// Start-up actions, the recent-file list, the profile and shut-down, through a whole editor.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "platform/document.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

namespace {

class StartWithoutArguments : public EditorTest {};

TEST_F(StartWithoutArguments, OneEmptyDocumentTitledTavix1AndTheWindowShown)
{
    ASSERT_TRUE(started);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0]->GetTitle(), "Tavix1");
    EXPECT_EQ(Documents()[0]->GetView()->GetWindowText(), "");
    EXPECT_TRUE(MainFrame()->GetMainWindow()->isVisible());
    // The recorder has seen neither a message box nor a dialog.
    EXPECT_TRUE(modal.calls.empty());
}

// The start takes 1 and the first new document takes 2. Closing that one does not give its number
// back, so the next is 3 although only one other document is open.
TEST_F(StartWithoutArguments, NewDocumentsAreNumberedFromACounterThatOnlyGrows)
{
    Command(ID_FILE_NEW);
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_EQ(Documents()[1]->GetTitle(), "Tavix2");
    Command(ID_FILE_CLOSE);   // closes Tavix2, the active one
    Command(ID_FILE_NEW);
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_EQ(Documents()[1]->GetTitle(), "Tavix3");
}

class StartWithFile : public EditorTest {
protected:
    void SetUp() override
    {
        // Written before the base SetUp, because the editor opens the file while it starts.
        WriteFileBytes(fileDir.file("a.pl"), "print 1;\n");
        // The second file is never written, so an attempt to open it would not go unnoticed: the
        // document count or the start itself would give it away.
        arguments = {fileDir.file("a.pl"), fileDir.file("second.pl")};
        EditorTest::SetUp();
    }
    TempDir fileDir;
};

TEST_F(StartWithFile, OpensOnlyTheFirstFileAndPutsItInTheRecentList)
{
    ASSERT_TRUE(started);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0]->GetTitle(), "a.pl");
    // The file has a bare line feed, but the view hands its text out with CR LF.
    EXPECT_EQ(Documents()[0]->GetView()->GetWindowText(), "print 1;\r\n");
    ASSERT_FALSE(app->GetRecentFileList()->Entries().empty());
    // The title is the bare file name, while the list keeps the full path.
    EXPECT_EQ(app->GetRecentFileList()->Entries()[0], fileDir.file("a.pl"));
}

TEST_F(StartWithFile, OpeningTheSameFileAgainActivatesItsWindow)
{
    // A new document takes the focus away from a.pl, so that its coming back can be seen.
    Command(ID_FILE_NEW);
    ASSERT_EQ(Documents().size(), 2u);
    CDocument* again = app->OpenDocumentFile(fileDir.file("a.pl").c_str());
    EXPECT_EQ(again, Documents()[0]);
    EXPECT_EQ(Documents().size(), 2u);
    EXPECT_EQ(ActiveDocument(), Documents()[0]);
}

// A missing file is named by its full path, however it was given.
class StartWithMissingFile : public EditorTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        const std::string given = GetParam();
        // The temporary folder is not known when the parameters are listed, so a leading slash is
        // swapped for the folder here: "/missing.pl" becomes missing.pl inside workDir, as a full
        // path. The other forms go in unchanged.
        arguments = {given.front() == '/' ? workDir.file(given.substr(1)) : given};
        // Answers the one message box that the failed start brings up.
        modal.messageAnswers = {IDOK};
        EditorTest::SetUp();
    }
};

TEST_P(StartWithMissingFile, ReportsTheFileErrorByItsFullPathAndEndsWithStatusOne)
{
    EXPECT_FALSE(started);
    EXPECT_EQ(app->m_nExitCode, 1);
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    // The expected path is the same for every form: "gone/../missing.pl", for example, must be
    // reported with its dots resolved.
    EXPECT_EQ(modal.calls[0].text, workDir.file("missing.pl") + " が見つかりません。");
    EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(Documents().empty());
    // The main frame exists by the time the file fails, but it must not have been shown.
    EXPECT_FALSE(MainFrame()->GetMainWindow()->isVisible());
}

// "/name" stands for the name in the working folder given from the root.
INSTANTIATE_TEST_SUITE_P(AsGiven, StartWithMissingFile,
                         ::testing::Values("/missing.pl", "missing.pl", "./missing.pl", "gone/../missing.pl",
                                           ".//missing.pl"));

class StartEmbedded : public EditorTest {
protected:
    void SetUp() override
    {
        arguments = {"/Embedding"};
        EditorTest::SetUp();
    }
};

// The flag holds back the splash only; the empty document is made as in a start without arguments.
TEST_F(StartEmbedded, IsANormalStartWithAnEmptyDocument)
{
    ASSERT_TRUE(started);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0]->GetTitle(), "Tavix1");
}

// The recent-file list through the profile: 17 files, reopening, and what the profile holds.
class RecentFiles : public EditorTest {
protected:
    std::string OpenNumbered(int number)
    {
        std::string path = files.file("f" + std::to_string(number) + ".pl");
        WriteFileBytes(path, "x\n");
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
        ProcessEvents();
        return path;
    }
    TempDir files;
};

TEST_F(RecentFiles, SeventeenthFilePushesTheOldestOutAndReopeningMovesToTop)
{
    for (int number = 1; number <= 17; ++number)
        OpenNumbered(number);
    // A reference to the live list, so the checks further down see the changes made by later
    // commands.
    const auto& entries = app->GetRecentFileList()->Entries();
    // Of 17 files the list keeps 16, newest first: f17 down to f2, with f1 pushed out.
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries.front(), files.file("f17.pl"));
    EXPECT_EQ(entries.back(), files.file("f2.pl"));

    // The third entry is already open: choosing it brings its window up.
    Command(ID_FILE_MRU_FILE1 + 2);
    // Offset 2 is the third entry: f17, f16, f15.
    EXPECT_EQ(ActiveDocument()->GetPathName(), files.file("f15.pl"));

    // Once closed, choosing it opens it again and moves it to the top.
    Command(ID_FILE_CLOSE);
    // The same command has to reach f15 again, so bringing its window up must not have moved it in
    // the list. Opening it does: the order becomes f15, f17, f16, f14 and so on, still 16 entries.
    Command(ID_FILE_MRU_FILE1 + 2);
    EXPECT_EQ(ActiveDocument()->GetPathName(), files.file("f15.pl"));
    EXPECT_EQ(entries.front(), files.file("f15.pl"));
    EXPECT_EQ(entries[1], files.file("f17.pl"));
    EXPECT_EQ(entries.size(), 16u);
}

TEST_F(RecentFiles, ProfileHoldsOneKeyPerEntryAndPreviewPagesOnlyWhenSet)
{
    OpenNumbered(1);
    OpenNumbered(2);
    // With zero pages the Settings section is left out, so the whole file can be compared below.
    app->m_nNumPreviewPages = 0;
    app->SaveStdProfileSettings();
    std::string profile = ReadFileBytes(configDir.file("Tavix.INI"));
    // File1 is the newest entry, so f2 comes before f1. Lines end in CR LF.
    EXPECT_EQ(profile, "[Recent File List]\r\nFile1=" + files.file("f2.pl") + "\r\nFile2=" + files.file("f1.pl") + "\r\n");

    app->m_nNumPreviewPages = 2;
    app->SaveStdProfileSettings();
    profile = ReadFileBytes(configDir.file("Tavix.INI"));
    EXPECT_NE(profile.find("[Settings]\r\nPreviewPages=2\r\n"), std::string::npos);
}

TEST_F(RecentFiles, EntryWhoseFileIsGoneReportsAndStays)
{
    std::string path = OpenNumbered(1);
    // While the document is open, choosing the entry would just activate its window and the
    // missing file would not be noticed.
    Command(ID_FILE_CLOSE);
    ::remove(path.c_str());
    modal.messageAnswers = {IDOK};
    Command(ID_FILE_MRU_FILE1);
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.calls.back().text, path + " が見つかりません。");
    // A failed open does not remove the entry.
    ASSERT_EQ(app->GetRecentFileList()->Entries().size(), 1u);
}

// In menu text a single ampersand marks the access key, so "&1 " makes 1 the key of the first
// entry, and one inside a name is doubled to show as itself: a&b.pl becomes a&&b.pl.
TEST_F(RecentFiles, MenuTextDoublesAmpersandsAndNumbersFromOne)
{
    std::string path = files.file("a&b.pl");
    WriteFileBytes(path, "");
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    std::string text = app->GetRecentFileList()->MenuText(0);
    EXPECT_EQ(text.substr(0, 3), "&1 ");
    EXPECT_NE(text.find("a&&b.pl"), std::string::npos);
}

class ProfileAtStart : public EditorTest {
protected:
    void SetUp() override
    {
        // The numbering has a gap, with File1 and File3 but no File2, and the list stands between
        // two other sections. It is written before the base SetUp because the profile is read at
        // start.
        WriteFileBytes(configDir.file("Tavix.INI"),
                       "[Other]\r\nKeep=1\r\n[Recent File List]\r\nFile1=/x/one.pl\r\nFile3=/x/three.pl\r\n"
                       "[Settings]\r\nPreviewPages=2\r\n");
        EditorTest::SetUp();
    }
};

TEST_F(ProfileAtStart, IsReadAndRewrittenWithTheSectionWholeAndOtherSectionsKept)
{
    const auto& entries = app->GetRecentFileList()->Entries();
    // The gap does not end the reading: File3 is found and becomes the second entry.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "/x/one.pl");
    EXPECT_EQ(entries[1], "/x/three.pl");
    EXPECT_EQ(app->m_nNumPreviewPages, 2);
    app->SaveStdProfileSettings();
    // The old list section is taken out and written anew at the end, so it now follows Settings.
    // The entries are numbered without a gap, and File3 becomes File2; a File3 left behind would
    // come back as a duplicate at the next start.
    EXPECT_EQ(ReadFileBytes(configDir.file("Tavix.INI")),
              "[Other]\r\nKeep=1\r\n[Settings]\r\nPreviewPages=2\r\n"
              "[Recent File List]\r\nFile1=/x/one.pl\r\nFile2=/x/three.pl\r\n");
}

// Closing the main window: a question for every modified document, Cancel keeps everything.
class ShutDown : public EditorTest {};

TEST_F(ShutDown, CancelAtTheSecondQuestionKeepsBothDocumentsOpen)
{
    Command(ID_FILE_NEW);
    ASSERT_EQ(Documents().size(), 2u);
    for (CTavixDoc* document : Documents()) {
        // Typing into the view marks the document as modified, without which no question would be
        // asked.
        document->GetView()->GetEditCtrl()->ReplaceSelection("x");
        ASSERT_TRUE(document->IsModified());
    }
    // Given in the order of the questions: No for Tavix1, then Cancel for Tavix2.
    modal.messageAnswers = {IDNO, IDCANCEL};
    Command(ID_APP_EXIT);
    auto boxes = modal.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Tavix1 への変更を保存しますか？");
    EXPECT_EQ(boxes[1].text, "Tavix2 への変更を保存しますか？");
    EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // Tavix1 stays open although it was answered with No, so no document may be closed until every
    // question has been answered.
    EXPECT_EQ(Documents().size(), 2u);
    EXPECT_TRUE(MainFrame()->GetMainWindow()->isVisible());
}

TEST_F(ShutDown, ClosesEveryDocumentOldestFirstEachWritingTheSettings)
{
    Command(ID_FILE_NEW);
    // The two documents get different extensions, so the settings file shows which of them wrote
    // last. Had the older one been last, "cgi" would stand there.
    Documents()[0]->m_strExtension = "cgi";
    Documents()[1]->m_strExtension = "txt";
    Command(ID_APP_EXIT);
    EXPECT_TRUE(Documents().empty());
    // The newest document writes last, so its values are the ones the next start reads.
    std::string settings = ReadFileBytes(programDir.file("Tavixpad.CFG"));
    // Eight characters cover the first two lines: "1" with CR LF is three, "txt" with CR LF is
    // five.
    EXPECT_EQ(settings.substr(0, 8), "1\r\ntxt\r\n");
}

}  // namespace

namespace {

// Open while no document is active is the application's: its own dialog, into a new window.
class OpenWithoutDocument : public EditorTest {};

TEST_F(OpenWithoutDocument, AsksWithTheApplicationsDialogAndOpensIntoANewWindow)
{
    // Closes the empty document from the start, so that the command goes to the application and
    // not to a document.
    Command(ID_FILE_CLOSE);
    ASSERT_TRUE(Documents().empty());
    WriteFileBytes(workDir.file("x.pl"), "1\n");
    modal.fileAnswers = {CString(workDir.file("x.pl"))};
    Command(ID_FILE_OPEN);
    ASSERT_EQ(modal.calls.size(), 1u);
    const FileDialogRequest& request = modal.calls[0].request;
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.title, "開く");
    // Pairs of label and pattern separated by bars, with a double bar at the end.
    EXPECT_EQ(request.filter, "CGI Files (*.pl)|*.pl|すべてのﾌｧｲﾙ (*.*)|*.*||");
    EXPECT_EQ(request.defaultExtension, "pl");
    EXPECT_TRUE(request.fileMustExist);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0]->GetTitle(), "x.pl");
    EXPECT_EQ(ActiveDocument(), Documents()[0]);
}

}  // namespace

namespace {

class ProfileFolder : public EditorTest {};

TEST_F(ProfileFolder, IsMadeWhenTheAccountHasNoneYet)
{
    // Two levels are missing, "new" and "config" inside it, so making just the last folder would
    // not be enough.
    std::string folder = configDir.file("new/config");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // The editor is already running when the variable changes, so the folder must be looked up at
    // the time of saving.
    app->SaveStdProfileSettings();
    EXPECT_TRUE(FileExists(folder + "/Tavix.INI"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace

namespace {

class ProfileNames : public EditorTest {};

// One entry a line: a line break would split a name into another; blanks at either end
// and quotes around a name come back as they were.
TEST_F(ProfileNames, LineBreaksAreLeftOutAndBlanksAndQuotesComeBack)
{
    const std::vector<std::string> kept = {" /x/lead.pl", "/x/trail.pl\t", "\"/x/quoted.pl\"", "/x/plain.pl"};
    // These names are refused as a whole, not shortened: the list below holds just the four kept
    // names.
    for (const char* broken : {"/x/a\nb.pl", "/x/c\rd.pl", "/x/e\r\nf.pl"})
        app->AddToRecentFileList(broken);
    // Each name added goes to the top, so adding them in reverse leaves the list in the order of
    // kept.
    for (auto name = kept.rbegin(); name != kept.rend(); ++name)
        app->AddToRecentFileList(*name);
    EXPECT_EQ(app->GetRecentFileList()->Entries(), kept);

    app->SaveStdProfileSettings();
    const std::string profile = ReadFileBytes(configDir.file("Tavix.INI"));
    // A name with a blank or a quote at its ends gets an extra pair of quotes, and reading takes
    // one pair off. Without it the quoted name would lose its own quotes and the others their
    // blanks. The plain name needs none.
    EXPECT_EQ(profile, "[Recent File List]\r\nFile1=\" /x/lead.pl\"\r\nFile2=\"/x/trail.pl\t\"\r\n"
                       "File3=\"\"/x/quoted.pl\"\"\r\nFile4=/x/plain.pl\r\n");
    // Loading replaces the list and does not add to it: four entries are expected afterwards, not
    // eight.
    app->LoadStdProfileSettings(16);
    EXPECT_EQ(app->GetRecentFileList()->Entries(), kept);
}

struct UnreadableProfile {
    const char* what;
    // Creates the unreadable thing at the given path. A failed assertion inside leaves this
    // function only, so the caller checks with stat() that something is there.
    std::function<void(const std::string&)> make;
};

// A profile that is there but cannot be read reads as empty, never blocks, and is left
// as it is at exit: rewriting it would drop whatever else it holds.
TEST_F(ProfileNames, ProfileThatCannotBeReadIsNotRewritten)
{
    const std::string path = configDir.file("Tavix.INI");
    // Just over 1 MiB, nearly all of it one comment line, with a real key in front that a rewrite
    // could lose.
    const std::string big = "[Other]\r\nKeep=1\r\n" + std::string(1024 * 1024, ';') + "\r\n";
    const UnreadableProfile cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
        {"over the bound", [&](const std::string& p) { WriteFileBytes(p, big); }},
    };
    for (const UnreadableProfile& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, be it a file or a folder; mkfifo() and mkdir() fail
        // on a path that is taken.
        std::filesystem::remove_all(path);
        c.make(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // An ordinary open of a FIFO for reading waits for a writer, and there is none, so a
        // careless read would hang here.
        app->LoadStdProfileSettings(16);
        EXPECT_TRUE(app->GetRecentFileList()->Entries().empty());
        // Gives the save something new to write, so that leaving the profile alone is a decision
        // and not just a lack of changes.
        app->AddToRecentFileList("/x/new.pl");
        app->SaveStdProfileSettings();
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // The same inode means the entry was not replaced by a new file, even one with equal
        // contents.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Reading the FIFO back would block and a folder has no bytes to read, so contents are
        // compared for the regular file alone.
        if (S_ISREG(after.st_mode)) {
            // Compared inside EXPECT_TRUE, so that a failure does not print a megabyte of text.
            EXPECT_TRUE(ReadFileBytes(path) == big);
        }
    }
    std::filesystem::remove_all(path);
}

}  // namespace
