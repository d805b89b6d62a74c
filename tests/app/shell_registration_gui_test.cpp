// The file type's entries written at every start, and /Unregister, in the test's own
// data, configuration and templates folders.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <sys/stat.h>

#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "tests/support/desktop_fixture.h"

namespace {

// Starts the program on private folders and compares what it leaves on disk: the desktop entry,
// the icon, the line in mimeapps.list and the template. The ShellEntries tests prepare a list or a
// folder and then call Start, which registers the file type on the way. Whether .pl already
// belongs to another program decides about the list and the template, while the entry is written
// in either case. The Unregistration tests start with /Unregister, which takes the entries away
// and ends without an editor.
constexpr char kEntry[] = "data/applications/Tavix.Document.desktop";
constexpr char kIcon[] = "data/icons/hicolor/32x32/apps/Tavix.Document.png";
constexpr char kTemplate[] = "Templates/CGI Document.pl";
// Has a comment, a second group, an empty line and \r\n ends, so that a change to any line that is
// not ours shows in a comparison of bytes.
constexpr char kOtherLines[] = "# kept\r\n[Added Associations]\r\ntext/html=firefox.desktop;\r\n\r\n[Default Applications]\r\n"
                               "text/html=firefox.desktop;\r\n";

// The shared MIME database's name of the .pl type (application/x-perl today; older
// databases call it text/x-perl, which stays an alias).
std::string PerlType()
{
    // MatchExtension goes by the name alone, so no file x.pl has to exist.
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("x.pl"), QMimeDatabase::MatchExtension).name().toStdString();
}

// No system-wide list speaks for .pl here unless a test writes one.
using ShellEntries = DesktopTest;

