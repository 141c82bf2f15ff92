/*
 * Builds a modal question with a group of two radio buttons above an OK and Cancel row, with the
 * texts supplied by the caller. The dialog copies nothing itself: the caller starts the copy when
 * exec returns Accepted.
 */
#include "app/tabs/SyncPodsDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

SyncPodsDlg::SyncPodsDlg(const QString& title, const QString& groupTitle,
                         const QString& selectedText, const QString& allText, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SyncPodsDlg"));
    resize(394, 133);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    groupBox_Sync = new QGroupBox(groupTitle, this);
    groupBox_Sync->setObjectName(QStringLiteral("groupBox_Sync"));
    auto* choices = new QVBoxLayout(groupBox_Sync);
    // Both radio buttons have the group box as their parent, which makes them exclusive, so
    // checking one unchecks the other.
    radioButton_SyncSelected = new QRadioButton(selectedText, groupBox_Sync);
    radioButton_SyncSelected->setObjectName(QStringLiteral("radioButton_SyncSelected"));
    radioButton_SyncAll = new QRadioButton(allText, groupBox_Sync);
    radioButton_SyncAll->setObjectName(QStringLiteral("radioButton_SyncAll"));
    // A copy always takes every listed change: offering a selection would promise what the
    // copy does not do.
    radioButton_SyncAll->setChecked(true);
    radioButton_SyncSelected->setEnabled(false);
    choices->addWidget(radioButton_SyncSelected);
    choices->addWidget(radioButton_SyncAll);
    column->addWidget(groupBox_Sync);
    column->addLayout(MakeOkCancelRow(this, true));
}
