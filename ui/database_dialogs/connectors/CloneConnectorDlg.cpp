/*
 * Builds a form with a name field and a check box, and lets the caller read both back through two
 * getters. The getters read the widgets themselves, so call them after the dialog is accepted and
 * before it is destroyed.
 */
#include "ui/database_dialogs/connectors/CloneConnectorDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

CloneConnectorDlg::CloneConnectorDlg(const QString& connectorName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CloneConnectorDlg"));
    setWindowTitle(QStringLiteral("Clone Connector"));
    auto* layout = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox(QStringLiteral("Clone connector: ") + connectorName, this), "groupBox_Cloning");
    auto* groupLayout = new QVBoxLayout(group);
    const QString tip = QStringLiteral("Name to assign to the clone");
    // The field starts with the source's own name, so accepting at once returns that name.
    // GetCloneName hands the text over as it stands, even when empty; judging it is the caller's
    // part.
    cloneNameLineEdit = Named(new QLineEdit(connectorName, group), "cloneNameLineEdit");
    AddFormRow(groupLayout, "nameLabel", QStringLiteral("Name of clone:"), cloneNameLineEdit, tip);
    checkBoxCloneViews = Named(new QCheckBox(QStringLiteral("Also clone views"), group), "checkBoxCloneViews",
                               QStringLiteral("In addition to the connector, also clone any associated views"));
    groupLayout->addWidget(checkBoxCloneViews);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelRow(this, true));
}

QString CloneConnectorDlg::GetCloneName() const { return cloneNameLineEdit->text(); }

bool CloneConnectorDlg::GetCloneViews() const { return checkBoxCloneViews->isChecked(); }
