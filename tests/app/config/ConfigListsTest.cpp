// Drop-zone list, file-format and query-list files: the records the readers give, their
// boxes, and that no reader creates or changes a file.

#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/config/ConfigLists.h"
#include "app/config/ConfigTables.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"

namespace {

// Feeds small JSON files to the readers for drop zones, file formats, queries and connectors, and
// compares the records they return with expected values. Each test builds its own ShellFixture,
// which writes the input file and records message boxes in world.boxes, so a test can check both
// the records and what the user would have seen. Readers that resolve type names get a pod from
// MemoryPodForLists, which is null when Open fails and is therefore verified before use.
// ReaderNamed gives the four readers one signature, so a single data-driven test can check that
// none of them touches its file.
std::unique_ptr<Pod> MemoryPodForLists() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// A type name that is not resolved can still hold its place in a list as an all-zero TypeInfo, so
// tests use this to tell such an entry from a real type.
bool IsZero(const TypeInfo& t) {
    return t.type == 0 && t.subtype == 0 && t.third == 0;
}

// Decoding replaces malformed bytes with U+FFFD, so a text cut inside a character comes back
// different. A lone 0xC3, for example, returns as the three bytes of U+FFFD.
bool IsWholeUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

// Runs one path reader; true when it reports success.
using PathReader = std::function<bool(Pod*, const QString&)>;

// The lambdas throw the loaded records away and keep only success or failure. Any name other than
// the first three gets the connector reader, so a new row in the data function needs its own
// branch here.
PathReader ReaderNamed(const QString& name) {
    if (name == QLatin1String("drop zones")) {
        return [](Pod* pod, const QString& path) {
            QString listName;
            std::vector<DropZoneRecord> zones;
            return LoadDropZoneListJson(pod, path, listName, zones);
        };
    }
    if (name == QLatin1String("file formats")) {
        return [](Pod*, const QString& path) {
            std::vector<FormatRecord> formats;
            bool isGlobal = false;
            return LoadFileFormatsJson(path, formats, isGlobal);
        };
    }
    if (name == QLatin1String("queries")) {
        return [](Pod* pod, const QString& path) {
            QString listName;
            std::vector<QueryRecord> queries;
            return LoadQueriesJson(pod, path, listName, queries);
        };
    }
    // The connector reader returns a count and not a bool. The id list starts empty, so a count
    // above 0 means that at least one connector was read.
    return [](Pod* pod, const QString& path) {
        std::vector<VorletID> ids;
        return LoadConnectorsJson(path, ids, pod) > 0;
    };
}

}  // namespace

