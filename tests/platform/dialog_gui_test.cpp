// The template-built dialog: layout in pixels of the dialog font, tab order, default
// button, Esc and close box, the data exchange and the modal run through the seam.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dialog.h"
#include "platform/resources.h"
#include "res/resource.h"
#include "tests/support/scripted_modal.h"

// Lets a failed size comparison print as "75x21". QSize is a global type, and GoogleTest finds
// PrintTo by its argument's namespace, so this has to stand outside the unnamed namespace.
void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace {

// A dialog of template 131 whose edit is bound to one member, as the system's dialogs are.
class BoundDialog : public CDialog {
public:
    explicit BoundDialog(UINT templateId = IDD_EXTENSION) : CDialog(templateId) {}
    CString m_strValue;
    // Counts exchanges in both directions, window to member and member to window.
    int exchanges = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        ++exchanges;
        // One call serves both directions; pDX carries which way the text moves.
        DDX_Text(pDX, IDC_EDIT_VALUE, m_strValue);
    }
};

class DialogTest : public ::testing::Test {
protected:
    // The seam holds a pointer to a member of this fixture, so TearDown has to take it back before
    // the fixture is destroyed.
    void SetUp() override { AfxSetModalUi(&modal); }
    void TearDown() override { AfxSetModalUi(nullptr); }

    // Gives null when the dialog has no such control or it is not a line edit.
    static QLineEdit* Edit(CDialog& dialog) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_EDIT_VALUE)); }

    static void SendKey(QWidget* receiver, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so callers can check the effect on the
        // next line without running the event loop.
        QApplication::sendEvent(receiver, &press);
    }

    ScriptedModalUi modal;
};

// Base units as the dialog manager takes them from a font: the average width of the 52
// Latin letters and the character height.
QSize BaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Divides by 52 and rounds to the nearest pixel in integers. A total of 312 gives 312 / 26 =
    // 12, then 13 / 2 = 6; a total of 338 is 6.5 on average and gives 14 / 2 = 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int Round(double value)
{
    // Rounds halves up, for values that are not negative: the cast truncates toward zero, so 10.5
    // becomes 11.
    return static_cast<int>(value + 0.5);
}

TEST_F(DialogTest, DialogFontIsThe9PointTemplateFaceOrItsStandIn)
{
    BoundDialog dialog;
    ASSERT_TRUE(dialog.CreateDialogWindow());
    const QFont font = dialog.GetDialogWindow()->font();
    const QString templateFace = QStringLiteral("ＭＳ Ｐゴシック");
    EXPECT_EQ(font.family(), QFontDatabase::hasFamily(templateFace) ? templateFace : QStringLiteral("IPAPGothic"));
    EXPECT_EQ(font.pointSize(), 9);
    // The template's units are measured in the dialog font, so a control with another font would
    // not fit the place computed for it.
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->font(), font);
}

TEST_F(DialogTest, EveryControlStandsAtItsTemplatePlaceInPixelsOfTheDialogFont)
{
    for (UINT id : {IDD_EXTENSION, IDD_START_FOLDER, IDD_ABOUTBOX}) {
        SCOPED_TRACE(id);
        const res::DialogTemplate* dialogTemplate = AfxFindDialog(id);
        ASSERT_NE(dialogTemplate, nullptr);
        CDialog dialog(id);
        ASSERT_TRUE(dialog.CreateDialogWindow());
        QDialog* window = dialog.GetDialogWindow();
        const QSize base = BaseUnits(window->font());
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height. With a base of 6 by 12, 50 units across are 75 pixels and 14 units down are
        // 21. The floating divisor keeps the fraction for Round.
        auto x = [&](int units) { return Round(units * base.width() / 4.0); };
        auto y = [&](int units) { return Round(units * base.height() / 8.0); };

        EXPECT_EQ(window->windowTitle().toStdString(), dialogTemplate->caption);
        EXPECT_EQ(window->size(), QSize(x(dialogTemplate->cx), y(dialogTemplate->cy)));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a modal frame is not resized";

        // The loop pairs controls and template entries by index, so a differing count has to end
        // the test here.
        ASSERT_EQ(dialog.GetControls().size(), dialogTemplate->controls.size());
        for (size_t index = 0; index < dialogTemplate->controls.size(); ++index) {
            const res::DialogControl& control = dialogTemplate->controls[index];
            QWidget* widget = dialog.GetControls()[index];
            SCOPED_TRACE(control.text);
            EXPECT_EQ(widget->pos(), QPoint(x(control.x), y(control.y)));
            auto* picture = qobject_cast<QLabel*>(widget);
            // The template's cx and cy do not apply to pictures; their position still does, and is
            // checked above for both kinds.
            if (control.kind == res::DialogControl::Kind::Icon || control.kind == res::DialogControl::Kind::Bitmap) {
                ASSERT_NE(picture, nullptr);
                ASSERT_FALSE(picture->pixmap().isNull());
                EXPECT_EQ(widget->size(), picture->pixmap().size()) << "a picture control takes its picture's size";
            } else {
                EXPECT_EQ(widget->size(), QSize(x(control.cx), y(control.cy)));
            }
        }
    }
}

