/*
 * Ties the editor to its document's reading, its font and the status bar. Caret moves and reading
 * changes merely mark the position text stale; it is rebuilt when the status bar next asks for it.
 * The font lives in two forms, the record in m_font and the Qt font given to the editor, and
 * m_font is set only after a Qt font could be made from that record. The record is read from the
 * font file at the initial update and written back after a choice in the font dialog.
 */
#include "view/tavix_view.h"

#include <QString>

#include "document/tavix_doc.h"
#include "files/file.h"
#include "platform/document.h"
#include "platform/modal.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "platform/wait_cursor.h"
#include "res/resource.h"
#include "settings/program_dir.h"
#include "view/caret_position.h"
#include "view/font_mapping.h"
#include "view/goto_line_dlg.h"

BEGIN_MESSAGE_MAP(CTavixView, CEditView)
    ON_COMMAND(ID_TOOLS_FONT, OnToolsFont)
    ON_COMMAND_RANGE(ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
    ON_COMMAND(ID_SEARCH_GOTO_LINE, OnSearchGotoLine)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_POSITION, OnUpdateIndicatorPosition)
END_MESSAGE_MAP()

CTavixView::CTavixView() = default;
CTavixView::~CTavixView() = default;

void CTavixView::Create(QWidget* parent)
{
    // The base class goes first, as the edit control is used right after. The control is also the
    // connection's context object, so the connection ends when the control is destroyed.
    CEditView::Create(parent);
    CEditControl* edit = GetEditCtrl();
    QObject::connect(edit, &TextEditor::caretMoved, edit, [this] { PositionChanged(); });
    // Takes in the reading the document already has; later changes arrive through OnUpdate.
    OnReadingChanged();
}

void CTavixView::OnUpdate(CView* sender, long hint)
{
    if (hint == CTavixDoc::kHintReadingChanged)
        OnReadingChanged();
    else
        CEditView::OnUpdate(sender, hint);
}

void CTavixView::OnReadingChanged()
{
    const auto* document = dynamic_cast<const CTavixDoc*>(GetDocument());
    // With no document, or one of another type, the view falls back to code page 932, which is
    // also the initial m_reading.
    const Reading reading = document ? document->GetReading() : Reading::Cp932;
    // The same bytes show as other characters, on other rows; the column counts characters of
    // the reading.
    if (reading != m_reading) {
        // Stored before the editor is told, so GetShownReading already gives the new reading
        // during that call.
        m_reading = reading;
        GetEditCtrl()->ReadingChanged();
    }
    // Marked stale even when the reading is the same, which costs no more than one recount.
    PositionChanged();
}

const CString& CTavixView::GetPositionText() const
{
    if (!m_positionStale)
        return m_position;
    // The cached text and its flag are mutable, so this const getter can refresh them; further
    // calls return the cache until the caret moves or the reading is taken in again.
    m_positionStale = false;
    const CEditControl* edit = GetEditCtrl();
    const CaretPosition position = CaretPositionOf(edit->Buffer(), edit->CaretOffset());
    // The first arg fills the lowest-numbered placeholder and the second the next, so the line
    // must come before the column.
    m_position = FromQString(ToQString(AfxLoadString(IDS_CARET_POSITION))
                                 .arg(static_cast<qulonglong>(position.line))
                                 .arg(static_cast<qulonglong>(position.column)));
    return m_position;
}

void CTavixView::OnUpdateIndicatorPosition(CCmdUI* ui)
{
    ui->Enable(TRUE);
    ui->SetText(GetPositionText());
}

void CTavixView::OnSearchGotoLine()
{
    CGotoLineDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    // No number, or line 0, leaves the caret where it is.
    if (const size_t line = dialog.LineNumber())
        GoToLine(line);
}

void CTavixView::GoToLine(size_t line)
{
    if (line == 0)
        return;
    CEditControl* edit = GetEditCtrl();
    const TextBuffer& text = edit->Buffer();
    const size_t start = text.LineStart(std::min(line, text.LineCount()) - 1);
    edit->SetSelection(start, start);
}

CString CTavixView::FontFilePath()
{
    // No separator is added here, so the directory has to end with one.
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
        // Shrinks the buffer to the bytes really read, which lets UnpackLogFont recognise a short
        // file by its size.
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
    // The record is kept as read, since it holds fields a Qt font cannot carry, such as the angles
    // and precisions; OnToolsFont passes them on.
    m_font = *record;
    SetFont(*font);
}

void CTavixView::OnToolsFont()
{
    const QFont current = GetEditCtrl()->font();
    // Before a font record has been applied, one is derived from the font on screen, so
    // LogFontFromFont has a previous record either way.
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

    // Saved last, when the view already shows the new font. modeCreate empties an existing file,
    // so the 60 bytes replace the old record.
    const auto bytes = PackLogFont(chosen);
    CFile file(FontFilePath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
}
