#pragma once
// The framework's frame windows: the main MDI frame (a QMainWindow whose central widget is
// a QMdiArea) and the document windows inside it (QMdiSubWindow, one view each).
// Menus, accelerators and toolbar buttons send command ids along the command route.
// The document window is defined in mdi_child_wnd.cpp; the main frame in frame.cpp, its menu
// bar in menu_bar.cpp and its keys in accelerators.cpp.

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>
#include <map>
#include <vector>

#include "platform/command_ui.h"
#include "platform/controlbars.h"
#include "platform/frame_owner.h"
#include "platform/resource_text.h"
#include "platform/wnd.h"

class CView;
class CMDIFrameWnd;
class QAction;
class QMenu;
class QMenuBar;
class QShortcut;

// Runs what an event asked for (a command, a key, a drop, a request): a file error that
// leaves it is reported, std::bad_alloc and any other exception each by their own message,
// and the program goes on.
void AfxRunCommand(const std::function<void()>& command);

class CMDIChildWnd : public CWnd {
public:
    CMDIChildWnd() = default;
    ~CMDIChildWnd() override;

    // Makes the document window inside the main frame's MDI area, around the view.
    BOOL Create(CMDIFrameWnd* mainFrame, CView* view);
    CView* GetActiveView() const { return m_pView; }
    // The document window that this sub-window is, or null.
    static CMDIChildWnd* FromSubWindow(QMdiSubWindow* subWindow);
    QMdiSubWindow* GetSubWindow() const;

    void ActivateFrame();
    void DestroyWindow() override;
    void MDIActivate();
    // The caption: the document's title, with ":n" while the document has several windows.
    void OnUpdateFrameTitle();

    // The view (and its document and template), this frame's own table, then the end of
    // the main frame's route.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override;

    // The close box: the document's last window asks about unsaved changes first.
    void OnClose();

protected:
    void PostNcDestroy() override;

private:
    CView* m_pView = nullptr;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
};

class CMDIFrameWnd : public CWnd, public CBarFrame {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Creates the window from the resources of that id: caption, menu, accelerators, icon.
    // The owner ends the command route and is asked before the window closes. FALSE when
    // OnCreate failed.
    virtual BOOL LoadFrame(UINT resourceId, CFrameOwner* owner);
    CFrameOwner* GetOwner() const { return m_pOwner; }
    // Builds what the frame holds; 0 when complete, -1 to make the creation fail.
    virtual int OnCreate();

    QMainWindow* GetMainWindow() const override;
    // The receiver of the signals this frame and its document windows listen to: they end
    // with the frame object, before its window goes and reports its children going.
    QObject* SignalReceiver() { return &m_signalReceiver; }
    QMdiArea* GetMdiArea() const { return m_mdiArea; }
    CMDIChildWnd* MDIGetActive() const;
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    // Where a new document window goes: three quarters of the client area, each further
    // window cascaded one title bar below the one before.
    QRect NextChildGeometry() const;
    // The place of the document window with that position in the cascade, 0 first.
    QRect ChildGeometry(int index) const;

    // The active document window's route, this frame's own table, then the owner.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui) override;
    // What a menu item, accelerator or button does: runs the command when it is enabled.
    void OnCommand(UINT id) override;

    // Makes the main window, and the document windows made afterwards, take dropped files.
    void DragAcceptFiles(BOOL accept);
    bool AcceptsDroppedFiles() const { return m_bAcceptFiles; }
    // Activates the main window, then opens each file into a window of its own, in order;
    // a file error is reported and stops the files after it.
    virtual void OnDropFiles(const std::vector<CString>& files);

    // Updates the state of every item of that menu before it opens.
    void UpdateMenu(QMenu* menu);
    // Gives the recent-file list one item per entry in the place of the first entry's item.
    void UpdateRecentFileItems(QMenu* menu);
    // The idle-time update of the visible control bars and of the message pane; it runs
    // each time the event queue is about to wait.
    virtual void OnIdleUpdateCmdUI();

    // The edges (CBRS_ALIGN_*) on which this frame takes docked bars.
    void EnableDocking(DWORD dockStyle);
    // Docks the bar on the first edge (top, bottom, left, right) that it and the frame allow.
    void DockControlBar(CControlBar* bar);
    void ShowControlBar(CControlBar* bar, BOOL show);
    // The bar created with that id, or null.
    CControlBar* GetControlBar(UINT id) const;
    // The status bar whose first pane takes the prompts, or null.
    CStatusBar* GetMessageBar() const;

    // Shows the menu of that resource id (128 without a document window, 129 with one).
    void SetMenuResource(UINT menuId);
    UINT GetMenuResource() const { return m_nMenuId; }
    QMenuBar* GetMenuBar() const;
    // The actions of the menu bar now shown, in order (popups' items included).
    std::vector<CommandAction> MenuActions() const;

    // The caption text, the active document's title added while its window is not maximized.
    void OnUpdateFrameTitle();
    // Asks about every modified document, then closes them all and the window.
    virtual void OnClose();

    void OnActiveChildChanged();
    // The document-window keys: activate the next or previous document window, close the
    // active one as its close box does.
    void MDINext();
    void MDIPrev();
    void MDICloseActive();
    // A status-tip from a menu item, a toolbar button or the window list.
    void OnStatusTip(const QString& tip);

protected:
    void OnWindowNew();
    void OnWindowCascade();
    void OnWindowTileHorz();
    void OnWindowTileVert();
    // The windows one after another in that direction, each with an equal share of the area.
    void Tile(Qt::Orientation direction);
    void OnWindowArrange();
    void OnUpdateMDIWindowCmd(CCmdUI* ui);
    // View menu: shows or hides the bar with the command's id; checked while it is visible.
    void OnBarCheck(UINT id);
    void OnUpdateControlBarMenu(CCmdUI* ui);
    // Indicator panes: enabled, and so showing their text, while their lock key is on.
    void OnUpdateKeyIndicator(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()

    CString m_strTitle;
    UINT m_nResourceId = 0;

private:
    QMenu* BuildPopup(const res::MenuItem& popup, QWidget* parent);
    void UpdateWindowList();
    void InstallAccelerators(UINT tableId);
    void InstallDocumentWindowKeys();
    static void PlaceOnScreen(QMainWindow* window);
    void AddControlBar(CControlBar* bar) override;
    void RemoveControlBar(CControlBar* bar) override;
    void SetMessagePane(const QString& text);

    // Where the message pane's text came from: the idle text shows again when a menu prompt's
    // popup has closed.
    enum class MessageSource { Idle, MenuPrompt, Prompt };

    QObject m_signalReceiver;
    CFrameOwner* m_pOwner = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    UINT m_nMenuId = 0;
    QMenu* m_windowMenu = nullptr;
    std::vector<QAction*> m_windowListActions;
    std::vector<QShortcut*> m_shortcuts;
    std::vector<CControlBar*> m_controlBars;
    DWORD m_dwDockStyle = 0;
    MessageSource m_messageSource = MessageSource::Idle;
    bool m_bInIdleUpdate = false;
    bool m_bAcceptFiles = false;
};
