// Faults under every file the editor writes (the document, the settings file, the font file and
// the profile): a full disk at each byte, a failing write or close, a lock held by another
// process, a read-only file and a folder removed before the save. Each must be reported with
// its cause (the profile never is), keep the old file byte for byte, leave no temporary file,
// and leave an editor whose next write and next command work.
#include <gtest/gtest.h>

#include <QFont>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/file_faults.h"
#include "platform/editview.h"
#include "platform/recent_file_list.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"
#include "view/font_record.h"
#include "view/tavix_view.h"

namespace {

enum class Target { Document, Settings, Font, Profile };

enum class Fault { WriteFails, CloseFails, LockedElsewhere, ReadOnly, FolderRemoved };

struct FaultCase {
    const char* name;
    Fault fault;
    int osError;            // for a failing write or close
    const char* message;    // what follows the file's path in the report
};

constexpr const char* kDiskFull = " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";

const FaultCase kFaults[] = {
    {"WriteDiskFull", Fault::WriteFails, ENOSPC, kDiskFull},
    {"WriteQuotaExceeded", Fault::WriteFails, EDQUOT, kDiskFull},
    {"WriteIoError", Fault::WriteFails, EIO, " へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
    {"CloseDiskFull", Fault::CloseFails, ENOSPC, kDiskFull},
    {"CloseIoError", Fault::CloseFails, EIO, " へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
    {"LockedElsewhere", Fault::LockedElsewhere, 0, " へのｱｸｾｽ中に共有違反が発生しました。"},
    {"ReadOnly", Fault::ReadOnly, 0, " へのｱｸｾｽは拒否されました。"},
    {"FolderRemoved", Fault::FolderRemoved, 0, " は無効なﾊﾟｽです。"},
};

const char* TargetName(Target target)
{
    switch (target) {
    case Target::Document: return "Document";
    case Target::Settings: return "Settings";
    case Target::Font: return "Font";
    case Target::Profile: return "Profile";
    }
    return "";
}

void PrintTo(Target target, std::ostream* out) { *out << TargetName(target); }
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// Lets only the first `bytes` bytes of any file reach the disk while it lives, as a disk
// that fills up there; the signal that would end the process is ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

class FaultInjection : public EditorTest {
protected:
    std::string PathOf(Target target) const
    {
        switch (target) {
        case Target::Document: return documents.file("doc.pl");
        case Target::Settings: return programDir.file("Tavixpad.CFG");
        case Target::Font: return programDir.file("Tavixpad.fn");
        case Target::Profile: return configDir.file("Tavix.INI");
        }
        return {};
    }

    static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

    static std::string OldFontBytes()
    {
        LOGFONTA record;
        record.lfHeight = -19;
        record.lfWeight = 400;
        record.lfCharSet = 128;
        SetFaceName(record, "IPAMincho");
        const auto packed = PackLogFont(record);
        return std::string(packed.begin(), packed.end());
    }

    // Puts the old file in place and gives the editor something new to write there.
    void Prepare(Target target)
    {
        const std::string path = PathOf(target);
        switch (target) {
        case Target::Document: {
            WriteFileBytes(path, "old\n");
            modal.fileAnswers.push_back(CString(path));
            Command(ID_FILE_OPEN);
            ASSERT_NE(ActiveDocument(), nullptr);
            ASSERT_EQ(ActiveDocument()->m_strFilePath, path);
            CEditControl* edit = ActiveDocument()->GetView()->GetEditCtrl();
            edit->SetSelection(edit->Buffer().Length(), edit->Buffer().Length());
            edit->ReplaceSelection("new");
            ASSERT_TRUE(ActiveDocument()->IsModified());
            break;
        }
        case Target::Settings:
            WriteFileBytes(path, "1\r\nold\r\n/old/\r\n");
            break;
        case Target::Font:
            WriteFileBytes(path, OldFontBytes());
            break;
        case Target::Profile:
            WriteFileBytes(path, "[Other]\r\nkey=old\r\n");
            WriteFileBytes(workDir.file("recent.pl"), "");
            app->AddToRecentFileList(workDir.file("recent.pl"));
            break;
        }
    }

    // Runs what writes the file, as the user or the exit step would.
    void Write(Target target)
    {
        switch (target) {
        case Target::Document:
            Command(ID_FILE_SAVE);
            break;
        case Target::Settings:
            modal.dialogAnswers.push_back([](CDialog&) { return IDOK; });
            Command(ID_TOOLS_EXTENSION);
            break;
        case Target::Font: {
            QFont font(QStringLiteral("IPAGothic"));
            font.setPixelSize(23);
            modal.fontAnswers.push_back(font);
            Command(ID_TOOLS_FONT);
            break;
        }
        case Target::Profile:
            app->SaveStdProfileSettings();
            break;
        }
    }

    // What a write without faults leaves in the file.
    void ExpectWritten(Target target)
    {
        const std::string bytes = ReadFileBytes(PathOf(target));
        switch (target) {
        case Target::Document:
            EXPECT_EQ(bytes, "old\nnew");
            EXPECT_FALSE(ActiveDocument()->IsModified());
            break;
        case Target::Settings:
            EXPECT_EQ(bytes, "1\r\npl\r\n" + programDir.path() + "\r\n");
            break;
        case Target::Font: {
            auto* view = static_cast<CTavixView*>(ActiveDocument()->GetView());
            ASSERT_TRUE(view->GetFontRecord().has_value());
            const auto packed = PackLogFont(*view->GetFontRecord());
            EXPECT_EQ(bytes, std::string(packed.begin(), packed.end()));
            EXPECT_NE(bytes, OldFontBytes());
            break;
        }
        case Target::Profile:
            EXPECT_NE(bytes.find("[Other]"), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("File1=" + workDir.file("recent.pl")), std::string::npos) << bytes;
            break;
        }
    }

    // What the editor asked besides the dialogs of the commands that write (the settings
    // dialog, the font dialog).
    std::vector<ModalCall> Asked() const
    {
        std::vector<ModalCall> asked;
        for (const ModalCall& call : modal.calls)
            if (call.kind != ModalCall::Kind::Dialog && call.kind != ModalCall::Kind::FontDialog)
                asked.push_back(call);
        return asked;
    }

    // The report of a failed write: one stop box naming the file and the cause, or none for
    // the profile. A read-only document is named, and Save As (cancelled here) follows.
    void ExpectReported(Target target, const FaultCase& fault)
    {
        const std::string path = PathOf(target);
        const std::vector<ModalCall> asked = Asked();
        if (target == Target::Profile) {
            EXPECT_TRUE(asked.empty()) << asked[0].text;
            return;
        }
        if (target == Target::Document && fault.fault == Fault::ReadOnly) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].text, path + " はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.");
            EXPECT_EQ(asked[0].type, MB_OK | MB_ICONEXCLAMATION);
            EXPECT_EQ(asked[1].kind, ModalCall::Kind::FileDialog);
            return;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, ModalCall::Kind::MessageBox);
        EXPECT_EQ(asked[0].text, path + fault.message);
        EXPECT_EQ(asked[0].caption, "Tavix");
        EXPECT_EQ(asked[0].type, MB_OK | MB_ICONSTOP);
    }

