// Recovery files as the running editor keeps them, and the questions at start about those
// that an editor killed meanwhile left behind.
#include <QApplication>
#include <QWidget>
#include <chrono>

#include "app/tavix_app.h"
#include "document/recovery_store.h"
#include "document/tavix_doc.h"
#include "files/state_folder.h"
#include "platform/editview.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_elsewhere.h"
#include "tests/support/editor_fixture.h"
#include "text/text_buffer.h"

namespace {

// Lets the event loop and the store's thread run until condition holds, for 10 s at most.
template <class Condition>
bool EventuallyTrue(Condition condition)
{
    // The steady clock does not jump when the system time is set, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        // The limit is looked at only after the condition has failed, so a condition that is true
        // already passes without any event being run.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The record in a document's recovery file now; nothing when it has none or it is not whole.
std::optional<RecoveryRecord> RecoveryOf(CTavixDoc* document)
{
    RecoveryStore* store = RecoveryStore::Current();
    // A document without unsaved changes has no file name, and the name alone would leave just the
    // folder's path to read.
    if (!store || document->GetRecoveryFileName().empty())
        return std::nullopt;
    return ReadRecoveryFile(store->Folder() + document->GetRecoveryFileName());
}

// Starts the editor on a small file and follows that document's recovery file through typing,
// saving, closing and undo. Writes and removals happen later than the command that causes them, so
// tests wait with the two helpers below instead of looking once.
class RecoveryWhileEditing : public EditorTest {
protected:
    void SetUp() override
    {
        WriteFileBytes(workDir.file("a.pl"), "old\n");
        // Taken after the file is written and before the editor starts, so it describes the same
        // file that the editor loads.
        identityAtLoad = FileIdentity::OfPath(workDir.file("a.pl"));
        arguments = {workDir.file("a.pl")};
        EditorTest::SetUp();
        ASSERT_TRUE(started);
        ASSERT_NE(RecoveryStore::Current(), nullptr);
        folder = RecoveryStore::Current()->Folder();
    }
    // True once the document's recovery file holds its text as it is now.
    bool RecoveryHoldsText()
    {
        return EventuallyTrue([this] {
            std::optional<RecoveryRecord> record = RecoveryOf(Doc());
            return record && record->text == Text();
        });
    }
    // The name is passed in because the document forgets it as soon as the file is no longer
    // needed; callers fetch it beforehand.
    bool RecoveryGone(const std::string& name)
    {
        return EventuallyTrue([&] { return !FileExists(folder + name); });
    }
    std::optional<FileIdentity> identityAtLoad;
    std::string folder;
};

TEST_F(RecoveryWhileEditing, TypingIsKeptWithTheFileItsIdentityAndFormAndASaveTakesItAway)
{
    // Opening alone makes no recovery file; the first change does.
    EXPECT_TRUE(Doc()->GetRecoveryFileName().empty());
    Type("ab\nあ");
    ASSERT_TRUE(RecoveryHoldsText());
    std::optional<RecoveryRecord> record = RecoveryOf(Doc());
    // The record holds the text as the editor has it, not as the file did: the line feed is now a
    // CR LF pair, and the last letter is two Shift-JIS bytes.
    EXPECT_EQ(record->text, "old\r\nab\r\n\x82\xa0");
    EXPECT_EQ(record->path, workDir.file("a.pl"));
    EXPECT_TRUE(record->unixForm);
    // Both optionals are checked before the next line dereferences them.
    ASSERT_TRUE(record->identity && identityAtLoad);
    EXPECT_TRUE(*record->identity == *identityAtLoad);
    struct stat info {};
    ASSERT_EQ(::stat((folder + Doc()->GetRecoveryFileName()).c_str(), &info), 0);
    // The mask drops the file type bits. What stays must be read and write for the owner alone,
    // since the file holds the user's text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The save form alone changes the record too.
    Command(ID_MODE_WINDOWS);
    ASSERT_TRUE(EventuallyTrue([this] { return RecoveryOf(Doc()) && !RecoveryOf(Doc())->unixForm; }));

    // Fetched before the save, which clears it.
    const std::string name = Doc()->GetRecoveryFileName();
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(Doc()->GetRecoveryFileName().empty());
    EXPECT_TRUE(RecoveryGone(name));
}

TEST_F(RecoveryWhileEditing, TypingThatNeverPausesStillReachesTheFile)
{
    // Keys that come faster than the quiet time never leave a pause for a write to wait for.
    const auto start = std::chrono::steady_clock::now();
    std::string typed;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
        Type("x");
        typed += "x";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        std::optional<RecoveryRecord> record = RecoveryOf(Doc());
        // The loaded text "old" with its CR LF is 5 bytes, so more than 5 + 3 means that at least
        // four typed letters are in the file while typing still goes on.
        if (record && record->text.size() > 5 + 3)
            return;
    }
    FAIL() << "nothing typed in 2.5 s reached the recovery file";
}

TEST_F(RecoveryWhileEditing, ClosingWithoutSavingTakesItAway)
{
    Type("ab");
    ASSERT_TRUE(RecoveryHoldsText());
    const std::string name = Doc()->GetRecoveryFileName();
    // Answers the question about unsaved changes, so the document closes without writing a.pl.
    modal.messageAnswers = {IDNO};
    Command(ID_FILE_CLOSE);
    ASSERT_TRUE(Documents().empty());
    EXPECT_TRUE(RecoveryGone(name));
    EXPECT_EQ(ReadFileBytes(workDir.file("a.pl")), "old\n");
}

TEST_F(RecoveryWhileEditing, UndoBackToTheSavedTextTakesItAway)
{
    Type("ab");
    ASSERT_TRUE(RecoveryHoldsText());
    const std::string name = Doc()->GetRecoveryFileName();
    Command(ID_EDIT_UNDO);
    ASSERT_EQ(Text(), "old\r\n");
    // The recovery file goes because the document counts as unchanged again, so this has to hold
    // before the wait below means anything.
    ASSERT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(RecoveryGone(name));
}

// Leaves identity unset; a test that needs one sets it afterwards. The form is Windows, unlike
// that of a file on disk with bare line feeds.
RecoveryRecord Record(const std::string& path, const std::string& title, const std::string& text)
{
    RecoveryRecord record;
    record.path = path;
    record.title = title;
    record.text = text;
    record.unixForm = false;
    return record;
}

// A start that finds recovery files in the folder: left by killed editors, or by one that runs.
class RecoveryAtStart : public EditorTest {
protected:
    // The order matters: the state folder is set before RecoveryFolder() is asked for it, and
    // Plant() runs before the base class starts the editor, which then finds the files already
    // there.
    void SetUp() override
    {
        ::setenv("XDG_STATE_HOME", stateDir.path().c_str(), 1);
        folder = RecoveryFolder();
        ASSERT_FALSE(folder.empty());
        WriteFileBytes(workDir.file("a.pl"), "on disk\n");
        Plant();
        EditorTest::SetUp();
        ASSERT_TRUE(started);
    }
    // Runs before the start, so a derived class can also set the arguments and queue answers here
    // for questions that come up while the editor is starting.
    virtual void Plant() {}
    // A killed editor's files, one for each record.
    std::vector<std::string> Killed(const std::vector<RecoveryRecord>& records)
    {
        EditorElsewhere editor(folder, records);
        // Killed instead of closed, so its files stay behind with no running editor to own them.
        // The names returned have no folder in front.
        editor.Kill();
        return editor.files;
    }
    std::vector<CString> Questions() const
    {
        std::vector<CString> texts;
        for (const ModalCall& call : modal.MessageBoxes())
            texts.push_back(call.text);
        return texts;
    }
    std::string folder;
    std::vector<std::string> planted;
};

class AnswerAtStart : public RecoveryAtStart, public ::testing::WithParamInterface<int> {
protected:
    void Plant() override
    {
        planted = Killed({Record(workDir.file("a.pl"), "a.pl", "recovered\r\ntext")});
        // The test's parameter is the answer to the one question that the planted file raises.
        modal.messageAnswers = {GetParam()};
    }
};

TEST_P(AnswerAtStart, OpensThrowsAwayOrKeepsTheRecoveredText)
{
    ASSERT_EQ(modal.MessageBoxes().size(), 1u);
    EXPECT_EQ(modal.MessageBoxes()[0].text, AfxFormatString1(IDS_RECOVER_CHANGES, workDir.file("a.pl")));
    EXPECT_EQ(modal.MessageBoxes()[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
    // Read before the switch, because the Yes case goes on to issue commands.
    const bool kept = FileExists(folder + planted[0]);
    switch (GetParam()) {
    case IDYES: {
        // The start's own document comes first and the recovered one second.
        ASSERT_EQ(Documents().size(), 2u);
        CTavixDoc* recovered = Documents()[1];
        EXPECT_EQ(recovered->GetPathName(), workDir.file("a.pl"));
        EXPECT_EQ(recovered->GetView()->GetWindowText(), "recovered\r\ntext");
        EXPECT_TRUE(recovered->IsModified());
        EXPECT_FALSE(recovered->m_bUnixMode);
        // The file is now this editor's, so a crash before the next write loses nothing.
        EXPECT_FALSE(kept);
        // Read once without waiting: the new record must exist by the time the start has finished,
        // since the old file is already gone.
        std::optional<RecoveryRecord> record = RecoveryOf(recovered);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->text, "recovered\r\ntext");
        // Saved, it is the file.
        Command(ID_FILE_SAVE);
        // Saved in Windows form, the text keeps its CR LF and gets the byte 0x1a at its end.
        EXPECT_EQ(ReadFileBytes(workDir.file("a.pl")), "recovered\r\ntext\x1a");
        break;
    }
    case IDNO:
        EXPECT_EQ(Documents().size(), 1u);
        EXPECT_FALSE(kept);
        break;
    case IDCANCEL:
        EXPECT_EQ(Documents().size(), 1u);
        EXPECT_TRUE(kept);
        break;
    }
    // Both expected words are seven bytes long, so one prefix tells the recovered text from the
    // untouched file.
    EXPECT_EQ(ReadFileBytes(workDir.file("a.pl")).substr(0, 7), GetParam() == IDYES ? "recover" : "on disk");
}

// Each answer gets an editor start of its own, with a freshly planted file.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerAtStart, ::testing::Values(IDYES, IDNO, IDCANCEL));

class UntitledAtStart : public RecoveryAtStart {
    void Plant() override
    {
        planted = Killed({Record("", "Tavix4", "new text"), Record(workDir.file("a.pl"), "a.pl", "second")});
        // The answers are used in the order of the questions: the untitled text is opened and the
        // second is put off, which keeps its file.
        modal.messageAnswers = {IDYES, IDCANCEL};
        keepSplash = true;
    }
};

TEST_F(UntitledAtStart, TheSplashScreenGoesBeforeItWouldTakeTheAnswersKey)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->windowType() == Qt::SplashScreen);
}

