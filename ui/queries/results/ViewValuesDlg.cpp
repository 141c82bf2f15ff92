/*
 * Shows a values object's ID as text above a row of dialog buttons.
 */
#include "ui/queries/results/ViewValuesDlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

ViewValuesDlg::ViewValuesDlg(Domain**, VorletID valuesId, VorletID, bool, bool, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ViewValuesDlg"));
    setWindowTitle(QStringLiteral("Values"));
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(QString::fromStdString(VorletIdToText(valuesId)), this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);
    layout->addLayout(MakeOkCancelRow(this, true));
}

// Replaces the ID text on the label the constructor made, so the dialog can show a name instead.
void ViewValuesDlg::SetNameText(const QString& name) {
    label->setText(name);
}
