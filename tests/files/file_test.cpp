/*
 * Checks CFile against real files in a temporary folder: which cause each failed open, write or
 * close gives, that every byte passes unchanged, and that a save leaves either the whole old file
 * or the whole new one. A test sets up a file, saves through SaveByteByByte or a CFile of its own,
 * then compares the bytes and the folder's listing, so that a stray temporary file shows as well.
 * Failures come from SetFileFaults, from a file-size limit set in a forked child, or from a small
 * mounted file system. The faults are state shared by the whole process, so they are set just
 * before a save and cleared after it. Forked children also hold locks, feed a FIFO and get killed
 * in the middle of a save.
 */
#include "files/file.h"
#include "files/file_faults.h"
#include "files/write_journal.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Every byte value, repeated, so that a dropped, doubled or translated byte shows.
std::string PatternBytes(size_t size)
{
    // The result depends on the size alone, and a shorter pattern is the start of a longer one.
    // Tests that need old and new bytes to differ at every position therefore cut some bytes off
    // the front of one of them.
    std::string bytes(size, '\0');
    // Multiplying by 7, an odd number, takes 256 steps to come round, and i / 251 shifts the run
    // by one every 251 bytes, so neighbouring blocks of 256 differ: byte 0 is 0, byte 1 is 7, byte
    // 256 is (1792 + 1) & 0xFF = 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The flags of a save. Without modeCreate, modeWrite alone is the trial write of the tests below,
// which opens an existing file and changes nothing.
constexpr UINT createBinary = CFile::modeCreate | CFile::modeWrite | CFile::typeBinary;
constexpr UINT readBinary = CFile::modeRead | CFile::typeBinary;

// Saves bytes one at a time, as the document does; the cause of a failure, or 0.
int SaveByteByByte(const std::string& path, const std::string& bytes)
{
    // The constructor, Write and Close can each throw, and all three end in the same catch. By
    // then unwinding has destroyed the CFile without a completed Close, so the save counts as
    // abandoned.
    try {
        CFile file(path, createBinary);
        for (char byte : bytes)
            file.Write(&byte, 1);
        file.Close();
    } catch (const CFileException& error) {
        return error.m_cause;
    }
    // Children hand this result on as their exit status, where 0 has to mean a completed save and
    // only the low 8 bits of a cause survive.
    return 0;
}

void WriteAll(CFile& file, const std::string& bytes)
{
    // One call for all the bytes; the count is a UINT, so the string has to stay below 4 GiB.
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Runs a child that holds path open with flags until told to go; the parent gets 'ready'.
class LockingChild {
public:
    // Returns only after the child has reported, so the file is already held, or the open has
    // already failed, when the caller goes on. Both pipes must exist before the fork for the two
    // processes to share them.
    LockingChild(const std::string& path, UINT flags)
    {
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            close(toParent[0]);
            // The child must drop its own copy of the write end. With that copy open, its read
            // below would never see the end of the pipe and the destructor would wait for ever.
            close(toChild[1]);
            CFile file;
            // The result of the open goes to the parent as one letter; after that the child blocks
            // in read, still holding the file.
            char signal = file.Open(path, flags) ? 'y' : 'n';
            (void)!write(toParent[1], &signal, 1);
            (void)!read(toChild[0], &signal, 1);
            // Abort and not Close, so that a child that opened the file for a save leaves the old
            // bytes in place.
            file.Abort();
            // Leaves without running the exit handlers or flushing the output buffers that the
            // child copied from the test process.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies early ends the pipe; the read then
        // returns nothing and signal keeps its 'n'.
        close(toParent[1]);
        close(toChild[0]);
        m_goPipe = toChild[1];
        char signal = 'n';
        (void)!read(toParent[0], &signal, 1);
        close(toParent[0]);
        m_holding = signal == 'y';
    }
    // Closing the pipe is the signal to go: the child's read returns at the end of the pipe, with
    // no byte sent. Waiting for the child means its hold on the file is gone before the next case
    // opens the same path.
    ~LockingChild()
    {
        close(m_goPipe);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    // False when the child could not open the file or died before it answered; tests assert it
    // first, since a refusal in the parent would prove nothing otherwise.
    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    // The write end of the pipe to the child, kept open for as long as the child is to hold the
    // file.
    int m_goPipe = -1;
    bool m_holding = false;
};

// Gives each test two empty folders. They are separate so that a listing of folder shows only what
// a save leaves beside the file, never a journal.
class FileTest : public ::testing::Test {
protected:
    // The journals of in-place writes stay in the test's own folder.
    void SetUp() override { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }
    // Runs after a failed ASSERT too, so faults left set by one test do not reach the next.
    void TearDown() override { ClearFileFaults(); }
    TempDir folder;
    TempDir state;
};

// The errno alone does not settle the cause: ENOENT is fileNotFound when the folder exists and
// badPath when the folder itself is missing, so ErrnoToCause needs the path as well. A relative
// name without a folder part counts as lying in an existing folder.
TEST(FileErrnoTest, EachErrnoGivesItsCause)
{
    TempDir folder;
    const std::string inFolder = folder.file("missing.txt");
    const std::string inMissingFolder = folder.file("no-such-folder/missing.txt");
    struct Case {
        int osError;
        std::string path;
        int cause;
    } cases[] = {
        {ENOENT, inFolder, CFileException::fileNotFound},
        {ENOENT, "relative-missing.txt", CFileException::fileNotFound},
        {ENOENT, inMissingFolder, CFileException::badPath},
        {ENOTDIR, inFolder, CFileException::badPath},
        {ENAMETOOLONG, inFolder, CFileException::badPath},
        {EACCES, inFolder, CFileException::accessDenied},
        {EPERM, inFolder, CFileException::accessDenied},
        {EISDIR, inFolder, CFileException::accessDenied},
        {EROFS, inFolder, CFileException::accessDenied},
        {EMFILE, inFolder, CFileException::tooManyOpenFiles},
        {ENFILE, inFolder, CFileException::tooManyOpenFiles},
        {ENOSPC, inFolder, CFileException::diskFull},
        {EDQUOT, inFolder, CFileException::diskFull},
        {EFBIG, inFolder, CFileException::diskFull},
        {EIO, inFolder, CFileException::hardIO},
        {EINVAL, inFolder, CFileException::generic},
        {EAGAIN, inFolder, CFileException::generic},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileException::ErrnoToCause(c.osError, c.path), c.cause)
            << strerror(c.osError) << " for " << c.path;
    }
}

// Each case must report its cause, give the path back exactly as it was passed, and leave the
// folder as it was. The 300-letter name is over the usual limit of 255 bytes for a name, which
// counts as a bad path and not as a missing file.
TEST_F(FileTest, FailedOpensGiveTheCauseAndTheGivenPathAndChangeNothing)
{
    std::filesystem::create_directory(folder.file("sub"));
    WriteFileBytes(folder.file("plain.txt"), "plain");
    // Taken once, before the cases; since no case may change the folder, the same listing serves
    // for all of them.
    const std::vector<std::string> before = FolderEntries(folder.path());
    struct Case {
        const char* what;
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {"missing file, read", folder.file("missing.txt"), readBinary, CFileException::fileNotFound},
        {"missing file, trial write", folder.file("missing.txt"), CFile::modeWrite | CFile::typeBinary,
         CFileException::fileNotFound},
        {"missing folder, read", folder.file("nowhere/a.txt"), readBinary, CFileException::badPath},
        {"missing folder, save", folder.file("nowhere/a.txt"), createBinary, CFileException::badPath},
        {"file as folder, save", folder.file("plain.txt/a.txt"), createBinary, CFileException::badPath},
        {"name too long, read", folder.file(std::string(300, 'n')), readBinary, CFileException::badPath},
        {"name too long, save", folder.file(std::string(300, 'n')), createBinary, CFileException::badPath},
        {"folder, read", folder.file("sub"), readBinary, CFileException::accessDenied},
        {"folder, trial write", folder.file("sub"), CFile::modeWrite | CFile::typeBinary,
         CFileException::accessDenied},
        {"folder, save", folder.file("sub"), createBinary, CFileException::accessDenied},
        {"folder with slash, save", folder.file("sub/"), createBinary, CFileException::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path, c.flags, &error));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_EQ(error.m_strFileName, c.path);
        EXPECT_EQ(FolderEntries(folder.path()), before);
        // A save to "sub/" could also leave something inside the folder it names, so that one is
        // looked into as well.
        EXPECT_TRUE(FolderEntries(folder.file("sub")).empty());
    }
    // The constructor has no way to return false, so it reports the same cause and path by
    // throwing.
    try {
        CFile file(folder.file("missing.txt"), readBinary);
        FAIL() << "the constructor opened a missing file";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(error.m_strFileName, folder.file("missing.txt"));
    }
}

TEST_F(FileTest, BinaryReadingPassesEveryByte)
{
    // Holds what a text mode would change: a CR LF pair, 0x1A, which old text modes take for the
    // end of the file, and a lone CR at the very end. The length, 2 * bufferSize + 8, makes the
    // reading cross buffer borders and end inside a buffer.
    const std::string bytes = "a\r\n\x1a" + PatternBytes(2 * CFile::bufferSize + 3) + "\r";
    WriteFileBytes(folder.file("in.bin"), bytes);
    CFile file(folder.file("in.bin"), CFile::modeRead | CFile::typeBinary);
    char head[5] = {};
    ASSERT_EQ(file.Read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "a\r\n\x1a");
    // Goes on after the 4 bytes already read, so bytes that the first Read left in the buffer must
    // not be lost. SIZE_MAX is a bound that no file reaches.
    EXPECT_EQ(file.ReadToEnd(SIZE_MAX).value(), bytes.substr(4));
    // At the end of the file Read gives 0 and does not throw.
    EXPECT_EQ(file.Read(head, 4), 0u);
    file.Close();
}

TEST_F(FileTest, WritingPassesEveryByte)
{
    CFile file(folder.file("out.txt"), createBinary);
    // A bare LF must not gain a CR, and the CR LF must not gain a second one.
    WriteAll(file, "a\nb\r\n\x1a");
    file.Close();
    EXPECT_EQ(ReadFileBytes(folder.file("out.txt")), "a\nb\r\n\x1a");
}

// Replacing a file needs write permission on the folder only, so the system itself would let a
// read-only file be replaced. The save must therefore look at the file's own bits and refuse.
TEST_F(FileTest, ReadOnlyByPermissionBitsRefusesWritingAndKeepsTheBytes)
{
    const std::string path = folder.file("locked.txt");
    WriteFileBytes(path, "keep me\n");
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(CFile::HasNoWriteBits(path));
    for (UINT flags : {createBinary, UINT(CFile::modeWrite | CFile::typeBinary)}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path, flags, &error));
        EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    }
    EXPECT_EQ(ReadFileBytes(path), "keep me\n");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"locked.txt"});
    EXPECT_EQ(ReadFileBytes(path), "keep me\n");

    // Any one write bit is enough to count as writable.
    chmod(path.c_str(), 0464);
    // 0464 gives only the group a write bit. A missing file has no bits to look at and does not
    // count as read-only either.
    EXPECT_FALSE(CFile::HasNoWriteBits(path));
    EXPECT_FALSE(CFile::HasNoWriteBits(folder.file("missing.txt")));
}

