// The print preview window: its bar, the pages it shows, and its following of the window
// it covers.
#include "platform/print_preview.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/print.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"

namespace {

QPointer<CPreviewView> g_current;

// Zoom factors of the two enlarged steps, of the printed size.
constexpr qreal kZoomFactors[] = {0.0, 1.0, 2.0};

// The line of a text with several lines ("\n"-separated), or an empty text.
QString LineOf(const CString& text, int index)
{
    const QStringList lines = ToQString(text).split(QLatin1Char('\n'));
    return index < lines.size() ? lines.at(index) : QString();
}

QString WithNumbers(QString text, std::initializer_list<int> numbers)
{
    for (int number : numbers) {
        const qsizetype marker = text.indexOf(QStringLiteral("%u"));
        if (marker < 0)
            break;
        text.replace(marker, 2, QString::number(number));
    }
    return text;
}

}  // namespace

CPreviewView::CPreviewView(CPrintout* source, std::unique_ptr<CPrintInfo> info, QWidget* parent)
    : QWidget(parent), m_pSource(source), m_sourceWidget(source->GetPrintoutWidget()), m_info(std::move(info))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    m_nPages = AfxGetPreviewPages() == 2 ? 2 : 1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    BuildBar(bar);
    layout->addWidget(bar);
    m_preview = new QPrintPreviewWidget(m_info->m_pPrinter.get(), this);
    m_preview->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_preview, 1);
    QObject::connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { PaintPages(printer); });

    auto shortcut = [this](int key, void (CPreviewView::*handler)(), UINT id) {
        auto* keys = new QShortcut(QKeySequence(key), this);
        keys->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(keys, &QShortcut::activated, this, [this, handler, id] {
            if (id == 0 || Button(id)->isEnabled())
                (this->*handler)();
        });
    };
    shortcut(Qt::Key_PageDown, &CPreviewView::OnNextPage, AFX_ID_PREVIEW_NEXT);
    shortcut(Qt::Key_PageUp, &CPreviewView::OnPrevPage, AFX_ID_PREVIEW_PREV);
    shortcut(Qt::Key_Escape, &CPreviewView::OnPreviewClose, 0);

    if (m_sourceWidget)
        QObject::connect(m_sourceWidget.data(), &QObject::destroyed, this, [this] { close(); });
    if (auto* window = qobject_cast<QMainWindow*>(parent))
        m_cover = window->centralWidget();
    // The bar's access keys are looked at before the shortcuts of the window's menu bar.
    qApp->installEventFilter(this);
    if (m_cover)
        m_cover->installEventFilter(this);
    FollowCover();
}

CPreviewView::~CPreviewView()
{
    if (m_sourceWidget)
        m_pSource->EndPrintout(*m_info);
}

void CPreviewView::BuildBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 2, 1);
    if (const res::DialogTemplate* buttons = AfxFindDialog(AFX_IDD_PREVIEW_TOOLBAR)) {
        for (const res::DialogControl& control : buttons->controls) {
            auto* button = new QPushButton(QString::fromStdString(control.text), bar);
            button->setFocusPolicy(Qt::TabFocus);
            const UINT id = static_cast<UINT>(control.id);
            button->setStatusTip(ToQString(AfxCommandPrompt(id == AFX_ID_PREVIEW_CLOSE ? AFX_IDS_PREVIEW_CLOSE : id)));
            m_buttons[id] = button;
            row->addWidget(button);
        }
    }
    row->addStretch(1);
    m_pageLabel = new QLabel(bar);
    row->addWidget(m_pageLabel);

    const std::pair<UINT, void (CPreviewView::*)()> handlers[] = {
        {ID_FILE_PRINT, &CPreviewView::OnPreviewPrint},   {AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage},
        {AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage},  {AFX_ID_PREVIEW_NUMPAGE, &CPreviewView::OnNumPageChange},
        {AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn},  {AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOut},
        {AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose},
    };
    for (const auto& [id, handler] : handlers)
        if (QPushButton* button = Button(id))
            QObject::connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

