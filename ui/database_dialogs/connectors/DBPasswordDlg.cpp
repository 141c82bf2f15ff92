/*
 * Builds a password prompt around one masked line edit; GetPassword reads that widget directly, so
 * the caller has to fetch the text while the dialog still exists.
 */
#include "ui/database_dialogs/connectors/DBPasswordDlg.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

DBPasswordDlg::DBPasswordDlg(const QString& userName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBPasswordDlg"));
    setWindowTitle(QStringLiteral("Enter Password"));
    auto* layout = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox(QStringLiteral("Enter password for user:  %1").arg(userName), this), "groupBox");
    auto* groupLayout = new QVBoxLayout(group);
    lineEdit_Password = Named(new QLineEdit(group), "lineEdit_Password");
    lineEdit_Password->setEchoMode(QLineEdit::Password);
    groupLayout->addWidget(lineEdit_Password);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelRow(this, true));
}

// The group box owns the field, and Qt deletes child widgets only after this body has run, so the
// pointer is still valid here.
DBPasswordDlg::~DBPasswordDlg() { lineEdit_Password->clear(); }

QString DBPasswordDlg::GetPassword() const { return lineEdit_Password->text(); }