// An open with modeWrite and no modeCreate asks whether the file could be written. Closing it with
// nothing written must leave the bytes alone, unlike a save, which would leave an empty file.
TEST_F(FileTest, TrialWriteOpenNeitherCreatesNorTruncates)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old bytes");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeWrite | CFile::typeBinary));
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "old bytes");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
}

// The holder is a second process, and the open in this one must fail at once with sharingViolation
// instead of waiting. The table shows that a save needs the file to itself, against readers as
// well as writers, while it goes on.
TEST_F(FileTest, FileHeldByAnotherProcessGivesSharingViolation)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old bytes\n");
    struct Case {
        const char* what;
        UINT childFlags;
        UINT parentFlags;
    } cases[] = {
        {"writer blocks a reader", CFile::modeWrite | CFile::typeBinary, readBinary},
        {"writer blocks a trial write", CFile::modeWrite | CFile::typeBinary, CFile::modeWrite},
        {"writer blocks a save", CFile::modeWrite | CFile::typeBinary, createBinary},
        {"reader blocks a save", readBinary, createBinary},
        {"save blocks a reader", createBinary, readBinary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case; its destructor, at the end of the loop body, ends the child
        // before the next one tries its own open.
        LockingChild child(path, c.childFlags);
        ASSERT_TRUE(child.Holding());
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path, c.parentFlags, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        EXPECT_EQ(error.m_strFileName, path);
    }
    // One of the children had the file open for a save; its Abort must leave neither changed bytes
    // nor a temporary file.
    EXPECT_EQ(ReadFileBytes(path), "old bytes\n");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileTest, FailedWriteOrCloseLeavesTheOldFileAndNoTemporaryFile)
{
    // 200 KiB written a byte at a time: write(2) calls 1 to 3 happen inside Write, the 4th
    // is the last flush in Close.
    const std::string newBytes = PatternBytes(200 * 1024);
    // The numbers 1 to 4 in the table fit a buffer of 50 to about 66 KiB, which 200 KiB fills
    // three times with a rest left over. With another buffer size they have to be counted again.
    const std::string oldBytes = "old line 1\nold line 2\n";
    // The faults are, in order, the number of the write that fails, its errno, whether the close
    // fails, and the errno of the close. A cause of 0 means that the save must succeed.
    struct Case {
        const char* what;
        bool fileExists;
        FileFaults faults;
        int cause;
    } cases[] = {
        {"no fault", true, {}, 0},
        {"no fault, new file", false, {}, 0},
        {"first write, disk full", true, {1, ENOSPC, false, 0}, CFileException::diskFull},
        {"second write, I/O error", true, {2, EIO, false, 0}, CFileException::hardIO},
        {"third write, quota", true, {3, EDQUOT, false, 0}, CFileException::diskFull},
        {"last flush in Close", true, {4, EFBIG, false, 0}, CFileException::diskFull},
        {"close, disk full", true, {0, 0, true, ENOSPC}, CFileException::diskFull},
        {"close, I/O error", true, {0, 0, true, EIO}, CFileException::hardIO},
        {"new file, first write", false, {1, ENOSPC, false, 0}, CFileException::diskFull},
        {"new file, close", false, {0, 0, true, ENOSPC}, CFileException::diskFull},
    };
    const std::string path = folder.file("doc.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a known state, whatever the one before it left; remove does not
        // mind a missing file.
        std::filesystem::remove(path);
        if (c.fileExists)
            WriteFileBytes(path, oldBytes);
        // Set only once the old file is in place and cleared before the checks, so that nothing
        // but the save runs under the faults.
        SetFileFaults(c.faults);
        EXPECT_EQ(SaveByteByByte(path, newBytes), c.cause);
        ClearFileFaults();
        if (c.cause == 0) {
            // Compared inside EXPECT_TRUE so that a failure does not print 200 KiB of bytes twice.
            EXPECT_TRUE(ReadFileBytes(path) == newBytes);
            EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
        } else if (c.fileExists) {
            EXPECT_EQ(ReadFileBytes(path), oldBytes);
            EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
        } else {
            EXPECT_TRUE(FolderEntries(folder.path()).empty());
        }
    }
}

