#pragma once
// The one seam for every modal interaction: message boxes, file dialogs, the font dialog,
// the folder browser, the print dialogs and the system's own dialogs. The program uses
// the Qt implementation; tests install a scripted one that records what was asked.

#include <QFont>
#include <functional>

#include "files/cstring.h"
#include "files/types.h"

class QFontDialog;
class QPrinter;
class QWidget;
class CDialog;
class CFileException;

struct FileDialogRequest {
    bool open = true;           // an open dialog, else a save dialog
    CString title;              // empty: the dialog's own title
    CString initialName;        // may hold wildcards, which then filter the list
    CString filter;             // "desc|pattern|desc|pattern||"; blanks around a pattern are not part of it
    CString defaultExtension;   // appended to a name typed without one; empty: none
    CString initialFolder;      // empty: the process's current folder
    bool fileMustExist = false;
    bool pathMustExist = false;
};

class CModalUi {
public:
    virtual ~CModalUi() = default;

    // Returns IDOK, IDYES, IDNO or IDCANCEL.
    virtual int MessageBox(const CString& text, const CString& caption, UINT type) = 0;
    // TRUE with the chosen file's full path.
    virtual bool FileDialog(const FileDialogRequest& request, CString& path) = 0;
    // TRUE with the chosen font written back into font.
    virtual bool FontDialog(QFont& font) = 0;
    // TRUE with the chosen folder's path, without a trailing "/" except for the root.
    virtual bool BrowseForFolder(const CString& title, CString& path) = 0;
    virtual bool PrintDialog(QPrinter& printer) = 0;
    virtual bool PrintSetupDialog(QPrinter& printer) = 0;
    // Runs one of the system's dialogs; returns its end code (IDOK, IDCANCEL). showOnScreen
    // runs the dialog's own event loop, which is what the Qt side does.
    virtual int RunDialog(CDialog& dialog, const std::function<int()>& showOnScreen) = 0;
};

// The seam in force; null restores the Qt implementation.
CModalUi& AfxModalUi();
void AfxSetModalUi(CModalUi* modalUi);
// TRUE while any modal interaction runs (requests from the desktop wait for none).
bool AfxInModalState();
// Counts a modeless window that holds the program as a modal one does (the printing
// dialog) for the time of its scope.
class CModalStateScope {
public:
    CModalStateScope();
    ~CModalStateScope();
    CModalStateScope(const CModalStateScope&) = delete;
    CModalStateScope& operator=(const CModalStateScope&) = delete;
};

// Entry points the system calls; they count the modal state around the seam.
// A box that asks for no icon gets the exclamation icon; the caption is the application title.
int AfxMessageBox(const CString& text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
bool AfxFileDialog(const FileDialogRequest& request, CString& path);
bool AfxFontDialog(QFont& font);
bool AfxBrowseForFolder(const CString& title, CString& path);
bool AfxPrintDialog(QPrinter& printer);
bool AfxPrintSetupDialog(QPrinter& printer);
int AfxRunDialog(CDialog& dialog, const std::function<int()>& showOnScreen);

// The one place where a file error that leaves a command reaches the user: the text for
// its cause with the file's name, stop icon, OK, the application title.
void AfxReportFileError(const CFileException& error);
// The text of that report.
CString AfxFileErrorText(const CFileException& error);

// The font dialog's first state: the font as the desktop resolves it (a family and style its
// lists hold), Qt's own dialog, and no effects group. All the desktop's fonts are screen fonts.
void PrepareFontDialog(QFontDialog& dialog, const QFont& font);

// The window that modal dialogs are shown over (the main window), or null.
QWidget* AfxModalParent();
void AfxSetModalParent(QWidget* parent);
