// The document's two settings commands: the default extension and the start folder, each
// through its dialog.

#include "document/tavix_doc.h"

#include "settings/extension_dlg.h"
#include "settings/start_folder_dlg.h"

// Both commands change the document only on OK, and then write the settings file even when
// the value is the one it had; a file error leaves the command with the new value kept.
void CTavixDoc::OnToolsExtension()
{
    CExtensionDlg dialog;
    dialog.m_strExtension = m_strExtension;
    if (dialog.DoModal() != IDOK)
        return;
    m_strExtension = dialog.m_strExtension;
    WriteSettings();
}

void CTavixDoc::OnToolsStartFolder()
{
    CStartFolderDlg dialog;
    dialog.m_strFolder = m_strStartFolder;
    if (dialog.DoModal() != IDOK)
        return;
    m_strStartFolder = dialog.m_strFolder;
    WriteSettings();
}
