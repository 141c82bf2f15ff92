#pragma once
// The database dialogs the table lists open that are not built yet. Each is a replaceable
// function the tab holds; an empty one means the dialog does not exist yet, and the
// action that needs it answers "This feature has not yet been implemented." (or, where the
// dialog only refines defaults, goes on with them). The issue that builds a dialog sets its
// function to run it. Tests set their own answers. GUI thread only.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"
#include "ui/database_browser/tables/DropExpansion.h"

class DBQuery;
class QWidget;
struct TableImportOptions;

struct DatabaseDialogSeams {
    // The table-creation dialog: fills the options (files, names, flags); false on Cancel.
    // Arguments: title, table name, column records, files, definition (0: none).
    std::function<bool(const QString&, const QString&, const std::vector<ColumnRecord>&, const QStringList&, VorletID,
                       TableImportOptions*)>
        createTable;
    // The append-conflicts dialog over the numeric columns (number, name): policy and counter
    // column; false on Cancel. Empty: policy 0 (reject) and counter 0.
    std::function<bool(const std::vector<std::pair<int32_t, std::string>>&, int32_t*, int32_t*)> appendConflicts;
    // The save-to-table dialog: the lists of tables with the same and with more columns, the
    // default name; the chosen table (0: a new one) and the new name; false on Cancel.
    std::function<bool(const std::vector<VorletID>&, const std::vector<VorletID>&, const QString&, VorletID*, QString*)>
        saveToTable;
    // The query dialog over the query, which it edits in place: title, column records, preset
    // conditions; the chosen name and selected columns; false on Cancel.
    std::function<bool(const QString&, const std::vector<ColumnRecord>&,
                       const std::vector<std::pair<int32_t, Value>>*, DBQuery*, QString*, std::vector<int>*)>
        editQuery;
    // The clone dialog of a query or a definition: the new name for the old one; false on Cancel.
    std::function<bool(const QString&, QString*)> cloneName;
    // The templates dialog over the template IDs: the chosen ones in order; false on Cancel.
    std::function<bool(const std::vector<VorletID>&, std::vector<VorletID>*)> chooseTemplates;
    // The insert-rows dialog of one table: title, table ID.
    std::function<void(const QString&, VorletID)> insertRows;
    // How a dropped folder is scanned; empty: the file-matching dialog asks.
    DropExpansion::FolderQuestion folderScan;
    // The definition editor (definition 0: a new one); the saved definition's ID, 0 on Cancel.
    std::function<VorletID(VorletID)> editDefinition;
};