TEST_F(UntitledAtStart, AsksOncePerFileAndAnUntitledTextOpensUntitled)
{
    // The title stands in for a path where the record has none.
    EXPECT_EQ(Questions(), (std::vector<CString>{AfxFormatString1(IDS_RECOVER_CHANGES, "Tavix4"),
                                                 AfxFormatString1(IDS_RECOVER_CHANGES, workDir.file("a.pl"))}));
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_EQ(Documents()[1]->GetPathName(), "");
    EXPECT_EQ(Documents()[1]->GetView()->GetWindowText(), "new text");
    EXPECT_TRUE(Documents()[1]->IsModified());
    EXPECT_TRUE(FileExists(folder + planted[1]));
}

class RunningEditorAtStart : public RecoveryAtStart {
    void Plant() override
    {
        running = std::make_unique<EditorElsewhere>(folder, std::vector{Record(workDir.file("a.pl"), "a.pl", "theirs")});
        // A killed editor's text of a file that the running one has with changes.
        planted = Killed({Record(workDir.file("a.pl"), "a.pl", "older")});
    }
    // This editor ends first and the other one after it, so the other still counts as running for
    // the whole test.
    void TearDown() override
    {
        RecoveryAtStart::TearDown();
        running.reset();
    }

protected:
    std::unique_ptr<EditorElsewhere> running;
};

