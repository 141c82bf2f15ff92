#pragma once
// The database dialogs the table lists open that are not built yet. Each is a replaceable
// function the tab holds; an empty one means the dialog does not exist yet, and the
// action that needs it answers "This feature has not yet been implemented." (or, where the
// dialog only refines defaults, goes on with them). The issue that builds a dialog sets its
// function to run it, or replaces the seam by a direct call. Tests set their own answers.
// GUI thread only.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"
#include "ui/database_browser/tables/DropExpansion.h"

struct TableImportOptions;

struct DatabaseDialogSeams {
    // The table-creation dialog: fills the options (files, names, flags); false on Cancel.
    // Arguments: title, table name, column records, files, definition (0: none).
    std::function<bool(const QString&, const QString&, const std::vector<ColumnRecord>&, const QStringList&, VorletID,
                       TableImportOptions*)>
        createTable;
    // The insert-rows dialog of one table: title, table ID.
    std::function<void(const QString&, VorletID)> insertRows;
    // How a dropped folder is scanned; empty: the file-matching dialog asks.
    DropExpansion::FolderQuestion folderScan;
};