// The trial open creates nothing, so its Close must neither throw nor use the fault up. The first
// save then meets it with diskFull, and the second, with the fault spent, succeeds.
TEST_F(FileTest, CloseFaultFiresOnceAndOnlyForACreatedFile)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old");
    SetFileFaults({0, 0, true, ENOSPC});
    CFile trial(path, CFile::modeWrite | CFile::typeBinary);
    EXPECT_NO_THROW(trial.Close());
    EXPECT_EQ(SaveByteByByte(path, "new"), CFileException::diskFull);
    EXPECT_EQ(SaveByteByByte(path, "new"), 0);
    EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST_F(FileTest, FullDiskByFileSizeLimitLeavesTheOldFile)
{
    const std::string path = folder.file("doc.txt");
    const std::string oldBytes = PatternBytes(1000);
    const std::string newBytes = PatternBytes(150 * 1024);
    // With 0 the first byte already fails; with 100 a write can stop short before the next one
    // fails; with bufferSize + 5 a whole buffer fits and the failure comes in a later write. The
    // last two check that bytes already written do not reach the old file.
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{CFile::bufferSize + 5}}) {
        SCOPED_TRACE(limit);
        WriteFileBytes(path, oldBytes);
        // The limit is set in a child because it holds for the whole process, and an unprivileged
        // process cannot raise its hard limit again.
        const pid_t child = fork();
        if (child == 0) {
            // By default this signal ends the process at the limit; ignored, it lets write(2) fail
            // with EFBIG, which maps to diskFull.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit fileSize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
            _exit(SaveByteByByte(path, newBytes));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), CFileException::diskFull);
        EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
    }
}