// Qt Test runs each private slot as a test, and once per row where a slot of the same name ending
// in _data exists. A failing QVERIFY or QCOMPARE returns from its slot at once, so later checks
// can rely on earlier ones.
class ConfigListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersNeverCreateOrChangeTheirFile_data() {
        QTest::addColumn<QString>("reader");
        for (const char* name : {"drop zones", "file formats", "queries", "connectors"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    // Takes one reader through a missing, a read-only and a broken file, in that order. The box
    // count at the end covers all three, so it also shows that the first two raised none.
    void readersNeverCreateOrChangeTheirFile() {
        QFETCH(QString, reader);
        const PathReader read = ReaderNamed(reader);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        std::unique_ptr<Pod> pod = MemoryPodForLists();
        QVERIFY(pod);

        const QString missing = world.Path(QStringLiteral("missing.json"));
        QVERIFY(!read(pod.get(), missing));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(world.boxes.Seen().empty());

        // One text serves all four readers. The connector entry is needed for a count above 0,
        // while the drop-zone and query readers find no array of their own and must still succeed.
        const QByteArray content(
            R"({"listName": "L", "connectors": [{"connectorName": "c"}], "definitions": []})");
        const QString readOnly = world.Write(QStringLiteral("ro.json"), content);
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // Taken after the permissions are set and before the read. Rewriting the same bytes would
        // pass the content check, so the time is compared as well.
        const QDateTime modified = QFileInfo(readOnly).lastModified();
        QVERIFY(read(pod.get(), readOnly));
        QCOMPARE(ShellFixture::Read(readOnly), content);
        QCOMPARE(QFileInfo(readOnly).lastModified(), modified);
        // Owner, group and other bits (the user bits say what root may do).
        QCOMPARE(static_cast<int>(QFileInfo(readOnly).permissions() & 0x7077),
                 static_cast<int>(QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        // The text stops after a colon, which makes it a syntax error. Only the start of the box
        // title is compared, so the offset itself is left open.
        const QString broken =
            world.Write(QStringLiteral("broken.json"), QByteArray("{\"listName\": "));
        QVERIFY(!read(pod.get(), broken));
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        QVERIFY(
            world.boxes.Seen()[0].title.startsWith(QStringLiteral("Invalid syntax at offset ")));
    }

    // Each expected record is one string, and a missing label leaves a trailing blank, as in "1 1
    // a ".
    void fileFormats_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("globalBefore");
        QTest::addColumn<bool>("globalAfter");
        QTest::addColumn<QStringList>("records");  // "id kind extension label" per record
        // The kind is a bit made from the index: 1 << 3 is 8. Each string extension gives a record
        // of its own with the shared id 7, and the number 5 gives none.
        QTest::newRow("three extensions, a number skipped, index 3")
            << QByteArray(R"({"definitions": [{"type": "Message", "index": 3, "formats": [
                   {"id": 7, "label": "Mail", "extensions": ["eml", 5, "msg", "mbox"]}]}]})")
            << false << false << QStringList{"7 8 eml Mail", "7 8 msg Mail", "7 8 mbox Mail"};
        // The id becomes 3 + 32768 = 32771, and index 2 gives kind 1 << 2 = 4.
        QTest::newRow("Global adds 0x8000")
            << QByteArray(R"({"type": "Global", "definitions": [{"index": 2, "formats": [
                   {"id": 3, "label": "JPEG", "extensions": ["jpg"]}]}]})")
            << false << true << QStringList{"32771 4 jpg JPEG"};
        // The flag is input as well as output: "Local" does not clear it, so id 1 becomes 32769.
        // Without an index the kind is 1 << 0 = 1.
        QTest::newRow("global kept when the caller set it")
            << QByteArray(
                   R"({"type": "Local", "definitions": [{"formats": [{"id": 1, "extensions": ["mp3"]}]}]})")
            << true << true << QStringList{"32769 1 mp3 "};
        // The comparison with "Global" is case-sensitive. The index "3" is a string and counts as
        // 0, which gives kind 1 and not 8.
        QTest::newRow("lower-case global is private")
            << QByteArray(
                   R"({"type": "global", "definitions": [{"index": "3", "formats": [{"id": 1, "extensions": ["a"]}]}]})")
            << false << false << QStringList{"1 1 a "};
        // Index 15 is the highest accepted one and gives 1 << 15 = 32768. The other three
        // definitions are dropped without failing the load.
        QTest::newRow("index outside 0-15 skips its definition")
            << QByteArray(R"({"definitions": [
                   {"index": 16, "formats": [{"id": 1, "extensions": ["a"]}]},
                   {"index": -1, "formats": [{"id": 2, "extensions": ["b"]}]},
                   {"index": 2.5, "formats": [{"id": 3, "extensions": ["c"]}]},
                   {"index": 15, "formats": [{"id": 4, "extensions": ["d"]}]}]})")
            << false << false << QStringList{"4 32768 d "};
        // The flag follows the top-level type even when there is nothing to load, and an empty
        // result is still a success.
        QTest::newRow("no definitions")
            << QByteArray(R"({"type": "Global"})") << false << true << QStringList{};
    }
    void fileFormats() {
        QFETCH(QByteArray, json);
        QFETCH(bool, globalBefore);
        QFETCH(bool, globalAfter);
        QFETCH(QStringList, records);
        ShellFixture world;
        const QString path = world.Write(QStringLiteral("formats.json"), json);
        std::vector<FormatRecord> out;
        // Seeded from the row because the reader may keep a value that the caller set.
        bool isGlobal = globalBefore;
        QVERIFY(LoadFileFormatsJson(path, out, isGlobal));
        QCOMPARE(isGlobal, globalAfter);
        QStringList got;
        // The two texts go into one arg call, which replaces both markers in a single pass, so a
        // percent sign in an extension cannot be taken for a marker.
        for (const FormatRecord& r : out) {
            got << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.formatId)
                       .arg(r.fileKind)
                       .arg(QString::fromStdString(r.Extension()),
                            QString::fromStdString(r.Description()));
        }
        QCOMPARE(got, records);
    }

    // The limits count UTF-8 bytes, not characters. The second extension has 8 + 2 = 10 bytes, and
    // a plain cut at 9 would keep half a character, so 8 remain. The label has 48 + 2 = 50 bytes
    // and shrinks to 48 in the same way.
    void formatTextsAreCutAtWholeCharacters() {
        ShellFixture world;
        // A 20-byte extension; 8 bytes and a 2-byte character across the 9-byte cut; a label
        // of 48 bytes and a 2-byte character across the 49-byte cut.
        const QString label = QString(48, QLatin1Char('l')) + QChar(0x00E9);
        const QString path = world.Write(QStringLiteral("formats.json"),
                                         QStringLiteral(R"({"definitions": [{"formats": [
            {"id": 1, "label": "%1", "extensions": ["%2", "%3"]}]}]})")
                                             .arg(label, QString(20, QLatin1Char('e')),
                                                  QString(8, QLatin1Char('x')) + QChar(0x00E9))
                                             .toUtf8());
        std::vector<FormatRecord> out;
        bool isGlobal = false;
        QVERIFY(LoadFileFormatsJson(path, out, isGlobal));
        QCOMPARE(out.size(), size_t{2});
        QCOMPARE(out[0].Extension(), std::string(9, 'e'));
        QCOMPARE(out[1].Extension(), std::string(8, 'x'));
        QCOMPARE(out[0].Description(), std::string(48, 'l'));
        QVERIFY(IsWholeUtf8(out[0].Description()));
        // The byte after the longest possible text must be the terminator, here after a full
        // nine-byte extension.
        QCOMPARE(out[0].extension[9], '\0');
        QCOMPARE(out[0].description[49], '\0');
    }

    // Covers how odd values are treated: some are dropped, some replaced by a default and some cut
    // to the width of their field.
    void queries() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = MemoryPodForLists();
        QVERIFY(pod);
        const QString path =
            world.Write(QStringLiteral("queries.json"), QByteArray(R"({"listName": "Everyday",
            "queries": [
                {"name": "Pictures", "classes": ["Public", "public", "Semi-Private", "System", 4],
                 "include": ["File|Image", "Nonsense", "Set"], "exclude": ["Nonsense", "Tag"],
                 "minTags": 300, "maxTags": "3", "minSize": 1024, "maxSize": 1e12},
                {"name": "Halves", "minTags": 2.5, "maxTags": 7, "minSize": -1},
                7
            ]})"));
        // Cancel on the box is the same as OK: reading goes on.
        world.boxes.Answer(QMessageBox::Cancel);
        QString listName;
        std::vector<QueryRecord> out;
        QVERIFY(LoadQueriesJson(pod.get(), path, listName, out));
        QCOMPARE(listName, QStringLiteral("Everyday"));
        QCOMPARE(out.size(), size_t{3});
        // "Nonsense" stands in both lists but gives one box. In the include list it is reported
        // and left out; in the exclude list it stays as a zero entry without a box.
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        QCOMPARE(world.boxes.Seen()[0].title, path);
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("TypeInfo: Nonsense not found"));
        QCOMPARE(world.boxes.Seen()[0].icon, QMessageBox::Information);

        const QueryDefinition& d = out[0].definition;
        QCOMPARE(out[0].name, QStringLiteral("Pictures"));
        // The lower-case "public" and the number 4 are not dropped but become class 1, so the list
        // keeps its five entries.
        QCOMPARE(d.classes, (std::vector<VorletClass>{0, 1, 2, 3, 1}));
        QCOMPARE(d.includeTypes.size(), size_t{2});
        QCOMPARE(d.includeTypes[0].type, VorletTypes::File);
        QCOMPARE(d.includeTypes[0].subtype, FileSubtypes::Image);
        QCOMPARE(d.includeTypes[1].type, VorletTypes::Set);
        QCOMPARE(d.excludeTypes.size(), size_t{2});
        QVERIFY(IsZero(d.excludeTypes[0]));
        QCOMPARE(d.excludeTypes[1].type, VorletTypes::Tag);
        QCOMPARE(d.minTagCount, uint8_t{44});   // 300 cut to 8 bits
        QCOMPARE(d.maxTagCount, uint8_t{255});  // a string is ignored
        QCOMPARE(d.minSize, uint64_t{1024});
        QCOMPARE(d.maxSize, uint64_t{0});  // does not fit 32 bits

        // Here 2.5 is not a whole number and gives 0, -1 widens to all 64 bits set, and the absent
        // maxSize has that same value as its default.
        const QueryDefinition& h = out[1].definition;
        QVERIFY(h.classes.empty());
        QCOMPARE(h.minTagCount, uint8_t{0});
        QCOMPARE(h.maxTagCount, uint8_t{7});
        QCOMPARE(h.minSize, ~uint64_t{0});
        QCOMPARE(h.maxSize, ~uint64_t{0});
        // The bare 7 in the array still yields a record, with an empty name.
        QCOMPARE(out[2].name, QString());
    }

    void queriesWithoutPodOrArray() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString path =
            world.Write(QStringLiteral("q.json"),
                        QByteArray(R"({"listName": "L", "queries": [{"include": ["File"]}]})"));
        QString listName;
        std::vector<QueryRecord> out;
        QVERIFY(LoadQueriesJson(nullptr, path, listName, out));  // the standard names
        QCOMPARE(out.size(), size_t{1});
        QCOMPARE(out[0].definition.includeTypes.size(), size_t{1});
        const QString empty =
            world.Write(QStringLiteral("e.json"), QByteArray(R"({"listName": "Only"})"));
        // The vector still holds the record from the first call. Without a "queries" array the
        // reader replaces the list name but neither clears nor extends the records.
        QVERIFY(LoadQueriesJson(nullptr, empty, listName, out));
        QCOMPARE(listName, QStringLiteral("Only"));
        QCOMPARE(out.size(), size_t{1});
        QVERIFY(world.boxes.Seen().empty());
    }

    // Unlike the include list of a query, a drop zone keeps unknown and wrong-typed entries as
    // zero types and shows no box, so the four entries stay at their positions.
    void dropZones() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = MemoryPodForLists();
        QVERIFY(pod);
        const QString path =
            world.Write(QStringLiteral("zones.json"), QByteArray(R"({"listName": "Inbox",
            "dropZones": [
                {"name": "Photos", "types": ["File|Image", "Nonsense", 3, "Set|Vorlet List|Query List"]},
                {"name": "Anything"},
                "x"
            ],
            "tags": [{"name": "camera.Make", "values": ["Acme"]}]})"));
        QString listName;
        std::vector<DropZoneRecord> out;
        QVERIFY(LoadDropZoneListJson(pod.get(), path, listName, out));
        QVERIFY(world.boxes.Seen().empty());
        QCOMPARE(listName, QStringLiteral("Inbox"));
        QCOMPARE(out.size(), size_t{3});
        QCOMPARE(out[0].name, QStringLiteral("Photos"));
        const std::vector<TypeInfo>& types = out[0].definition.types;
        QCOMPARE(types.size(), size_t{4});
        QCOMPARE(types[0].type, VorletTypes::File);
        QCOMPARE(types[0].subtype, FileSubtypes::Image);
        QVERIFY(IsZero(types[1]));
        QVERIFY(IsZero(types[2]));
        QCOMPARE(types[3].type, VorletTypes::Set);
        // A path with three parts also fills the third field; "File|Image" above stops at the
        // subtype.
        QCOMPARE(types[3].third, uint16_t{VorletListKinds::QueryList});
        // Every other setting keeps its default.
        const FileImportDefinition defaults;
        QCOMPARE(out[1].definition.types.size(), size_t{0});
        QCOMPARE(out[1].definition.createSha1, defaults.createSha1);
        QCOMPARE(out[1].definition.fileSystemTags, defaults.fileSystemTags);
        // The string "x" is no object, yet it gives a record with an empty name.
        QCOMPARE(out[2].name, QString());

        const QString noZones =
            world.Write(QStringLiteral("nz.json"), QByteArray(R"({"listName": "Empty"})"));
        std::vector<DropZoneRecord> none;
        // A file without "dropZones" is a valid empty list, not an error.
        QVERIFY(LoadDropZoneListJson(pod.get(), noZones, listName, none));
        QCOMPARE(listName, QStringLiteral("Empty"));
        QVERIFY(none.empty());
    }
};

// The .moc include below has to follow the class, because Q_OBJECT is used in a .cpp file.
VB_APP_TEST(ConfigListsTest)
#include "ConfigListsTest.moc"
