// The modal dialog: its widgets laid out from a dialog template, and the data exchange with its
// members.
#include "platform/dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "platform/modal.h"
#include "platform/qtstring.h"
#include "platform/resources.h"

namespace {

using Kind = res::DialogControl::Kind;

constexpr const char* kStandInFace = "IPAPGothic";

// Styles are kept as names, not bits, and a name must match as a whole.
bool HasStyle(const std::vector<std::string>& styles, const char* name)
{
    return std::find(styles.begin(), styles.end(), name) != styles.end();
}

// The dialog's window: Esc and the close box come to the dialog object as Cancel.
class DialogWindow : public QDialog {
public:
    DialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

    // QDialog's own reject is not called, so the window stays open unless OnCancel reaches
    // EndDialog. An override of OnCancel can thus refuse to close.
    void reject() override { m_owner->OnCancel(); }

private:
    CDialog* m_owner;
};

// Dialog units to pixels by the base units of the dialog's font, rounded to nearest.
class DialogUnits {
public:
    explicit DialogUnits(const QFontMetrics& metrics)
    {
        // The width of the 52 Latin letters gives the average character width of the font.
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The sum divided by 26 is twice the average width, and adding 1 before halving rounds it:
        // 364 pixels give 14 and then 7, while 390 give 15 and then 8.
        m_baseX = (letters / 26 + 1) / 2;
        m_baseY = metrics.height();
    }

    int X(int units) const { return Scale(units, m_baseX, 4); }
    int Y(int units) const { return Scale(units, m_baseY, 8); }

private:
    // Numerator and divisor are doubled so that half a divisor can be added in whole numbers: 50
    // units at base 7 and divisor 4 give (700 + 4) / 8 = 88, for an exact 87.5.
    static int Scale(int units, int base, int divisor) { return (2 * units * base + divisor) / (2 * divisor); }

    int m_baseX;
    int m_baseY;
};

// The control belongs to its parent window. A kind without a case here becomes a plain QWidget, so
// the control list still has one entry for each control of the template.
QWidget* MakeControl(const res::DialogControl& control, QWidget* parent)
{
    const QString text = ToQString(control.text);
    switch (control.kind) {
    case Kind::DefPushButton:
    case Kind::PushButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(control.kind == Kind::DefPushButton);
        return button;
    }
    case Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(HasStyle(control.styles, "WS_BORDER"));
        return edit;
    }
    case Kind::StaticText: {
        auto* label = new QLabel(text, parent);
        // Without this, QLabel would guess the format and could render a text that looks like
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        // A sunken style wins over WS_BORDER when a control has both.
        if (HasStyle(control.styles, "SS_SUNKEN") || HasStyle(control.styles, "WS_EX_CLIENTEDGE"))
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (HasStyle(control.styles, "WS_BORDER"))
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        return label;
    }
    case Kind::Icon:
    case Kind::Bitmap: {
        auto* picture = new QLabel(parent);
        // For a picture the text field holds the resource number in digits; an empty one counts as
        // 0.
        const UINT resourceId = static_cast<UINT>(std::stoul(control.text.empty() ? "0" : control.text));
        picture->setPixmap(control.kind == Kind::Icon ? AfxLoadIcon(resourceId).pixmap(32, 32)
                                                      : AfxLoadBitmap(resourceId));
        return picture;
    }
    }
    return new QWidget(parent);
}

}  // namespace

// Meant to be called from DoDataExchange. Reading goes through GetDlgItemText, so a text the user
// left alone returns to the member byte for byte.
void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

