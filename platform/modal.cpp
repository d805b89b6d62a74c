// The modal seam: the Qt implementation of every modal interaction, and the framework's calls
// that go through it.
#include "platform/modal.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <algorithm>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "files/file.h"
#include "files/file_reserve.h"
#include "platform/filter_text.h"
#include "platform/qtstring.h"
#include "platform/resources.h"
#include "platform/stdids.h"

namespace {

// Becomes null by itself when the widget is destroyed, so a later dialog opens without a parent
// and not over a dead one.
QPointer<QWidget> g_modalParent;
// A count and not a flag, because interactions nest: a message box raised from a dialog takes it
// from 1 to 2 and back to 1, and the dialog still counts as modal.
int g_modalDepth = 0;

// Builds Qt's form of each filter pair. "Text" with "*.txt;*.log" gives "Text (*.txt *.log)";
// "Text (*.txt)" with "*.txt" stays as it is; "Logs (all)" with "*.log" gives "Logs (all)
// (*.log)", since Qt would read "all" as the pattern.
QStringList ToNameFilters(const CString& filter)
{
    QStringList filters;
    for (const FilterPair& pair : SplitFilterText(filter)) {
        QString description = ToQString(pair.description).trimmed();
        QString patterns = ToQString(pair.pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parenthesised group of the text.
        if (!description.endsWith(QLatin1Char(')')) || !description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else if (!description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        filters << description;
    }
    return filters;
}

}  // namespace

void PrepareFontDialog(QFontDialog& dialog, const QFont& font)
{
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    // The lists hold real families and their style names; an alias such as "Sans Serif"
    // matches none of them, and the dialog would open on the first font it lists.
    const QFontInfo resolved(font);
    // Starting from a copy keeps the size and the other attributes; only the family and style
    // names are replaced.
    QFont shown = font;
    shown.setFamily(resolved.family());
    shown.setStyleName(resolved.styleName());
    dialog.setCurrentFont(shown);
    // No effects group: underline and strike-out are not the view's to choose. The sample
    // beside it keeps the height the two shared, or its text would have no room at all.
    const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
    // The effects group is recognised by the check boxes in it, not by its title, which depends on
    // the language.
    for (QGroupBox* group : groups) {
        if (group->findChildren<QCheckBox*>().isEmpty())
            continue;
        // Taken before hiding, then used as a lower bound: with a height of 90, another group's
        // minimum of 60 rises to 90 and one of 120 stays.
        const int height = group->sizeHint().height();
        group->hide();
        for (QGroupBox* other : groups)
            if (other != group)
                other->setMinimumHeight(std::max(other->minimumHeight(), height));
    }
}

namespace {

// Each interaction blocks until the user has answered. The path and font arguments are written
// only on acceptance, so a caller's value survives a cancel.
class QtModalUi final : public CModalUi {
public:
    // The type holds two separate fields, the icon and the button set, each read through its mask.
    // An unknown icon value shows no icon, and an unknown button set shows OK alone.
    int MessageBox(const CString& text, const CString& caption, UINT type) override
    {
        QMessageBox box(AfxModalParent());
        box.setWindowTitle(ToQString(caption));
        box.setText(ToQString(text));
        switch (type & MB_ICONMASK) {
        case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Escape and the close box then answer Cancel, so dismissing the question is not taken
            // for No.
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        default: return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDOK;
        }
    }

    bool FileDialog(const FileDialogRequest& request, CString& path) override
    {
        QFileDialog dialog(AfxModalParent());
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Choosing an existing file replaces it without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!request.title.empty())
            dialog.setWindowTitle(ToQString(request.title));
        dialog.setDirectory(request.initialFolder.empty() ? QDir::currentPath()
                                                          : PathToQString(request.initialFolder));
        QStringList filters = ToNameFilters(request.filter);
        QString initialName = PathToQString(request.initialName);
        // An initial name such as "*.txt;*.log" is a filter, not a file: it becomes "*.txt *.log"
        // at the head of the list and is not put into the name field.
        bool wildcards = initialName.contains(QLatin1Char('*')) || initialName.contains(QLatin1Char('?'));
        if (wildcards) {
            // The list first shows only the names that match the initial patterns.
            filters.prepend(initialName.replace(QLatin1Char(';'), QLatin1Char(' ')));
        }
        dialog.setNameFilters(filters);
        if (!wildcards && !initialName.isEmpty())
            dialog.selectFile(initialName);
        if (!request.defaultExtension.empty())
            dialog.setDefaultSuffix(ToQString(request.defaultExtension));
        // The second test guards constFirst, which must not be called on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = PathFromQString(dialog.selectedFiles().constFirst());
        return true;
    }

    bool FontDialog(QFont& font) override
    {
        QFontDialog dialog(AfxModalParent());
        PrepareFontDialog(dialog, font);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        font = dialog.selectedFont();
        return true;
    }

    bool BrowseForFolder(const CString& title, CString& path) override
    {
        QString folder = QFileDialog::getExistingDirectory(
            AfxModalParent(), ToQString(title), QString(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (folder.isEmpty())
            return false;
        path = PathFromQString(folder);
        return true;
    }

    // The dialog writes the choices into the printer itself; the result only says whether to go
    // on.
    bool PrintDialog(QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, AfxModalParent());
        return dialog.exec() == QDialog::Accepted;
    }

    // Uses the print dialog with the choices that concern a single printout turned off. Accepting
    // it changes the printer's settings; nothing is printed here.
    bool PrintSetupDialog(QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, AfxModalParent());
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        return dialog.exec() == QDialog::Accepted;
    }

    // The dialog object is not needed here, because the callback runs its event loop. Another
    // implementation may return an end code without calling it.
    int RunDialog(CDialog&, const std::function<int()>& showOnScreen) override
    {
        return showOnScreen();
    }
};

QtModalUi g_qtModalUi;
// Never null: it starts at the Qt implementation and AfxSetModalUi turns null back into that, so
// AfxModalUi can dereference it unchecked.
CModalUi* g_modalUi = &g_qtModalUi;

// Counts the modal state for the time of one interaction.
class ModalScope {
public:
    // The destructor takes the count back on every way out of the caller, an exception included.
    ModalScope() { ++g_modalDepth; }
    ~ModalScope() { --g_modalDepth; }
};

}  // namespace

CModalUi& AfxModalUi()
{
    return *g_modalUi;
}

// Only the pointer is kept, so an installed implementation must outlive its use and stays its
// owner's to delete.
void AfxSetModalUi(CModalUi* modalUi)
{
    g_modalUi = modalUi ? modalUi : &g_qtModalUi;
}

// Shares the counter with ModalScope. Copying is deleted in the header because a copy would count
// down twice for one count up.
CModalStateScope::CModalStateScope()
{
    ++g_modalDepth;
}

CModalStateScope::~CModalStateScope()
{
    --g_modalDepth;
}

bool AfxInModalState()
{
    return g_modalDepth > 0;
}

int AfxMessageBox(const CString& text, UINT type)
{
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    // Counted here and not in the implementation, so the modal state is right whichever
    // implementation is installed.
    ModalScope scope;
    return AfxModalUi().MessageBox(text, AfxLoadString(AFX_IDS_APP_TITLE), type);
}

int AfxMessageBox(UINT stringId, UINT type)
{
    // Has no scope of its own; the overload it calls counts the box once.
    return AfxMessageBox(AfxLoadString(stringId), type);
}

bool AfxFileDialog(const FileDialogRequest& request, CString& path)
{
    ModalScope scope;
    return AfxModalUi().FileDialog(request, path);
}

bool AfxFontDialog(QFont& font)
{
    ModalScope scope;
    return AfxModalUi().FontDialog(font);
}

bool AfxBrowseForFolder(const CString& title, CString& path)
{
    ModalScope scope;
    return AfxModalUi().BrowseForFolder(title, path);
}

bool AfxPrintDialog(QPrinter& printer)
{
    ModalScope scope;
    return AfxModalUi().PrintDialog(printer);
}

bool AfxPrintSetupDialog(QPrinter& printer)
{
    ModalScope scope;
    return AfxModalUi().PrintSetupDialog(printer);
}

int AfxRunDialog(CDialog& dialog, const std::function<int()>& showOnScreen)
{
    ModalScope scope;
    return AfxModalUi().RunDialog(dialog, showOnScreen);
}

CString AfxFileErrorText(const CFileException& error)
{
    // The message ids follow the order of the causes, so cause 3 reads text AFX_IDP_FILE_NONE + 3.
    // A cause outside the range would pick an unrelated string and is reported as generic.
    int cause = error.m_cause;
    if (cause < CFileException::none || cause > CFileException::endOfFile)
        cause = CFileException::generic;
    const CString& name = error.m_strFileName.empty() ? AfxLoadString(AFX_IDS_UNNAMED_FILE) : error.m_strFileName;
    return AfxFormatString1(AFX_IDP_FILE_NONE + static_cast<UINT>(cause), name);
}

void AfxReportFileError(const CFileException& error)
{
    // With no descriptor left, the box could not even make its window.
    if (error.m_cause == CFileException::tooManyOpenFiles)
        ReleaseFileDescriptorReserve();
    // This report goes straight to the seam, past AfxMessageBox, and so has to count the modal
    // state itself.
    ModalScope scope;
    AfxModalUi().MessageBox(AfxFileErrorText(error), AfxLoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONSTOP);
}

QWidget* AfxModalParent()
{
    return g_modalParent.data();
}

void AfxSetModalParent(QWidget* parent)
{
    g_modalParent = parent;
}