TEST_F(FileTest, AbandonedSaveKeepsTheOldFile)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old");
    {
        // The CFile goes out of scope without Close. Three buffers of data mean that bytes have
        // already left the buffer by then, and still the old file must stay.
        CFile file(path, createBinary);
        WriteAll(file, PatternBytes(3 * CFile::bufferSize));
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
    {
        CFile file(path, createBinary);
        WriteAll(file, "new");
        file.Abort();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
    {
        // The same for a name that did not exist: an abandoned save must not create it.
        CFile file(folder.file("never.txt"), createBinary);
        WriteAll(file, "new");
    }
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileTest, SaveKeepsPermissionBitsAndNewFileTakesTheUmask)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a save that
    // forgot to carry the bits over would show there.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(SaveByteByByte(path, "new"), 0);
    struct stat fileStat;
    ASSERT_EQ(stat(path.c_str(), &fileStat), 0);
    EXPECT_EQ(fileStat.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(path), "new");

    // The umask belongs to the whole process, so it is changed for this one save and put back. The
    // new file gets 0666 less 022, which is 0644.
    const mode_t oldUmask = umask(022);
    ASSERT_EQ(SaveByteByByte(folder.file("fresh.txt"), "new"), 0);
    umask(oldUmask);
    ASSERT_EQ(stat(folder.file("fresh.txt").c_str(), &fileStat), 0);
    EXPECT_EQ(fileStat.st_mode & 07777, 0644u);
}

