/*
 * Tells the user that a join succeeded and shows the values left unmatched on either side. The
 * constructor stacks the labels, two lists and an OK button, and calls MakeList once per side, so
 * both lists get the same setup and differ in name, result set and values. The lists work on the
 * caller's Value objects, which the dialog does not own.
 */
#include "ui/database_dialogs/operations/ShowJoinMismatchesDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "ui/result_grid/DatabasesHost.h"
#include "ui/tags_values/values/ValuesTreeView.h"

ShowJoinMismatchesDlg::ShowJoinMismatchesDlg(DatabasesHost* host, Database::DBResultSet* leftResultSet,
                                             const std::vector<std::unique_ptr<Value>>& leftMismatches,
                                             Database::DBResultSet* rightResultSet,
                                             const std::vector<std::unique_ptr<Value>>& rightMismatches)
    : QDialog(nullptr) {
    setObjectName(QStringLiteral("ShowJoinMismatchesDlg"));
    setWindowTitle(QStringLiteral("Join Tables"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("Successfully Joined Tables.\n"), this), "label_success"));
    layout->addWidget(Named(new QLabel(QStringLiteral("Values in left set that did not match:"), this),
                            "label_leftMismatches"));
    layout->addWidget(MakeList("treeView_leftMismatches", host, leftResultSet, leftMismatches));
    layout->addWidget(Named(new QLabel(QStringLiteral("Values in right set that did not match"), this),
                            "label_rightMismatches"));
    layout->addWidget(MakeList("treeView_rightMismatches", host, rightResultSet, rightMismatches));
    auto* okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    // The default button takes the Enter key, so Enter closes the report.
    okButton->setDefault(true);
    layout->addWidget(okButton, 0, Qt::AlignRight);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

ValuesTreeView* ShowJoinMismatchesDlg::MakeList(const char* name, DatabasesHost* host,
                                                Database::DBResultSet* resultSet,
                                                const std::vector<std::unique_ptr<Value>>& values) {
    auto* list = Named(new ValuesTreeView(this), name);
    // Bound before it is filled, so that its actions see the set and the tab.
    list->resultSet = resultSet;
    list->mode = ResultRows;
    // A null host gives a null tab; the list is still built and filled.
    BrowserTab* tab = host ? host->HostTab() : nullptr;
    list->viewerTab = tab;
    list->ownerTab = tab;
    // The unique_ptrs keep ownership and the view is handed plain pointers in the same order, so
    // freeing the caller's values while the dialog is open would leave the list pointing at
    // deleted objects.
    std::vector<Value*> shown;
    shown.reserve(values.size());
    for (const auto& v : values) shown.push_back(v.get());
    list->SetValues(nullptr, nullptr, QString(), shown, false, NumberFormat(), QString());
    return list;
}
