/*
 * Lets the user pick tables or views of an outside database and stores a query for each one
 * picked. The constructor opens a RemoteCatalog, asking for a password if needed, and fills both
 * trees; expanding an item looks up its columns. Accepting runs done, which calls MakeView for
 * each chosen name: it looks the columns up again, runs the query dialog and adds the result to
 * the view set. The dialog closes as accepted only when every MakeView succeeds.
 */
#include "ui/database_dialogs/connectors/RemoteTableSelectorDlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBQuery.h"
#include "engine/objects/DBTableVorlets.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"
#include "ui/database_dialogs/connectors/DBPasswordDlg.h"
#include "ui/database_dialogs/connectors/RemoteCatalog.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"

namespace {

const QString kItemIcon = QStringLiteral(":/VorletBrowser/Resources/text.png");
const QString kViewTitle = QStringLiteral("Create Remote Database View");

QTreeWidget* NewTree(QWidget* parent, const char* name) {
    auto* tree = Named(new QTreeWidget(parent), name);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    // Several items can be picked at once; done then makes one view after another.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return tree;
}

// Each name a top-level item with one blank child, so that it can be expanded.
void FillTree(QTreeWidget* tree, const QStringList& names) {
    tree->clear();
    const QIcon icon(kItemIcon);
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(tree, QStringList{name});
        item->setIcon(0, icon);
        new QTreeWidgetItem(item, QStringList{QStringLiteral(" ")});
    }
    tree->sortItems(0, Qt::AscendingOrder);
    tree->setSortingEnabled(true);
}

}  // namespace

RemoteTableSelectorDlg::RemoteTableSelectorDlg(Pod* pod, Vorlet::RemoteDBQueryVorlet* viewSet,
                                               const ConnectionParams* params, QWidget* parent)
    : QDialog(parent), pod(pod), viewSet(viewSet), params(params), catalog(std::make_unique<RemoteCatalog>()) {
    setObjectName(QStringLiteral("RemoteTableSelectorDlg"));
    BuildForm();
    // Without params the form stays empty and no connection is tried.
    if (!params) return;
    QString password = params->password;
    // Asks only when a user name is set and no password is stored. If the prompt is cancelled, the
    // open is still tried with an empty password.
    if (!params->userName.isEmpty() && password.isEmpty()) {
        DBPasswordDlg ask(params->userName, this);
        if (ask.exec() == QDialog::Accepted) password = ask.GetPassword();
    }
    label_Tables->setText(QStringLiteral("Database:  ") + params->connectorName);
    treeWidget_Tables->clear();
    OpenConnection(std::move(password));
    // After a failed open the dialog still appears, with empty trees.
    if (catalog->IsOpen()) onActionRefresh();
}

RemoteTableSelectorDlg::~RemoteTableSelectorDlg() = default;

void RemoteTableSelectorDlg::BuildForm() {
    setWindowTitle(QStringLiteral("Remote Table Selector"));
    auto* layout = new QVBoxLayout(this);
    label_Tables = Named(new QLabel(QStringLiteral("Database name:"), this), "label_Tables");
    layout->addWidget(label_Tables);
    tabWidget = Named(new QTabWidget(this), "tabWidget");
    tab_Tables = Named(new QWidget(tabWidget), "tab_Tables");
    tab_Views = Named(new QWidget(tabWidget), "tab_Views");
    treeWidget_Tables = NewTree(tab_Tables, "treeWidget_Tables");
    treeWidget_Views = NewTree(tab_Views, "treeWidget_Views");
    (new QVBoxLayout(tab_Tables))->addWidget(treeWidget_Tables);
    (new QVBoxLayout(tab_Views))->addWidget(treeWidget_Views);
    tabWidget->addTab(tab_Tables, QStringLiteral("Tables"));
    tabWidget->addTab(tab_Views, QStringLiteral("Views"));
    tabWidget->setCurrentWidget(tab_Tables);
    layout->addWidget(tabWidget);

    auto* buttons = new QHBoxLayout;
    auto* refresh = Named(new QPushButton(QStringLiteral("Refresh"), this), "RefreshButton");
    auto* ok = Named(new QPushButton(QStringLiteral("Set up View..."), this), "okButton");
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // QDialog's accept and reject both end in done, so the views are made there, while the dialog
    // is still open.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &RemoteTableSelectorDlg::onActionRefresh);
    connect(treeWidget_Tables, &QTreeWidget::itemExpanded, this, &RemoteTableSelectorDlg::onShowColumns);
    connect(treeWidget_Views, &QTreeWidget::itemExpanded, this, &RemoteTableSelectorDlg::onShowColumns);
}