TEST_F(FileTest, SaveKeepsTheOwnerWhenRunAsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old");
    // Neither number needs an account behind it. A file that root creates belongs to root, so a
    // replacement has to be given to the old owner and group explicitly.
    ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
    ASSERT_EQ(SaveByteByByte(path, "new"), 0);
    struct stat fileStat;
    ASSERT_EQ(stat(path.c_str(), &fileStat), 0);
    EXPECT_EQ(fileStat.st_uid, 4242u);
    EXPECT_EQ(fileStat.st_gid, 4343u);
    EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST_F(FileTest, SaveThroughSymlinkWritesTheTargetAndKeepsTheLink)
{
    std::filesystem::create_directory(folder.file("real"));
    std::filesystem::create_directory(folder.file("links"));
    WriteFileBytes(folder.file("real/doc.txt"), "old");
    // A relative link in another folder, reached through a second link.
    std::filesystem::create_symlink("../real/doc.txt", folder.file("links/doc.txt"));
    // again.txt leads to links/doc.txt, and that to ../real/doc.txt, which is relative to links
    // and not to the working folder. A save that resolved only one step, or from the wrong folder,
    // would replace a link or miss the target.
    std::filesystem::create_symlink("doc.txt", folder.file("links/again.txt"));
    std::filesystem::create_symlink("fresh.txt", folder.file("real/dangling.txt"));

    ASSERT_EQ(SaveByteByByte(folder.file("links/again.txt"), "new"), 0);
    EXPECT_EQ(ReadFileBytes(folder.file("real/doc.txt")), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("links/doc.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("links/again.txt")));
    EXPECT_EQ(std::filesystem::read_symlink(folder.file("links/doc.txt")), "../real/doc.txt");

    // The link points to a file that does not exist yet; the save must create real/fresh.txt and
    // not put a plain file in place of the link.
    ASSERT_EQ(SaveByteByByte(folder.file("real/dangling.txt"), "made"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("real/dangling.txt")));
    EXPECT_EQ(ReadFileBytes(folder.file("real/fresh.txt")), "made");
    EXPECT_EQ(FolderEntries(folder.file("real")), (std::vector<std::string>{"dangling.txt", "doc.txt", "fresh.txt"}));
    EXPECT_EQ(FolderEntries(folder.file("links")), (std::vector<std::string>{"again.txt", "doc.txt"}));
}

// Renaming a new file over first.txt would leave second.txt with the old bytes, so a file with two
// links has to be written in place. The new content has 4 bytes against 21, so the old tail must
// also be cut off.
TEST_F(FileTest, HardLinkedFileIsWrittenInPlace)
{
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    WriteFileBytes(first, "a longer old content\n");
    std::filesystem::create_hard_link(first, second);
    ASSERT_EQ(SaveByteByByte(first, "new\n"), 0);
    EXPECT_EQ(ReadFileBytes(first), "new\n");
    EXPECT_EQ(ReadFileBytes(second), "new\n");
    EXPECT_EQ(std::filesystem::hard_link_count(first), 2u);
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"first.txt", "second.txt"}));
}

TEST_F(FileTest, SaveOfAFileWithALongNameLeavesNoTemporaryFile)
{
    // Names may usually have 255 bytes. The whole name between two dots already takes 252, which
    // leaves 3 for a suffix, so a hidden name for the temporary file cannot simply be built from
    // the full name.
    const std::string name(250, 'L');
    WriteFileBytes(folder.file(name), "old");
    ASSERT_EQ(SaveByteByByte(folder.file(name), "new"), 0);
    EXPECT_EQ(ReadFileBytes(folder.file(name)), "new");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{name});
}

}  // namespace

namespace {

// Runs fn in a child under a file-size limit and gives back its exit status; the signal
// that would end the child at the limit is ignored, so write(2) fails with EFBIG.
int InChildWithFileSizeLimit(rlim_t limit, const std::function<int()>& fn)
{
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        _exit(fn());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches no expected cause. What fn returns must
    // fit the 8 bits of an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives back what the command prints, or "failed" when it ends with a non-zero status. The shell's
// status for a missing tool is non-zero too, so tests can skip where a tool is not installed.
// Paths are put in single quotes by the callers and so must not contain one.
std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        if (pclose(pipe) != 0)
            return "failed";
    }
    return output;
}

// The file's ACL in getfacl's form without its header, and its extended attributes.
std::string AclOf(const std::string& path)
{
    return RunCommand("getfacl --omit-header --absolute-names '" + path + "'");
}

std::string AttributesOf(const std::string& path)
{
    // The pattern keeps to three namespaces, which leaves out the system ones, where the ACL is
    // stored; AclOf compares that separately.
    return RunCommand("getfattr --absolute-names -d -m '^(user|security|trusted)\\.' '" + path + "'");
}

}  // namespace

