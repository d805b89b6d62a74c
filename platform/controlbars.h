#pragma once
// The framework's control bars: a frame's toolbar (QToolBar) and status bar (QStatusBar).
// Both belong to a frame, which docks them and brings their items up to date from the
// command route when the event queue goes idle.

#include <QString>
#include <cstdint>
#include <vector>

#include "files/cstring.h"
#include "platform/wnd.h"

class CControlBar;
class QAction;
class QMainWindow;
class QLabel;
class QStatusBar;
class QToolBar;

using DWORD = std::uint32_t;

// Window and bar style bits, as the frame's creation code passes them.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
// Tool-tips on the buttons, prompts in the status bar while the mouse is over one, and a
// floating bar whose shape the user may change.
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;

// The frame a bar belongs to: it holds the bar's widget, lists its bars and runs the
// commands of its buttons. CMDIFrameWnd is the one.
class CBarFrame {
public:
    virtual QMainWindow* GetMainWindow() const = 0;
    virtual void OnCommand(UINT id) = 0;
    virtual void AddControlBar(CControlBar* bar) = 0;
    virtual void RemoveControlBar(CControlBar* bar) = 0;

protected:
    ~CBarFrame() = default;
};

class CControlBar : public CWnd {
public:
    ~CControlBar() override;

    // The bar-style bits (alignment, tool-tips, fly-by prompts, dynamic size).
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    // The frame edges (CBRS_ALIGN_*) the user may dock this bar on; 0 keeps it where it is.
    void EnableDocking(DWORD dockStyle);
    DWORD GetDockStyle() const { return m_dwDockStyle; }

    // The child-window id the bar was created with (AFX_IDW_TOOLBAR, AFX_IDW_STATUS_BAR).
    UINT GetDlgCtrlID() const { return m_nID; }
    CBarFrame* GetDockingFrame() const { return m_pFrame; }
    // The frame is going: the bar calls back into it no more.
    void ReleaseFrame() { m_pFrame = nullptr; }
    // Shown unless hidden by the user; true also while the frame itself is hidden.
    bool IsVisible() const;

    // Brings the bar's items up to date through the frame's command route.
    virtual void OnUpdateCmdUI(CCmdTarget& route) = 0;

protected:
    CControlBar() = default;
    // Takes the bar's widget and joins the frame's bars; FALSE without a frame window.
    BOOL CreateBar(CBarFrame* parent, QWidget* widget, DWORD style, UINT id);
    virtual void OnBarStyleChange(DWORD oldStyle, DWORD newStyle) {}

private:
    CBarFrame* m_pFrame = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    UINT m_nID = 0;
};

class CToolBar : public CControlBar {
public:
    CToolBar();
    ~CToolBar() override;

    // Makes the empty bar at the style's edge of the frame.
    BOOL Create(CBarFrame* parent, DWORD style, UINT id);
    // Fills the bar from toolbar resource and bitmap of that id; FALSE when either is missing
    // or the bitmap holds fewer images than the bar has buttons.
    BOOL LoadToolBar(UINT resourceId);

    QToolBar* GetToolBarCtrl() const;
    // Buttons and separators in order; a separator's id is ID_SEPARATOR.
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const { return m_buttons[index].id; }
    // The button's action; null for a separator.
    QAction* GetButtonAction(int index) const { return m_buttons[index].action; }

    void OnUpdateCmdUI(CCmdTarget& route) override;

protected:
    void OnBarStyleChange(DWORD oldStyle, DWORD newStyle) override;

private:
    struct Button {
        UINT id;
        QAction* action;
    };
    void ApplyTips();

    std::vector<Button> m_buttons;
    QObject* m_toolTipFilter = nullptr;
};

class CStatusBar : public CControlBar {
public:
    CStatusBar();
    ~CStatusBar() override;

    // Makes the empty bar at the bottom of the frame, with a size grip.
    BOOL Create(CBarFrame* parent, DWORD style, UINT id);
    // One pane for each id: ID_SEPARATOR is the stretching message pane; any other id takes
    // its string as text and width. FALSE when a string is missing.
    BOOL SetIndicators(const UINT* ids, int count);

    QStatusBar* GetStatusBarCtrl() const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const { return m_panes[index].id; }
    // What the pane shows now: its text, or nothing while it is disabled.
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, const CString& text);
    QLabel* GetPaneLabel(int index) const { return m_panes[index].label; }

    // Indicator panes show their text only while their update handler enables them.
    void OnUpdateCmdUI(CCmdTarget& route) override;

private:
    class PaneCmdUI;
    struct Pane {
        UINT id;
        QLabel* label;
        QString text;
        bool enabled;
    };
    void ShowPane(Pane& pane);

    std::vector<Pane> m_panes;
};
