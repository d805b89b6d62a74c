#include "view/tavix_view.h"

#include "files/file.h"
#include "platform/document.h"
#include "platform/modal.h"
#include "platform/stdids.h"
#include "platform/wait_cursor.h"
#include "res/resource.h"
#include "settings/program_dir.h"
#include "view/font_mapping.h"

BEGIN_MESSAGE_MAP(CTavixView, CEditView)
    ON_COMMAND(ID_TOOLS_FONT, OnToolsFont)
    ON_COMMAND_RANGE(ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CTavixView::CTavixView() = default;
CTavixView::~CTavixView() = default;

CString CTavixView::FontFilePath()
{
    return GetProgramDirectory() + "Tavixpad.fn";
}

void CTavixView::OnInitialUpdate()
{
    CEditView::OnInitialUpdate();
    CFile file;
    if (!file.Open(FontFilePath(), CFile::modeRead | CFile::typeBinary))
        return;
    std::string bytes(kLogFontSize, '\0');
    try {
        bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
        file.Close();
    } catch (const CFileException&) {
        // An unreadable font file leaves the system font, without a word.
        file.Abort();
        return;
    }
    // A short file is ignored: no font is made from bytes that were never read.
    const std::optional<LOGFONTA> record = UnpackLogFont(bytes);
    if (!record)
        return;
    const std::optional<QFont> font = FontFromLogFont(*record);
    if (!font)
        return;
    m_font = *record;
    SetFont(*font);
}

void CTavixView::OnToolsFont()
{
    const QFont current = GetEditCtrl()->font();
    const LOGFONTA shown = m_font ? *m_font : LogFontFromFont(current);
    QFont chosenFont = current;
    if (!AfxFontDialog(chosenFont))
        return;
    const LOGFONTA chosen = LogFontFromFont(chosenFont, &shown);
    // Made before the old font goes: a record that makes no font leaves the view as it was.
    const std::optional<QFont> font = FontFromLogFont(chosen);
    if (!font)
        return;

    CWaitCursor wait;
    m_font = chosen;
    SetFont(*font);
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr);

    const auto bytes = PackLogFont(chosen);
    CFile file(FontFilePath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
}
