// A save that cannot get its memory: wherever an allocation of the save fails, the editor
// says so with the memory message, and the document and the file stay as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "document/tavix_doc.h"
#include "files/file.h"
#include "platform/editview.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

namespace {

// The allocation of a piece of the text or larger that fails next: the n-th from now; 0: none.
constexpr std::size_t kLarge = 32 * 1024;
std::atomic<int> g_failLargeAllocation{0};

void* Allocate(std::size_t size)
{
    if (size >= kLarge && g_failLargeAllocation.load() > 0 && g_failLargeAllocation.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

class SaveWithoutMemory : public EditorTest {};

// Every large allocation of the save fails in turn, in both forms, replaced and in place,
// until the save needs none that is left to fail.
TEST_F(SaveWithoutMemory, ShowsTheMemoryMessageAndKeepsTheDocumentAndTheFile)
{
    ASSERT_TRUE(started);
    std::string text;
    for (int line = 0; text.size() < 5 * CFile::bufferSize; ++line)
        text += "print \"" + std::to_string(line) + "\";\r\n";
    // Old bytes enough that the in-place overwrite itself runs in several pieces.
    const std::string old = std::string(200 * 1024, 'o') + "\n";
    for (bool inPlace : {false, true}) {
        for (BOOL unixMode : {TRUE, FALSE}) {
            SCOPED_TRACE(std::string(inPlace ? "in place" : "replaced") + (unixMode ? ", unix" : ", windows"));
            const std::string path = workDir.file(inPlace ? "linked.pl" : "single.pl");
            int failing = 1;
            for (;; ++failing) {
                SCOPED_TRACE("failing allocation " + std::to_string(failing));
                std::filesystem::remove(workDir.file("second-link"));
                WriteFileBytes(path, old);
                if (inPlace)
                    std::filesystem::create_hard_link(path, workDir.file("second-link"));
                ASSERT_TRUE(Doc()->OnOpenDocument(path.c_str()));
                Doc()->SetPathName(path.c_str(), FALSE);
                Doc()->GetView()->SetWindowText(text);
                Doc()->m_bUnixMode = unixMode;
                Doc()->SetModifiedFlag(TRUE);
                modal.calls.clear();
                modal.messageAnswers = {IDOK};
                const std::vector<std::string> entries = FolderEntries(workDir.path());
                g_failLargeAllocation = failing;
                const BOOL saved = Doc()->OnFileSave();
                const bool failed = g_failLargeAllocation.load() <= 0;
                g_failLargeAllocation = 0;
                if (!failed) {
                    modal.messageAnswers.clear();
                    EXPECT_TRUE(saved);
                    EXPECT_TRUE(modal.calls.empty());
                    break;
                }
                EXPECT_FALSE(saved);
                ASSERT_EQ(modal.MessageBoxes().size(), 1u);
                EXPECT_EQ(modal.MessageBoxes()[0].text, "ﾒﾓﾘが不足しています。");
                EXPECT_TRUE(Doc()->IsModified());
                EXPECT_TRUE(Text() == text);
                EXPECT_TRUE(ReadFileBytes(path) == old);
                EXPECT_EQ(FolderEntries(workDir.path()), entries);
                EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
            }
            // The pieces of every pass of the save were among the failures.
            EXPECT_GT(failing, inPlace ? 15 : 5);
            std::string expected = text;
            if (unixMode)
                std::erase(expected, '\r');
            else
                expected += '\x1a';
            EXPECT_TRUE(ReadFileBytes(path) == expected);
        }
    }
}

}  // namespace
