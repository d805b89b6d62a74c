/*
 * Runs recovery stores against a temporary folder and checks what is left on disk after writes,
 * removals, full disks, cancelled streams and crashes. Writes are handed to the store's own
 * thread, so the tests call Flush before they look at the folder. Each open store holds a lock
 * file named after its owner, and that lock tells other stores whether the owner still runs.
 * Several stores on one folder, together with EditorElsewhere, play the editors that see one
 * another's files.
 */
#include "document/recovery_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/editor_elsewhere.h"
#include "tests/support/files.h"

namespace {

RecoveryRecord Record(const std::string& path, const std::string& text)
{
    RecoveryRecord record;
    record.path = path;
    record.title = path;
    record.text = text;
    return record;
}

// Hands over header, text and trailer as separate parts, with the text's size already in the
// header; the file is complete only after a Flush.
void Write(RecoveryStore& store, const std::string& name, const RecoveryRecord& record)
{
    store.Write(name, RecoveryHeader(record, record.text.size()), record.text, std::string(RecoveryTrailer()));
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(RecoveryStore, WritesReplaceTheFileForTheUserAloneAndRemovalsTakeIt)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    ASSERT_TRUE(store);
    const std::string name = store->NewFileName();
    // A second call gives another name although nothing has been written under the first.
    EXPECT_NE(store->NewFileName(), name);
    Write(*store, name, Record("/a.pl", "first"));
    Write(*store, name, Record("/a.pl", "second\r\n"));
    store->Flush();
    EXPECT_EQ(ReadFileBytes(dir.file(name)), RecoveryFileBytes(Record("/a.pl", "second\r\n")));
    struct stat info {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0);
    // The mask leaves the permission bits alone; 0600 is read and write for the owner and nothing
    // for the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The lock file and the one file; no temporary file is left.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);

    store->Remove(name);
    store->Flush();
    EXPECT_FALSE(FileExists(dir.file(name)));
    const std::string lock = dir.file(RecoveryLockName(store->Owner()));
    EXPECT_TRUE(FileExists(lock));
    // The lock file outlives the last recovery file and goes with the store itself.
    store.reset();
    EXPECT_FALSE(FileExists(lock));
}

TEST(RecoveryStore, AFullDiskKeepsTheLastWholeFileAndLeavesNothingElse)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    const std::string name = store->NewFileName();
    Write(*store, name, Record("/a.pl", "kept"));
    store->Flush();

    // Nothing here ignores SIGXFSZ: the writer's thread must not die of it.
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. The text of 10000
    // bytes passes 4096 partway through the file.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Write(*store, name, Record("/a.pl", std::string(10000, 'x')));
    // The write must have run before the limit is restored, or it could succeed.
    store->Flush();
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(ReadFileBytes(dir.file(name)), RecoveryFileBytes(Record("/a.pl", "kept")));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);
}

TEST(RecoveryStore, AWriteInPiecesGivesTheWholeFileAndACancelledOneLeavesTheOld)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    const std::string name = store->NewFileName();
    const RecoveryRecord whole = Record("/a.pl", "one\r\ntwo\r\nthree");
    // The header is given size 0 because the length is not known yet; the finished file must still
    // equal one whose header had the true size.
    std::shared_ptr<RecoveryStore::Stream> stream = store->BeginWrite(name, RecoveryHeader(whole, 0));
    // The first seam splits a CR LF and one piece is empty; neither may change the bytes.
    for (const char* piece : {"one\r", "\ntwo\r\n", "", "three"})
        stream->Append(piece);
    stream->Finish(std::string(RecoveryTrailer()));
    store->Flush();
    EXPECT_EQ(ReadFileBytes(dir.file(name)), RecoveryFileBytes(whole));

    stream = store->BeginWrite(name, RecoveryHeader(Record("/a.pl", ""), 0));
    stream->Append("half");
    stream->Cancel();
    store->Flush();
    EXPECT_EQ(ReadFileBytes(dir.file(name)), RecoveryFileBytes(whole));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);

    // A store that ends while a text is still being copied does not wait for the rest.
    stream = store->BeginWrite(name, RecoveryHeader(Record("/a.pl", ""), 0));
    stream->Append("part");
    // The stream is still held here and was neither finished nor cancelled. Afterwards both its
    // temporary file and the lock file are gone.
    store.reset();
    EXPECT_EQ(ReadFileBytes(dir.file(name)), RecoveryFileBytes(whole));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{name});
}

