// The configuration-folder import into a new pod: folder listing rules, the six steps in
// order, what survives a reopen, and the Config shipped beside the program.

#include <QDir>
#include <QFile>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/config/ConfigImport.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"

namespace {

// Builds small configuration folders on disk, imports them into file-backed pods and checks what
// the pods then hold. Put writes the JSON files, the Load functions or ImportConfigFolder read
// them, and NameOf and Lists read the pod back for comparison. Reader failures appear as message
// boxes recorded by the ShellFixture, so counting boxes is part of the checks. FilePod makes a new
// pod when the path has none and reopens an existing one, and gives null when opening fails.
// Callers let go of a pod or window before opening the same path again.
std::unique_ptr<Pod> FilePod(const QString& path) {
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = QFile::encodeName(path).toStdString();
    description.blockCount = 10000;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Writes below the fixture's configuration folder, making the folders on the way.
QString Put(ShellFixture& world, const QString& relative, const QByteArray& bytes) {
    const QString path = world.Path(QStringLiteral("program/Config/") + relative);
    // QFile::open does not create missing folders, so without this the write below would be
    // skipped and the path returned with no file behind it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    return path;
}

// A handle that cannot be had gives the text <missing>, so a comparison fails with a readable name
// and not on a null pointer.
std::string NameOf(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(id, 0, 0);
    return handle ? handle->GetName() : std::string("<missing>");
}

// The lists of that kind as (name, members), sorted by name.
std::vector<std::pair<std::string, std::vector<VorletRecord>>> Lists(Pod& pod, uint16_t kind) {
    // Each member list comes from GetSetRecords on the list's own id, so a list without members
    // still appears, paired with an empty vector.
    std::vector<VorletRecord> lists;
    pod.GetListsOfKind(lists, kind);
    std::vector<std::pair<std::string, std::vector<VorletRecord>>> out;
    for (const VorletRecord& r : lists) {
        std::vector<VorletRecord> members;
        pod.GetSetRecords(r.id, members);
        out.emplace_back(NameOf(pod, r.id), members);
    }
    // Sorting by name lets the tests index the result directly, for example Sales at 0 and Shop at
    // 1, whatever order the pod returns.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// A full tag id has the data type in its upper 32 bits and the tag number in the lower 32. The
// number is group * 65536 + tag, so tag 1 of group 9 is 0x90001, and kString is combined with it
// by OR.
constexpr uint64_t kString = static_cast<uint64_t>(DataType::STRING) << 32;

}  // namespace

class ConfigImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsJsonFilesAndFolders() {
        ShellFixture world;
        const QString folder = world.Path(QStringLiteral("list"));
        // A folder whose name ends in .json must be listed as a folder and left out of the files.
        QDir().mkpath(folder + QStringLiteral("/y.json"));
        QDir().mkpath(folder + QStringLiteral("/.hidden"));
        QDir().mkpath(folder + QStringLiteral("/Sales"));
        // Three of these count as JSON files: the extension is matched without regard to case, but
        // it has to come last and follow a dot. That drops x.json~, a.json.bak and the bare name
        // json.
        for (const char* name : {"b.json", "A.JSON", "x.json~", "a.json.bak", "c.Json", "json"}) {
            world.Write(QStringLiteral("list/") + QLatin1String(name), "{}");
        }
        // The folder is passed with a trailing slash here and without one below. The paths must
        // not gain a second slash, and both forms find three files.
        QCOMPARE(ListConfigJsonFiles(folder + QLatin1Char('/')),
                 (QStringList{folder + QStringLiteral("/A.JSON"), folder + QStringLiteral("/b.json"),
                              folder + QStringLiteral("/c.Json")}));
        QCOMPARE(ListConfigJsonFiles(folder).size(), 3);
        QCOMPARE(ListConfigSubFolders(folder), (QStringList{QStringLiteral("Sales"), QStringLiteral("y.json")}));
        QVERIFY(ListConfigJsonFiles(world.Path(QStringLiteral("missing"))).isEmpty());
    }

    void nullPodDoesNothing() {
        ShellFixture world;
        const QString config = world.Path(QStringLiteral("program/Config"));
        // Gives the tag list step a file to read, so its result of 0 comes from the null pod and
        // not from an empty folder.
        Put(world, QStringLiteral("TagLists/t.json"), R"({"listName": "L"})");
        QCOMPARE(LoadTagDefinitionsConfig(nullptr, config), 0u);
        QCOMPARE(LoadFileFormatsConfig(nullptr, config), 0u);
        QCOMPARE(LoadTagListsConfig(nullptr, config), 0u);
        QCOMPARE(LoadDropZonesConfig(nullptr, config), 0u);
        QCOMPARE(LoadQueriesConfig(nullptr, config), 0u);
        QCOMPARE(LoadDatabasesConfig(nullptr, config), 0u);
    }

    // One file of each kind plus a broken one, imported into a new FILE pod, then reopened.
    // The tag list names a tag of step 1 and the query a format of step 2: both resolve only
    // when the steps ran in order.
    void importsEveryKindInStepOrder() {
        ShellFixture world;
        // The broken tag list raises a box during the import, and this gives it an answer.
        world.boxes.AnswerAllWithFirstButton();
        const QString config = world.Path(QStringLiteral("program/Config"));
        // The file says Local but lies in the Global folder. The contradiction is deliberate: the
        // check after the reopen shows that the folder wins for tag definitions.
        Put(world, QStringLiteral("TagDefinitions/Global/a.json"),
            R"({"type": "Local", "groups": [{"group": "camera", "id": 9, "tags": [
                {"name": "Make", "id": 1, "type": "STRING"}]}]})");
        Put(world, QStringLiteral("TagDefinitions/Local/x.JSON"),
            R"({"groups": [{"group": "lens", "id": 10, "tags": [{"name": "Mount", "id": 2, "type": "STRING"}]}]})");
        Put(world, QStringLiteral("TagDefinitions/Local/x.json~"),
            R"({"groups": [{"group": "ignored", "id": 11, "tags": [{"name": "X", "id": 1}]}]})");
        // Lies inside a folder named y.json, so it would be imported only if the step took that
        // folder for a file or went down into it.
        Put(world, QStringLiteral("TagDefinitions/Local/y.json/z.json"),
            R"({"groups": [{"group": "nested", "id": 12, "tags": [{"name": "X", "id": 1}]}]})");
        // The mirror image of the tag files: this one lies in Global without a type, and the next
        // lies in Local with type Global. For formats the type decides and the folder does not.
        Put(world, QStringLiteral("FileFormats/Global/f.json"),
            R"({"definitions": [{"index": 2, "formats": [{"id": 1, "label": "JPEG", "extensions": ["jpg"]}]}]})");
        Put(world, QStringLiteral("FileFormats/Local/g.json"),
            R"({"type": "Global", "definitions": [{"index": 7, "formats": [{"id": 1, "label": "Text", "extensions": ["txt"]}]}]})");
        Put(world, QStringLiteral("TagLists/broken.json"), R"({"listName": )");
        Put(world, QStringLiteral("TagLists/t.json"),
            R"({"listName": "Cameras", "tags": [{"name": "camera.Make", "values": ["Nikon"]}]})");
        Put(world, QStringLiteral("DropZones/d.json"),
            R"({"listName": "Zones", "dropZones": [{"name": "Photos", "types": ["File|Image"]}]})");
        Put(world, QStringLiteral("Queries/q.json"),
            R"({"listName": "Finds", "queries": [{"name": "JPEGs", "include": ["File|Image|jpg"]}]})");
        // An empty database folder, there to show that the folder name alone is enough to make a
        // list.
        QDir().mkpath(config + QStringLiteral("/Databases/Sales"));
        Put(world, QStringLiteral("Databases/.hidden/Table Definitions/t.json"),
            R"({"tables": [{"tableName": "Secret", "columns": [{"columnName": "A", "dataType": "STRING"}]}]})");
        Put(world, QStringLiteral("Databases/Shop/Table Definitions/t.json"),
            R"({"tables": [{"tableName": "Orders", "tableType": "SMALL", "columns": [
                {"columnName": "Id", "dataType": "INTEGER", "constraints": ["PK"]},
                {"columnName": "Item", "dataType": "STRING"}]}]})");
        Put(world, QStringLiteral("Databases/Shop/Connectors/c.json"),
            R"({"connectors": [{"connectorName": "Main", "hostName": "db.local", "port": 5432}]})");

        const QString podPath = world.Data(QStringLiteral("new.pod"));
        {
            // The block ends the pod's life before the same path is opened again, so the later
            // checks read what was stored and not what was still in memory.
            std::unique_ptr<Pod> pod = FilePod(podPath);
            QVERIFY(pod);
            QVERIFY(pod->IsNew());
            // Two files count, a.json and x.JSON. The backup file and the nested one are not read.
            QCOMPARE(LoadTagDefinitionsConfig(pod.get(), config), 2u);
            QCOMPARE(LoadFileFormatsConfig(pod.get(), config), 2u);
            // One, although the folder holds two files: the broken one adds nothing to the count
            // and does not stop the good one after it.
            QCOMPARE(LoadTagListsConfig(pod.get(), config), 1u);
            QCOMPARE(LoadDropZonesConfig(pod.get(), config), 1u);
            QCOMPARE(LoadQueriesConfig(pod.get(), config), 1u);
            QCOMPARE(LoadDatabasesConfig(pod.get(), config), 2u);
        }
        // A single box proves that no other file was refused and that the backup and hidden files
        // raised nothing.
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        QVERIFY(world.boxes.Seen()[0].title.startsWith(QStringLiteral("Invalid syntax at offset ")));
        QVERIFY(world.boxes.Seen()[0].text.contains(QStringLiteral("broken.json")));

        std::unique_ptr<Pod> pod = FilePod(podPath);
        QVERIFY(pod);
        QVERIFY(!pod->IsNew());
        // Step 1: a Global-folder file is public whatever its "type"; a Local one private.
        QCOMPARE(pod->FindTagIdByName(".camera.Make"), kString | (9u * 65536 + 1));
        // A private tag number carries the extra bit 0x10000000. Group 10, tag 2 is 0xA0002, so
        // the stored number is 0x100A0002.
        QCOMPARE(pod->FindTagIdByName(".lens.Mount"), kString | (0x10000000u | (10u * 65536 + 2)));
        // An id of 0 means that the name was not found.
        QCOMPARE(pod->FindTagIdByName(".ignored.X"), uint64_t{0});
        QCOMPARE(pod->FindTagIdByName(".nested.X"), uint64_t{0});
        // Step 2: only a file's own "type" makes its formats public.
        uint16_t subtype = 0, format = 0;
        QVERIFY(pod->GetFileTypeForExtension("jpg", subtype, format));
        QCOMPARE(subtype, FileSubtypes::Image);
        QCOMPARE(format, uint16_t{1});
        QVERIFY(pod->GetFileTypeForExtension("txt", subtype, format));
        QCOMPARE(subtype, FileSubtypes::Text);
        // Formats mark the public case instead: id 1 with the bit 0x8000 is 0x8001, while the
        // private JPEG format above stays plain 1.
        QCOMPARE(format, uint16_t{0x8001});
        // Step 3: the broken file made nothing, the good one a system Tag List with its tag.
        std::vector<VorletRecord> tagLists;
        pod->ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagList, tagLists);
        QCOMPARE(tagLists.size(), size_t{1});
        QCOMPARE(NameOf(*pod, tagLists[0].id), std::string("Cameras"));
        std::vector<std::unique_ptr<ValueList>> tags;
        QVERIFY(pod->GetVorletTags(tagLists[0].id, tags));
        // The list may carry other tags as well, so the loop searches for the number of
        // camera.Make. The test on At(0) keeps an empty value list from being dereferenced.
        bool found = false;
        for (const auto& list : tags) {
            if (ColumnNumberOf(list->id) == 9u * 65536 + 1 && list->At(0)) found = list->At(0)->ToText(nullptr) == "Nikon";
        }
        QVERIFY(found);
        // Step 4.
        auto zones = Lists(*pod, VorletListKinds::DropZoneList);
        QCOMPARE(zones.size(), size_t{1});
        QCOMPARE(zones[0].first, std::string("Zones"));
        QCOMPARE(zones[0].second.size(), size_t{1});
        {
            std::unique_ptr<Vorlet::Vorlet> zone = pod->GetVorlet(zones[0].second[0].id, 0, 0);
            // The cast gives null both for a missing handle and for another kind of vorlet, so one
            // check covers the two before the trigger is used.
            auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(zone.get());
            QVERIFY(trigger);
            QCOMPARE(trigger->GetName(), std::string("Photos"));
            QCOMPARE(trigger->Class(), VorletClasses::Private);
            std::unique_ptr<FileImportDefinition> definition = trigger->GetDefinition();
            QVERIFY(definition);
            QCOMPARE(definition->types.size(), size_t{1});
            QCOMPARE(definition->types[0].subtype, FileSubtypes::Image);
        }
        // Step 5: the query's third part is the format of step 2.
        auto finds = Lists(*pod, VorletListKinds::QueryList);
        QCOMPARE(finds.size(), size_t{1});
        QCOMPARE(finds[0].first, std::string("Finds"));
        QCOMPARE(finds[0].second.size(), size_t{1});
        {
            std::unique_ptr<Vorlet::Vorlet> query = pod->GetVorlet(finds[0].second[0].id, 0, 0);
            auto* trigger = dynamic_cast<Vorlet::QueryDefinitionVorlet*>(query.get());
            QVERIFY(trigger);
            QCOMPARE(trigger->GetName(), std::string("JPEGs"));
            std::unique_ptr<QueryDefinition> definition = trigger->GetDefinition();
            QVERIFY(definition);
            QCOMPARE(definition->includeTypes.size(), size_t{1});
            QCOMPARE(definition->includeTypes[0].type, VorletTypes::File);
            QCOMPARE(definition->includeTypes[0].subtype, FileSubtypes::Image);
            // The jpg in File|Image|jpg was resolved through the extension to format id 1 from
            // f.json. It could not resolve if the queries were loaded before the formats.
            QCOMPARE(definition->includeTypes[0].third, uint16_t{1});
        }
        // Step 6: Sales alone gives an empty list; ".hidden" nothing; Shop a definition and a
        // connector view.
        auto databases = Lists(*pod, VorletListKinds::Database);
        QCOMPARE(databases.size(), size_t{2});
        QCOMPARE(databases[0].first, std::string("Sales"));
        QVERIFY(databases[0].second.empty());
        QCOMPARE(databases[1].first, std::string("Shop"));
        QCOMPARE(databases[1].second.size(), size_t{2});
        // Names are sorted because the member order is not relied on. Only Orders is compared, at
        // index 1, which expects the connector view's name to sort before it.
        std::vector<std::string> names;
        for (const VorletRecord& member : databases[1].second) names.push_back(NameOf(*pod, member.id));
        std::sort(names.begin(), names.end());
        QCOMPARE(names.size(), size_t{2});
        QVERIFY2(names[1] == "Orders", names[1].c_str());
    }

    // Files whose reader fails create nothing, in every step.
    void brokenFilesCreateNothing() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString config = world.Path(QStringLiteral("program/Config"));
        // One file for each reader: tag definitions, formats, tag lists, drop zones, queries,
        // table definitions and connectors. Each must raise its own box, which makes seven. A new
        // reader needs an entry here to be covered.
        const QStringList files = {QStringLiteral("TagDefinitions/Global/a.json"), QStringLiteral("FileFormats/Local/a.json"),
                                   QStringLiteral("TagLists/a.json"), QStringLiteral("DropZones/a.json"),
                                   QStringLiteral("Queries/a.json"),
                                   QStringLiteral("Databases/D/Table Definitions/a.json"),
                                   QStringLiteral("Databases/D/Connectors/a.json")};
        for (const QString& f : files) Put(world, f, "{[");
        std::unique_ptr<Pod> pod = FilePod(world.Data(QStringLiteral("p.pod")));
        QVERIFY(pod);
        // Runs the whole import in one call, so a failure in an early step must not keep the later
        // ones from reading their files.
        ImportConfigFolder(*pod, config);
        QCOMPARE(static_cast<int>(world.boxes.Seen().size()), files.size());
        std::vector<VorletRecord> found;
        pod->ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagList, found);
        QVERIFY(found.empty());
        QVERIFY(Lists(*pod, VorletListKinds::DropZoneList).empty());
        QVERIFY(Lists(*pod, VorletListKinds::QueryList).empty());
        auto databases = Lists(*pod, VorletListKinds::Database);
        QCOMPARE(databases.size(), size_t{1});  // the folder still names its list
        QVERIFY(databases[0].second.empty());
    }

    // The domain tab's new-pod hook runs the import on a pod it creates, never on one it opens.
    void startUpImportsIntoANewPodOnly() {
        ShellFixture world;
        // Has to be set before the first window starts, since that start is what creates the pod
        // and triggers the import.
        Hooks().importConfig = ImportConfigFolder;
        Put(world, QStringLiteral("TagDefinitions/Global/a.json"),
            R"({"groups": [{"group": "camera", "id": 9, "tags": [{"name": "Make", "id": 1, "type": "STRING"}]}]})");
        const QString podPath = world.Data(QStringLiteral("first.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("First", podPath));
        {
            // Each window lives in its own block, so the pod file is released before the second
            // start and before the direct open at the end.
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
        }
        // Added between the two starts. The pod already exists by then, so the lens tag can reach
        // it only if the import wrongly runs again.
        Put(world, QStringLiteral("TagDefinitions/Global/b.json"),
            R"({"groups": [{"group": "lens", "id": 10, "tags": [{"name": "Mount", "id": 1, "type": "STRING"}]}]})");
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
        }
        QVERIFY(world.boxes.Seen().empty());
        std::unique_ptr<Pod> pod = FilePod(podPath);
        QVERIFY(pod);
        QCOMPARE(pod->FindTagIdByName(".camera.Make"), kString | (9u * 65536 + 1));
        // Zero here, with camera.Make present above, shows one import at creation and none at the
        // later start.
        QCOMPARE(pod->FindTagIdByName(".lens.Mount"), uint64_t{0});
    }

    void shippedConfigImportsWithoutABox() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FilePod(world.Data(QStringLiteral("first.pod")));
        QVERIFY(pod);
        // VB_CONFIG_DIR comes from the build and names the real configuration folder, so this case
        // checks shipped data as well as the code that loads it.
        const QString config = QStringLiteral(VB_CONFIG_DIR);
        QVERIFY(LoadTagDefinitionsConfig(pod.get(), config) > 0);
        QVERIFY(LoadFileFormatsConfig(pod.get(), config) > 0);
        // The results of the tag list, drop zone and database steps are not compared, so those
        // folders may be empty. They still run, in order, and must raise no box.
        LoadTagListsConfig(pod.get(), config);
        LoadDropZonesConfig(pod.get(), config);
        QVERIFY(LoadQueriesConfig(pod.get(), config) > 0);
        LoadDatabasesConfig(pod.get(), config);
        QVERIFY(world.boxes.Seen().empty());
        QCOMPARE(world.boxes.Unanswered(), 0);
        QVERIFY(pod->FindTagIdByName(".camera.Make") != 0);
        // The file-system tags every drop zone attaches and the export of files reads.
        const char* const fileTags[] = {"File Name",      "Folders",         "Full Path",       "Parent Folder",
                                        "Ancestor Folders", "File Extension", "Create DateTime", "Modify DateTime",
                                        "Access DateTime", "Import DateTime"};
        // The numbers run on from 0x80001, which is group 8, tag 1, and the order of fileTags must
        // match them. The first six are strings and the rest date-times: at i = 6, Create DateTime
        // is 0x80007. The bound of 10 is the array's length and has to change with it.
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t number = 0x80001 + i;
            const uint64_t type = static_cast<uint64_t>(i < 6 ? DataType::STRING : DataType::DATETIME) << 32;
            QCOMPARE(pod->GetTagDefinition(number), type | number);
            QCOMPARE(pod->FindTagIdByName(std::string(".file.") + fileTags[i]), type | number);
        }
        // The tags the table layer stores its column labels, query sources, template marks and
        // JSON roots under: without their definitions those writes are dropped.
        for (uint32_t number : {0xD0001u, 0xD0002u, 0xD0004u, 0xD0005u}) {
            QCOMPARE(pod->GetTagDefinition(number), (static_cast<uint64_t>(DataType::STRING) << 32) | number);
        }
        uint16_t subtype = 0, format = 0;
        for (const char* extension : {"mp3", "pdf", "jpg", "eml", "sh", "deb", "csv", "txt", "mp4"}) {
            // The extension is passed as the message so that a failure names the one that has no
            // format.
            QVERIFY2(pod->GetFileTypeForExtension(extension, subtype, format), extension);
            // The shipped formats for these extensions must be public, which is what the 0x8000
            // bit marks.
            QVERIFY(format & 0x8000);
        }
        auto queries = Lists(*pod, VorletListKinds::QueryList);
        QCOMPARE(queries.size(), size_t{1});
        QVERIFY(!queries[0].second.empty());
    }
};

VB_APP_TEST(ConfigImportTest)
#include "ConfigImportTest.moc"
