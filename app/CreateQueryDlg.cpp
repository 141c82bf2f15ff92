/*
 * Sets the dialog's object name and picks its title by whether a query record was passed in.
 */
#include "app/CreateQueryDlg.h"

#include "app/Domain.h"
#include "app/QueryInfo.h"

CreateQueryDlg::CreateQueryDlg(Domain** currentDomainSlot, QueryInfo* queryInfo, QWidget* parent)
    : QDialog(parent) {
    (void)currentDomainSlot;
    setObjectName(QStringLiteral("CreateQueryDlg"));
    setWindowTitle(queryInfo ? QStringLiteral("Edit Query") : QStringLiteral("Create Query"));
}

CreateQueryDlg::~CreateQueryDlg() = default;
