/*
 * Holds one edited text in an edit view and moves it between the file's bytes and the view, in
 * Unix or Windows form. Opening and saving both go through the conversions of text_form, and
 * m_strFilePath remembers which file a plain save writes to. The preferred extension and start
 * folder come from the settings file at construction, steer both file dialogs and are written back
 * on close.
 */
#include "doc/tavix_doc.h"

#include "doc/file_filter.h"
#include "doc/text_form.h"
#include "platform/file.h"
#include "platform/modal.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"

// Each mode has two command IDs bound to the same handlers, so both places show the same check
// state.
BEGIN_MESSAGE_MAP(CTavixDoc, CDocument)
    ON_COMMAND(ID_MODE_UNIX, OnModeUnix)
    ON_UPDATE_COMMAND_UI(ID_MODE_UNIX, OnUpdateModeUnix)
    ON_COMMAND(ID_MODE_WINDOWS_BAR, OnModeWindows)
    ON_UPDATE_COMMAND_UI(ID_MODE_WINDOWS_BAR, OnUpdateModeWindows)
    ON_COMMAND(ID_TOOLS_EXTENSION, OnToolsExtension)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_MODE_UNIX_BAR, OnModeUnix)
    ON_UPDATE_COMMAND_UI(ID_MODE_UNIX_BAR, OnUpdateModeUnix)
    ON_COMMAND(ID_MODE_WINDOWS, OnModeWindows)
    ON_UPDATE_COMMAND_UI(ID_MODE_WINDOWS, OnUpdateModeWindows)
    ON_COMMAND(ID_TOOLS_START_FOLDER, OnToolsStartFolder)
END_MESSAGE_MAP()

CTavixDoc::CTavixDoc()
{
    m_strFilePath = "";
    m_strExtension = "pl";
    // The settings hold no save form, so every document object starts in Unix form.
    m_bUnixMode = TRUE;
    m_strStartFolder = GetProgramDirectory();
    // Comes after the defaults because it replaces only what the settings file supplies.
    ReadSettings();
}

CTavixDoc::~CTavixDoc() = default;

CEditView* CTavixDoc::GetView() const
{
    return dynamic_cast<CEditView*>(GetFirstView());
}

BOOL CTavixDoc::OnNewDocument()
{
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

BOOL CTavixDoc::OnOpenDocument(const char* pathName)
{
    CFile file(pathName, CFile::modeRead | CFile::typeBinary);
    std::string bytes = file.ReadToEnd();
    file.Close();
    // The bytes "a\nb" load as "a\r\nb\r\n", and anything from the first 0x1A on is dropped.
    CString text = FileBytesToText(bytes);
    // Nothing of the document changes before the file was read whole.
    if (CEditView* view = GetView())
        view->SetWindowText(text);
    m_strFilePath = pathName;
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CTavixDoc::OnSaveDocument(const char* pathName)
{
    CFile readProbe;
    // Opening for reading tells whether the file exists; a missing one skips the write probe and
    // is created below.
    if (readProbe.Open(pathName, CFile::modeRead | CFile::typeBinary)) {
        readProbe.Abort();
        CFile writeProbe;
        if (!writeProbe.Open(pathName, CFile::modeWrite | CFile::typeBinary)) {
            AfxMessageBox(CString::Format("%s はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.", pathName), MB_OK);
            // The close path must learn when nothing was saved, or it would close anyway.
            return OnFileSaveAs();
        }
        writeProbe.Abort();
    }

    CEditView* view = GetView();
    CString text = view ? view->GetWindowText() : CString();
    // Converted before modeCreate empties the old file. The text "a\r\n" is saved as "a\n" in Unix
    // form and as "a\r\n" plus 0x1A in Windows form.
    CString bytes = TextToFileBytes(text, SaveFormOf(m_bUnixMode));
    CFile file;
    CFileException error;
    if (!file.Open(pathName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
        throw error;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CTavixDoc::OnCloseDocument()
{
    // A failed settings write is reported, and the document still closes.
    try {
        WriteSettings();
    } catch (const CFileException& error) {
        AfxReportFileError(error);
    }
    // Comes last because in MFC the base close can delete this document, after which no member may
    // be touched.
    CDocument::OnCloseDocument();
}

void CTavixDoc::ReadSettings()
{
    std::optional<SettingsValues> values = LoadSettingsFile();
    // Without stored values the constructor's "pl" and program directory stay in force.
    if (!values)
        return;
    m_strExtension = values->extension;
    if (values->hasStartFolder) {
        m_strStartFolder = values->startFolder;
        SetCurrentFolder(m_strStartFolder);
    }
}

void CTavixDoc::WriteSettings()
{
    SaveSettingsFile(m_strExtension, m_strStartFolder);
}

void CTavixDoc::OnModeUnix()
{
    m_bUnixMode = TRUE;
}

void CTavixDoc::OnModeWindows()
{
    m_bUnixMode = FALSE;
}

void CTavixDoc::OnUpdateModeUnix(CCmdUI* ui)
{
    ui->SetCheck(m_bUnixMode);
}

void CTavixDoc::OnUpdateModeWindows(CCmdUI* ui)
{
    ui->SetCheck(m_bUnixMode == 0 ? 1 : 0);
}

BOOL CTavixDoc::OnFileSave()
{
    if (m_strFilePath.empty())
        return OnFileSaveAs();
    return OnSaveDocument(m_strFilePath.c_str());
}

BOOL CTavixDoc::OnFileSaveAs()
{
    FileDialogRequest request;
    request.open = false;
    request.initialName = FileNamePart(m_strFilePath);
    SetCurrentFolder(m_strStartFolder);
    request.filter = BuildFileFilter(m_strExtension, FileDialogKind::Save);
    CString path;
    // A cancelled dialog counts as not saved, which makes OnFileOpen keep the current text.
    if (!AfxFileDialog(request, path))
        return FALSE;
    BOOL saved = OnSaveDocument(path.c_str());
    m_strFilePath = path;
    SetPathName(path, TRUE);
    return saved;
}

void CTavixDoc::OnFileOpen()
{
    // Unsaved changes are not thrown away without a question.
    if (IsModified()) {
        // Answering no reaches the default case and goes on to open, dropping the edits.
        switch (AskToSaveChanges()) {
        case IDCANCEL:
            return;
        case IDYES:
            if (!OnFileSave())
                return;
            break;
        default:
            break;
        }
    }
    SetCurrentFolder(m_strStartFolder);
    FileDialogRequest request;
    request.open = true;
    // For "cgi" this gives "*.cgi;*.pl;*.txt", so the preferred type leads the pattern.
    request.initialName = BuildOpenPattern(m_strExtension);
    request.filter = BuildFileFilter(m_strExtension, FileDialogKind::Open);
    CString path;
    if (!AfxFileDialog(request, path))
        return;
    // An exception while reading leaves here, so the document keeps its previous path and text.
    OnOpenDocument(path.c_str());
    SetPathName(path, TRUE);
}
