// One document's recovery writer over a text of its own, its store in a temporary folder.
#include "document/document_recovery.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <set>

#include "document/recovery_store.h"
#include "tests/support/files.h"
#include "text/text_buffer.h"

namespace {

class DocumentRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = RecoveryStore::Open(dir.path());
        ASSERT_TRUE(store);
        RecoveryStore::SetCurrent(store.get());
        recovery = std::make_unique<DocumentRecovery>(DocumentRecovery::Source{
            text, [this] { return modified; },
            [] {
                RecoveryRecord record;
                record.path = "/a.pl";
                return record;
            },
            largest});
    }
    void TearDown() override
    {
        recovery.reset();
        store.reset();
    }
    // The texts of the whole recovery files seen until condition holds (10 s at most).
    template <class Condition>
    std::set<std::string> TextsSeenUntil(Condition condition)
    {
        std::set<std::string> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (std::optional<RecoveryRecord> record = Current())
                seen.insert(record->text);
            if (condition() || std::chrono::steady_clock::now() > deadline)
                return seen;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    std::optional<RecoveryRecord> Current() const
    {
        if (recovery->FileName().empty())
            return std::nullopt;
        return ReadRecoveryFile(dir.file(recovery->FileName()));
    }
    bool Holds(const std::string& expected) const
    {
        std::optional<RecoveryRecord> record = Current();
        return record && record->text == expected;
    }

    TempDir dir;
    std::unique_ptr<RecoveryStore> store;
    std::shared_ptr<TextBuffer> text = std::make_shared<TextBuffer>();
    bool modified = true;
    size_t largest = 64 * 1024 * 1024;
    std::unique_ptr<DocumentRecovery> recovery;
};

TEST_F(DocumentRecoveryTest, AnEditInThePartCopiedAlreadyNeverReachesTheFileHalfDone)
{
    // Sixteen pieces, so the copy spans turns of the event loop.
    std::string before(16 * DocumentRecovery::kPiece, 'a');
    text->SetText(before);
    text->Insert(text->Length(), "z");
    before += "z";
    // Once the write has begun, a byte goes in at the start, under the copy.
    TextsSeenUntil([&] {
        for (const std::string& name : FolderEntries(dir.path()))
            if (name.ends_with(".tmp"))
                return true;
        return false;
    });
    // Every byte after it moves: a copy that went on would mix both texts.
    text->Insert(0, "B");
    const std::string after = "B" + before;
    const std::set<std::string> seen = TextsSeenUntil([&] { return Holds(after); });
    EXPECT_TRUE(Holds(after));
    for (const std::string& each : seen)
        EXPECT_TRUE(each == after || each == before) << each.substr(0, 4) << "..." << each.size();
}

TEST_F(DocumentRecoveryTest, AnUnmodifiedOrTooLargeTextHasNone)
{
    text->Insert(0, "abc");
    TextsSeenUntil([&] { return Holds("abc"); });
    ASSERT_TRUE(Holds("abc"));
    const std::string name = recovery->FileName();
    modified = false;
    recovery->Changed();
    TextsSeenUntil([&] { return !FileExists(dir.file(name)); });
    EXPECT_FALSE(FileExists(dir.file(name)));
    EXPECT_TRUE(recovery->FileName().empty());

    modified = true;
    text->Insert(0, "x");
    TextsSeenUntil([&] { return Holds("xabc"); });
    ASSERT_TRUE(Holds("xabc"));
    text->Insert(0, std::string(largest, 'y'));
    TextsSeenUntil([&] { return !FileExists(dir.file(name)); });
    EXPECT_FALSE(FileExists(dir.file(name)));
}

}  // namespace
