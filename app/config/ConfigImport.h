#pragma once
// The import of the configuration folder ("Config" beside the program) into a newly created
// pod, in six steps run in this order: tag definitions, file formats, tag lists, drop zones,
// queries, databases. Each step takes the pod (null: 0, nothing done) and the configuration
// folder, reads every JSON file of its folders with that file kind's reader and stores what
// was read through the pod's operations. A missing folder contributes nothing; a file whose
// reader failed (after its parse-error box) creates nothing; what the pod refuses is skipped
// without a message. GUI thread only: the readers' boxes are modal and the import waits.

#include <QString>
#include <QStringList>
#include <cstdint>

class Pod;

// The plain files of the folder whose names end in ".json" in any case, sorted by name, as
// full paths (the folder joined with "/" and the name).
QStringList ListConfigJsonFiles(const QString& folder);
// The names of the folder's sub-folders that do not begin with ".", sorted by name.
QStringList ListConfigSubFolders(const QString& folder);

// "/TagDefinitions/Global/" (public) then "/TagDefinitions/Local/" (private unless the file
// says "Global"): definitions handed to the pod.
uint32_t LoadTagDefinitionsConfig(Pod* pod, const QString& configFolder);
// "/FileFormats/Global/" then "/FileFormats/Local/", scoped by each file's own "type":
// format records read.
uint32_t LoadFileFormatsConfig(Pod* pod, const QString& configFolder);
// "/TagLists/": one system Tag List per file; the lists created.
uint32_t LoadTagListsConfig(Pod* pod, const QString& configFolder);
// "/DropZones/": a private Drop Zone List per file holding a drop-zone object per zone; the
// zone objects created.
uint32_t LoadDropZonesConfig(Pod* pod, const QString& configFolder);
// "/Queries/": a private Query List per file holding a query object per query; the query
// objects created.
uint32_t LoadQueriesConfig(Pod* pod, const QString& configFolder);
// Each sub-folder of "/Databases/": a private Database list named after it, holding the table
// definitions of its "/Table Definitions/" and the connector views of its "/Connectors/";
// the IDs handed to the lists.
uint32_t LoadDatabasesConfig(Pod* pod, const QString& configFolder);

// The six steps in order.
void ImportConfigFolder(Pod& pod, const QString& configFolder);