TEST_F(ShellEntries, WithPlFreeTheTypeTakesItAndTheTemplateIsMadeAgainOnEveryStart)
{
    Start();
    ASSERT_TRUE(started);
    const std::string entry = ReadFileBytes(configDir.file(kEntry));
    // The line feeds around the searched text make it match a whole line, so that a longer key
    // ending in the same word does not count.
    EXPECT_NE(entry.find("\nName=CGI Document\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"" + programDir.file("tavix-launch") + "\" open %F\n"), std::string::npos);
    // This check and the next want the database's own name at the front of the list and
    // text/x-perl at its end, so desktops that know the type by either name find the entry.
    EXPECT_NE(entry.find("\nMimeType=" + PerlType() + ";"), std::string::npos);
    EXPECT_NE(entry.find(";text/x-perl;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=Tavix.Document\n"), std::string::npos);
    EXPECT_NE(entry.find("\nComment=Tavix MFC ｱﾌﾟﾘｹｰｼｮﾝ\n"), std::string::npos);
    EXPECT_NE(entry.find("\nX-Tavix-Version=1.0.0.1\n"), std::string::npos);
    QFile icon(QStringLiteral(":/res/art/document.png"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    // The icon must be the resource's PNG byte for byte, neither scaled nor encoded again.
    EXPECT_EQ(ReadFileBytes(configDir.file(kIcon)), icon.readAll().toStdString());
    EXPECT_EQ(Mimeapps(), "[Default Applications]\n" + PerlType() + "=Tavix.Document.desktop;\n");
    ASSERT_TRUE(FileExists(configDir.file(kTemplate)));
    // Being empty is what later marks the template as one nobody has written in, which /Unregister
    // may delete.
    EXPECT_EQ(ReadFileBytes(configDir.file(kTemplate)), "");

    // The next start finds the same and leaves the files alone; a template the user wrote in
    // stays theirs.
    struct stat before {};
    ASSERT_EQ(::stat(configDir.file(kEntry).c_str(), &before), 0);
    WriteFileBytes(configDir.file(kTemplate), "#!/usr/bin/perl\n");
    // Calls the registration directly on the files the first start left, with only the template
    // changed in between.
    app->RegisterShellFileTypes(TRUE);
    EXPECT_EQ(ReadFileBytes(configDir.file(kEntry)), entry);
    struct stat after {};
    ASSERT_EQ(::stat(configDir.file(kEntry).c_str(), &after), 0);
    // A file replaced by renaming a new one over it could hold the same bytes but would have
    // another inode, so equal contents alone would not show that the entry was left alone.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Mimeapps(), "[Default Applications]\n" + PerlType() + "=Tavix.Document.desktop;\n");
    EXPECT_EQ(ReadFileBytes(configDir.file(kTemplate)), "#!/usr/bin/perl\n");
}

TEST_F(ShellEntries, ThePlOfAnotherProgramIsLeftAloneWhereverItIsNamed)
{
    // Both lists use the name text/x-perl. Where the database calls the type application/x-perl,
    // the other program's claim must therefore be found under the alias.
    struct Case { std::string list; bool inSystemFolder; };
    const Case cases[] = {
        {std::string(kOtherLines) + "text/x-perl=emacs.desktop;\r\n", false},
        {"[Default Applications]\ntext/x-perl=kate.desktop;\n", true},
    };
    for (const Case& c : cases) {
        const std::string path = c.inSystemFolder ? systemConfig.file("mimeapps.list") : configDir.file("mimeapps.list");
        WriteFileBytes(path, c.list);
        Start();
        ASSERT_TRUE(started);
        EXPECT_TRUE(FileExists(configDir.file(kEntry)));
        EXPECT_EQ(ReadFileBytes(path), c.list);
        // The user's list is read before the system's, so a default written there would override
        // the other program's claim. In the system case no user list may appear at all.
        EXPECT_FALSE(FileExists(configDir.file("mimeapps.list")) && c.inSystemFolder);
        EXPECT_FALSE(FileExists(configDir.file(kTemplate)));
        // Ends this case's program so that Start can run again, and the list is then removed so
        // that it does not speak for .pl in the next case. GoogleTest calls TearDown once more
        // after the body, so it has to bear being run twice.
        TearDown();
        ::unlink(path.c_str());
    }
}

TEST_F(ShellEntries, OurDefaultJoinsTheUsersListWithEveryOtherLineKept)
{
    WriteFileBytes(configDir.file("mimeapps.list"), kOtherLines);
    Start();
    // The added line ends in a bare \n between lines that end in \r\n: the list's own line ends
    // are kept, not taken over.
    EXPECT_EQ(Mimeapps(), std::string("# kept\r\n[Added Associations]\r\ntext/html=firefox.desktop;\r\n\r\n"
                                      "[Default Applications]\r\n" + PerlType() + "=Tavix.Document.desktop;\n"
                                      "text/html=firefox.desktop;\r\n"));
}

TEST_F(ShellEntries, AListKeptElsewhereThroughASymlinkIsWrittenThereWithItsMode)
{
    WriteFileBytes(configDir.file("dotfiles-mimeapps.list"), kOtherLines);
    ::chmod(configDir.file("dotfiles-mimeapps.list").c_str(), 0600);
    // The link's target is relative and so is looked up from the folder of the link, not from the
    // working folder.
    ASSERT_EQ(::symlink("dotfiles-mimeapps.list", configDir.file("mimeapps.list").c_str()), 0);
    Start();
    struct stat link {}, target {};
    ASSERT_EQ(::lstat(configDir.file("mimeapps.list").c_str(), &link), 0);
    // Renaming a new list onto this path would put a plain file where the link was. lstat looks at
    // the link itself and stat at the file behind it, which must also keep its mode 0600.
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(::stat(configDir.file("dotfiles-mimeapps.list").c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFileBytes(configDir.file("dotfiles-mimeapps.list")).find("=Tavix.Document.desktop;"), std::string::npos);
}

TEST_F(ShellEntries, AListThatCannotBeParsedIsNotTouchedAndEndsTheRegistration)
{
    // The last line is neither a header, a comment nor a key with a value, so the list has no
    // reading that could be written back. The desktop entry does not depend on the list and is
    // there all the same; the template does and is not made.
    const std::string corrupt = "[Default Applications]\ntext/html=firefox.desktop;\n<<< merge conflict\n";
    WriteFileBytes(configDir.file("mimeapps.list"), corrupt);
    Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(FileExists(configDir.file(kEntry)));
    EXPECT_EQ(Mimeapps(), corrupt);
    EXPECT_FALSE(FileExists(configDir.file(kTemplate)));
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(ShellEntries, ADataFolderThatCannotBeWrittenGivesNoEntryAndANormalStart)
{
    // A file where the data folder should be: nothing can be made below it, also for root.
    WriteFileBytes(configDir.file("data"), "");
    Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(modal.calls.empty());
    // The list lies outside the data folder and could have been written. It must not be, since it
    // would name a desktop entry that does not exist.
    EXPECT_FALSE(FileExists(configDir.file("mimeapps.list")));
    EXPECT_FALSE(FileExists(configDir.file(kTemplate)));
}

class Unregistration : public ShellEntries {
protected:
    // Puts a profile in place, runs /Unregister with any further arguments and expects that no
    // editor came up. Tests that let a message box appear must queue its answer before the call.
    void Unregister(std::vector<std::string> extra = {})
    {
        WriteFileBytes(configDir.file("Tavix.INI"), "[Recent File List]\r\nFile1=/x.pl\r\n");
        std::vector<std::string> args{"/Unregister"};
        args.insert(args.end(), extra.begin(), extra.end());
        Start(args);
        EXPECT_FALSE(started);
        EXPECT_TRUE(Documents().empty());
        // Called by hand since the program did not start. A profile could be written back on the
        // way out, which the check for Tavix.INI in the first test would show.
        app->ExitInstance();
    }
    std::vector<CString> Messages() const
    {
        std::vector<CString> texts;
        for (const ModalCall& call : modal.MessageBoxes())
            texts.push_back(call.text);
        return texts;
    }
    const CString done = "System registry entries have been removed and the INI file (if any) was deleted.";
};

TEST_F(Unregistration, RemovesOurEntriesTheEmptyTemplateAndTheProfile)
{
    WriteFileBytes(configDir.file("mimeapps.list"), kOtherLines);
    modal.messageAnswers = {IDOK};
    Unregister();
    EXPECT_EQ(Messages(), std::vector<CString>{done});
    EXPECT_FALSE(FileExists(configDir.file(kEntry)));
    EXPECT_FALSE(FileExists(configDir.file(kIcon)));
    EXPECT_FALSE(FileExists(configDir.file(kTemplate)));
    // The list is back to its exact bytes, \r\n ends included.
    EXPECT_EQ(Mimeapps(), kOtherLines);
    // Not written again at exit either.
    EXPECT_FALSE(FileExists(configDir.file("Tavix.INI")));
}

TEST_F(Unregistration, LeavesAnotherProgramsPlAndAWrittenTemplate)
{
    const std::string list = std::string(kOtherLines) + "text/x-perl=emacs.desktop;\r\n";
    WriteFileBytes(configDir.file("mimeapps.list"), list);
    WriteFileBytes(configDir.file(kTemplate), "");
    modal.messageAnswers = {IDOK};
    Unregister();
    EXPECT_EQ(Messages(), std::vector<CString>{done});
    EXPECT_EQ(Mimeapps(), list);
    // The template stays although it is empty: with .pl in another program's hands, emptiness
    // alone does not make the file ours to delete.
    EXPECT_TRUE(FileExists(configDir.file(kTemplate)));
    EXPECT_FALSE(FileExists(configDir.file(kEntry)));
}

TEST_F(Unregistration, KeepsAWrittenTemplateEvenWhenPlWasOurs)
{
    WriteFileBytes(configDir.file(kTemplate), "#!/usr/bin/perl\n");
    modal.messageAnswers = {IDOK};
    Unregister();
    EXPECT_EQ(ReadFileBytes(configDir.file(kTemplate)), "#!/usr/bin/perl\n");
    // There was no list before, so the header left behind shows that this start first wrote our
    // default and then took its line out again. The emptied group stays.
    EXPECT_EQ(Mimeapps(), "[Default Applications]\n");
}

TEST_F(Unregistration, AProfileThatCannotBeRemovedIsReportedAndEmbeddingShowsNothing)
{
    // A folder in the profile's place cannot be unlinked.
    ::mkdir(configDir.file("Tavix.INI").c_str(), 0700);
    // A file inside keeps the folder from being removed as an empty one, so the failure does not
    // hang on which call is used.
    WriteFileBytes(configDir.file("Tavix.INI/x"), "");
    modal.messageAnswers = {IDOK};
    Start({"/Unregister"});
    EXPECT_EQ(Messages(), std::vector<CString>{"Not all of the system registry entries (or INI file) were removed."});
    TearDown();

    // Forgets the box of the first run, so that the check for no calls below speaks of the second
    // run alone.
    modal.calls.clear();
    // The profile still cannot be removed here, yet nothing is shown. The desktop entry is gone
    // all the same, so /Embedding silences the messages and not the work.
    Start({"/Unregister", "/Embedding"});
    EXPECT_FALSE(started);
    EXPECT_TRUE(modal.calls.empty());
    EXPECT_FALSE(FileExists(configDir.file(kEntry)));
}

}  // namespace
