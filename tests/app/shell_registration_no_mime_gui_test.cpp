// The file type's registration where the shared MIME database has no data: the process's
// data folders name none from its start, before Qt first looks for them.
#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <cstdlib>
#include <sys/stat.h>

#include "app/tavix_app.h"
#include "tests/support/desktop_fixture.h"

namespace {

const TempDir& NoMimeData()
{
    static const TempDir folder;
    return folder;
}

// Before main: the MIME database is read once, at its first use.
const bool kNoMimeData = [] {
    ::setenv("XDG_DATA_DIRS", NoMimeData().path().c_str(), 1);
    return true;
}();

constexpr char kEntry[] = "data/applications/Tavix.Document.desktop";

using NoMimeDatabase = DesktopTest;

TEST_F(NoMimeDatabase, RegistersNothingAndLeavesTheUsersListAlone)
{
    ASSERT_TRUE(kNoMimeData);
    if (QMimeDatabase().mimeTypeForFile(QStringLiteral("x.pl"), QMimeDatabase::MatchExtension).isValid())
        GTEST_SKIP() << "this machine's Qt carries MIME data of its own, so the type is never invalid";
    const std::string list = "[Default Applications]\ntext/html=firefox.desktop;\n";
    WriteFileBytes(configDir.file("mimeapps.list"), list);
    Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(Mimeapps(), list);
    EXPECT_FALSE(FileExists(configDir.file(kEntry)));
    EXPECT_FALSE(FileExists(configDir.file("Templates/CGI Document.pl")));
    EXPECT_TRUE(modal.calls.empty());
}

TEST_F(NoMimeDatabase, UnregisterRemovesTheEmptyKeyAnEarlierVersionWroteAndKeepsTheRest)
{
    WriteFileBytes(configDir.file("mimeapps.list"),
                   "[Default Applications]\ntext/html=firefox.desktop;\n=Tavix.Document.desktop;\n=other.desktop;\n");
    for (const char* folder : {"data", "data/applications"})
        ::mkdir(configDir.file(folder).c_str(), 0700);
    WriteFileBytes(configDir.file(kEntry), "[Desktop Entry]\nMimeType=;\n");
    Start({"/Unregister", "/Embedding"});
    EXPECT_FALSE(started);
    EXPECT_EQ(Mimeapps(), "[Default Applications]\ntext/html=firefox.desktop;\n=other.desktop;\n");
    EXPECT_FALSE(FileExists(configDir.file(kEntry)));
    app->ExitInstance();
}

}  // namespace