TEST_F(DialogTest, ControlsAreOfTheirTemplateKindWithTheirTexts)
{
    CDialog dialog(IDD_START_FOLDER);
    ASSERT_TRUE(dialog.CreateDialogWindow());
    auto* ok = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
    auto* cancel = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDCANCEL));
    auto* browse = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDC_BROWSE));
    ASSERT_TRUE(ok && cancel && browse && Edit(dialog));
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_EQ(browse->text(), QStringLiteral("参照"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_FALSE(browse->isDefault());
    EXPECT_TRUE(Edit(dialog)->hasFrame());
    // An id that the template does not have gives null.
    EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
}

TEST_F(DialogTest, FocusStartsOnOkAndTabFollowsTemplateOrder)
{
    struct Case {
        UINT templateId;
        std::vector<int> tabOrder;
    };
    // Each list ends with IDOK again, to check that Tab wraps round from the last control to the
    // first.
    for (const Case& c : {Case{IDD_EXTENSION, {IDOK, IDCANCEL, 1000, IDOK}},
                          Case{IDD_START_FOLDER, {IDOK, IDCANCEL, 1000, 1001, IDOK}}}) {
        SCOPED_TRACE(c.templateId);
        CDialog dialog(c.templateId);
        ASSERT_TRUE(dialog.CreateDialogWindow());
        QDialog* window = dialog.GetDialogWindow();
        // Tab passes over widgets that are not visible, so the window has to be shown and its
        // events handled before the first key.
        window->show();
        QApplication::processEvents();
        for (size_t step = 0; step < c.tabOrder.size(); ++step) {
            // Asks the window, not the application, for its focus widget: that answer does not
            // depend on the window being the active one on the desktop.
            EXPECT_EQ(window->focusWidget(), dialog.GetDlgItem(c.tabOrder[step])) << "step " << step;
            SendKey(window->focusWidget(), Qt::Key_Tab);
        }
        window->hide();
    }
}

// A screen reader hears what an edit is for: the label on its left, else the caption.
TEST_F(DialogTest, EachEditIsNamedByItsLabelOrTheCaption)
{
    struct Case {
        UINT templateId;
        QString name;
    };
    for (const Case& c : {Case{IDD_EXTENSION, QStringLiteral("拡張子")},
                          Case{IDD_START_FOLDER, QStringLiteral("最初に開くフォルダを指定")}}) {
        CDialog dialog(c.templateId);
        ASSERT_TRUE(dialog.CreateDialogWindow());
        // Reads the name through Qt's accessibility interface, the one a screen reader is served
        // from, and not from the label widget.
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(Edit(dialog));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(QAccessible::Name), c.name);
    }
}

TEST_F(DialogTest, KeysAndCloseBoxEndTheShownDialog)
{
    // Enter is OK unless the focus is on another button; Esc and the close box are Cancel.
    enum class Action { Enter, Escape, CloseBox };
    struct Case {
        const char* name;
        int focus;
        Action action;
        // The result and the member go together: IDOK must have copied the edit into the member,
        // IDCANCEL must have left "before" in it.
        int result;
        CString member;
    };
    const Case cases[] = {
        {"Enter on OK", IDOK, Action::Enter, IDOK, "typed"},
        {"Enter in the edit", IDC_EDIT_VALUE, Action::Enter, IDOK, "typed"},
        {"Enter on Cancel", IDCANCEL, Action::Enter, IDCANCEL, "before"},
        {"Esc in the edit", IDC_EDIT_VALUE, Action::Escape, IDCANCEL, "before"},
        {"close box", IDOK, Action::CloseBox, IDCANCEL, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundDialog dialog;
        dialog.m_strValue = "before";
        ASSERT_TRUE(dialog.CreateDialogWindow());
        QDialog* window = dialog.GetDialogWindow();
        window->show();
        QApplication::processEvents();
        // Typed in every case, also those that cancel, so that a member still holding "before"
        // shows the edit was not read.
        Edit(dialog)->setText("typed");
        QWidget* focus = dialog.GetDlgItem(c.focus);
        focus->setFocus();
        switch (c.action) {
        // The key goes to the focused control, as a real one would; what that control does not use
        // travels up to the dialog.
        case Action::Enter: SendKey(focus, Qt::Key_Return); break;
        case Action::Escape: SendKey(focus, Qt::Key_Escape); break;
        case Action::CloseBox: window->close(); break;
        }
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), c.result);
        EXPECT_EQ(dialog.m_strValue, c.member);
    }
}

