// The query record: its edits, and reading and writing the definition of a stored query
// object of a pod.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/query/QueryInfo.h"

namespace {

// Gives the new object's ID, or 0 when the pod refuses it. The handle is dropped on return, so
// callers reach the object again through the pod by ID.
VorletID MakeQueryObject(Pod& pod) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Trigger;
    spec.subtype = TriggerSubtypes::QueryDefinition;
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    return made ? made->Id() : 0;
}

// An object of another kind, so that Read and Write have something real in the pod to refuse.
VorletID MakeLink(Pod& pod) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Link;
    spec.subtype = LinkSubtypes::Link;
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    return made ? made->Id() : 0;
}

// A pod from a default description, for tests that need nothing kept after closing. A pod that
// does not open comes back as null, which callers check first.
std::unique_ptr<Pod> MemoryPod() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Opening the same path a second time finds what the earlier pod left there; the round-trip test
// depends on this. encodeName turns the path into the byte form the file system takes.
std::unique_ptr<Pod> FilePod(const QString& path) {
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = QFile::encodeName(path).toStdString();
    description.blockCount = 10000;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Compares in order, so the same entries in another order count as different. The size check comes
// first and keeps b[i] in range.
bool SameQueryTypes(const std::vector<TypeInfo>& a, const std::vector<TypeInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].subtype != b[i].subtype || a[i].third != b[i].third) return false;
    }
    return true;
}

// Gives the fields values that show a mix-up: the time bounds differ from each other, so swapped
// fields fail the comparison, and the largest values (255, ~0, 0xFFFFFFFF) would expose a field
// stored too narrow.
void FillEveryField(QueryInfo& info) {
    QueryDefinition& d = info.definition;
    d.classes = {VorletClasses::Private, VorletClasses::Public, VorletClasses::System};
    info.AddAttributes(0x5, true);
    info.AddAttributes(0x2000000, false);
    info.AddTypes({{VorletTypes::File, FileSubtypes::Image, 0x8005, 0}, {VorletTypes::Set, 1, 9, 0}}, true);
    info.AddTypes({{VorletTypes::Marker, 0, 0, 0}}, false);
    d.minTagCount = 2;
    d.maxTagCount = 255;
    d.minSize = 4096;
    d.maxSize = ~0ULL;
    d.includeAny = 1;
    d.excludeAny = 1;
    d.createdFrom = 11;
    d.createdTo = 12;
    d.modifiedFrom = 13;
    d.modifiedTo = 0x0000FFFFFFFFFFFFULL;
    d.accessedFrom = 15;
    d.accessedTo = 16;
    // An arbitrary ID that must not survive a round trip: Read sets this field to the ID it read
    // from.
    d.queryObject = 0x77;
    // Slots 0 and 2 are set and slot 1 is left empty, so a stored form that closes gaps would put
    // the second tag in the wrong slot.
    info.SetMandatoryTag(0, 0x60001, 1, 3);
    info.SetMandatoryTag(2, 0x70002, 0, 255);
    d.searchLimit = 0xFFFFFFFF;
}

}  // namespace