    void QueueAnswersForAFailure(Target target, Fault fault)
    {
        if (target == Target::Profile)
            return;
        modal.messageAnswers.push_back(IDOK);
        if (target == Target::Document && fault == Fault::ReadOnly)
            modal.fileAnswers.push_back(std::nullopt);
    }

    // The editor still works: a new document window opens.
    void ExpectAFurtherCommandWorks()
    {
        const size_t before = Documents().size();
        Command(ID_FILE_NEW);
        EXPECT_EQ(Documents().size(), before + 1);
        EXPECT_TRUE(Asked().empty());
    }

    static std::vector<std::string> HiddenEntries(const std::string& folder)
    {
        std::vector<std::string> hidden;
        for (const std::string& name : FolderEntries(folder))
            if (name.front() == '.')
                hidden.push_back(name);
        return hidden;
    }

    TempDir documents;
};

class FaultPerTarget : public FaultInjection,
                       public ::testing::WithParamInterface<std::tuple<Target, FaultCase>> {};

TEST_P(FaultPerTarget, IsReportedKeepsTheOldFileAndTheEditorGoesOn)
{
    const auto [target, fault] = GetParam();
    const std::string path = PathOf(target);
    const std::string folder = FolderOf(path);
    Prepare(target);
    const std::string old = ReadFileBytes(path);
    const std::vector<std::string> entries = FolderEntries(folder);
    modal.calls.clear();
    QueueAnswersForAFailure(target, fault.fault);

    std::optional<LockHeldElsewhere> lock;
    switch (fault.fault) {
    case Fault::WriteFails:
        SetFileFaults({.failWriteNumber = 1, .writeErrno = fault.osError});
        break;
    case Fault::CloseFails:
        SetFileFaults({.failClose = true, .closeErrno = fault.osError});
        break;
    case Fault::LockedElsewhere:
        lock.emplace(path);
        break;
    case Fault::ReadOnly:
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        break;
    case Fault::FolderRemoved:
        std::filesystem::remove_all(folder);
        break;
    }
    Write(target);
    ClearFileFaults();

    ExpectReported(target, fault);
    if (fault.fault == Fault::FolderRemoved && target == Target::Profile) {
        // The profile's folder is the account's configuration folder, made again when missing.
        EXPECT_TRUE(FileExists(path));
        WriteFileBytes(path, old);
    } else if (fault.fault == Fault::FolderRemoved) {
        EXPECT_FALSE(FileExists(folder)) << "the save made the folder again";
        std::filesystem::create_directory(folder);
        WriteFileBytes(path, old);
        // To the document the file made again is another program's change.
        if (target == Target::Document)
            modal.messageAnswers.push_back(IDYES);
    } else {
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(FolderEntries(folder), entries);
    }
    if (target == Target::Document) {
        EXPECT_TRUE(ActiveDocument()->IsModified());
    }

    lock.reset();
    if (fault.fault == Fault::ReadOnly)
        ::chmod(path.c_str(), 0644);
    modal.calls.clear();
    Write(target);
    std::vector<ModalCall> asked = Asked();
    if (fault.fault == Fault::FolderRemoved && target == Target::Document) {
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONEXCLAMATION);
        asked.clear();
        modal.calls.clear();
    }
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    ExpectWritten(target);
    EXPECT_TRUE(HiddenEntries(folder).empty());
    ExpectAFurtherCommandWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FaultPerTarget,
    ::testing::Combine(::testing::Values(Target::Document, Target::Settings, Target::Font, Target::Profile),
                       ::testing::ValuesIn(kFaults)),
    [](const ::testing::TestParamInfo<std::tuple<Target, FaultCase>>& info) {
        return std::string(TargetName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

enum class Links { One, Two };

class DiskFullAtEveryByte : public FaultInjection,
                            public ::testing::WithParamInterface<std::tuple<Target, Links>> {};

// The disk fills up after 0, 1, 2, ... bytes of the new file; every limit short of the whole
// file fails as a full disk, and the first that holds it lets the write through. A file with
// a second hard link is written in place, and keeps its old bytes just the same.
TEST_P(DiskFullAtEveryByte, FailsAsAFullDiskUntilTheWholeFileFits)
{
    const auto [target, links] = GetParam();
    const std::string path = PathOf(target);
    const std::string folder = FolderOf(path);
    Prepare(target);
    const std::string link = workDir.file("second-link");
    if (links == Links::Two)
        std::filesystem::create_hard_link(path, link);
    const std::string old = ReadFileBytes(path);
    const std::vector<std::string> entries = FolderEntries(folder);
    const FaultCase diskFull{"", Fault::WriteFails, ENOSPC, kDiskFull};

    constexpr rlim_t kGiveUp = 4096;
    rlim_t limit = 0;
    for (; limit < kGiveUp; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        modal.calls.clear();
        QueueAnswersForAFailure(target, Fault::WriteFails);
        {
            FileSizeLimit full(limit);
            Write(target);
        }
        if (ReadFileBytes(path) != old)
            break;
        ExpectReported(target, diskFull);
        EXPECT_EQ(FolderEntries(folder), entries);
        if (target == Target::Document) {
            ASSERT_TRUE(ActiveDocument()->IsModified());
        }
    }
    ASSERT_LT(limit, kGiveUp) << "the write never went through";
    EXPECT_TRUE(Asked().empty());
    modal.messageAnswers.clear();
    ExpectWritten(target);
    EXPECT_EQ(FolderEntries(folder), entries);
    // The same write without a limit gives the same bytes: none were missing.
    const std::string written = ReadFileBytes(path);
    // In place, the journal of the old bytes must fit under the limit as well.
    if (links == Links::One)
        EXPECT_EQ(written.size(), limit);
    else
        EXPECT_GE(limit, written.size());
    if (links == Links::Two) {
        EXPECT_EQ(ReadFileBytes(link), written);
        EXPECT_EQ(std::filesystem::hard_link_count(path), 2u);
    }
    Write(target);
    EXPECT_EQ(ReadFileBytes(path), written);
    ExpectAFurtherCommandWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DiskFullAtEveryByte,
    ::testing::Combine(::testing::Values(Target::Document, Target::Settings, Target::Font, Target::Profile),
                       ::testing::Values(Links::One, Links::Two)),
    [](const ::testing::TestParamInfo<std::tuple<Target, Links>>& info) {
        return std::string(TargetName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Links::Two ? "_HardLinked" : "");
    });

}  // namespace

namespace {

// Every file the editor reads at start is a FIFO whose writer never writes: the start must
// not wait for it. The settings, font and profile count as missing; the document named on the
// command line is refused, and the program ends.
class StartWithFifos : public EditorTest {
protected:
    void SetUp() override
    {
        for (const std::string& path : {programDir.file("Tavixpad.CFG"), programDir.file("Tavixpad.fn"),
                                        configDir.file("Tavix.INI"), workDir.file("fifo.pl")}) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            m_writers.push_back(::fork());
            if (m_writers.back() == 0) {
                ::alarm(30);
                const int fd = ::open(path.c_str(), O_WRONLY);
                ::pause();
                ::_exit(fd >= 0 ? 0 : 1);
            }
        }
        ::alarm(60);  // a hang fails the test instead of the whole run
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        ::alarm(0);
        EditorTest::TearDown();
        for (pid_t writer : m_writers) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_writers;
};

TEST_F(StartWithFifos, SettingsFontAndProfileCountAsMissing)
{
    ASSERT_TRUE(started);
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->m_strExtension, "pl");
    EXPECT_EQ(ActiveDocument()->m_strStartFolder, programDir.path());
    EXPECT_FALSE(static_cast<CTavixView*>(ActiveDocument()->GetView())->GetFontRecord().has_value());
    EXPECT_TRUE(app->GetRecentFileList()->Entries().empty());
    EXPECT_TRUE(modal.calls.empty());
    // Nothing is written into them: the exit step leaves the profile, and the settings
    // write of a close is refused as a write to a file that is none.
    app->SaveStdProfileSettings();
    EXPECT_TRUE(modal.calls.empty());
    modal.messageAnswers = {IDOK};
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.calls[0].text, programDir.file("Tavixpad.CFG") + " へのｱｸｾｽは拒否されました。");
    for (const std::string& path : {programDir.file("Tavixpad.CFG"), configDir.file("Tavix.INI")}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << path;
    }
}

class StartWithFifoDocument : public StartWithFifos {
protected:
    void SetUp() override
    {
        arguments = {workDir.file("fifo.pl")};
        modal.messageAnswers = {IDOK};
        StartWithFifos::SetUp();
    }
};

TEST_F(StartWithFifoDocument, IsRefusedAndTheProgramEnds)
{
    EXPECT_FALSE(started);
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.calls[0].text, workDir.file("fifo.pl") + " へのｱｸｾｽは拒否されました。");
    EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(Documents().empty());
}

}  // namespace
