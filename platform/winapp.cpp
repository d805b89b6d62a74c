// The application object: its templates, opening documents, the recent-file list and the
// profile, print setup, the exit step.
#include "platform/winapp.h"

#include <cstdlib>
#include <sys/stat.h>
#include <optional>

#include "files/file.h"
#include "platform/document.h"
#include "platform/frame.h"
#include <QPrinter>

#include "platform/modal.h"
#include "platform/print.h"
#include "platform/profile_ini.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"
#include "platform/view.h"

namespace {

CWinApp* g_app = nullptr;

// A name in double quotes is taken up to the closing quote.
CString UnquotedName(const char* pathName)
{
    CString name = pathName;
    if (!name.empty() && name.front() == '"') {
        name.erase(0, 1);
        name = CString(name.substr(0, name.find('"')));
    }
    return name;
}

// The text the File menu's recent-file item has while the list is empty.
CString RecentFilePlaceholder()
{
    if (const res::Menu* menu = AfxFindMenu(128))
        for (const res::MenuItem& popup : menu->popups)
            for (const res::MenuItem& item : popup.children)
                if (item.kind == res::MenuItem::Kind::Command && item.id == ID_FILE_MRU_FILE1)
                    return CString(item.text);
    return {};
}

// Makes a folder and the folders above it that are missing, for the user alone.
void MakeFolders(const CString& folder)
{
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        CString part = slash == std::string::npos ? folder : CString(folder.substr(0, slash));
        if (!part.empty())
            (void)::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// The most of a profile that is read: 16 paths and a few settings, with room for the
// sections other programs keep there.
constexpr size_t kProfileLimit = 1024 * 1024;

// A missing profile reads as an empty one. One that exists and cannot be read (no access,
// not a regular file, over the bound) gives nothing, and must not be written over either.
// Nothing is reported.
std::optional<ProfileIni> ReadProfile(const CString& path)
{
    try {
        CFile file;
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
            const bool missing = error.m_cause == CFileException::fileNotFound ||
                                 error.m_cause == CFileException::badPath;
            return missing ? std::optional<ProfileIni>(ProfileIni{}) : std::nullopt;
        }
        if (std::optional<std::string> bytes = file.ReadToEnd(kProfileLimit))
            return ProfileIni::Parse(*bytes);
    } catch (const CFileException&) {
    }
    return std::nullopt;
}

}  // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CMDIFrameWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

int CWinApp::ExitInstance()
{
    m_nNumPreviewPages = AfxGetPreviewPages();
    if (m_bWriteProfileAtExit)
        SaveStdProfileSettings();
    return m_nExitCode;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    docTemplate->SetHost(this);
    m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

CDocument* CWinApp::OpenDocumentFile(const char* pathName)
{
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    if (!docTemplate || !pathName)
        return nullptr;
    CString path = FullPath(UnquotedName(pathName));
    if (CDocument* document = docTemplate->FindDocument(path)) {
        document->ActivateFirstFrame();
        return document;
    }
    return docTemplate->OpenDocumentFile(path.c_str());
}

CDocument* CWinApp::FindOpenDocument(const char* pathName) const
{
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    if (!docTemplate || !pathName)
        return nullptr;
    return docTemplate->FindDocument(CanonicalPath(UnquotedName(pathName)));
}

void CWinApp::AddToRecentFileList(const CString& pathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(CanonicalPath(pathName));
}

CString CWinApp::ConfigHome()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && *configHome)
        return configHome;
    const char* home = std::getenv("HOME");
    return CString(home ? home : "") + "/.config";
}

CString CWinApp::GetProfilePath() const
{
    CString folder = ConfigHome();
    if (folder.empty() || folder.back() != '/')
        folder += "/";
    return folder + m_strExeName + ".INI";
}

