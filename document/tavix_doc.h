#pragma once
// The document: its text lives in its first view; it holds the start folder, the file it
// was last loaded from or saved to, the preferred extension, the save form and the reading.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "files/file.h"
#include "platform/document.h"
#include "platform/editview.h"
#include "text/reading.h"

class DocumentRecovery;
struct RecoveryRecord;

class CTavixDoc : public CDocument {
public:
    // The largest file a document loads; a larger one is refused with a message.
    static constexpr size_t kLargestFile = 128 * 1024 * 1024;
    // The hint of UpdateAllViews when the reading changed.
    static constexpr long kHintReadingChanged = 1;

    CTavixDoc();
    ~CTavixDoc() override;

    BOOL OnNewDocument() override;
    // Also tells other running editors which file this document has open.
    void SetPathName(const CString& path, BOOL addToMRU = TRUE) override;
    // Loads the file into the view; raises CFileException; never asks about unsaved changes.
    // FALSE, with a message and the document unchanged, for a file over kLargestFile or
    // one there is no memory for.
    BOOL OnOpenDocument(const char* pathName) override;
    // Writes the view's text in the save form, or, for a read-only file, says so and runs
    // Save As. FALSE only when that Save As saved nothing; raises CFileException.
    BOOL OnSaveDocument(const char* pathName) override;
    // Writes the settings file, then closes the document's windows and deletes it.
    void OnCloseDocument() override;
    // When another program changed the file since it was last loaded or saved here, asks
    // whether to overwrite it.
    BOOL CanOverwriteFileOnDisk(const CString& path) override;

    void ReadSettings();
    // Raises CFileException when the settings file cannot be written.
    void WriteSettings();

    // The document's view: the first in its list, whose text is the document's text.
    CEditView* GetView() const;

    // Takes a text recovered after a crash as this document's unsaved changes, with the
    // record's file (none when untitled), that file's identity at load and the save form;
    // the stopped editor's recovery file becomes this document's.
    void TakeRecoveredText(const RecoveryRecord& record, const std::string& recoveryFile);
    // The name of the document's recovery file in the recovery folder; empty while it has none.
    const std::string& GetRecoveryFileName() const;

    // Folder made current before the Open and Save As dialogs.
    CString m_strStartFolder;
    // File the text was last loaded from or saved to through Save As; empty for a new document.
    CString m_strFilePath;
    // Preferred extension without a dot, as typed; orders the dialogs' file-type filters.
    CString m_strExtension;
    // Save form: 1 = UNIX (every CR left out), 0 = Windows (CR LF kept, 0x1A appended).
    BOOL m_bUnixMode;

    // How the bytes are read: code page 932 for a new document, what DetectReading finds in a
    // loaded or recovered text. Setting it changes no byte, no modified flag and no undo step;
    // each view hears of a change through OnUpdate with kHintReadingChanged. It is the
    // buffer's, which every view reads by.
    Reading GetReading() const { return GetTextBuffer()->GetReading(); }
    void SetReading(Reading reading);

    void OnModeReading(UINT id);
    void OnUpdateModeReading(CCmdUI* ui);
    void OnUpdateIndicatorReading(CCmdUI* ui);
    void OnModeUnix();
    void OnModeWindows();
    void OnUpdateModeUnix(CCmdUI* ui);
    void OnUpdateModeWindows(CCmdUI* ui);
    void OnToolsExtension();
    void OnToolsStartFolder();
    // Save and Save As; TRUE when the text reached a file.
    BOOL OnFileSave();
    BOOL OnFileSaveAs();
    void OnFileOpen();

    DECLARE_MESSAGE_MAP()

private:
    // The save itself: the read-only question, then the text streamed to the file.
    BOOL SaveToFile(const char* pathName);
    void RememberFileOnDisk(const CString& path, const std::optional<FileIdentity>& identity);

    // The file as this document last loaded or saved it, for telling another program's
    // change apart from our own.
    CString m_strDiskPath;
    std::optional<FileIdentity> m_diskIdentity;
    // The copy of the unsaved text that outlives a crash.
    std::unique_ptr<DocumentRecovery> m_recovery;
};
