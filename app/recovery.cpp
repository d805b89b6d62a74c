/*
 * Connects this editor to the recovery folder and turns the work left there by stopped editors
 * back into documents. StartRecovery publishes its store through SetCurrent, and
 * OfferRecoveredDocuments picks it up again through Current, so the first has to run before the
 * second and its result has to be kept alive meanwhile. The offer first gathers the paths that
 * running editors hold, then goes through the stopped editors' files and asks about those that
 * clash with nothing open.
 */
#include "app/recovery.h"

#include <algorithm>
#include <unistd.h>

#include "document/recovery_file.h"
#include "document/recovery_store.h"
#include "document/tavix_doc.h"
#include "files/file_path.h"
#include "files/state_folder.h"
#include "platform/document.h"
#include "platform/modal.h"
#include "platform/resources.h"
#include "res/resource.h"

std::unique_ptr<RecoveryStore> StartRecovery(CDocTemplate& docTemplate)
{
    std::unique_ptr<RecoveryStore> store = RecoveryStore::Open(RecoveryFolder());
    // Hands over a bare pointer, null when the folder could not be opened; ownership goes to the
    // caller with the return value.
    RecoveryStore::SetCurrent(store.get());
    // The command line's file was opened before.
    if (store)
        for (CDocument* document : docTemplate.GetDocuments())
            store->SetOpenFile(document->GetTextBuffer().get(), document->GetPathName());
    return store;
}

void OfferRecoveredDocuments(CDocTemplate& docTemplate, const std::function<void()>& beforeFirstQuestion)
{
    RecoveryStore* store = RecoveryStore::Current();
    if (!store)
        return;
    std::vector<CString> runningPaths;
    for (const std::string& path : store->RunningEditorsOpenFiles())
        runningPaths.push_back(CanonicalPath(path));
    // Adds the paths named inside the running editors' own recovery files to those they list as
    // open. Both kinds go through CanonicalPath, as does the path they are compared with later.
    for (const std::string& name : store->RunningEditorsFiles())
        if (std::optional<RecoveryRecord> record = ReadRecoveryFile(store->Folder() + name); record && !record->path.empty())
            runningPaths.push_back(CanonicalPath(record->path));

    bool asked = false;
    for (const std::unique_ptr<RecoveryStore::Stopped>& stopped : store->StoppedEditors()) {
        for (const std::string& name : stopped->Files()) {
            const std::string path = store->Folder() + name;
            std::optional<RecoveryRecord> record = ReadRecoveryFile(path);
            // A file that is no whole record (of a later form, say) is left as it is.
            if (!record)
                continue;
            CDocument* open = nullptr;
            // A record without a path skips both checks and leaves open null, so Yes gives it a
            // new document.
            if (!record->path.empty()) {
                if (std::find(runningPaths.begin(), runningPaths.end(), CanonicalPath(record->path)) != runningPaths.end())
                    continue;
                open = docTemplate.FindDocument(record->path);
                // Skipping leaves the recovery file on disk, and the changes in the open document
                // are not replaced.
                if (open && open->IsModified())
                    continue;
            }
            if (!asked && beforeFirstQuestion)
                beforeFirstQuestion();
            asked = true;
            const CString named = record->path.empty() ? CString(record->title) : CString(record->path);
            const int answer = AfxMessageBox(AfxFormatString1(IDS_RECOVER_CHANGES, named), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDYES) {
                // A document already open and unmodified takes the text itself, so the same file
                // is not opened twice. If no document results, the cast gives null and the
                // recovery file stays.
                CDocument* document = open ? open : docTemplate.OpenDocumentFile(nullptr);
                if (auto* tavixDoc = dynamic_cast<CTavixDoc*>(document)) {
                    tavixDoc->TakeRecoveredText(*record, name);
                    tavixDoc->ActivateFirstFrame();
                }
            } else if (answer == IDNO) {
                ::unlink(path.c_str());
            }
        }
    }
}