TEST_F(DialogTest, InitialisationPutsTheMemberIntoTheEdit)
{
    BoundDialog dialog;
    dialog.m_strValue = "cgi";
    ASSERT_TRUE(dialog.CreateDialogWindow());
    EXPECT_EQ(Edit(dialog)->text(), "cgi");
    // Creating the window runs a single exchange, from the member to the edit.
    EXPECT_EQ(dialog.exchanges, 1);
}

TEST_F(DialogTest, SeamAnswerSeesTheInitialisedDialog)
{
    BoundDialog dialog;
    dialog.m_strValue = "pl";
    bool asked = false;
    // The answer runs inside DoModal in place of a user, once the window exists and is filled in.
    // What it returns becomes DoModal's result.
    modal.dialogAnswers.push_back([&](CDialog& shown) {
        asked = true;
        EXPECT_EQ(&shown, &dialog);
        EXPECT_EQ(Edit(dialog)->text(), "pl");
        EXPECT_EQ(shown.GetDialogWindow()->focusWidget(), shown.GetDlgItem(IDOK));
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Without this the checks inside the answer could be skipped unnoticed.
    EXPECT_TRUE(asked);
    ASSERT_EQ(modal.calls.size(), 1u);
    EXPECT_EQ(modal.calls[0].kind, ModalCall::Kind::Dialog);
    EXPECT_EQ(modal.calls[0].dialogId, IDD_EXTENSION);
    EXPECT_EQ(dialog.GetDialogWindow(), nullptr) << "the window ends with the modal run";
}

TEST_F(DialogTest, AnswerOkReadsTheEditAndCancelDoesNot)
{
    struct Case {
        int answer;
        CString member;
    };
    for (const Case& c : {Case{IDOK, "txt"}, Case{IDCANCEL, "pl"}}) {
        SCOPED_TRACE(c.answer);
        BoundDialog dialog;
        dialog.m_strValue = "pl";
        modal.dialogAnswers.push_back([&](CDialog& shown) {
            // The edit is changed for both answers; with IDCANCEL the member has to stay "pl" all
            // the same.
            Edit(shown)->setText("txt");
            return c.answer;
        });
        EXPECT_EQ(dialog.DoModal(), c.answer);
        EXPECT_EQ(dialog.m_strValue, c.member);
    }
}

TEST_F(DialogTest, AnswerThatEndsTheDialogItselfKeepsWhatItSet)
{
    BoundDialog dialog;
    dialog.m_strValue = "pl";
    modal.dialogAnswers.push_back([](CDialog& shown) {
        // The edit still shows "pl". If DoModal read it again for the returned IDOK, after
        // EndDialog had already ended the dialog, this value would be overwritten.
        static_cast<BoundDialog&>(shown).m_strValue = "set directly";
        shown.EndDialog(IDOK);
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strValue, "set directly");
}

TEST_F(DialogTest, UnchangedTextGivesBackItsExactBytes)
{
    // "\x8e\xa9" is not UTF-8 (a byte string from an older settings file); shown, it can
    // only be approximated, yet OK without a change must store the bytes as they were.
    BoundDialog dialog;
    dialog.m_strValue = "C:\\\x8e\xa9\xfe";
    modal.dialogAnswers.push_back([](CDialog&) { return IDOK; });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strValue, "C:\\\x8e\xa9\xfe");

    // The second run of the same dialog object does change the text, so now the edit's content
    // must replace the kept bytes.
    modal.dialogAnswers.push_back([](CDialog& shown) {
        Edit(shown)->setText(QStringLiteral("フォルダ"));
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strValue, "フォルダ");
}

TEST_F(DialogTest, MissingTemplateShowsNothingAndFails)
{
    // No template has this id. DoModal fails with -1 before it asks the modal seam, and the member
    // keeps its value.
    BoundDialog dialog(4711);
    dialog.m_strValue = "pl";
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(modal.calls.empty());
    EXPECT_EQ(dialog.m_strValue, "pl");
    // With no window there is no edit to read, so the exchange reports failure.
    EXPECT_FALSE(dialog.UpdateData(TRUE));
}

}  // namespace
