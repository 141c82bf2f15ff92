#pragma once
// Lists the tables and views of a connector's outside database with their columns and
// turns each one the user picks into a view of the connector: a table query over the
// outside table, made in the query dialog and added to the connector's view set. The
// dialog holds its own connection (RemoteCatalog) from construction to destruction.

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"

class Pod;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class RemoteCatalog;
namespace Vorlet {
class RemoteDBQueryVorlet;
}

class RemoteTableSelectorDlg : public QDialog {
    Q_OBJECT
public:
    // viewSet: the connector's view set, borrowed (the caller releases it after the
    // dialog). params: filled by the caller from the stored connector, borrowed and not
    // changed. A user name without a password asks for one (DBPasswordDlg); the answer is
    // used for this dialog's one connection and kept nowhere.
    RemoteTableSelectorDlg(Pod* pod, Vorlet::RemoteDBQueryVorlet* viewSet, const ConnectionParams* params,
                           QWidget* parent = nullptr);
    // Closes the connection and removes its registration.
    ~RemoteTableSelectorDlg() override;

    void done(int result) override;

public Q_SLOTS:
    void onShowColumns(QTreeWidgetItem* item);
    void onActionRefresh();

private:
    void BuildForm();
    void OpenConnection(QString password);
    // The columns of an outside table as column records; warns when it has none.
    std::vector<ColumnRecord> LookUpColumns(const QString& table);
    // Runs the query dialog for one table; false when it was cancelled or the view could
    // not be stored (then nothing of it stays).
    bool MakeView(const QString& table);

    QLabel* label_Tables = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab_Tables = nullptr;
    QWidget* tab_Views = nullptr;
    QTreeWidget* treeWidget_Tables = nullptr;
    QTreeWidget* treeWidget_Views = nullptr;

    Pod* pod;
    Vorlet::RemoteDBQueryVorlet* viewSet;
    const ConnectionParams* params;
    std::unique_ptr<RemoteCatalog> catalog;
};
