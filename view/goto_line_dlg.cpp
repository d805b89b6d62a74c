// The line-number dialog's data exchange and its digits-only edit.
#include "view/goto_line_dlg.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "res/resource.h"

namespace {

// Lines of a file of 128 MiB need 9 digits at most; more could only overflow.
constexpr int kLongestLineNumber = 9;
constexpr size_t kPastAnyEnd = 1'000'000'000'000;

}  // namespace

CGotoLineDlg::CGotoLineDlg() : CDialog(IDD_GOTO_LINE) {}

CGotoLineDlg::~CGotoLineDlg() = default;

BOOL CGotoLineDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_EDIT_VALUE))) {
        edit->setMaxLength(kLongestLineNumber);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return result;
}

void CGotoLineDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_VALUE, m_strLine);
}

size_t CGotoLineDlg::LineNumber() const
{
    size_t line = 0;
    for (char digit : m_strLine) {
        if (digit < '0' || digit > '9')
            return 0;
        // A number past every text's end goes to the last line; it need not be exact.
        if (line < kPastAnyEnd)
            line = line * 10 + static_cast<size_t>(digit - '0');
    }
    return line;
}