void RemoteTableSelectorDlg::OpenConnection(QString password) {
    RemoteCatalog::Outcome outcome;
    {
        WaitCursor wait;
        outcome = catalog->Open(*params, std::move(password));
    }
    // The wait cursor is already gone when the box shows. A failure without an error type passes
    // silently.
    if (!outcome.ok && outcome.errorType != QSqlError::NoError) {
        Ui::ShowMessageBox(this, QStringLiteral("Open database"), outcome.errorText, QMessageBox::Warning);
    }
}

// Replaces the items of both trees, so expanded columns and selections are lost. On a catalog that
// is not open both lists come back empty and the trees are just cleared.
void RemoteTableSelectorDlg::onActionRefresh() {
    FillTree(treeWidget_Tables, catalog->Tables());
    FillTree(treeWidget_Views, catalog->Views());
}

std::vector<ColumnRecord> RemoteTableSelectorDlg::LookUpColumns(const QString& table) {
    const RemoteCatalog::Columns columns = catalog->ColumnsOf(table);
    // A statement is present only when the catalog gave no fields and the fallback query was
    // tried. If that fails, its error is shown first, under the statement as title, and the box
    // about missing columns follows.
    if (!columns.statement.isEmpty() && !columns.statementOutcome.ok) {
        Ui::ShowMessageBox(this, columns.statement, columns.statementOutcome.errorText, QMessageBox::Warning);
    }
    if (columns.fields.empty()) {
        Ui::ShowMessageBox(this, table, QStringLiteral("No columns found in remote table."), QMessageBox::Warning);
    }
    // May be empty; callers get no other sign of failure than the boxes above.
    return ColumnRecordsOfFields(columns.fields);
}

void RemoteTableSelectorDlg::onShowColumns(QTreeWidgetItem* item) {
    // Only top-level items stand for tables; a column item has a parent and is skipped.
    if (!item || item->parent()) return;
    // takeChildren hands over ownership, so the old children must be deleted here. This drops the
    // blank placeholder the first time and the earlier columns on later expansions, so each
    // expansion shows a new lookup. When no columns are found the item is left without children.
    qDeleteAll(item->takeChildren());
    const QIcon icon(kItemIcon);
    for (const ColumnRecord& column : LookUpColumns(item->text(0))) {
        auto* child = new QTreeWidgetItem(item, QStringList{QString::fromStdString(column.Name())});
        child->setIcon(0, icon);
    }
}

// Makes and stores the view of one table. False means that the user cancelled or that storing
// failed; only the second shows a box here.
bool RemoteTableSelectorDlg::MakeView(const QString& table) {
    const std::vector<ColumnRecord> columns = LookUpColumns(table);
    // The handle starts with id 0, and the id is read again after the dialog: if it is still 0
    // there, there is nothing to add to the set.
    DBQuery query(pod, 0, columns, 0);
    query.SetSourceTableName(table.toStdString());
    CreateDBQueryDlg dialog(kViewTitle, columns, nullptr, &query, this);
    if (dialog.exec() != QDialog::Accepted) return false;  // the dialog took its changes back
    const VorletID queryId = query.GetQueryId();
    const bool stored = queryId != 0 && viewSet && viewSet->AddMember(queryId);
    // The name is given only once the query belongs to the view set.
    if (stored) query.SetName(dialog.GetQueryName().toStdString(), false);
    if (!stored || !query.SetRemoteColumns(columns)) {
        // The membership goes before the query's own changes are reverted, so the set does not
        // keep the id of a query that was taken back.
        if (stored) viewSet->RemoveMember(queryId);
        // The handle deletes what it made when it goes.
        query.RevertChanges();
        Ui::ShowMessageBox(this, kViewTitle, QStringLiteral("The view of %1 could not be stored.").arg(table),
                           QMessageBox::Critical);
        return false;
    }
    return true;
}

// Holds the dialog open until the work is done: each early return below, apart from the one for a
// cancel, skips QDialog::done and leaves the user in the selector.
void RemoteTableSelectorDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // Only the visible tab counts; a selection left in the other tree is ignored.
    QTreeWidget* tree = tabWidget->currentWidget() == tab_Views ? treeWidget_Views : treeWidget_Tables;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("No Table or View Selected"),
                           QStringLiteral("Select an item from the list."), QMessageBox::Critical);
        return;
    }
    // A selected column stands for its table; each table once, in the order of selection.
    QList<QTreeWidgetItem*> tables;
    for (QTreeWidgetItem* item : selected) {
        // With two columns of "Orders" and the item "Orders" itself selected, the list holds
        // "Orders" once.
        QTreeWidgetItem* top = item->parent() ? item->parent() : item;
        if (!tables.contains(top)) tables.append(top);
    }
    QStringList names;
    // The names are copied out first, so the loop below needs no tree items while MakeView runs
    // its dialogs.
    for (QTreeWidgetItem* top : tables) names.append(top->text(0));
    for (const QString& name : names) {
        // Stops at the first view that is cancelled or fails. Views already stored for earlier
        // names stay stored.
        if (!MakeView(name)) return;
    }
    QDialog::done(result);
}