TEST_F(RunningEditorAtStart, AsksNothingAboutADocumentAnotherRunningEditorHas)
{
    EXPECT_TRUE(modal.MessageBoxes().empty());
    // Both files must still be there: asking nothing must not mean throwing the texts away.
    EXPECT_TRUE(FileExists(folder + running->files[0]));
    EXPECT_TRUE(FileExists(folder + planted[0]));
}

class OpenElsewhereAtStart : public RecoveryAtStart {
    void Plant() override
    {
        // The running editor has the file open without changes, so it has no recovery file.
        running = std::make_unique<EditorElsewhere>(folder, std::vector<RecoveryRecord>{},
                                                    std::vector<std::string>{workDir.file("a.pl")});
        planted = Killed({Record(workDir.file("a.pl"), "a.pl", "older"), Record(workDir.file("b.pl"), "b.pl", "b")});
        // One answer is enough, because only b.pl may raise a question.
        modal.messageAnswers = {IDCANCEL};
    }
    void TearDown() override
    {
        RecoveryAtStart::TearDown();
        running.reset();
    }

protected:
    std::unique_ptr<EditorElsewhere> running;
};

TEST_F(OpenElsewhereAtStart, AsksNothingAboutAFileAnotherRunningEditorHasOpen)
{
    EXPECT_EQ(Questions(), std::vector<CString>{AfxFormatString1(IDS_RECOVER_CHANGES, workDir.file("b.pl"))});
}

