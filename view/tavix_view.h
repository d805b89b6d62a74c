#pragma once
// The editor view: the platform's edit view (lines wrapped at the window's edge), the font
// command, and the font file that carries the last chosen font across runs.

#include <optional>

#include "platform/editview.h"
#include "view/font_record.h"

class CTavixView : public CEditView {
public:
    CTavixView();
    ~CTavixView() override;

    // Applies the font of the font file, when there is one that describes a font.
    void OnInitialUpdate() override;

    // The font dialog on the view's font; the choice goes to this view and to the font file.
    void OnToolsFont();

    // The record of the font the view applied; empty while it shows the system font.
    const std::optional<LOGFONTA>& GetFontRecord() const { return m_font; }

    // The font file's path: the program directory and "Tavixpad.fn".
    static CString FontFilePath();

    DECLARE_MESSAGE_MAP()

private:
    std::optional<LOGFONTA> m_font;
};
