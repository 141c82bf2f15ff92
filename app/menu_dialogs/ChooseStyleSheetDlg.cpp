/*
 * Offers a fixed list of style names and keeps the one chosen for the caller to read through
 * StyleName(). A click on OK runs two slots in turn: onOK() copies the combo box text into
 * styleName, then accept() closes the dialog. Cancel goes to reject() alone and copies nothing.
 */
#include "app/menu_dialogs/ChooseStyleSheetDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ChooseStyleSheetDlg::ChooseStyleSheetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseStyleSheetDlg"));
    resize(307, 71);
    setWindowTitle(QStringLiteral("Choose Style Sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);

    auto* styleRow = new QHBoxLayout();
    styleRow->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Style:"), this);
    label->setObjectName(QStringLiteral("label_8"));
    label->setToolTip(QStringLiteral(
        "The style sheet determines the appearance of certain window controls in the GUI"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    styleRow->addWidget(label);
    styleCombo = new QComboBox(this);
    styleCombo->setObjectName(QStringLiteral("styleCombo"));
    styleCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    styleCombo->setToolTip(QStringLiteral("List of style sheets available in the ./Stylesheets folder"));
    // The names are fixed in code; no folder is searched. The first one added becomes current, so
    // OK without touching the box yields "Coffee". The text itself is the result, so a renamed
    // entry also changes what the caller receives.
    styleCombo->addItems({QStringLiteral("Coffee"), QStringLiteral("Prairie"),
                          QStringLiteral("Pagefold"), QStringLiteral("Default")});
    styleRow->addWidget(styleCombo);
    layout->addLayout(styleRow);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(6);
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    buttonRow->addWidget(okButton);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttonRow->addWidget(cancelButton);
    layout->addLayout(buttonRow);

    // The name is taken before the dialog closes with acceptance.
    connect(okButton, &QPushButton::clicked, this, &ChooseStyleSheetDlg::onOK);
    // Must stay below the connection to onOK: Qt runs slots in the order they were connected, and
    // accept() ends exec().
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ChooseStyleSheetDlg::onOK() {
    styleName = styleCombo->currentText();
}
