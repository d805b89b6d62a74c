#pragma once
// What the editor-view tests share: an editor whose views they reach directly, a seam that
// also records the font each font dialog opened on and lets a test set up the printer the
// print dialog returns, and a count of beeps.

#include <QFont>
#include <functional>
#include <vector>

#include "app/main_frame.h"
#include "document/tavix_doc.h"
#include <QApplication>

#include "platform/editview.h"
#include "platform/frame.h"
#include "platform/print.h"
#include "platform/print_preview.h"
#include "platform/stdids.h"
#include "tests/support/editor_fixture.h"
#include "view/tavix_view.h"

class ViewModalUi : public ScriptedModalUi {
public:
    std::vector<QFont> fontsShown;
    // What the user chooses in the print dialog, before the scripted answer.
    std::function<void(QPrinter&)> choosePrinter;

    bool FontDialog(QFont& font) override
    {
        fontsShown.push_back(font);
        return ScriptedModalUi::FontDialog(font);
    }
    bool PrintDialog(QPrinter& printer) override
    {
        if (choosePrinter)
            choosePrinter(printer);
        return ScriptedModalUi::PrintDialog(printer);
    }
};

class ViewTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        UseModalUi(ui);
        AfxSetBeepHook([this] { ++beeps; });
    }
    void TearDown() override
    {
        AfxSetBeepHook({});
        ui.messageAnswers.clear();
        AfxSetModalUi(&modal);
        EditorTest::TearDown();
    }

    CTavixView* ActiveView() const
    {
        CMDIChildWnd* child = MainFrame()->MDIGetActive();
        return child ? static_cast<CTavixView*>(child->GetActiveView()) : nullptr;
    }
    static CTavixView* FirstView(CDocument* document)
    {
        return static_cast<CTavixView*>(document->GetFirstView());
    }
    static void Activate(CView* view)
    {
        view->GetParentFrame()->MDIActivate();
        ProcessEvents();
    }
    // Places the caret (or a selection from anchor to position, in bytes) in the view.
    static void Select(CEditView* view, size_t anchor, size_t position)
    {
        view->GetEditCtrl()->SetSelection(anchor, position);
    }

    ViewModalUi ui;
    int beeps = 0;
};

// The printing tests' editor: no printer is chosen ahead of the print dialog, the preview
// shows as many pages as it starts with, and a preview left open closes before the editor.
class PrintoutTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AfxSetDirectPrinter("");
        AfxSetPreviewPages(0);
    }
    void TearDown() override
    {
        if (CPreviewView* preview = CPreviewView::Current())
            preview->OnPreviewClose();
        ProcessEvents();
        ViewTest::TearDown();
    }
};
