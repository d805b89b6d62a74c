#pragma once
// The editor view: the platform's edit view (lines wrapped at the window's edge), the font
// command, the font file that carries the last chosen font across runs, the caret's place for
// the status bar, and the jump to a line.

#include <optional>

#include "platform/editview.h"
#include "text/reading.h"
#include "view/font_record.h"

class CTavixView : public CEditView {
public:
    CTavixView();
    ~CTavixView() override;

    // The edit view, whose caret moves the position pane.
    void Create(QWidget* parent) override;
    // Applies the font of the font file, when there is one that describes a font.
    void OnInitialUpdate() override;
    // A change of the document's reading goes to OnReadingChanged.
    void OnUpdate(CView* sender, long hint) override;

    // The document's reading changed (or the view was made): the view takes it in.
    virtual void OnReadingChanged();
    // The reading the view last took in.
    Reading GetShownReading() const { return m_reading; }

    // The font dialog on the view's font; the choice goes to this view and to the font file.
    void OnToolsFont();
    // Asks for a line number, then goes to that line.
    void OnSearchGotoLine();
    // Puts the caret at the start of a line, counted from 1 (past the end: the last line), and
    // scrolls it into view.
    void GoToLine(size_t line);

    // The position pane's text: the caret's line and column, worked out when asked after the
    // caret moved (a typed key moves it twice, and the pane is updated once, at idle).
    const CString& GetPositionText() const;
    void OnUpdateIndicatorPosition(CCmdUI* ui);

    // The record of the font the view applied; empty while it shows the system font.
    const std::optional<LOGFONTA>& GetFontRecord() const { return m_font; }

    // The font file's path: the program directory and "Tavixpad.fn".
    static CString FontFilePath();

    DECLARE_MESSAGE_MAP()

private:
    void PositionChanged() { m_positionStale = true; }

    std::optional<LOGFONTA> m_font;
    Reading m_reading = Reading::Cp932;
    mutable CString m_position;
    mutable bool m_positionStale = true;
};
