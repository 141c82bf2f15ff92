/*
 * Builds a form with one text field and OK and Cancel buttons, and hands the typed text back
 * through DomainName().
 */
#include "app/pods/CreateDomainDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CreateDomainDlg::CreateDomainDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateDomainDlg"));
    setWindowTitle(QStringLiteral("Create Domain"));
    resize(400, 79);

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Name:"), this);
    label->setObjectName(QStringLiteral("label"));
    domainName = new QLineEdit(this);
    domainName->setObjectName(QStringLiteral("domainName"));
    row->addWidget(label);
    row->addWidget(domainName);
    top->addLayout(row);
    top->addStretch();
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                           Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    top->addWidget(buttonBox);
    // No check sits between OK and closing: an empty name is accepted here too, so the caller must
    // handle it.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the live line edit, spaces untrimmed, so call it while the dialog object still exists.
QString CreateDomainDlg::DomainName() const { return domainName->text(); }
