// The document, the view and the frames each built alone, with no application object: each
// reaches what it needs through what it was handed, here small stand-ins that record.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <optional>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/frame.h"
#include "platform/stdids.h"
#include "platform/view.h"
#include "tests/support/files.h"

namespace {

// A template's host that keeps the recent-file entries and answers the save dialog.
class RecordingHost : public CDocTemplateHost {
public:
    std::vector<CString> recent;
    std::vector<CString> asked;             // the names the save dialog was opened with
    std::optional<CString> saveAnswer;      // nullopt: the dialog is cancelled

    void AddToRecentFileList(const CString& pathName) override { recent.push_back(pathName); }
    BOOL DoPromptFileName(CString& fileName, UINT, BOOL, CDocTemplate*) override
    {
        asked.push_back(fileName);
        if (!saveAnswer)
            return FALSE;
        fileName = *saveAnswer;
        return TRUE;
    }
    CMDIFrameWnd* GetMainFrame() const override { return nullptr; }
};

class SavingDocument : public CDocument {
public:
    std::vector<CString>* saves = nullptr;
    BOOL OnSaveDocument(const char* pathName) override
    {
        saves->push_back(pathName);
        return CDocument::OnSaveDocument(pathName);
    }
};

TEST(DocumentAlone, ReachesTheRecentListAndTheSaveDialogThroughItsTemplatesHost)
{
    TempDir dir;
    RecordingHost host;
    CDocTemplate docTemplate(129, nullptr, nullptr, nullptr);
    docTemplate.SetHost(&host);
    std::vector<CString> saves;
    auto* document = new SavingDocument;
    document->saves = &saves;
    docTemplate.AddDocument(document);

    document->SetPathName(dir.file("first.pl"));
    EXPECT_EQ(document->GetTitle(), "first.pl");
    EXPECT_EQ(host.recent, std::vector<CString>{dir.file("first.pl")});

    // Cancelled: nothing is saved and the name stays.
    EXPECT_FALSE(document->DoSave(CString()));
    EXPECT_TRUE(saves.empty());

    host.saveAnswer = dir.file("second.pl");
    EXPECT_TRUE(document->DoSave(CString()));
    EXPECT_EQ(host.asked, (std::vector<CString>{"first.pl", "first.pl"}));
    EXPECT_EQ(saves, std::vector<CString>{dir.file("second.pl")});
    EXPECT_EQ(document->GetPathName(), dir.file("second.pl"));
    EXPECT_EQ(host.recent.back(), dir.file("second.pl"));
}

TEST(DocumentAlone, WithoutAHostAddsNoEntryAndSavesNoUntitledDocument)
{
    CDocTemplate docTemplate(129, nullptr, nullptr, nullptr);
    auto* document = new CDocument;
    docTemplate.AddDocument(document);
    document->SetTitle("Tavix1");
    EXPECT_FALSE(document->DoSave(CString()));
    EXPECT_EQ(document->GetPathName(), "");
}

constexpr UINT kViewCommand = 40001;

class PlainView : public CView {
public:
    int commands = 0;
    void Create(QWidget* parent) override { AttachWidget(new QWidget(parent)); }
    void OnViewCommand() { ++commands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlainView, CView)
    ON_COMMAND(kViewCommand, OnViewCommand)
END_MESSAGE_MAP()

TEST(ViewAlone, RunsItsOwnCommandsAndPassesTheRestToTheDocumentItJoined)
{
    auto* view = new PlainView;
    view->Create(nullptr);
    EXPECT_TRUE(view->ExecuteCommand(kViewCommand));
    EXPECT_FALSE(view->ExecuteCommand(ID_FILE_CLOSE));
    EXPECT_EQ(view->commands, 1);

    // The document's own Close arrives through the view; the document goes and the view
    // knows it no more.
    auto* document = new CDocument;
    document->AddView(view);
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_TRUE(view->ExecuteCommand(ID_FILE_CLOSE));
    EXPECT_EQ(view->GetDocument(), nullptr);
    EXPECT_FALSE(view->ExecuteCommand(ID_FILE_CLOSE));

    // A view that goes first leaves its document's list.
    document = new CDocument;
    document->AddView(view);
    view->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(document->GetViews().empty());
    delete document;
}

// The application's part as a frame sees it: the end of the route and the close.
class RecordingOwner : public CFrameOwner {
public:
    std::vector<std::string> calls;
    BOOL allowClose = FALSE;

    CDocument* OpenDocumentFile(const char* pathName) override
    {
        calls.push_back(std::string("open ") + pathName);
        return nullptr;
    }
    BOOL SaveAllModified() override
    {
        calls.push_back("save all");
        return allowClose;
    }
    void CloseAllDocuments() override { calls.push_back("close all"); }
    void OnAppAbout() { calls.push_back("about"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingOwner, CFrameOwner)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

QAction* MenuAction(const CMDIFrameWnd& frame, UINT id)
{
    for (const CommandAction& entry : frame.MenuActions())
        if (entry.id == id)
            return entry.action;
    return nullptr;
}

TEST(FrameAlone, EndsItsRouteAtItsOwnerAndAsksItBeforeClosing)
{
    RecordingOwner owner;
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128, &owner));

    QAction* about = MenuAction(frame, ID_APP_ABOUT);
    QAction* newFile = MenuAction(frame, ID_FILE_NEW);
    ASSERT_TRUE(about && newFile);
    UpdateActionState(frame, ID_APP_ABOUT, about);
    UpdateActionState(frame, ID_FILE_NEW, newFile);
    EXPECT_TRUE(about->isEnabled());
    EXPECT_FALSE(newFile->isEnabled());
    about->trigger();
    EXPECT_EQ(owner.calls, std::vector<std::string>{"about"});

    owner.calls.clear();
    frame.OnClose();
    EXPECT_EQ(owner.calls, std::vector<std::string>{"save all"});
    EXPECT_TRUE(frame.IsWindow());

    owner.calls.clear();
    owner.allowClose = TRUE;
    frame.OnClose();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"save all", "close all"}));
}

TEST(FrameAlone, TakesADocumentWindowAroundAViewWithoutADocument)
{
    RecordingOwner owner;
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128, &owner));
    frame.GetMainWindow()->show();

    auto* view = new PlainView;
    auto* child = new CMDIChildWnd;
    ASSERT_TRUE(child->Create(&frame, view));
    child->ActivateFrame();
    EXPECT_EQ(frame.MDIGetActive(), child);
    EXPECT_EQ(frame.GetMenuResource(), 129u);

    // The view's route, the window's, then the owner's.
    EXPECT_TRUE(frame.ExecuteCommand(kViewCommand));
    EXPECT_EQ(view->commands, 1);
    EXPECT_TRUE(frame.ExecuteCommand(ID_APP_ABOUT));
    EXPECT_EQ(owner.calls, std::vector<std::string>{"about"});

    // No document to ask: the close box closes it.
    child->OnClose();
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
    EXPECT_EQ(frame.GetMenuResource(), 128u);
}

}  // namespace
