/*
 * Fills a pod from a folder tree of JSON files, with one loader for each kind of content and
 * ImportConfigFolder running them in turn. A loader lists its folder, has each file parsed and
 * hands the results to the pod, so one bad file does not stop the others. Drop zones, queries and
 * databases are grouped under a list object, which is created first so that members can be added
 * by ID. The returned counts differ: some loaders count what was handed over or read, others only
 * what was really created.
 */
#include "app/config/ConfigImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "app/config/ConfigLists.h"
#include "app/config/ConfigTables.h"
#include "app/config/ConfigTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/NameTables.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"

namespace {

// The second part brings its own leading slash, so configFolder is meant to come without a
// trailing one.
QString Folder(const QString& configFolder, const char* below) {
    return configFolder + QLatin1String(below);
}

// A private trigger object of that subtype and name, or null.
std::unique_ptr<Vorlet::Vorlet> CreateTrigger(Pod& pod, uint16_t subtype, const QString& name) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Trigger;
    spec.subtype = subtype;
    spec.name = name.toStdString();
    return pod.CreateVorlet(spec);
}

// A list ID of 0 (the list could not be made) takes no members; neither is an ID of 0 added.
void AddMembers(Pod& pod, VorletID list, const std::vector<VorletID>& ids) {
    if (list == 0) return;
    for (VorletID id : ids) {
        if (id != 0) pod.AddSetMember(list, id);
    }
}

}  // namespace

QStringList ListConfigJsonFiles(const QString& folder) {
    QStringList paths;
    const QDir dir(folder);
    // Sorting by name makes the import order repeatable. A folder that does not exist gives an
    // empty list, so a configuration may leave out any kind of content. The suffix is tested below
    // without regard to case, so "A.JSON" is taken too.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) continue;
        // The folder path may or may not end in "/"; join with exactly one.
        paths << (folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name);
    }
    return paths;
}

QStringList ListConfigSubFolders(const QString& folder) {
    QStringList out;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // The listing includes hidden folders, but names with a leading dot are dropped here: a
        // folder such as ".git" must not become a database.
        if (!name.startsWith(QLatin1Char('.'))) out << name;
    }
    return out;
}

uint32_t LoadTagDefinitionsConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t handed = 0;
    const struct {
        const char* folder;
        bool isPublic;
    } scopes[] = {{"/TagDefinitions/Global/", true}, {"/TagDefinitions/Local/", false}};
    for (const auto& scope : scopes) {
        for (const QString& path : ListConfigJsonFiles(Folder(configFolder, scope.folder))) {
            // A fresh copy for each file starts from the folder's scope, so nothing the parser
            // does to it can carry over to the next file.
            bool isPublic = scope.isPublic;
            std::vector<TagDefinitionPair> definitions;
            if (!LoadTagDefinitionsJson(path, definitions, isPublic)) continue;
            for (const TagDefinitionPair& d : definitions) {
                pod->AddTagDefinition(d.first, d.second, isPublic);
                ++handed;
            }
        }
    }
    return handed;
}

uint32_t LoadFileFormatsConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t read = 0;
    for (const char* below : {"/FileFormats/Global/", "/FileFormats/Local/"}) {
        for (const QString& path : ListConfigJsonFiles(Folder(configFolder, below))) {
            // Unlike with tag definitions, the folder does not set the scope: files from both
            // folders start at false, and AddFormat gets what the variable holds after the parse.
            bool isGlobal = false;
            std::vector<FormatRecord> formats;
            if (!LoadFileFormatsJson(path, formats, isGlobal)) continue;
            for (const FormatRecord& record : formats) pod->AddFormat(record, isGlobal);
            read += static_cast<uint32_t>(formats.size());
        }
    }
    return read;
}

uint32_t LoadTagListsConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t created = 0;
    for (const QString& path : ListConfigJsonFiles(Folder(configFolder, "/TagLists/"))) {
        QString listName;
        std::vector<std::unique_ptr<ValueList>> lists;
        if (!LoadTagListJson(pod, path, listName, lists)) continue;
        // The lists vector still owns the objects and frees them at the end of this pass; these
        // plain pointers are good only until then.
        std::vector<ValueList*> borrowed;
        borrowed.reserve(lists.size());
        for (const auto& list : lists) borrowed.push_back(list.get());
        if (pod->CreateTagList(listName.toStdString(), borrowed)) ++created;
    }
    return created;
}

