/*
 * Builds a dialog that lists the members of one set in a sortable, multi-select tree, with the
 * member count below it. The constructor does all the work: it lays out the widgets, then, if it
 * was given members, shows their number and hands the rows to the tree.
 */
#include "ui/queries/sets/ViewSetDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/queries/sets/SetMemberTreeView.h"

ViewSetDlg::ViewSetDlg(Domain** domainSlot, DomainTab* owner, const std::string& setName,
                       std::vector<SetMemberRow>* members, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ViewSetDlg"));
    setWindowTitle(QStringLiteral("Set Members"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    treeView_SetItems = new SetMemberTreeView(this);
    treeView_SetItems->setObjectName(QStringLiteral("treeView_SetItems"));
    treeView_SetItems->setToolTip(QStringLiteral("The contents of the current set"));
    treeView_SetItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeView_SetItems->setSortingEnabled(true);
    layout->addWidget(treeView_SetItems, 1);
    auto* row = new QHBoxLayout;
    const QString tip = QStringLiteral("Number of members in the set");
    auto* label = new QLabel(QStringLiteral("Members"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(tip);
    label->setMaximumWidth(200);
    lineEdit_Members = new QLineEdit(this);
    lineEdit_Members->setObjectName(QStringLiteral("lineEdit_Members"));
    lineEdit_Members->setToolTip(tip);
    lineEdit_Members->setMaximumWidth(200);
    row->addWidget(label);
    row->addWidget(lineEdit_Members);
    row->addStretch(1);
    layout->addLayout(row);
    setWindowTitle(QStringLiteral("Members of Set: %1").arg(QString::fromStdString(setName)));
    // Null members leave the count blank and the tree without rows. The count is taken before
    // SetRows, which takes the rows over. %L1 groups digits by locale, so 12345 shows as 12,345 in
    // English.
    if (members) {
        lineEdit_Members->setText(QStringLiteral("%L1").arg(static_cast<qulonglong>(members->size())));
        treeView_SetItems->SetRows(domainSlot ? *domainSlot : nullptr, owner, nullptr, members);
    }
}