// A file written in place (here a second hard link) has its new size reserved, and the
// growth written, before the first old byte is overwritten: a full disk keeps it whole.
TEST_F(FileTest, InPlaceWriteThatRunsOutOfSpaceKeepsTheOldBytes)
{
    const std::string path = folder.file("doc.txt");
    const std::string oldBytes = PatternBytes(100 * 1024);
    // Cutting off 7 bytes makes each new byte differ from the old one at its place, by 49 or 50,
    // so even one overwritten byte shows. The length is 307200 - 7 = 307193, hence the limit of
    // 300 * 1024 - 8 for one byte short.
    const std::string newBytes = PatternBytes(300 * 1024).substr(7);
    struct Case {
        const char* what;
        rlim_t limit;
        // Makes the reservation of space unavailable, so the lack of room has to show while the
        // growth is written, still ahead of the old bytes.
        bool refuseReserve;
    } cases[] = {
        {"no room at all", 0, false},
        {"room for less than the old file", 50 * 1024, false},
        {"room for the old file and a little", 100 * 1024 + 1, false},
        {"one byte short", 300 * 1024 - 8, false},
        {"one byte short, no reservation", 300 * 1024 - 8, true},
        {"a little room, no reservation", 200 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second link is removed first, since create_hard_link throws if the name already
        // exists.
        std::filesystem::remove(folder.file("link.txt"));
        WriteFileBytes(path, oldBytes);
        std::filesystem::create_hard_link(path, folder.file("link.txt"));
        // Set before the fork, so the child that does the save inherits it; the parent only has to
        // clear its own copy.
        SetFileFaults({.refuseReserve = c.refuseReserve});
        EXPECT_EQ(InChildWithFileSizeLimit(c.limit, [&] { return SaveByteByByte(path, newBytes); }),
                  CFileException::diskFull);
        ClearFileFaults();
        EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
        EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"doc.txt", "link.txt"}));
    }
    // With room enough, the new bytes, also shorter ones, replace the old exactly.
    for (const std::string& bytes : {newBytes, std::string("short")}) {
        // The limit is exactly the size of the longer content, so a save that needs not one byte
        // more must succeed. The second round puts 5 bytes over 307193 and checks that the rest is
        // cut off.
        ASSERT_EQ(InChildWithFileSizeLimit(newBytes.size(), [&] { return SaveByteByByte(path, bytes); }), 0);
        EXPECT_TRUE(ReadFileBytes(path) == bytes);
        EXPECT_TRUE(ReadFileBytes(folder.file("link.txt")) == bytes);
    }
}

// The same on a real full file system: a small tmpfs (needs the right to mount one).
TEST_F(FileTest, InPlaceWriteOnAFullFileSystemKeepsTheOldBytes)
{
    const std::string mountPoint = folder.file("small");
    std::filesystem::create_directory(mountPoint);
    if (RunCommand("mount -t tmpfs -o size=400k tmpfs '" + mountPoint + "'") == "failed")
        GTEST_SKIP() << "no right to mount a tmpfs here";
    const std::string path = mountPoint + "/doc.txt";
    // The old file takes 250 of 400 KiB and leaves at most 150, while growing to 600 KiB needs 350
    // more.
    const std::string oldBytes = PatternBytes(250 * 1024);
    WriteFileBytes(path, oldBytes);
    std::filesystem::create_hard_link(path, mountPoint + "/link.txt");
    EXPECT_EQ(SaveByteByByte(path, PatternBytes(600 * 1024)), CFileException::diskFull);
    EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
    // A replacement beside a single-link file finds no room either, and keeps it.
    std::filesystem::remove(mountPoint + "/link.txt");
    // With one link the new file is written beside the old one: 250 + 300 KiB is more than 400,
    // though 300 KiB alone would fit.
    EXPECT_EQ(SaveByteByByte(path, PatternBytes(300 * 1024)), CFileException::diskFull);
    EXPECT_TRUE(ReadFileBytes(path) == oldBytes);
    EXPECT_EQ(FolderEntries(folder.file("small")), std::vector<std::string>{"doc.txt"});
    // The folder cannot be removed while something is mounted in it. The checks above are EXPECTs
    // because a failed ASSERT would return before this line.
    RunCommand("umount '" + mountPoint + "'");
}

// Until Close the new bytes have no name in the folder, so a crash leaves nothing behind;
// where unnamed files are refused, the hidden named file stands in for them.
TEST_F(FileTest, ReplacementIsInvisibleUntilClosedAndNamedOnlyWhenUnnamedFilesAreRefused)
{
    const std::string path = folder.file("doc.txt");
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "unnamed files refused" : "unnamed file");
        for (bool existed : {true, false}) {
            std::filesystem::remove(path);
            if (existed)
                WriteFileBytes(path, "old");
            SetFileFaults({.refuseUnnamedFiles = refuse});
            CFile file(path, createBinary);
            // More than one buffer, so that bytes have been written out before Close and the
            // replacement really exists when the folder is listed.
            WriteAll(file, PatternBytes(3 * CFile::bufferSize));
            const std::vector<std::string> during = FolderEntries(folder.path());
            // The old file counts if there was one, and the hidden file only if unnamed ones are
            // refused: 2 with both, 0 with neither.
            EXPECT_EQ(during.size(), (existed ? 1u : 0u) + (refuse ? 1u : 0u));
            if (refuse) {
                // The listing is sorted and '.' comes before 'd', so the hidden file is the first
                // entry.
                EXPECT_EQ(during.front().rfind(".doc.txt.", 0), 0u) << during.front();
            }
            file.Close();
            ClearFileFaults();
            EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.txt"});
            EXPECT_TRUE(ReadFileBytes(path) == PatternBytes(3 * CFile::bufferSize));
        }
    }
}