// OnControlClicked sends a button's id through OnCmdMsg to this table, so the OK and Cancel
// buttons need no wiring of their own.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// The layout depends on this font, since DialogUnits takes its base units from it. A point size of
// 0 or less becomes 9.
QFont CDialog::TemplateFont(const res::DialogTemplate& dialogTemplate)
{
    QString face = ToQString(dialogTemplate.fontName);
    if (face.isEmpty() || !QFontDatabase::hasFamily(face))
        face = QString::fromLatin1(kStandInFace);
    QFont font(face);
    font.setPointSize(dialogTemplate.fontPointSize > 0 ? dialogTemplate.fontPointSize : 9);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

BOOL CDialog::CreateDialogWindow()
{
    // DoModal and RunQtDialog both call this; the second call keeps the window as it is and does
    // not run OnInitDialog again.
    if (GetDialogWindow())
        return TRUE;
    const res::DialogTemplate* dialogTemplate = AfxFindDialog(m_nIDTemplate);
    if (!dialogTemplate)
        return FALSE;

    QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : AfxModalParent();
    auto* window = new DialogWindow(this, parent);
    // Attached at once, because BuildControls and OnInitDialog find the window through
    // GetDialogWindow.
    AttachWidget(window);
    window->setWindowTitle(ToQString(dialogTemplate->caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (HasStyle(dialogTemplate->styles, "WS_CAPTION"))
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (HasStyle(dialogTemplate->styles, "WS_SYSMENU"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    // Must precede BuildControls, which measures the window's font to place the controls.
    window->setFont(TemplateFont(*dialogTemplate));
    BuildControls(*dialogTemplate);
    // Reset before OnInitDialog, so that an EndDialog called from there stays recorded and
    // RunQtDialog can see it.
    m_bEnded = false;
    m_nModalResult = -1;

    // When OnInitDialog returns FALSE the focus is left where it put it.
    if (OnInitDialog()) {
        for (QWidget* control : m_controls) {
            // Matches the tab stops, whose StrongFocus includes TabFocus; controls with ClickFocus
            // or NoFocus are passed over.
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return TRUE;
}

void CDialog::BuildControls(const res::DialogTemplate& dialogTemplate)
{
    QDialog* window = GetDialogWindow();
    const DialogUnits units(window->fontMetrics());
    // The template's position is not used: a modal dialog opens centred on its owner.
    window->setFixedSize(units.X(dialogTemplate.cx), units.Y(dialogTemplate.cy));

    QWidget* previousTabStop = nullptr;
    for (const res::DialogControl& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, window);
        const bool picture = control.kind == Kind::Icon || control.kind == Kind::Bitmap;
        auto* pictureLabel = picture ? static_cast<QLabel*>(widget) : nullptr;
        // A picture that did not load has no size of its own and takes the template's rectangle
        // instead.
        if (pictureLabel && !pictureLabel->pixmap().isNull()) {
            // A picture control takes the size of its picture.
            widget->setGeometry(QRect(QPoint(units.X(control.x), units.Y(control.y)),
                                      pictureLabel->pixmap().deviceIndependentSize().toSize()));
        } else {
            widget->setGeometry(units.X(control.x), units.Y(control.y), units.X(control.cx), units.Y(control.cy));
        }

        const bool takesInput = control.kind == Kind::DefPushButton || control.kind == Kind::PushButton ||
                                control.kind == Kind::Edit;
        if (takesInput && HasStyle(control.styles, "WS_TABSTOP")) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Each tab stop is chained to the one before it, so Tab follows the template's order.
            // Inputs without WS_TABSTOP take the focus by a click only.
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else if (takesInput) {
            widget->setFocusPolicy(Qt::ClickFocus);
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }

        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const int id = control.id;
            // The window is the connection's context, so the connection ends with it. The id is
            // copied, so the handler does not depend on the template entry.
            QObject::connect(button, &QAbstractButton::clicked, window, [this, id] { OnControlClicked(id); });
        }
        // GetDlgItem finds the control by this property.
        widget->setProperty("dialogControlId", control.id);
        m_controls.push_back(widget);
    }
    // Runs after the loop because it compares the positions of all the controls.
    NameEdits(ToQString(dialogTemplate.caption));
}

void CDialog::NameEdits(const QString& caption)
{
    // A screen reader names an edit by the static text beside it on its left, as the
    // desktop's dialog manager finds a label; an edit without one by the dialog's caption.
    for (QWidget* control : m_controls) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (!edit)
            continue;
        QLabel* nearest = nullptr;
        for (QWidget* other : m_controls) {
            auto* label = qobject_cast<QLabel*>(other);
            const QRect place = other->geometry();
            // A label counts if it has text, does not reach past the edit's left side and shares
            // some height with it. For an edit at x = 100 with labels ending at 60 and 95, the one
            // ending at 95 is taken; on a tie the first in template order stays.
            if (!label || label->text().isEmpty() || place.right() > edit->geometry().left()
                || place.bottom() < edit->geometry().top() || place.top() > edit->geometry().bottom())
                continue;
            if (!nearest || place.right() > nearest->geometry().right())
                nearest = label;
        }
        if (nearest)
            nearest->setBuddy(edit);
        else
            edit->setAccessibleName(caption);
    }
}

QDialog* CDialog::GetDialogWindow() const
{
    return static_cast<QDialog*>(GetWidget());
}

void CDialog::OnControlClicked(int id)
{
    // Controls with id 0 or -1 send no command.
    if (id > 0)
        OnCmdMsg(static_cast<UINT>(id), CmdMsg::Execute, nullptr);
}

int CDialog::DoModal()
{
    if (!CreateDialogWindow())
        return -1;
    const int answer = AfxRunDialog(*this, [this] { return RunQtDialog(); });
    // An answer that came without EndDialog is played as a button press: IDOK runs OnOK, which
    // reads the controls into the members before it ends the dialog. Other codes end it directly.
    if (!m_bEnded) {
        switch (answer) {
        case IDOK: OnOK(); break;
        case IDCANCEL: OnCancel(); break;
        default: EndDialog(answer); break;
        }
    }
    // An override of OnOK or OnCancel may return without ending the dialog; the raw answer is then
    // the result.
    const int result = m_bEnded ? m_nModalResult : answer;
    // The controls are gone after this, so a caller of DoModal reads the dialog's members, not its
    // controls.
    DestroyDialogWindow();
    return result;
}

int CDialog::RunQtDialog()
{
    if (!CreateDialogWindow())
        return -1;
    QDialog* window = GetDialogWindow();
    // EndDialog was already called, for example in OnInitDialog, so the window is never shown.
    if (m_bEnded)
        return m_nModalResult;
    // Modal interactions started from the dialog (the folder browser) stand over it.
    QPointer<QWidget> previousParent = AfxModalParent();
    AfxSetModalParent(window);
    const int result = window->exec();
    AfxSetModalParent(previousParent.data());
    return m_bEnded ? m_nModalResult : result;
}

void CDialog::DestroyDialogWindow()
{
    // The list holds plain pointers to children of the window, which are deleted along with it.
    m_controls.clear();
    m_placedTexts.clear();
    delete GetWidget();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // UpdateData fails only without a window; the dialog is then not marked as ended.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    // Code and flag are set before done, which makes exec return to RunQtDialog, where both are
    // read. Without a window the code is just recorded.
    m_nModalResult = result;
    m_bEnded = true;
    if (QDialog* window = GetDialogWindow())
        window->done(result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (!GetDialogWindow())
        return FALSE;
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

QWidget* CDialog::GetDlgItem(int id) const
{
    // Searches in template order, so the first control wins if an id occurs twice.
    for (QWidget* control : m_controls)
        if (control->property("dialogControlId").toInt() == id)
            return control;
    return nullptr;
}

CString CDialog::GetDlgItemText(int id) const
{
    QString text;
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        text = edit->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        text = button->text();
    auto placed = m_placedTexts.find(id);
    // Compares with the text as it was shown, not with a changed flag: if the user types a letter
    // and deletes it again, the stored bytes still come back.
    if (placed != m_placedTexts.end() && placed->second.shown == text)
        return placed->second.bytes;
    return FromQString(text);
}

void CDialog::SetDlgItemText(int id, const CString& text)
{
    const QString shown = ToQString(text);
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(shown);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(shown);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(shown);
    else
        return;
    // Reached only when a control took the text, so a missing id leaves no entry. A later call for
    // the same id replaces the pair.
    m_placedTexts[id] = {shown, text};
}