// Each test builds its own pods and records, so no test depends on what another one stored.
class QueryInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Written into a FILE pod's query object, read back after the pod was closed and reopened.
    void writtenAndReadBackEqualsItself() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queries.pod"));
        QueryInfo written(QStringLiteral("Pictures"));
        FillEveryField(written);
        VorletID id = 0;
        {
            // This scope ends the first pod before the path is opened again, so the values read
            // below must come from the file and not from an open pod.
            std::unique_ptr<Pod> pod = FilePod(path);
            QVERIFY(pod);
            id = MakeQueryObject(*pod);
            QVERIFY(id != 0);
            QVERIFY(written.Write(pod.get(), id));
        }
        std::unique_ptr<Pod> pod = FilePod(path);
        QVERIFY(pod);
        QueryInfo read(QStringLiteral("Kept name"));
        // An entry put in beforehand shows that Read replaces the lists. Were it to append,
        // includeTypes would hold three entries instead of two and SameQueryTypes would fail on
        // the size.
        read.AddTypes({{VorletTypes::Link, 0, 0, 0}}, true);
        QVERIFY(read.Read(pod.get(), id));
        const QueryDefinition& a = written.definition;
        const QueryDefinition& b = read.definition;
        // The name is not part of the stored definition, so Read leaves the reader's own name
        // alone.
        QCOMPARE(read.name, QStringLiteral("Kept name"));
        QCOMPARE(b.classes, a.classes);
        QCOMPARE(b.includeAttributes, 0x5u);
        QCOMPARE(b.excludeAttributes, 0x2000000u);
        QVERIFY(SameQueryTypes(b.includeTypes, a.includeTypes));
        QVERIFY(SameQueryTypes(b.excludeTypes, a.excludeTypes));
        QCOMPARE(b.minTagCount, a.minTagCount);
        QCOMPARE(b.maxTagCount, uint8_t{255});
        QCOMPARE(b.minSize, a.minSize);
        QCOMPARE(b.maxSize, ~0ULL);
        QCOMPARE(b.includeAny, a.includeAny);
        QCOMPARE(b.excludeAny, a.excludeAny);
        QCOMPARE(b.createdFrom, a.createdFrom);
        QCOMPARE(b.createdTo, a.createdTo);
        QCOMPARE(b.modifiedFrom, a.modifiedFrom);
        QCOMPARE(b.modifiedTo, a.modifiedTo);
        QCOMPARE(b.accessedFrom, a.accessedFrom);
        QCOMPARE(b.accessedTo, a.accessedTo);
        for (size_t slot = 0; slot < QueryDefinition::kMandatorySlots; ++slot) {
            QCOMPARE(b.mandatoryTags[slot], a.mandatoryTags[slot]);
            QCOMPARE(b.mandatoryMin[slot], a.mandatoryMin[slot]);
            QCOMPARE(b.mandatoryMax[slot], a.mandatoryMax[slot]);
        }
        QCOMPARE(b.searchLimit, 0xFFFFFFFFu);
        // The link to the stored query is the ID read from, whatever was stored.
        QCOMPARE(b.queryObject, id);
    }

    void anObjectThatIsNoQueryGivesFalseAndChangesNothing() {
        std::unique_ptr<Pod> pod = MemoryPod();
        QVERIFY(pod);
        const VorletID link = MakeLink(*pod);
        QVERIFY(link != 0);
        QueryInfo info(QStringLiteral("q"));
        FillEveryField(info);
        // Five kinds of refusal follow: an object of another type, ID 0, no pod at all for either
        // direction, and an ID this test never created.
        QVERIFY(!info.Write(pod.get(), link));
        QVERIFY(!info.Read(pod.get(), link));
        QVERIFY(!info.Read(pod.get(), 0));
        QVERIFY(!info.Read(nullptr, link));
        QVERIFY(!info.Write(nullptr, link));
        QVERIFY(!info.Read(pod.get(), 0x4000000000001234ULL));
        VorletRecord record;
        QVERIFY(pod->GetVorletRecord(link, record));
        QCOMPARE(record.type, uint16_t{VorletTypes::Link});
        // The record still holds what FillEveryField put in, including the 0x77 link and both
        // include types, so a failed Read clears nothing on its way out.
        QCOMPARE(info.definition.searchLimit, 0xFFFFFFFFu);
        QCOMPARE(info.definition.queryObject, VorletID{0x77});
        QCOMPARE(info.definition.includeTypes.size(), size_t{2});
    }

    // A definition too large for its stored form is refused, and the stored one stays.
    void aDefinitionThatDoesNotFitIsRefused() {
        QTemporaryDir dir;
        std::unique_ptr<Pod> pod = FilePod(dir.filePath(QStringLiteral("queries.pod")));
        QVERIFY(pod);
        const VorletID id = MakeQueryObject(*pod);
        QVERIFY(id != 0);
        QueryInfo kept;
        FillEveryField(kept);
        QVERIFY(kept.Write(pod.get(), id));
        QueryInfo tooLarge;
        // One class more than the limit is the smallest definition that has to be refused.
        tooLarge.definition.classes.assign(QueryDefinition::kMaxClasses + 1, VorletClasses::Public);
        QVERIFY(!tooLarge.Write(pod.get(), id));
        QueryInfo read;
        QVERIFY(read.Read(pod.get(), id));
        // The values of the first write, with its three classes, show that the refused write did
        // not replace part of the stored form.
        QCOMPARE(read.definition.searchLimit, 0xFFFFFFFFu);
        QCOMPARE(read.definition.classes.size(), size_t{3});
    }

    void editsOfTheRecord() {
        QueryInfo info;
        QVERIFY(info.name.isEmpty());
        // A new record restricts nothing: its upper bounds start at their largest values, and the
        // search limit starts at 0.
        QCOMPARE(info.definition.maxTagCount, uint8_t{255});
        QCOMPARE(info.definition.maxSize, ~0ULL);
        QCOMPARE(info.definition.searchLimit, 0u);
        // Attributes accumulate as bits: 1 and then 4 give 5. The exclude side has its own mask
        // and stays 0.
        info.AddAttributes(1, true);
        info.AddAttributes(4, true);
        QCOMPARE(info.definition.includeAttributes, 5u);
        QCOMPARE(info.definition.excludeAttributes, 0u);
        info.ClearAttributes(true);
        QCOMPARE(info.definition.includeAttributes, 0u);

        info.AddTypes({}, true);
        QVERIFY(info.definition.includeTypes.empty());
        const TypeInfo file{VorletTypes::File, 0, 0, 0};
        // The same type added twice is kept twice; AddTypes does not look for repeats.
        info.AddTypes({file}, true);
        info.AddTypes({file}, true);
        QCOMPARE(info.definition.includeTypes.size(), size_t{2});
        QVERIFY(info.definition.excludeTypes.empty());
        info.ClearTypes(true);
        QVERIFY(info.definition.includeTypes.empty());

        info.SetMandatoryTag(0, 0x60001, 1, 2);
        info.SetMandatoryTag(1, 0x60002, 3, 4);
        // Slots 3 and -1 must not reach the slots in use: slots 0 and 1 keep their own tags and
        // slot 2 stays 0.
        info.SetMandatoryTag(3, 0x60003, 5, 6);
        info.SetMandatoryTag(-1, 0x60004, 7, 8);
        QCOMPARE(info.definition.mandatoryTags[0], 0x60001u);
        QCOMPARE(info.definition.mandatoryTags[1], 0x60002u);
        QCOMPARE(info.definition.mandatoryTags[2], 0u);
        // Tag 0 empties the slot, its bounds included, while slot 0 keeps its tag and its maximum
        // of 2.
        info.SetMandatoryTag(1, 0, 0, 0);
        QCOMPARE(info.definition.mandatoryTags[1], 0u);
        QCOMPARE(info.definition.mandatoryMax[1], uint8_t{0});
        QCOMPARE(info.definition.mandatoryTags[0], 0x60001u);
        QCOMPARE(info.definition.mandatoryMax[0], uint8_t{2});
        // The record travels in item data under its meta-type.
        QVariant carried = QVariant::fromValue(&info);
        // The variant carries the pointer and not a copy, so the record has to outlive whatever
        // item holds it.
        QCOMPARE(carried.value<QueryInfo*>(), &info);
    }
};

VB_APP_TEST(QueryInfoTest)
#include "QueryInfoTest.moc"
