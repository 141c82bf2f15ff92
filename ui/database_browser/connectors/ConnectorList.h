#pragma once
// The connectors tree of the databases tab: the outside databases the chosen database
// knows, each with its views (stored queries on one outside table), and the actions on
// them: create, edit, rename, delete, clone, clone, copy or move to another pod, export to
// JSON, test the connection, create a view from the outside catalogue, copy the views' SQL,
// and run a view into a new or an existing table. GUI thread only.
//
// A view runs as a prepared statement: every value of its conditions, and the value asked
// for its parameter column, is bound, never spliced into the text. A table a fetch writes
// counts as in use (TabServices::UseTable) until the fetch thread is gone.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "engine/values/VorletId.h"

class DatabasesTab;
class Pod;
class QTreeWidgetItem;
class QWidget;
struct ConnectionParams;
namespace Vorlet {
class RemoteDBQueryVorlet;
}

class ConnectorList {
public:
    explicit ConnectorList(DatabasesTab& tab);
    ~ConnectorList();

    void RefreshConnectorList();
    void AddConnectorItem(VorletID entry);
    void AddViewItems(Vorlet::RemoteDBQueryVorlet* entry, QTreeWidgetItem* parent);
    // The stored settings of a connector; with a user name and no saved password the
    // password is asked (and used, never stored). False when the connector does not open.
    static bool LoadConnectionParams(QWidget* parent, Pod* pod, VorletID connector, ConnectionParams* out);

    void OnConnectorsItemDoubleClicked(QTreeWidgetItem* item, int column);
    std::function<void()> ActionHandler(const QString& name);

    void CreateConnector();
    void EditConnector();
    void RenameConnector();
    void DeleteConnector();
    void CloneConnector();
    void CloneConnectorTo();
    void CopyConnectorTo();
    void MoveConnectorTo();
    void ExportConnectorToJson();
    void TestConnection();
    void CreateConnectorView();
    void SaveConnectorViewToTable();
    void CopyConnectorSqlToClipboard();

    // Runs the view of the item into a table the user chooses (a new one or one of the
    // database); the fetch goes on in its own thread. False when nothing was started.
    bool RunView(QTreeWidgetItem* viewItem);

private:
    std::vector<QTreeWidgetItem*> SelectedOrSay(const QString& title);
    void EditView(VorletID view);
    void TransferSelected(int mode, const QString& title, const QString& doneText);
    // The connector of an entry (its first member of the connector type), 0 when none.
    VorletID ConnectorOfEntry(VorletID entry);
    QString ViewSqlText(VorletID view);

    DatabasesTab& tab;
    // Context of the fetch-end connections: they go with the unit.
    QObject fetchEnds;
};
