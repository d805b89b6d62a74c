// The document: loading, saving, Save As and Open, and what it keeps between them.
#include "document/tavix_doc.h"

#include <algorithm>
#include <functional>
#include <new>
#include <span>
#include <string_view>

#include "document/document_recovery.h"
#include "document/file_filter.h"
#include "document/file_load.h"
#include "document/recovery_file.h"
#include "document/text_form.h"
#include "files/display_name.h"
#include "files/file.h"
#include "platform/modal.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "text/text_buffer.h"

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
    ON_COMMAND_RANGE(ID_MODE_READING_CP932, ID_MODE_READING_UTF8, OnModeReading)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MODE_READING_CP932, ID_MODE_READING_UTF8, OnUpdateModeReading)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_READING, OnUpdateIndicatorReading)
END_MESSAGE_MAP()

namespace {

// Room the views may take next for a text byte: a screen reader's copy of the text in UTF-16
// (two bytes a byte), beside the first layouts.
constexpr size_t kViewBytesPerTextByte = 2;

// The text's saved form in the file layer's pieces, each read from the text as it is needed.
void WriteSavedForm(const TextBuffer& text, SaveForm form, const std::function<bool(std::string_view)>& take)
{
    FileBytesConverter converter(form, take);
    const size_t length = text.Length();
    for (size_t offset = 0; offset < length; offset += CFile::bufferSize) {
        const std::string piece = text.Text(offset, std::min(CFile::bufferSize, length - offset));
        if (!converter.Feed(piece))
            return;
    }
    converter.Finish();
}

// The text's bytes handed over a piece at a time, for choosing its reading: a whole copy would
// stand beside the text, up to the largest file more at the peak of a load.
PieceWalk TextWalk(const TextBuffer& text)
{
    return [&text](const PieceTake& take) {
        static constexpr size_t kPiece = 64 * 1024;
        for (size_t at = 0; at < text.Length(); at += kPiece)
            if (!take(text.Text(at, std::min(kPiece, text.Length() - at))))
                return;
    };
}

// The reading the text's bytes suggest.
Reading ReadingOfText(const TextBuffer& text)
{
    return DetectReading(TextWalk(text));
}

// The reading each command of the Mode menu's submenu chooses.
Reading ReadingOfCommand(UINT id)
{
    switch (id) {
    case ID_MODE_READING_EUCJP: return Reading::EucJp;
    case ID_MODE_READING_UTF8: return Reading::Utf8;
    default: return Reading::Cp932;
    }
}

}  // namespace

CTavixDoc::CTavixDoc()
{
    m_strFilePath = "";
    m_strExtension = "pl";
    m_bUnixMode = TRUE;
    m_strStartFolder = GetDefaultStartFolder();
    ReadSettings();
    m_recovery = std::make_unique<DocumentRecovery>(DocumentRecovery::Source{
        GetTextBuffer(), [this] { return IsModified() != FALSE; },
        [this] {
            RecoveryRecord record;
            record.path = m_strFilePath;
            record.title = GetTitle();
            if (!m_strFilePath.empty() && m_strDiskPath == m_strFilePath)
                record.identity = m_diskIdentity;
            record.unixForm = m_bUnixMode != FALSE;
            return record;
        },
        kLargestFile});
}

CTavixDoc::~CTavixDoc() = default;

CEditView* CTavixDoc::GetView() const
{
    return dynamic_cast<CEditView*>(GetFirstView());
}

void CTavixDoc::SetPathName(const CString& path, BOOL addToMRU)
{
    CDocument::SetPathName(path, addToMRU);
    m_recovery->SetOpenFile(GetPathName());
}

void CTavixDoc::TakeRecoveredText(const RecoveryRecord& record, const std::string& recoveryFile)
{
    if (CEditView* view = GetView())
        view->SetWindowText(CString(record.text));
    m_bUnixMode = record.unixForm ? TRUE : FALSE;
    SetReading(ReadingOfText(*GetTextBuffer()));
    if (!record.path.empty()) {
        m_strFilePath = record.path;
        SetPathName(record.path, FALSE);
        // A save asks first when another program changed the file since it was loaded.
        RememberFileOnDisk(record.path, record.identity);
    }
    SetModifiedFlag(TRUE);
    if (!m_recovery->Adopt(recoveryFile))
        m_recovery->Changed();
}

const std::string& CTavixDoc::GetRecoveryFileName() const
{
    return m_recovery->FileName();
}

BOOL CTavixDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetReading(Reading::Cp932);
    return TRUE;
}

void CTavixDoc::SetReading(Reading reading)
{
    if (reading == GetReading())
        return;
    GetTextBuffer()->SetReading(reading);
    UpdateAllViews(nullptr, kHintReadingChanged);
}

