// Whatever a command throws stops at the place it entered from an event: a menu item, a key,
// a toolbar button, a dropped file's open, the desktop's request. The editor goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <new>
#include <stdexcept>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/tavix_doc.h"
#include "files/file_error.h"
#include "platform/dialog.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"

namespace {

class CommandGuard : public EditorTest {
protected:
    QAction* MenuItem(UINT id)
    {
        for (const CommandAction& entry : MainFrame()->MenuActions())
            if (entry.id == id)
                return entry.action;
        ADD_FAILURE() << "no menu item " << id;
        return nullptr;
    }
    CString LastMessage() const
    {
        const std::vector<ModalCall> boxes = modal.MessageBoxes();
        return boxes.empty() ? CString() : boxes.back().text;
    }
};

TEST_F(CommandGuard, AnExceptionFromACommandBecomesItsMessageAndTheEditorGoesOn)
{
    ASSERT_TRUE(started);
    const struct {
        const char* name;
        std::function<void()> raise;
        CString message;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "実行するためのﾒﾓﾘが足りません。"},
        {"a library's error", [] { throw std::runtime_error("broken"); }, "ｺﾏﾝﾄﾞの実行に失敗しました。"},
        {"not even an exception class", [] { throw 42; }, "ｺﾏﾝﾄﾞの実行に失敗しました。"},
        {"a file error", [] { throw CFileException(CFileException::diskFull, "/x/a.pl", ENOSPC); },
         "a.pl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The About box's command throws from inside its dialog, as a command deep in its work would.
        modal.messageAnswers.push_back(IDOK);
        modal.dialogAnswers.push_back([&c](CDialog&) -> int {
            c.raise();
            return IDOK;
        });
        QAction* about = MenuItem(ID_APP_ABOUT);
        ASSERT_TRUE(about);
        about->trigger();
        EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
        EXPECT_TRUE(modal.MessageBoxes().back().type & MB_ICONSTOP);
        modal.calls.clear();
    }
    // The editor is still there and takes the next command from a key.
    const size_t before = Documents().size();
    EXPECT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+N"))));
    ProcessEvents();
    EXPECT_EQ(Documents().size(), before + 1);
}

// A seam whose first message box throws, as a question that cannot get its memory would.
class ThrowingFirstBox : public ScriptedModalUi {
public:
    int MessageBox(const CString& text, const CString& caption, UINT type) override
    {
        if (!thrown) {
            thrown = true;
            throw std::bad_alloc();
        }
        return ScriptedModalUi::MessageBox(text, caption, type);
    }
    bool thrown = false;
};

TEST_F(CommandGuard, AThrowFromTheDocumentWindowKeyStopsThereAndTheDocumentStays)
{
    ASSERT_TRUE(started);
    Type("changed");
    ThrowingFirstBox throwing;
    throwing.messageAnswers.push_back(IDOK);
    AfxSetModalUi(&throwing);
    // Ctrl+F4 asks about the change, and that question throws.
    EXPECT_TRUE(PressKey(QKeySequence(QStringLiteral("Ctrl+F4"))));
    ProcessEvents();
    AfxSetModalUi(&modal);
    EXPECT_TRUE(throwing.thrown);
    ASSERT_EQ(throwing.MessageBoxes().size(), 1u);
    EXPECT_TRUE(throwing.MessageBoxes()[0].type & MB_ICONSTOP);
    EXPECT_EQ(throwing.MessageBoxes()[0].text, "実行するためのﾒﾓﾘが足りません。");
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Text(), "changed");
}

}  // namespace