CPreviewView* CPreviewView::Open(CPrintout* source)
{
    if (g_current)
        g_current->OnPreviewClose();
    auto info = std::make_unique<CPrintInfo>();
    info->m_bPreview = true;
    if (!source->OnPreparePrinting(info.get()))
        return nullptr;
    QWidget* sourceWidget = source->GetPrintoutWidget();
    QWidget* parent = sourceWidget ? qobject_cast<QMainWindow*>(sourceWidget->window()) : nullptr;
    source->BeginPrintout(*info);
    auto* preview = new CPreviewView(source, std::move(info), parent);
    g_current = preview;
    preview->show();
    preview->raise();
    preview->Refresh();
    preview->m_preview->setFocus();
    return preview;
}

CPreviewView* CPreviewView::Current()
{
    return g_current.data();
}

CPreviewView* CPreviewView::Covering(const QWidget* window)
{
    CPreviewView* preview = g_current.data();
    return preview && window && preview->isVisible() && preview->window() == window ? preview : nullptr;
}

BOOL CPreviewView::OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui)
{
    // The edit view's commands only: the document's own (save, the line-end form) change
    // nothing unseen and stay in reach.
    if (id < ID_EDIT_CLEAR || id > ID_EDIT_REDO)
        return FALSE;
    if (msg == CmdMsg::Update && ui)
        ui->Enable(FALSE);
    return TRUE;
}

bool CPreviewView::HasPage(int page) const
{
    return m_sourceWidget && page >= 1 && m_pSource->HasPage(*m_info, static_cast<UINT>(page));
}

int CPreviewView::PagesShown() const
{
    const int wanted = m_nZoom == 0 ? m_nPages : 1;
    return wanted == 2 && HasPage(m_nCurrentPage + 1) ? 2 : 1;
}

QPushButton* CPreviewView::Button(UINT id) const
{
    auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

void CPreviewView::PaintPages(QPrinter* printer)
{
    if (!m_sourceWidget)
        return;
    QPainter painter(printer);
    if (!painter.isActive())
        return;
    // Only the pages in sight are painted, so the preview shows exactly them side by side.
    const int wanted = m_nZoom == 0 ? m_nPages : 1;
    m_pSource->PrintPages(painter, *m_info, static_cast<UINT>(m_nCurrentPage),
                        static_cast<UINT>(m_nCurrentPage + wanted - 1));
}

void CPreviewView::Refresh()
{
    // A text made shorter meanwhile may have lost the page shown.
    while (m_nCurrentPage > 1 && !HasPage(m_nCurrentPage))
        --m_nCurrentPage;
    m_preview->updatePreview();
    if (m_nZoom == 0) {
        if (PagesShown() == 2) {
            m_preview->setViewMode(QPrintPreviewWidget::AllPagesView);
        } else {
            m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
            m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
        }
    } else {
        m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
        m_preview->setZoomFactor(kZoomFactors[m_nZoom]);
        ShowPageStart();
    }
    UpdateBar();
}

void CPreviewView::ShowPageStart()
{
    // A zoomed page is larger than the window, and Qt would show its middle, blank beside the
    // short lines of a script; show it from its top left corner, where the text starts.
    if (auto* view = m_preview->findChild<QGraphicsView*>()) {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    }
}

void CPreviewView::UpdateBar()
{
    const bool lastShown = !HasPage(m_nCurrentPage + PagesShown());
    if (QPushButton* next = Button(AFX_ID_PREVIEW_NEXT))
        next->setEnabled(!lastShown);
    if (QPushButton* previous = Button(AFX_ID_PREVIEW_PREV))
        previous->setEnabled(m_nCurrentPage > 1);
    if (QPushButton* pages = Button(AFX_ID_PREVIEW_NUMPAGE)) {
        pages->setText(ToQString(AfxLoadString(m_nPages == 2 ? AFX_IDS_ONEPAGE : AFX_IDS_TWOPAGE)));
        pages->setEnabled(m_nZoom == 0);
    }
    if (QPushButton* zoomIn = Button(AFX_ID_PREVIEW_ZOOMIN))
        zoomIn->setEnabled(m_nZoom < 2);
    if (QPushButton* zoomOut = Button(AFX_ID_PREVIEW_ZOOMOUT))
        zoomOut->setEnabled(m_nZoom > 0);
    const CString& pageTexts = AfxLoadString(AFX_IDS_PREVIEWPAGEDESC);
    m_pageLabel->setText(PagesShown() == 2 ? WithNumbers(LineOf(pageTexts, 1), {m_nCurrentPage, m_nCurrentPage + 1})
                                           : WithNumbers(LineOf(pageTexts, 0), {m_nCurrentPage}));
}

void CPreviewView::OnPreviewPrint()
{
    CPrintout* source = m_sourceWidget ? m_pSource : nullptr;
    OnPreviewClose();
    if (source)
        source->OnFilePrint(ID_FILE_PRINT);
}

void CPreviewView::OnNextPage()
{
    if (!HasPage(m_nCurrentPage + PagesShown()))
        return;
    ++m_nCurrentPage;
    Refresh();
}

void CPreviewView::OnPrevPage()
{
    if (m_nCurrentPage <= 1)
        return;
    --m_nCurrentPage;
    Refresh();
}

void CPreviewView::OnNumPageChange()
{
    m_nPages = m_nPages == 2 ? 1 : 2;
    AfxSetPreviewPages(m_nPages);
    Refresh();
}

void CPreviewView::OnZoomIn()
{
    if (m_nZoom < 2) {
        ++m_nZoom;
        Refresh();
    }
}

void CPreviewView::OnZoomOut()
{
    if (m_nZoom > 0) {
        --m_nZoom;
        Refresh();
    }
}

void CPreviewView::OnPreviewClose()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_sourceWidget)
        m_sourceWidget->setFocus();
    close();
}