BOOL CTavixDoc::OnOpenDocument(const char* pathName)
{
    try {
        // The file goes into the text's blocks as it is read, converted on the way, so that
        // neither its bytes nor the converted text are ever held whole beside them. Its reading
        // is chosen on the way too (the detector outlives the builder, whose thread may feed it
        // to the end).
        ReadingDetector detector;
        TextBuffer::Builder text;
        CFile file(pathName, CFile::modeRead | CFile::typeBinary);
        const BOOL fits = LoadFileText(file, kLargestFile, text, detector);
        const std::optional<FileIdentity> identity = file.GetIdentity();
        file.Close();
        if (!fits) {
            AfxMessageBox(AfxFormatString1(IDS_FILE_TOO_LARGE, pathName), MB_OK);
            return FALSE;
        }
        // The views are no place to run out of memory: the room they may take next is asked
        // for first, and given back.
        if (!HasMemoryFor(text.Length() * kViewBytesPerTextByte))
            throw std::bad_alloc();
        // Nothing of the document changes before the file was read whole.
        if (CEditView* view = GetView())
            view->SetWindowText(std::move(text));
        SetReading(detector.Finish(TextWalk(*GetTextBuffer())));
        m_strFilePath = pathName;
        RememberFileOnDisk(pathName, identity);
        SetModifiedFlag(FALSE);
        return TRUE;
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK);
        return FALSE;
    }
}

BOOL CTavixDoc::CanOverwriteFileOnDisk(const CString& path)
{
    if (!m_diskIdentity || CanonicalPath(path) != CanonicalPath(m_strDiskPath))
        return TRUE;
    // A file gone meanwhile is not overwritten by saving it again.
    const std::optional<FileIdentity> now = FileIdentity::OfPath(path);
    if (!now || *now == *m_diskIdentity)
        return TRUE;
    return AfxMessageBox(AfxFormatString1(IDS_FILE_CHANGED_ON_DISK, path), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void CTavixDoc::RememberFileOnDisk(const CString& path, const std::optional<FileIdentity>& identity)
{
    m_strDiskPath = path;
    m_diskIdentity = identity;
}

BOOL CTavixDoc::OnSaveDocument(const char* pathName)
{
    // A save without memory, wherever it runs short, leaves the document and the file as they
    // were and says so.
    try {
        return SaveToFile(pathName);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK);
        return FALSE;
    }
}

BOOL CTavixDoc::SaveToFile(const char* pathName)
{
    CFile readProbe;
    if (readProbe.Open(pathName, CFile::modeRead | CFile::typeBinary)) {
        readProbe.Abort();
        CFile writeProbe;
        CFileException probeError;
        if (!writeProbe.Open(pathName, CFile::modeWrite | CFile::typeBinary, &probeError)) {
            // Only a file that cannot be written is read-only; another program's lock, say,
            // is reported as what it is.
            if (probeError.m_cause != CFileException::accessDenied)
                throw probeError;
            AfxMessageBox(DisplayNameOf(pathName).toStdString() + " はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.", MB_OK);
            // The close path must learn when nothing was saved, or it would close anyway.
            return OnFileSaveAs();
        }
        writeProbe.Abort();
    }

    // The saved form goes from the text to the file a piece at a time, so that a save needs
    // no copy of the text.
    CFile file;
    CFileException error;
    if (!file.Open(pathName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
        throw error;
    const TextBuffer& text = *GetTextBuffer();
    const SaveForm form = SaveFormOf(m_bUnixMode);
    file.WriteAll([&text, form](const std::function<bool(std::string_view)>& take) { WriteSavedForm(text, form, take); });
    file.Close();
    RememberFileOnDisk(pathName, file.GetIdentity());
    SetModifiedFlag(FALSE);
    m_recovery->Discard();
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
    // Closing without saving throws the changes away, and their copy with them.
    m_recovery->Discard();
    CDocument::OnCloseDocument();
}

void CTavixDoc::ReadSettings()
{
    std::optional<SettingsValues> values = LoadSettingsFile();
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
    m_recovery->Changed();
}

void CTavixDoc::OnModeWindows()
{
    m_bUnixMode = FALSE;
    m_recovery->Changed();
}

void CTavixDoc::OnModeReading(UINT id)
{
    SetReading(ReadingOfCommand(id));
}

void CTavixDoc::OnUpdateModeReading(CCmdUI* ui)
{
    ui->SetRadio(ReadingOfCommand(ui->m_nID) == GetReading());
}

void CTavixDoc::OnUpdateIndicatorReading(CCmdUI* ui)
{
    ui->Enable(TRUE);
    ui->SetText(ReadingName(GetReading()));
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
    if (!CanOverwriteFileOnDisk(m_strFilePath))
        return FALSE;
    return OnSaveDocument(m_strFilePath.c_str());
}

BOOL CTavixDoc::OnFileSaveAs()
{
    FileDialogRequest request;
    request.open = false;
    request.initialName = FileNameOf(m_strFilePath);
    SetCurrentFolder(m_strStartFolder);
    request.filter = BuildFileFilter(m_strExtension, FileDialogKind::Save);
    CString path;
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
    if (!SaveModifiedBy([this] { return OnFileSave(); }))
        return;
    SetCurrentFolder(m_strStartFolder);
    FileDialogRequest request;
    request.open = true;
    request.initialName = BuildOpenPattern(m_strExtension);
    request.filter = BuildFileFilter(m_strExtension, FileDialogKind::Open);
    CString path;
    if (!AfxFileDialog(request, path))
        return;
    // Two documents on one file would overwrite each other's saves.
    if (CDocument* other = GetDocTemplate() ? GetDocTemplate()->FindDocument(path, this) : nullptr) {
        other->ActivateFirstFrame();
        return;
    }
    if (!OnOpenDocument(path.c_str()))
        return;
    SetPathName(path, TRUE);
}
