#pragma once
// Print preview: a window over the main window's document area with the preview bar
// (print, next and previous page, one or two pages, zoom in and out, close) above the
// pages of one view's printout.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "files/types.h"
#include "platform/cmdtarget.h"

struct CPrintInfo;
class QLabel;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

// The preview bar's commands.
constexpr UINT AFX_ID_PREVIEW_CLOSE = 58112;
constexpr UINT AFX_ID_PREVIEW_NUMPAGE = 58113;
constexpr UINT AFX_ID_PREVIEW_NEXT = 58114;
constexpr UINT AFX_ID_PREVIEW_PREV = 58115;
constexpr UINT AFX_ID_PREVIEW_ZOOMIN = 58117;
constexpr UINT AFX_ID_PREVIEW_ZOOMOUT = 58118;
constexpr UINT AFX_IDD_PREVIEW_TOOLBAR = 30723;

// What a preview shows and prints: a printout made by its source's printing hooks. CView is
// the one.
class CPrintout {
public:
    // Makes info's printer; FALSE when none can be had.
    virtual BOOL OnPreparePrinting(CPrintInfo* info) = 0;
    // Begins the printout for info's printer before any page is painted, and ends it.
    virtual void BeginPrintout(CPrintInfo& info) = 0;
    virtual void EndPrintout(CPrintInfo& info) = 0;
    // Whether the printout has that page (from 1): pages are found as they are asked for.
    virtual bool HasPage(CPrintInfo& info, UINT page) = 0;
    // Paints those of the pages fromPage..toPage that exist (0: from the first, to the last),
    // a new printer page before each but the first.
    virtual void PrintPages(QPainter& painter, CPrintInfo& info, UINT fromPage, UINT toPage) = 0;
    // Prints it (ID_FILE_PRINT: through the print dialog).
    virtual void OnFilePrint(UINT id) = 0;
    // The widget of the printout's source; the preview ends when it goes. A source shown in
    // a main window is previewed over that window's document area.
    virtual QWidget* GetPrintoutWidget() const = 0;

protected:
    ~CPrintout() = default;
};

class CPreviewView : public QWidget {
public:
    ~CPreviewView() override;

    // Shows the preview of the printout, closing any other; null when its source found no
    // printer to lay its pages out for.
    static CPreviewView* Open(CPrintout* source);
    // The preview shown now, or null.
    static CPreviewView* Current();
    // The preview shown over that window now, or null.
    static CPreviewView* Covering(const QWidget* window);

    // The preview's stop at the head of its window's command route: it takes the commands that
    // would change or select in the document it covers, which show disabled and do nothing.
    BOOL OnCmdMsg(UINT id, CmdMsg msg, CCmdUI* ui);

    // Whether the printout has that page, 1 first; pages are laid out as they are asked for.
    bool HasPage(int page) const;
    // The first page shown, 1 first.
    int CurrentPage() const { return m_nCurrentPage; }
    // How many pages are shown side by side now: 1 or 2.
    int PagesShown() const;
    // The preview bar's button of that command (57607 for print), or null.
    QPushButton* Button(UINT id) const;
    QPrintPreviewWidget* PreviewWidget() const { return m_preview; }

    void OnPreviewPrint();
    void OnNextPage();
    void OnPrevPage();
    void OnNumPageChange();
    void OnZoomIn();
    void OnZoomOut();
    void OnPreviewClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPreviewView(CPrintout* source, std::unique_ptr<CPrintInfo> info, QWidget* parent);
    void BuildBar(QWidget* bar);
    void PaintPages(QPrinter* printer);
    void Refresh();
    void UpdateBar();
    void FollowCover();
    void ShowPageStart();
    // The bar's button whose access key that key event presses, or null.
    QPushButton* AccessKeyButton(QObject* receiver, QEvent* event) const;

    CPrintout* m_pSource;
    QPointer<QWidget> m_sourceWidget;   // gone: the source is gone, and so is the preview
    std::unique_ptr<CPrintInfo> m_info;
    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_pageLabel = nullptr;
    std::map<UINT, QPushButton*> m_buttons;
    QPointer<QWidget> m_cover;          // the area of the main window the preview covers
    int m_nPages = 1;                   // 1 or 2, the user's choice
    int m_nCurrentPage = 1;
    int m_nZoom = 0;                    // 0: whole pages, 1 and 2: one page, larger
};