TEST_F(FileTest, ReplacementKeepsTheAclAndExtendedAttributes)
{
    const std::string path = folder.file("doc.pl");
    WriteFileBytes(path, "old");
    chmod(path.c_str(), 0640);
    // setfacl works out the mask from the entries: rw for nobody, r for the owning group and r for
    // users give rw. From then on the group bits of the mode show that mask and no longer the
    // owning group's rights.
    if (RunCommand("setfacl -m u:nobody:rw,g:users:r '" + path + "'") == "failed")
        GTEST_SKIP() << "the file system under /tmp keeps no ACLs";
    // Some file systems refuse user attributes, and security ones need privileges, so each is
    // checked only if it could be set.
    const bool userAttributes = RunCommand("setfattr -n user.origin -v cgi '" + path + "'") != "failed";
    const bool securityAttributes = RunCommand("setfattr -n security.tavix -v kept '" + path + "'") != "failed";
    const std::string acl = AclOf(path);
    const std::string attributes = AttributesOf(path);
    // Makes sure that the setup took hold; otherwise the comparison after the save could pass on
    // two lists without the entries in question.
    ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
    ASSERT_NE(acl.find("mask::rw-"), std::string::npos) << acl;

    ASSERT_EQ(SaveByteByByte(path, "new"), 0);
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(AclOf(path), acl) << "the mask stays the mask, the group bits the group's";
    EXPECT_EQ(AttributesOf(path), attributes);
    if (userAttributes) {
        // The equality above would also hold for two empty outputs; this shows that the attribute
        // was really listed.
        EXPECT_NE(attributes.find("user.origin=\"cgi\""), std::string::npos) << attributes;
    }
    if (securityAttributes) {
        EXPECT_NE(attributes.find("security.tavix=\"kept\""), std::string::npos) << attributes;
    }
    struct stat fileStat;
    ASSERT_EQ(stat(path.c_str(), &fileStat), 0);
    // Owner rw, mask rw and nothing for others read as 0660, although the file began as 0640.
    // Copying only these bits to a plain file would give the owning group the write access that
    // its own entry denies.
    EXPECT_EQ(fileStat.st_mode & 07777, 0660u) << "the group bits show the ACL's mask";
}

// A folder's default ACL would give the new file an ACL the old one never had.
TEST_F(FileTest, ReplacementTakesNoAclFromTheFolder)
{
    std::filesystem::create_directory(folder.file("shared"));
    const std::string path = folder.file("shared/doc.pl");
    if (RunCommand("setfacl -d -m u:nobody:rwx '" + folder.file("shared") + "'") == "failed")
        GTEST_SKIP() << "the file system under /tmp keeps no ACLs";
    WriteFileBytes(path, "old");
    // The old file, created in the same folder, took on the default ACL as well; it is stripped so
    // that there is something the replacement could wrongly gain.
    ASSERT_NE(RunCommand("setfacl -b '" + path + "'"), "failed");
    chmod(path.c_str(), 0644);
    const std::string acl = AclOf(path);
    ASSERT_EQ(SaveByteByByte(path, "new"), 0);
    EXPECT_EQ(AclOf(path), acl);
    struct stat fileStat;
    ASSERT_EQ(stat(path.c_str(), &fileStat), 0);
    EXPECT_EQ(fileStat.st_mode & 07777, 0644u);
}

// Folders, FIFOs and devices are not read: opening one never blocks and is refused.
TEST_F(FileTest, OnlyRegularFilesAreReadAndNoFifoIsWritten)
{
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A writer that keeps the FIFO open and says nothing.
    const pid_t writer = fork();
    if (writer == 0) {
        // A forked child does not inherit an alarm, so the writer sets its own and does not
        // outlive a test run that breaks off.
        alarm(30);
        // Opening a FIFO for writing blocks until a reader opens it, so the child waits either
        // here or in pause.
        const int fd = open(fifo.c_str(), O_WRONLY);
        pause();
        _exit(fd >= 0 ? 0 : 1);
    }
    alarm(30);  // a hang fails the test instead of the whole run
    // The two devices never end, so a read to the end would not return; the refusal has to come at
    // the open. The last path is the test's own folder.
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), folder.file("")}) {
        SCOPED_TRACE(path);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path, readBinary, &error));
        EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    }
    // Nor is a FIFO written: the bytes would feed its reader, or wait for one.
    EXPECT_EQ(SaveByteByByte(fifo, "x"), CFileException::accessDenied);
    // Cancelled, since it would otherwise go off in a later test of the same process.
    alarm(0);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