TEST(RecoveryStore, OnlyEditorsThatStoppedAreOfferedAndEachToOneEditor)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    Write(*store, store->NewFileName(), Record("/mine.pl", "x"));
    store->Flush();
    EditorElsewhere running(dir.path(), {Record("/running.pl", "r")});
    EditorElsewhere killed(dir.path(), {Record("/a.pl", "a"), Record("/b.pl", "b")});
    killed.Kill();
    // A write the crash cut short.
    WriteFileBytes(dir.file("." + killed.files[0] + ".tmp"), "Tavix recovery 1\npa");

    // The store's own file is not listed, nor are those of the killed editor.
    EXPECT_EQ(store->RunningEditorsFiles(), running.files);
    // The returned objects hold the claim on the stopped editor, so they must stay alive while the
    // second store looks.
    std::vector<std::unique_ptr<RecoveryStore::Stopped>> stopped = store->StoppedEditors();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0]->Owner(), killed.owner);
    EXPECT_EQ(stopped[0]->Files(), killed.files);
    EXPECT_FALSE(FileExists(dir.file("." + killed.files[0] + ".tmp")));
    // A second editor starting meanwhile finds the stopped one taken.
    std::unique_ptr<RecoveryStore> second = RecoveryStore::Open(dir.path());
    EXPECT_TRUE(second->StoppedEditors().empty());
    // While claimed, the stopped editor's files count as those of a running one.
    EXPECT_TRUE(Has(second->RunningEditorsFiles(), killed.files[0]));

    // Its lock file goes once none of its files is left, not before.
    ::unlink(dir.file(killed.files[0]).c_str());
    // Giving up the claim with one file left keeps the lock file, so the editor can be offered
    // again.
    stopped.clear();
    EXPECT_TRUE(FileExists(dir.file(RecoveryLockName(killed.owner))));
    ::unlink(dir.file(killed.files[1]).c_str());
    // The search itself clears away a lock file that has no recovery files left.
    EXPECT_EQ(store->StoppedEditors().size(), 0u);
    EXPECT_FALSE(FileExists(dir.file(RecoveryLockName(killed.owner))));
}

TEST(RecoveryStore, TheFilesRunningEditorsHaveOpenAreKnownToOthers)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    std::unique_ptr<RecoveryStore> other = RecoveryStore::Open(dir.path());
    int first = 0;
    int second = 0;
    // The address serves as the key: setting a path again under the same key replaces the earlier
    // one, and an empty path withdraws it. The line feed inside a path must not split it in two.
    store->SetOpenFile(&first, "/a.pl");
    store->SetOpenFile(&second, "/b\nc.pl");
    store->SetOpenFile(&first, "/renamed.pl");
    EXPECT_EQ(other->RunningEditorsOpenFiles(), (std::vector<std::string>{"/b\nc.pl", "/renamed.pl"}));
    EXPECT_TRUE(store->RunningEditorsOpenFiles().empty());
    store->SetOpenFile(&second, "");
    EXPECT_EQ(other->RunningEditorsOpenFiles(), std::vector<std::string>{"/renamed.pl"});
    {
        // This editor is still running inside the block, so its path joins the renamed one and
        // makes two.
        EditorElsewhere killed(dir.path(), {}, {"/killed.pl"});
        EXPECT_EQ(other->RunningEditorsOpenFiles().size(), 2u);
    }
    store.reset();
    EXPECT_TRUE(other->RunningEditorsOpenFiles().empty());
}

TEST(RecoveryStore, AFileWhoseLockFileIsGoneBelongsToAStoppedEditor)
{
    TempDir dir;
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(dir.path());
    // Only the recovery file is written, so its owner has to come from the file's name.
    WriteFileBytes(dir.file("1f-2.1.recovery"), RecoveryFileBytes(Record("/a.pl", "a")));
    std::vector<std::unique_ptr<RecoveryStore::Stopped>> stopped = store->StoppedEditors();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0]->Files(), std::vector<std::string>{"1f-2.1.recovery"});
}

TEST(RecoveryStore, ReadingBackRefusesWhatIsNoWholeRecoveryFile)
{
    TempDir dir;
    const std::string whole = RecoveryFileBytes(Record("/a.pl", "text"));
    WriteFileBytes(dir.file("whole"), whole);
    WriteFileBytes(dir.file("cut"), whole.substr(0, whole.size() - 1));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // The link leads to a file that reads back well, so its refusal is due to the link and not to
    // the content.
    ASSERT_EQ(::symlink(dir.file("whole").c_str(), dir.file("link").c_str()), 0);
    ASSERT_TRUE(ReadRecoveryFile(dir.file("whole")));
    EXPECT_EQ(ReadRecoveryFile(dir.file("whole"))->text, "text");
    for (const char* name : {"cut", "folder", "link", "missing"})
        EXPECT_FALSE(ReadRecoveryFile(dir.file(name))) << name;
}

}  // namespace
