#pragma once
// The framework's modal dialog, laid out from a dialog template of the resources, and the
// data exchange between its controls and the members of a dialog class.

#include <map>
#include <vector>

#include "platform/resource_text.h"
#include "platform/wnd.h"

class CDialog;
class QDialog;
class QFont;
class QString;

// One direction of one UpdateData pass.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* m_pDlgWnd;
    // TRUE: controls to members; FALSE: members to controls.
    BOOL m_bSaveAndValidate;
};

// The whole text of control id and the member, in the direction of the exchange; nothing
// is checked or limited.
void DDX_Text(CDataExchange* pDX, int id, CString& value);

// A click of a push button is a command of the button's id to the dialog's own table.
#define ON_BN_CLICKED(id, memberFn) ON_COMMAND(id, memberFn)

class CDialog : public CWnd {
public:
    // No parent: the dialog is owned by the window modal dialogs are shown over.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog, runs it modally through the modal seam and destroys it; returns
    // the end code (IDOK, IDCANCEL), or -1 when the dialog cannot be created (nothing shows).
    // A seam answer that did not end the dialog stands for a press of the button of that id.
    virtual int DoModal();
    // The Qt side of the seam: runs the dialog's event loop until EndDialog; its end code.
    virtual int RunQtDialog();

    // Builds the dialog and its controls from the template, hidden, then runs OnInitDialog and
    // puts the focus on the first tab stop. FALSE when the template does not exist.
    BOOL CreateDialogWindow();
    QDialog* GetDialogWindow() const;

    // Puts the members into the controls (initialisation) or reads them back (OK).
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Ends the modal run with that code.
    void EndDialog(int result);
    // Runs DoDataExchange in that direction; FALSE when the dialog has no window.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The control with that id, or null; controls of id -1 are found through GetControls.
    QWidget* GetDlgItem(int id) const;
    // The controls in template order (the tab order), one for each control of the template.
    const std::vector<QWidget*>& GetControls() const { return m_controls; }
    // A control's text as the platform's string (UTF-8); a text that the user left as it was
    // put there gives back the very bytes that were put.
    CString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const CString& text);

    // The template's font: its face, or IPAPGothic where that face is not installed.
    static QFont TemplateFont(const res::DialogTemplate& dialogTemplate);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    virtual void DoDataExchange(CDataExchange* pDX) {}

    DECLARE_MESSAGE_MAP()

private:
    void BuildControls(const res::DialogTemplate& dialogTemplate);
    void NameEdits(const QString& caption);
    void OnControlClicked(int id);
    void DestroyDialogWindow();

    std::vector<QWidget*> m_controls;
    struct PlacedText {
        QString shown;
        CString bytes;
    };
    std::map<int, PlacedText> m_placedTexts;
    int m_nModalResult = -1;
    bool m_bEnded = false;
};