TEST_F(RecoveryWhileEditing, OtherEditorsSeeTheFilesThisOneHasOpen)
{
    // A second store on the same folder stands for another editor and sees what this one has
    // announced there.
    std::unique_ptr<RecoveryStore> other = RecoveryStore::Open(folder);
    EXPECT_EQ(other->RunningEditorsOpenFiles(), std::vector<std::string>{workDir.file("a.pl")});
    // An untitled document has no path, so the list stays as it was.
    Command(ID_FILE_NEW);
    EXPECT_EQ(other->RunningEditorsOpenFiles(), std::vector<std::string>{workDir.file("a.pl")});
    modal.messageAnswers = {};
    Documents()[0]->OnCloseDocument();
    ProcessEvents();
    EXPECT_TRUE(other->RunningEditorsOpenFiles().empty());
}

class OpenFileAtStart : public RecoveryAtStart {
    void Plant() override
    {
        RecoveryRecord record = Record(workDir.file("a.pl"), "a.pl", "recovered");
        // Taken before the file is written again, so the record describes the older file and not
        // the one that the editor will open.
        record.identity = FileIdentity::OfPath(workDir.file("a.pl"));
        planted = Killed({record});
        // Another program writes the file after the editor loaded it and before the crash.
        WriteFileBytes(workDir.file("a.pl"), "changed by another program\n");
        arguments = {workDir.file("a.pl")};
        modal.messageAnswers = {IDYES};
    }
};

TEST_F(OpenFileAtStart, TheOpenDocumentTakesTheTextAndASaveStillAsksAboutTheChangedFile)
{
    // The file is open already from the command line, so the recovered text goes into that
    // document instead of a second one.
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Text(), "recovered");
    EXPECT_TRUE(Doc()->IsModified());
    modal.messageAnswers = {IDNO};
    Command(ID_FILE_SAVE);
    // The first box was the recovery question at the start. The second comes from the save,
    // because the recorded identity no longer matches the file.
    ASSERT_EQ(modal.MessageBoxes().size(), 2u);
    EXPECT_EQ(modal.MessageBoxes()[1].text, AfxFormatString1(IDS_FILE_CHANGED_ON_DISK, workDir.file("a.pl")));
    // No leaves the other program's bytes in place.
    EXPECT_EQ(ReadFileBytes(workDir.file("a.pl")), "changed by another program\n");
}

}  // namespace
