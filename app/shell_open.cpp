// The application's side of the desktop's requests: the service, and the open, print and
// print-to commands it carries out.
#include "app/tavix_app.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "app/request_channel.h"
#include "app/request_service.h"
#include "app/shell_command.h"
#include "files/file.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/modal.h"
#include "platform/print.h"
#include "platform/stdids.h"

namespace {

// Requests wait for no dialog: while one is open, or the main window is disabled, they are
// acknowledged and dropped.
bool RequestsAreIgnored(const CMDIFrameWnd* frame)
{
    QMainWindow* window = frame ? frame->GetMainWindow() : nullptr;
    return AfxInModalState() || QApplication::activeModalWidget() || (window && !window->isEnabled());
}

}  // namespace

BOOL CTavixApp::EnableShellOpen()
{
    const std::string folder = request_channel::ServiceFolder(m_strExeName);
    if (folder.empty())
        return FALSE;
    m_pRequestService = std::make_unique<CRequestService>([this](const std::string& text) {
        if (RequestsAreIgnored(m_pMainWnd))
            return;
        // Carried out after the acknowledgement, from the event loop, so that a dialog the
        // command opens does not run inside the socket's handler.
        QTimer::singleShot(0, m_pRequestService.get(), [this, text] {
            if (!RequestsAreIgnored(m_pMainWnd))
                AfxRunCommand([this, &text] { OnDDECommand(CString(text)); });
        });
    });
    if (!m_pRequestService->Listen(request_channel::ServiceSocketPath(folder, m_strExeName))) {
        m_pRequestService.reset();
        return FALSE;
    }
    return TRUE;
}

BOOL CTavixApp::IsShellOpenEnabled() const
{
    return m_pRequestService && m_pRequestService->IsListening();
}

BOOL CTavixApp::OnDDECommand(const CString& text)
{
    std::optional<ShellCommand> command = ParseShellCommand(text);
    if (!command)
        return FALSE;
    switch (command->verb) {
    case ShellVerb::Open:
        OnShellOpen(CString(command->fileName));
        break;
    case ShellVerb::Print:
        OnShellPrint(CString(command->fileName), nullptr);
        break;
    case ShellVerb::PrintTo: {
        const CString printer(command->printerName);
        OnShellPrint(CString(command->fileName), &printer);
        break;
    }
    }
    return TRUE;
}

void CTavixApp::OnShellOpen(const CString& fileName)
{
    if (m_nDdeCmdShow) {
        m_nCmdShow = *m_nDdeCmdShow;
        m_nDdeCmdShow.reset();
    }
    if (QMainWindow* window = m_pMainWnd ? m_pMainWnd->GetMainWindow() : nullptr) {
        int state = m_nCmdShow;
        if (state == SW_SHOWNORMAL || state == SW_HIDE)
            state = window->isMinimized() ? SW_RESTORE : SW_SHOW;
        switch (state) {
        case SW_MINIMIZE: window->showMinimized(); break;
        case SW_RESTORE: window->showNormal(); break;
        default: window->show(); break;
        }
        if (state != SW_MINIMIZE) {
            window->raise();
            window->activateWindow();
        }
    }
    m_nCmdShow = SW_SHOWNORMAL;
    m_bUnderUserControl = TRUE;
    try {
        OpenDocumentFile(fileName.c_str());
    } catch (const CFileException& error) {
        AfxReportFileError(error);
    }
}

void CTavixApp::OnShellPrint(const CString& fileName, const CString* printerName)
{
    m_nCmdShow = SW_HIDE;
    // Only a document this request opens is closed again: one the user had open keeps its
    // window and its unsaved changes.
    const bool wasOpen = FindOpenDocument(fileName.c_str()) != nullptr;
    CDocument* document = nullptr;
    try {
        document = OpenDocumentFile(fileName.c_str());
    } catch (const CFileException& error) {
        AfxReportFileError(error);
    }
    if (document && m_pMainWnd) {
        AfxSetDirectPrinter(printerName ? *printerName : CString());
        m_pMainWnd->OnCommand(ID_FILE_PRINT_DIRECT);
        AfxSetDirectPrinter(CString());
        if (!wasOpen && FindOpenDocument(fileName.c_str()) == document)
            document->OnCloseDocument();
    }
    if (!m_bUnderUserControl && m_pMainWnd) {
        // Started for this print: no further request is taken, and the program ends.
        if (m_pRequestService)
            m_pRequestService->Close();
        QTimer::singleShot(0, m_pMainWnd->GetMainWindow(), [this] {
            if (m_pMainWnd)
                m_pMainWnd->OnClose();
        });
    }
}
