#pragma once
// Dialogs of the table lists that tests answer in place of the user. Each is a replaceable
// function the tab holds; the tab sets the real dialog where there is one. GUI thread only.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"
#include "ui/database_browser/tables/DropExpansion.h"

struct TableImportOptions;

struct DatabaseDialogSeams {
    // The import dialog (by default "Create Database Table", then, for a definition with a
    // primary key, the append-conflicts question): fills the options (files, names, flags);
    // false on Cancel. Arguments: title, table name, column records, files, definition (0:
    // none).
    std::function<bool(const QString&, const QString&, const std::vector<ColumnRecord>&, const QStringList&, VorletID,
                       TableImportOptions*)>
        createTable;
    // How a dropped folder is scanned; empty: the file-matching dialog asks.
    DropExpansion::FolderQuestion folderScan;
};