QPushButton* CPreviewView::AccessKeyButton(QObject* receiver, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Only keys meant for the window the preview covers; a dialog or an open menu keeps its own.
    if (!widget || widget->window() != window() || QApplication::activePopupWidget() || !isVisible())
        return nullptr;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return nullptr;
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key->key())));
    // Two buttons may share a key ("1 ﾍﾟｰｼﾞ(&O)" and "ｽﾞｰﾑ ｱｳﾄ(&O)"): the enabled one takes it.
    QPushButton* found = nullptr;
    for (const auto& [id, button] : m_buttons) {
        if (QKeySequence::mnemonic(button->text()) != pressed)
            continue;
        if (button->isEnabled())
            return button;
        if (!found)
            found = button;
    }
    return found;
}

namespace {

// Tab and Shift+Tab, which move the focus.
bool IsFocusKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// The next widget Tab (forward) or Shift+Tab would reach inside the preview, or null.
QWidget* NextFocusWithin(QWidget* preview, QWidget* from, bool forward)
{
    QWidget* at = from;
    for (int steps = 0; steps < 1000; ++steps) {
        at = forward ? at->nextInFocusChain() : at->previousInFocusChain();
        if (!at || at == from)
            return nullptr;
        // A widget that hands its focus on to the one that has it now (the pages' own view)
        // is no step.
        QWidget* target = at;
        while (target->focusProxy())
            target = target->focusProxy();
        if (target != from && preview->isAncestorOf(at) && at->isVisible() && at->isEnabled()
            && (at->focusPolicy() & Qt::TabFocus))
            return at;
    }
    return nullptr;
}

}  // namespace

bool CPreviewView::eventFilter(QObject* watched, QEvent* event)
{
    // While the preview shows, the focus and the keys stay in it and its bar: the view it
    // covers must not be edited unseen.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && isVisible() && m_cover && (widget == m_cover || m_cover->isAncestorOf(widget))) {
        if (event->type() == QEvent::FocusIn) {
            m_preview->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            return true;
    }
    if (widget && isVisible() && (widget == this || isAncestorOf(widget)) && IsFocusKey(event)) {
        const bool forward = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab
            && !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier);
        if (QWidget* next = NextFocusWithin(this, widget, forward))
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (QPushButton* button = AccessKeyButton(watched, event)) {
        // Taken from the shortcut map, so the menu bar never sees it; the press clicks the
        // button, or does nothing while the button is disabled.
        event->accept();
        if (event->type() == QEvent::KeyPress && button->isEnabled())
            button->click();
        return true;
    }
    if (watched == m_cover && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        FollowCover();
        // Two whole pages are fitted once by the preview widget; fit them again to the new size.
        if (m_nZoom == 0 && PagesShown() == 2)
            QTimer::singleShot(0, this, [this] { m_preview->setViewMode(QPrintPreviewWidget::AllPagesView); });
    }
    return QWidget::eventFilter(watched, event);
}

void CPreviewView::FollowCover()
{
    if (m_cover)
        setGeometry(m_cover->geometry());
    else if (!parentWidget())
        resize(800, 600);
}
