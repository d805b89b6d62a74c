/*
 * Builds the non-modal search window in two variants, find and replace, and reports button clicks
 * through callbacks that its owner assigns. The constructor creates the widgets for the given
 * kind, lays them out, fixes the tab order and connects the signals. Widgets that belong to one
 * variant stay null in the other, and later code tests those pointers rather than the kind. The
 * getters read the widgets directly, so a callback sees what the user has entered at that moment.
 */
#include "platform/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CFindReplaceDialog::CFindReplaceDialog(Kind kind, const QString& findText, const QString& replaceText,
                                       bool matchCase, bool searchDown, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setWindowTitle(kind == Kind::Find ? QStringLiteral("検索") : QStringLiteral("置換"));
    setModal(false);
    // Closing destroys the dialog, so it must be created with new, and a pointer kept by the owner
    // dangles afterwards unless it is tracked.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout(this);
    auto* findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    m_findEdit = new QLineEdit(findText, this);
    findLabel->setBuddy(m_findEdit);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_findEdit, 0, 1);

    m_findNext = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    m_findNext->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    m_matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    m_matchCase->setChecked(matchCase);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    if (kind == Kind::Find) {
        auto* direction = new QGroupBox(QStringLiteral("方向"), this);
        auto* directionRow = new QHBoxLayout(direction);
        m_up = new QRadioButton(QStringLiteral("上へ(&U)"), direction);
        m_down = new QRadioButton(QStringLiteral("下へ(&D)"), direction);
        (searchDown ? m_down : m_up)->setChecked(true);
        directionRow->addWidget(m_up);
        directionRow->addWidget(m_down);
        auto* options = new QHBoxLayout;
        options->addWidget(m_matchCase, 0, Qt::AlignBottom);
        options->addWidget(direction);
        grid->addLayout(options, 1, 0, 1, 2);
    } else {
        auto* replaceLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"), this);
        m_replaceEdit = new QLineEdit(replaceText, this);
        replaceLabel->setBuddy(m_replaceEdit);
        grid->addWidget(replaceLabel, 1, 0);
        grid->addWidget(m_replaceEdit, 1, 1);
        grid->addWidget(m_matchCase, 2, 0, 1, 2, Qt::AlignBottom);
        m_replace = new QPushButton(QStringLiteral("置換して次に(&R)"), this);
        m_replaceAll = new QPushButton(QStringLiteral("すべて置換(&A)"), this);
        buttons->addWidget(m_replace);
        buttons->addWidget(m_replaceAll);
    }
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    // The button column spans the rows the left side fills: 0 and 1 for find, 0 to 2 for replace,
    // where the check box has row 2.
    grid->addLayout(buttons, 0, 2, kind == Kind::Find ? 2 : 3, 1);

    // Tab goes through the fields first, then the buttons from the top; a radio group is
    // entered at its checked button, as the arrows move within it.
    QList<QWidget*> order = {m_findEdit};
    if (m_replaceEdit)
        order << m_replaceEdit;
    order << m_matchCase;
    if (m_up) {
        order << m_up << m_down;
        // Only the checked button accepts Tab; the other takes focus by click alone. Checking "up"
        // toggles both buttons, so each handler updates its own policy and the two swap roles.
        for (QRadioButton* radio : {m_up, m_down}) {
            const auto enterIfChecked = [radio](bool checked) {
                radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
            };
            enterIfChecked(radio->isChecked());
            connect(radio, &QRadioButton::toggled, radio, enterIfChecked);
        }
    }
    order << m_findNext;
    if (m_replace)
        order << m_replace << m_replaceAll;
    order << m_cancel;
    // setTabOrder links just two widgets, so the chain is built pair by pair in list order.
    for (qsizetype at = 1; at < order.size(); ++at)
        setTabOrder(order.at(at - 1), order.at(at));

    connect(m_findEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // The callback is tested at each click, not here, so it may be assigned after construction or
    // left empty.
    connect(m_findNext, &QPushButton::clicked, this, [this] { if (onFindNext) onFindNext(); });
    if (m_replace) {
        connect(m_replace, &QPushButton::clicked, this, [this] { if (onReplace) onReplace(); });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { if (onReplaceAll) onReplaceAll(); });
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    m_findEdit->selectAll();
    // The initial text was set before textChanged was connected, so the button state has to be
    // computed once by hand.
    UpdateButtons();
}

QString CFindReplaceDialog::GetFindString() const
{
    return m_findEdit->text();
}

QString CFindReplaceDialog::GetReplaceString() const
{
    return m_replaceEdit ? m_replaceEdit->text() : QString();
}

bool CFindReplaceDialog::MatchCase() const
{
    return m_matchCase->isChecked();
}

bool CFindReplaceDialog::SearchDown() const
{
    // The replace variant has no direction buttons and reports down, even when the constructor was
    // given searchDown as false.
    return !m_up || !m_up->isChecked();
}

void CFindReplaceDialog::UpdateButtons()
{
    // Nothing to search for: the buttons that search stay disabled, as in the desktop's dialogs.
    const bool hasText = !m_findEdit->text().isEmpty();
    m_findNext->setEnabled(hasText);
    if (m_replace) {
        m_replace->setEnabled(hasText);
        m_replaceAll->setEnabled(hasText);
    }
}