TEST_F(FileTest, ReadingToTheEndStopsAtTheBound)
{
    const std::string path = folder.file("big.bin");
    WriteFileBytes(path, PatternBytes(1000));
    {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        // The bound is inclusive: 1000 bytes pass a bound of 1000. With 999 the result is nullopt
        // and not the first 999 bytes.
        EXPECT_EQ(file.ReadToEnd(1000), PatternBytes(1000));
    }
    {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        EXPECT_EQ(file.ReadToEnd(999), std::nullopt);
    }
    // A sparse file of 2 GiB is refused before anything is read.
    WriteFileBytes(path, "");
    // truncate lengthens the file without storing any data. The off_t matters, because 2 << 30
    // does not fit a 32-bit int.
    ASSERT_EQ(truncate(path.c_str(), off_t{2} << 30), 0);
    {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        EXPECT_EQ(file.ReadToEnd(100 << 20), std::nullopt);
    }
    // A file whose size says nothing of its length (it grows as it is read).
    CFile endless("/proc/self/smaps", CFile::modeRead | CFile::typeBinary);
    // Files under /proc report a size of 0, so a check of the size beforehand passes; the bound
    // has to be kept while reading as well.
    EXPECT_EQ(endless.ReadToEnd(1000), std::nullopt);
}

// The identity that a read saw, and the one a write left, are the file's on disk.
TEST_F(FileTest, IdentityIsTheFileAsReadOrAsWritten)
{
    const std::string path = folder.file("doc.txt");
    WriteFileBytes(path, "old");
    {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        EXPECT_EQ(file.GetIdentity(), FileIdentity::OfPath(path));
    }
    // The second link makes round 0 write in place; it is removed at the end of that round, so
    // round 1 replaces the file. The remove in round 1 finds nothing and does no harm.
    std::filesystem::create_hard_link(path, folder.file("link.txt"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "in place" : "replaced");
        const std::optional<FileIdentity> before = FileIdentity::OfPath(path);
        CFile file(path, createBinary);
        file.Write("new bytes", 9);
        // Until Close the file on disk is not yet the one being saved, so there is no identity to
        // give.
        EXPECT_EQ(file.GetIdentity(), std::nullopt);
        file.Close();
        ASSERT_TRUE(file.GetIdentity().has_value());
        EXPECT_EQ(file.GetIdentity(), FileIdentity::OfPath(path));
        // In place the file keeps its inode, so the identity must also take in something that a
        // write changes. The code that compares identities can then notice either kind of save.
        EXPECT_NE(file.GetIdentity(), before);
        std::filesystem::remove(folder.file("link.txt"));
    }
    // A missing file has no identity rather than an empty one.
    EXPECT_EQ(FileIdentity::OfPath(folder.file("none.txt")), std::nullopt);
}

// Killed at any moment of a save, a file with one link is old or new, whole, and nothing is
// left beside it but, in the instant between linking the new file in and renaming it over
// the old, the complete new file under its hidden name. In place there is never a second file,
// and after the replay of its journal the file is old or new as well.
TEST_F(FileTest, KillDuringSavesLeavesTheOldOrTheNewFileAndNothingElse)
{
    const std::string path = folder.file("doc.txt");
    // 4 MiB make a save long enough for the kill to land inside it.
    const std::string oldBytes = PatternBytes(4 << 20);
    // Shifted by one byte, so that each byte differs from the old one by 7 or 8 and a mixture of
    // both files equals neither. It is also 4095 bytes longer, so the save in place has to grow
    // the file.
    const std::string newBytes = PatternBytes((4 << 20) + 4096).substr(1);
    // The fixed seed gives the same delays on each run; which step of a save they hit still
    // depends on the machine.
    std::mt19937 random(20261220);
    for (bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "hard-linked" : "one link");
        for (int round = 0; round < 10; ++round) {
            std::filesystem::remove(folder.file("link.txt"));
            WriteFileBytes(path, oldBytes);
            if (hardLinked)
                std::filesystem::create_hard_link(path, folder.file("link.txt"));
            const pid_t saver = fork();
            if (saver == 0) {
                // Saves without end, so that a late kill also finds one going on; from the second
                // save on, the new bytes go over the new.
                for (;;)
                    SaveByteByByte(path, newBytes);
            }
            usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
            // SIGKILL cannot be caught, so no destructor and no Abort gets to tidy up. The wait
            // after it makes sure that the process is gone before the folder is read.
            kill(saver, SIGKILL);
            waitpid(saver, nullptr, 0);
            for (const std::string& name : FolderEntries(folder.path())) {
                if (name == "doc.txt" || name == "link.txt")
                    continue;
                EXPECT_FALSE(hardLinked) << name;
                EXPECT_EQ(name.rfind(".doc.txt.", 0), 0u) << name;
                EXPECT_TRUE(ReadFileBytes(folder.file(name)) == newBytes) << name << " is incomplete";
                // Removed so that the next round does not take it for something its own save left
                // behind.
                std::filesystem::remove(folder.file(name));
            }
            // In place, the journal that the next start replays makes the file whole again.
            if (hardLinked)
                write_journal::ReplayJournals();
            // Read only after the replay: before it, a file written in place may be a mixture of
            // old and new.
            const std::string bytes = ReadFileBytes(path);
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << "round " << round;
            if (hardLinked)
                EXPECT_TRUE(ReadFileBytes(folder.file("link.txt")) == bytes);
        }
    }
}
