// The toolbar and the status bar: their widgets, buttons and panes, and their update from
// the command route.
#include "platform/controlbars.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "platform/command_ui.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"

namespace {

// Picks the one edge where a bar is placed. The bits are tested in the order top, bottom, left,
// right and the first hit wins, so CBRS_ALIGN_ANY gives the top edge, as does a style with no
// alignment bit.
Qt::ToolBarArea AreaOf(DWORD style)
{
    if (style & CBRS_ALIGN_TOP)
        return Qt::TopToolBarArea;
    if (style & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (style & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (style & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

// Gathers all the edges named in the style, where AreaOf stops at the first. CBRS_ALIGN_ANY gives
// all four and 0 gives an empty set, which is why EnableDocking turns to AreaOf for a dock style
// of 0.
Qt::ToolBarAreas AreasOf(DWORD style)
{
    Qt::ToolBarAreas areas;
    if (style & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (style & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (style & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (style & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    return areas;
}

// Holds back the buttons' tool-tips while the bar's style asks for none.
class ToolTipGate : public QObject {
public:
    ToolTipGate(QObject* parent, const CToolBar* bar) : QObject(parent), m_bar(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true swallows the event, so the button never gets to show its tip. The style
        // is read at each event, so a SetBarStyle call takes effect without touching the filters.
        return event->type() == QEvent::ToolTip && !(m_bar->GetBarStyle() & CBRS_TOOLTIPS);
    }

private:
    const CToolBar* m_bar;
};

// Room a sunken pane needs around its text.
constexpr int kPaneMargin = 4;

// The margin and the frame count on both sides: a text 30 pixels wide in a label with a frame
// width of 1 needs 30 + 8 + 2 = 40 pixels.
int PaneWidth(const QLabel& label, const QString& text)
{
    return label.fontMetrics().horizontalAdvance(text) + 2 * kPaneMargin + 2 * label.frameWidth();
}

}  // namespace

//--------------------------------------------------------------------------------------
// CControlBar

CControlBar::~CControlBar()
{
    // The frame lists its bars by pointer, so a bar must leave the list before it goes. After
    // ReleaseFrame the pointer is null and the frame is not called.
    if (m_pFrame)
        m_pFrame->RemoveControlBar(this);
}

BOOL CControlBar::CreateBar(CBarFrame* parent, QWidget* widget, DWORD style, UINT id)
{
    // A bar joins one frame only; a second call is refused while the first frame is set. On FALSE
    // nothing has been attached, so the caller still has to delete the widget.
    if (!parent || !parent->GetMainWindow() || m_pFrame)
        return FALSE;
    m_pFrame = parent;
    // These two are window bits, not bar style. The Create methods read WS_VISIBLE from their own
    // argument, not from the stored style.
    m_dwStyle = style & ~(WS_CHILD | WS_VISIBLE);
    m_nID = id;
    widget->setObjectName(QStringLiteral("controlBar%1").arg(id));
    AttachWidget(widget);
    // Comes last, so that the frame receives a bar whose style, id and widget are already set.
    parent->AddControlBar(this);
    return TRUE;
}

void CControlBar::SetBarStyle(DWORD style)
{
    DWORD oldStyle = m_dwStyle;
    m_dwStyle = style;
    // The new style is stored before the hook runs, because CToolBar's hook reads it back through
    // GetBarStyle. An unchanged style does no work.
    if (oldStyle != style)
        OnBarStyleChange(oldStyle, style);
}

void CControlBar::EnableDocking(DWORD dockStyle)
{
    m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY;
    // Only a toolbar can be moved; for other bars the dock style is just stored.
    if (auto* toolBar = qobject_cast<QToolBar*>(GetWidget())) {
        toolBar->setAllowedAreas(m_dwDockStyle ? AreasOf(m_dwDockStyle) : Qt::ToolBarAreas(AreaOf(m_dwStyle)));
        toolBar->setMovable(m_dwDockStyle != 0);
        toolBar->setFloatable(m_dwDockStyle != 0);
    }
}

bool CControlBar::IsVisible() const
{
    QWidget* widget = GetWidget();
    // isHidden tells the widget's own state, whereas Qt's isVisible would be false whenever the
    // frame is hidden.
    return widget && !widget->isHidden();
}

//--------------------------------------------------------------------------------------
// CToolBar

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

QToolBar* CToolBar::GetToolBarCtrl() const
{
    return static_cast<QToolBar*>(GetWidget());
}

BOOL CToolBar::Create(CBarFrame* parent, DWORD style, UINT id)
{
    QMainWindow* window = parent ? parent->GetMainWindow() : nullptr;
    if (!window)
        return FALSE;
    auto* toolBar = new QToolBar(window);
    if (!CreateBar(parent, toolBar, style, id)) {
        // The toolbar is already a child of the window and would stay there unused if it were not
        // deleted here.
        delete toolBar;
        return FALSE;
    }
    // The bar is fixed to its edge until EnableDocking allows others.
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setAllowedAreas(AreaOf(style));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->addToolBar(AreaOf(style), toolBar);
    toolBar->setVisible((style & WS_VISIBLE) != 0);
    // A child of the toolbar, so it is deleted with it. LoadToolBar installs it on the buttons, so
    // Create has to run first.
    m_toolTipFilter = new ToolTipGate(toolBar, this);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId)
{
    QToolBar* toolBar = GetToolBarCtrl();
    const res::Toolbar* resource = AfxFindToolbar(resourceId);
    QPixmap strip = AfxLoadBitmap(resourceId);
    // This check and the one on the strip's size come before the first change, so a failed load
    // leaves the old buttons in place.
    if (!toolBar || !resource || strip.isNull() || resource->imageWidth <= 0 || resource->imageHeight <= 0)
        return FALSE;
    int imageCount = 0;
    for (UINT id : resource->buttons)
        if (id != ID_SEPARATOR)
            ++imageCount;
    // The images lie side by side in one row and separators have none: three buttons and a
    // separator at 16 pixels need a strip at least 48 wide.
    if (strip.width() < imageCount * resource->imageWidth || strip.height() < resource->imageHeight)
        return FALSE;

    toolBar->clear();
    // The list mirrors the toolbar item by item, so both are emptied together.
    m_buttons.clear();
    const QSize imageSize(resource->imageWidth, resource->imageHeight);
    // A button is its image plus 7 pixels each way.
    const QSize buttonSize = imageSize + QSize(7, 7);
    toolBar->setIconSize(imageSize);
    CBarFrame* frame = GetDockingFrame();
    int image = 0;
    for (UINT id : resource->buttons) {
        if (id == ID_SEPARATOR) {
            toolBar->addSeparator();
            // The null action marks the separator, which the tip and update loops skip, while the
            // indexes still follow the resource's order.
            m_buttons.push_back({ID_SEPARATOR, nullptr});
            continue;
        }
        // The image index advances for buttons only, so with 16-pixel images the third button is
        // cut from x = 32 however many separators precede it.
        QIcon icon(strip.copy(image++ * imageSize.width(), 0, imageSize.width(), imageSize.height()));
        QAction* action = toolBar->addAction(icon, ToQString(AfxCommandToolTip(id)));
        // The id is captured by value, since the loop variable is gone by the time a click
        // triggers the action.
        QObject::connect(action, &QAction::triggered, [frame, id] { frame->OnCommand(id); });
        if (QWidget* button = toolBar->widgetForAction(action)) {
            button->setFixedSize(buttonSize);
            // Qt sends the tool-tip event to the button widget under the mouse, so the filter has
            // to sit on each button.
            button->installEventFilter(m_toolTipFilter);
        }
        m_buttons.push_back({id, action});
    }
    ApplyTips();
    return TRUE;
}

// The tool-tip text is set whatever CBRS_TOOLTIPS says, as ToolTipGate decides whether it appears.
// Without CBRS_FLYBY an empty status tip replaces any earlier prompt.
void CToolBar::ApplyTips()
{
    const bool flyBy = GetBarStyle() & CBRS_FLYBY;
    for (const Button& button : m_buttons) {
        if (!button.action)
            continue;
        button.action->setToolTip(ToQString(AfxCommandToolTip(button.id)));
        button.action->setStatusTip(flyBy ? ToQString(AfxCommandPrompt(button.id)) : QString());
    }
}

void CToolBar::OnBarStyleChange(DWORD, DWORD)
{
    ApplyTips();
}

void CToolBar::OnUpdateCmdUI(CCmdTarget& route)
{
    for (const Button& button : m_buttons)
        if (button.action)
            UpdateActionState(route, button.id, button.action);
}

//--------------------------------------------------------------------------------------
// CStatusBar

// An indicator pane's update: enabled shows its text, SetText replaces it.
class CStatusBar::PaneCmdUI : public CCmdUI {
public:
    PaneCmdUI(CStatusBar& bar, int index) : CCmdUI(bar.m_panes[index].id), m_bar(bar), m_index(index) {}
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        Pane& pane = m_bar.m_panes[m_index];
        pane.enabled = on != FALSE;
        m_bar.ShowPane(pane);
    }
    // Goes through SetPaneText, so a text set on a disabled pane is kept and appears once the pane
    // is enabled.
    void SetText(const CString& text) override { m_bar.SetPaneText(m_index, text); }

private:
    CStatusBar& m_bar;
    int m_index;
};

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

QStatusBar* CStatusBar::GetStatusBarCtrl() const
{
    return static_cast<QStatusBar*>(GetWidget());
}

BOOL CStatusBar::Create(CBarFrame* parent, DWORD style, UINT id)
{
    QMainWindow* window = parent ? parent->GetMainWindow() : nullptr;
    if (!window)
        return FALSE;
    auto* statusBar = new QStatusBar(window);
    if (!CreateBar(parent, statusBar, style, id)) {
        delete statusBar;
        return FALSE;
    }
    statusBar->setSizeGripEnabled(true);
    window->setStatusBar(statusBar);
    statusBar->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    QStatusBar* statusBar = GetStatusBarCtrl();
    if (!statusBar || count < 0)
        return FALSE;
    // Every id is checked before the old panes are deleted, so a missing string leaves the bar as
    // it was. A count of 0 passes and empties the bar.
    for (int index = 0; index < count; ++index)
        if (ids[index] != ID_SEPARATOR && AfxLoadString(ids[index]).empty())
            return FALSE;

    // Deleting a label also takes it out of the status bar's layout.
    for (Pane& pane : m_panes)
        delete pane.label;
    m_panes.clear();
    for (int index = 0; index < count; ++index) {
        auto* label = new QLabel(statusBar);
        label->setObjectName(QStringLiteral("pane%1").arg(index));
        // Indicators start dark; the first idle update lights those whose key is on.
        Pane pane{ids[index], label, QString(), ids[index] == ID_SEPARATOR};
        if (pane.id == ID_SEPARATOR) {
            // The message pane takes what the others leave and never widens the window.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            statusBar->addWidget(label, 1);
        } else {
            pane.text = ToQString(AfxLoadString(pane.id));
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignCenter);
            // The width is reserved for the full text although the label is still empty, so
            // lighting the indicator does not shift its neighbours.
            label->setFixedWidth(PaneWidth(*label, pane.text));
            // Permanent widgets stand at the right end of a QStatusBar, after the stretching
            // message pane.
            statusBar->addPermanentWidget(label);
        }
        m_panes.push_back(pane);
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return FromQString(m_panes[index].label->text());
}

BOOL CStatusBar::SetPaneText(int index, const CString& text)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& pane = m_panes[index];
    // Stored even while the pane is disabled; ShowPane decides whether it is seen.
    pane.text = ToQString(text);
    ShowPane(pane);
    return TRUE;
}

void CStatusBar::ShowPane(Pane& pane)
{
    const QString& shown = pane.enabled ? pane.text : QString();
    // Updates run at each idle, so an unchanged text returns early and costs no repaint or
    // measuring.
    if (pane.label->text() == shown)
        return;
    pane.label->setText(shown);
    // A pane is as wide as its string; a text that outgrows it widens it for good, so that
    // a growing number is never cut and the bar does not jump back and forth.
    if (pane.id != ID_SEPARATOR) {
        const int needed = PaneWidth(*pane.label, shown);
        // A pane 40 wide whose text needs 46 grows to 46 and stays there when a later text needs
        // only 38.
        if (needed > pane.label->width())
            pane.label->setFixedWidth(needed);
    }
}

void CStatusBar::OnUpdateCmdUI(CCmdTarget& route)
{
    for (int index = 0; index < GetCount(); ++index) {
        // The message pane has no command; it is enabled from the start and gets its text through
        // SetPaneText.
        if (m_panes[index].id == ID_SEPARATOR)
            continue;
        // Lives for this one call: what the handler does through Enable and SetText is written
        // straight to the pane.
        PaneCmdUI ui(*this, index);
        route.UpdateCommandUI(ui);
    }
}