uint32_t LoadDropZonesConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t created = 0;
    for (const QString& path : ListConfigJsonFiles(Folder(configFolder, "/DropZones/"))) {
        QString listName;
        std::vector<DropZoneRecord> zones;
        if (!LoadDropZoneListJson(pod, path, listName, zones)) continue;
        const VorletID list = pod->CreateList(VorletListKinds::DropZoneList, listName.toStdString());
        // The list comes before its zones: if it cannot be made, the file is skipped and no
        // triggers are created that would belong to no list.
        if (list == 0) continue;
        for (const DropZoneRecord& zone : zones) {
            std::unique_ptr<Vorlet::Vorlet> made = CreateTrigger(*pod, TriggerSubtypes::DropZone, zone.name);
            // The cast gives null both when nothing was created and when the object is of another
            // class; either way the zone is left out and not counted. The pointer borrows from
            // made, which keeps ownership.
            auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(made.get());
            if (!trigger) continue;
            trigger->SetDefinition(zone.definition);
            pod->AddSetMember(list, trigger->Id());
            ++created;
        }
    }
    return created;
}

uint32_t LoadQueriesConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t created = 0;
    for (const QString& path : ListConfigJsonFiles(Folder(configFolder, "/Queries/"))) {
        QString listName;
        std::vector<QueryRecord> queries;
        if (!LoadQueriesJson(pod, path, listName, queries)) continue;
        const VorletID list = pod->CreateList(VorletListKinds::QueryList, listName.toStdString());
        if (list == 0) continue;
        // Works as for the drop zones: the count goes up only after a trigger has its definition
        // and was handed to the list, so three queries with one failed creation add 2.
        for (const QueryRecord& query : queries) {
            std::unique_ptr<Vorlet::Vorlet> made = CreateTrigger(*pod, TriggerSubtypes::QueryDefinition, query.name);
            auto* trigger = dynamic_cast<Vorlet::QueryDefinitionVorlet*>(made.get());
            if (!trigger) continue;
            trigger->SetDefinition(query.definition);
            pod->AddSetMember(list, trigger->Id());
            ++created;
        }
    }
    return created;
}

uint32_t LoadDatabasesConfig(Pod* pod, const QString& configFolder) {
    if (!pod) return 0;
    uint32_t handed = 0;
    const QString databases = Folder(configFolder, "/Databases/");
    // Each sub folder stands for one database and gives it its name; its tables and connectors are
    // read from two fixed folders below it.
    for (const QString& name : ListConfigSubFolders(databases)) {
        const QString folder = databases + name;
        // An ID of 0 does not end the pass here: the definitions and connectors are still loaded
        // and counted, and AddMembers then adds none of them to a list.
        const VorletID list = pod->CreateList(VorletListKinds::Database, name.toStdString());
        for (const QString& path : ListConfigJsonFiles(folder + QStringLiteral("/Table Definitions/"))) {
            // This parser takes an open device instead of a path, so a file that cannot be opened
            // has to be skipped here.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            std::vector<VorletID> ids;
            LoadTableDefinitionsJson(&file, ids, pod);
            AddMembers(*pod, list, ids);
            // Counts the IDs the parser returned, zeros included: {5, 0, 7} adds 3, while
            // AddMembers passes on only 5 and 7.
            handed += static_cast<uint32_t>(ids.size());
        }
        for (const QString& path : ListConfigJsonFiles(folder + QStringLiteral("/Connectors/"))) {
            std::vector<VorletID> ids;
            LoadConnectorsJson(path, ids, pod);
            AddMembers(*pod, list, ids);
            handed += static_cast<uint32_t>(ids.size());
        }
    }
    return handed;
}

// Tag definitions and file formats go in first; the later parsers are given the pod itself, so
// what was added before is already there for them. The counts are dropped, and a loader that
// brings in nothing does not stop the next.
void ImportConfigFolder(Pod& pod, const QString& configFolder) {
    LoadTagDefinitionsConfig(&pod, configFolder);
    LoadFileFormatsConfig(&pod, configFolder);
    LoadTagListsConfig(&pod, configFolder);
    LoadDropZonesConfig(&pod, configFolder);
    LoadQueriesConfig(&pod, configFolder);
    LoadDatabasesConfig(&pod, configFolder);
}
