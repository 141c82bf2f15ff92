#pragma once
// The operations the units of the databases tab share: membership in the database chosen
// in the tab, the object behind a tree item, target tables of a column count, moving,
// copying and cloning items into another pod or database, saving a result set into a
// table, the loads and exports the tab starts and the uses they make of tables and
// result sets. Every operation works on the tab's current pod and does nothing (0, false,
// empty) without one. GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/CellPosition.h"
#include "engine/platform/Status.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/values/VorletId.h"
#include "import_export/table_export/ExportThread.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "ui/database_browser/tables/DatabaseDialogSeams.h"

class DatabasesTab;
class DBQueryTreeView;
class FormatTypeDlg;
class LoadDBTableThread;
class Pod;
class QTreeWidgetItem;
struct ValueList;
struct TableImportOptions;
namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database

class TabServices {
public:
    enum class Transfer { Move = 0, Copy = 1, Clone = 2 };

    explicit TabServices(DatabasesTab& tab);
    // Stops the loads still running and waits for them.
    ~TabServices();

    bool AddToCurrentDatabase(VorletID object);
    bool RemoveFromCurrentDatabase(VorletID object);
    static VorletID ItemObjectId(const QTreeWidgetItem* item);
    static bool IsTopLevelItem(const QTreeWidgetItem* item);
    QString GetObjectName(VorletID id);
    // Copies of the object's tag value lists; nothing when it does not open.
    void GetObjectTags(std::vector<std::unique_ptr<ValueList>>* out, VorletID id);
    // The size class of a definition object; 0 when it does not open as one.
    uint16_t GetDefinitionSizeClass(VorletID definition);
    // The tables of the current database other than excluded with exactly n columns (same)
    // and with more (wider).
    void FindTablesByColumnCount(uint16_t n, std::vector<VorletID>* same, std::vector<VorletID>* wider,
                                 VorletID excluded);
    // For a table with a primary key, the append-conflicts question; true when cancelled.
    bool AskConflictPolicy(VorletID table, int32_t* policy, int32_t* counterColumn);
    // The append-conflicts dialog over the numeric columns (number, name); true on OK with
    // the policy and counter column written, false on Cancel.
    bool RunConflictDialog(const std::vector<std::pair<int32_t, std::string>>& numeric, int32_t* policy,
                           int32_t* counterColumn);
    // The save-to-table dialog over the tables of the current database with n columns (and,
    // on request, more), the excluded one left out; true on OK with *table (0: a new table)
    // and *name filled.
    bool ChooseTargetTable(uint16_t n, VorletID excluded, const QString& defaultName, VorletID* table,
                           QString* name);
    // The items' objects (a child item stands for its parent) to a pod and database the user
    // chooses; answers how many were moved, copied or cloned. The first that did not read
    // is named in the box for unread data; the others still go.
    int32_t TransferItems(const std::vector<QTreeWidgetItem*>& items, Transfer mode, VorletID sourceDatabase);
    // Saves the set's columns (empty: all) and cells (null: all rows) into *table (0: a new
    // table named name, whose ID comes back and joins the current database). False when the
    // save wrote nothing.
    bool SaveResultSetToTable(Database::DBResultSet* resultSet, VorletID* table, const std::string& name,
                              RowInsertContext* context, const std::vector<int>& columns,
                              const std::vector<Database::CellPosition>* cells);
    // A table query made from the pane's selected cells: one equality condition per cell
    // (its column, its display text), offered in the query editor for the table the pane's
    // cells come from. Asks first for more than 10 cells; says "Nothing selected." for none.
    void CreateViewFromSelection(DBQueryTreeView& pane);

    // The import options of one action (null when the user cancelled); the rows files are
    // prepared once here. columnDelimiter, when not empty, is the dialog's first Column
    // Delimiter (the one the user already gave for the file's header).
    std::shared_ptr<TableImportOptions> GetTableImportOptions(const QString& title, const QString& tableName,
                                                              const std::vector<ColumnRecord>& columns,
                                                              const QStringList& files, const QString& jsonRoot,
                                                              VorletID definition,
                                                              const QString& columnDelimiter = QString());
    // One load per file of the options (one from the clipboard when it is the source), each
    // in a thread of its own that reports to the tab. The pod and database current now
    // receive what the loads make, whatever the tab shows when they end.
    void StartLoads(const std::shared_ptr<Database::DBTable>& table, std::shared_ptr<const TableImportOptions> options);
    // The file an export in the chosen format goes to: the save dialog proposing name in the
    // default export folder, then, for an existing file, the overwrite-or-append question.
    // False when the user cancelled or the old file could not be removed; *append when the
    // rows go after what the file holds.
    bool ChooseExportFile(const QString& title, const QString& name, FormatTypeDlg& format, QString* file,
                          bool* append);
    // Exports the result sets, made for this export, into the file in a thread of its own
    // that reports to the tab and destroys them as it goes; their tables count as in use
    // until the export ended. append: after what the file holds.
    void StartExportThread(const QString& file, ExportThread::OwnedResultSetList resultSets,
                           std::unique_ptr<ExportOptions> options, bool append = false);
    // Exports result sets the tab shows; each counts as in use until the export ended.
    void StartExportThread(const QString& file, ExportThread::ResultSetList resultSets,
                           std::unique_ptr<ExportOptions> options, bool append = false);

    // The insert report; the tab owns the figures from here on.
    void ShowInsertReport(std::unique_ptr<TableInsertStats> stats);

    // Uses by the threads the tab started; a table in use must not be deleted. A set in use
    // counts as a use of the table it reads, until it is released.
    void UseTable(VorletID table) { ++tableUses[table]; }
    void ReleaseTable(VorletID table);
    int TableUses(VorletID table) const;
    void UseResultSet(const Database::DBResultSet* set);
    void ReleaseResultSet(const Database::DBResultSet* set);
    int ResultSetUses(const Database::DBResultSet* set) const;
    // Loads started and not yet ended.
    size_t RunningLoads() const { return loads.size(); }

    DatabaseDialogSeams& Dialogs() { return dialogs; }

private:
    class LoadRecord;
    // The import dialog and, for a definition with a primary key, the conflicts question;
    // false on Cancel.
    bool RunImportDialog(const QString& title, const QString& tableName, const QStringList& files,
                         VorletID definition, TableImportOptions* options);
    void LoadEnded(LoadRecord* record);
    // why gets the reason when the object, or something it holds, did not read.
    VorletID TransferOne(VorletID id, Transfer mode, Pod* chosenPod, bool* counted, Platform::Status* why);

    DatabasesTab& tab;
    DatabaseDialogSeams dialogs;
    std::map<VorletID, int> tableUses;
    struct SetUse {
        int count = 0;
        VorletID table = 0;  // the set's table when it was first used
    };
    std::map<const Database::DBResultSet*, SetUse> resultSetUses;
    std::vector<std::unique_ptr<LoadRecord>> loads;
    // The receiver of the exports' ends: going first, it takes their connections along.
    QObject exportEnds;
};