void CWinApp::LoadStdProfileSettings(size_t maxRecentFiles)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(maxRecentFiles, 30, [](const std::string& path) {
        return std::string(CanonicalPath(path));
    });
    ProfileIni profile = ReadProfile(GetProfilePath()).value_or(ProfileIni{});
    // Read from the last so that Add leaves the first entry on top.
    for (size_t number = maxRecentFiles; number >= 1; --number) {
        std::optional<std::string> entry = profile.Get("Recent File List", "File" + std::to_string(number));
        if (entry && !entry->empty())
            m_pRecentFileList->Add(*entry);
    }
    m_nNumPreviewPages = std::atoi(profile.Get("Settings", "PreviewPages").value_or("0").c_str());
}

void CWinApp::SaveStdProfileSettings()
{
    // Rewriting a profile that could not be read would drop every other section in it.
    std::optional<ProfileIni> read = ReadProfile(GetProfilePath());
    if (!read)
        return;
    ProfileIni& profile = *read;
    if (m_pRecentFileList) {
        profile.DeleteSection("Recent File List");
        const auto& entries = m_pRecentFileList->Entries();
        for (size_t index = 0; index < entries.size(); ++index)
            profile.Set("Recent File List", "File" + std::to_string(index + 1), entries[index]);
    }
    if (m_nNumPreviewPages != 0)
        profile.Set("Settings", "PreviewPages", std::to_string(m_nNumPreviewPages));
    // A profile that cannot be written is not reported. A new account may have no
    // configuration folder yet.
    CString profilePath = GetProfilePath();
    MakeFolders(CString(profilePath.substr(0, profilePath.find_last_of('/'))));
    try {
        std::string bytes = profile.Serialize();
        CFile file(profilePath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
    } catch (const CFileException&) {
    }
}

void CWinApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList)
        return;
    size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= m_pRecentFileList->Entries().size())
        return;
    // A file error leaves the entry in place; an open that gives no document removes it.
    std::string path = m_pRecentFileList->Entries()[index];
    if (!OpenDocumentFile(path.c_str()))
        m_pRecentFileList->Remove(index);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui)
{
    size_t index = ui->m_nID - ID_FILE_MRU_FILE1;
    bool present = m_pRecentFileList && index < m_pRecentFileList->Entries().size();
    if (present)
        ui->SetText(CString(m_pRecentFileList->MenuText(index)));
    else if (index == 0)
        ui->SetText(RecentFilePlaceholder());
    ui->Enable(present);
}

BOOL CWinApp::SaveAllModified()
{
    for (auto& docTemplate : m_templates)
        if (!docTemplate->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments()
{
    for (auto& docTemplate : m_templates)
        docTemplate->CloseAllDocuments();
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT titleId, BOOL open, CDocTemplate* docTemplate)
{
    FileDialogRequest request;
    request.open = open != FALSE;
    request.title = AfxLoadString(titleId);
    request.fileMustExist = open != FALSE;
    request.pathMustExist = true;
    if (docTemplate) {
        CString extension = docTemplate->GetDocString(DocStringIndex::filterExt);
        request.filter = docTemplate->GetDocString(DocStringIndex::filterName) + "|*" + extension + "|";
        if (!extension.empty() && extension.front() == '.')
            request.defaultExtension = CString(extension.substr(1));
        if (!open && !fileName.empty() && fileName.find('.') == std::string::npos)
            fileName += extension;
    }
    request.filter += AfxLoadString(AFX_IDS_ALLFILTER) + "|*.*||";
    request.initialName = fileName;
    return AfxFileDialog(request, fileName);
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* docTemplate = GetFirstDocTemplate())
        docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString path;
    if (!DoPromptFileName(path, AFX_IDS_OPENFILE, TRUE, GetFirstDocTemplate()))
        return;
    OpenDocumentFile(path.c_str());
}

void CWinApp::OnFilePrintSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!AfxGetSetupPrinter().empty())
        printer.setPrinterName(ToQString(AfxGetSetupPrinter()));
    if (AfxPrintSetupDialog(printer))
        AfxSetSetupPrinter(FromQString(printer.printerName()));
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->OnClose();
}
