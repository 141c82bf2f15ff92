// The test-object generator as the create tab runs it: objects of the zone's kind with
// marked content and digests, progress at the promised interval, the "Demo Vorlet Set",
// random tag values from a pool (a tag file's or none), and the closing activity lines.

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>
#include <map>
#include <memory>
#include <set>

#include "app/config/ConfigTags.h"
#include "app/shell/BrowserTab.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/ObjectDigest.h"
#include "engine/values/VorletKinds.h"
#include "import_export/file_import/DemoVorletsThread.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "import_export/file_import/FileSystemTags.h"
#include "support/TempFolder.h"

namespace {

// The tag number alone. randomTagValues() hands this to GetTags() to pick out one tag's list.
constexpr uint32_t kWordTag = 0x90021;
// The full key: data type in the upper 32 bits, tag number in the lower. The type is widened to
// uint64_t before the shift, because shifting a 32-bit value by 32 is undefined.
// AddTagDefinition(), ValueList and the pool entries take this form, so passing kWordTag there
// would lose the type.
constexpr uint64_t kWordKey = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kWordTag;
// Nine single-bit values from 1 to 256, then 0x4000. Neither 0 nor 0xFFFF is among them, so an
// object that kept the zone's wildcard 0xFFFF as its subtype fails categoriesComeFromTheZone().
constexpr uint16_t kTenCategories[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 0x4000};

// Stands in for the create tab: keeps the activity lines and the progress values.
class DemoOwner : public BrowserTab {
    Q_OBJECT
public:
    DemoOwner() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    QStringList lines;
    void OnTabActivated(int) override {}

public Q_SLOTS:
    void onAddItemToActivityList(const QString& podName, const QString& zoneName, const QString& text) {
        // One string per line lets a test compare pod name, zone name and text together, as in
        // "Scratch|Demo|Created ...".
        lines << podName + "|" + zoneName + "|" + text;
    }
};

// What Start() hands back. The thread object is kept after its run ends because Created(),
// SetId(), TagCount() and the other results are read from it. It was given a raw pointer to the
// pod, so a Run has to be gone before cleanup() resets the pod; as a local of the test function it
// is.
struct Run {
    std::unique_ptr<DemoVorletsThread> thread;
    QList<int> progress;
};

}  // namespace

// Each test opens a pod, describes a zone, lets Start() run the generator to its end and then
// reads the objects back from the pod. The owner and the folder are shared by all tests and data
// rows, whereas the pod is replaced each time.
class DemoVorletsThreadTest : public QObject {
    Q_OBJECT
private:
    TempFolder folder;
    std::unique_ptr<Pod> pod;
    DemoOwner owner;

    // Numbers the pod files demo1.pod, demo2.pod and so on. The folder lives as long as the test
    // object, so a fixed name would make a later test meet the file of an earlier one.
    int pods = 0;

    // A file pod: set members and content outlive their handles there.
    void OpenPod() {
        PodDescription description;
        description.kind = PodStorageKinds::File;
        description.path = folder.File("demo" + std::to_string(++pods) + ".pod");
        // Has to hold the largest run here, 1,000 objects of two blocks or 2,000 blocks of
        // content, besides whatever the pod stores for itself.
        description.blockCount = 20000;
        pod = std::make_unique<Pod>(description, 0, 0, 1);
        QVERIFY(pod->Open());
        // This name is the first part of the activity lines that the tests expect.
        pod->Header()->SetPodName("Scratch");
    }

    // Builds the settings a run reads. An empty types vector stands for a zone without types,
    // folders decides whether the run makes a set, and the attribute bit 0x2 is what
    // contentAndDigests() looks for on the objects.
    static std::unique_ptr<DropZoneInfo> Zone(std::vector<TypeInfo> types, bool folders) {
        auto zone = std::make_unique<DropZoneInfo>(QStringLiteral("Demo"));
        zone->Settings().types = std::move(types);
        zone->Settings().createNewFolders = folders ? 1 : 0;
        zone->Settings().attributes = 0x2;
        return zone;
    }

    // Runs the generator to completion and delivers its signals before returning, so callers can
    // check results straight away. The pool is moved into the thread; a test that needs its size
    // must take it beforehand, as tagFilePool() does.
    Run Start(const DropZoneInfo& zone, uint32_t count, uint32_t blocks, std::vector<DemoTagValue> pool,
              uint16_t maxTags) {
        Run run;
        run.thread = std::make_unique<DemoVorletsThread>(pod.get(), &owner, zone, count, blocks, std::move(pool),
                                                         maxTags);
        QList<int>* progress = &run.progress;
        // With the owner as context object, the lambda runs in the owner's thread, so values
        // emitted by the worker are queued instead of touching the list from two threads. It
        // writes through a pointer to the local run, which is why the events are processed before
        // the return.
        connect(run.thread.get(), &ProgressThread::progressUpdateSignal, &owner,
                [progress](int value) { progress->push_back(value); });
        run.thread->start();
        // Blocks for up to two minutes without running the event loop. Queued progress values and
        // activity lines therefore stay pending until the processEvents() call that follows;
        // without that call both lists would still be empty.
        const bool finished = run.thread->wait(120000);
        QCoreApplication::processEvents();
        if (!finished) qWarning("the run did not finish");
        return run;
    }

    // Returns an empty vector when the set cannot be opened, so a caller that depends on the
    // number of members has to check the size itself.
    std::vector<VorletID> Members(VorletID set) {
        std::vector<VorletID> ids;
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(set, 0, 0);
        if (handle) handle->GetMembers(ids);
        return ids;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. The owner outlives them,
    // so lines of an earlier run would otherwise be compared with those of the next.
    void init() { owner.lines.clear(); }
    void cleanup() { pod.reset(); }

    // The rows fit count / 100 in whole numbers, but at least 1: 99 / 100 gives 0 and is raised to
    // 1, 1000 gives 10, and 499999 gives 4999 where 500000 gives 5000.
    void progressInterval_data() {
        QTest::addColumn<uint>("count");
        QTest::addColumn<uint>("interval");
        QTest::newRow("1") << 1u << 1u;
        QTest::newRow("99") << 99u << 1u;
        QTest::newRow("100") << 100u << 1u;
        QTest::newRow("1000") << 1000u << 10u;
        QTest::newRow("499999") << 499999u << 4999u;
        QTest::newRow("500000") << 500000u << 5000u;
    }
    void progressInterval() {
        QFETCH(uint, count);
        QFETCH(uint, interval);
        QCOMPARE(DemoVorletsThread::ProgressInterval(count), interval);
    }

    // 1,000 objects of two blocks: every block 0xAA but one 0xFF byte, both blocks of an
    // object alike, a digest of that content on each, all in the "Demo Vorlet Set".
    void contentAndDigests() {
        OpenPod();
        const auto zone = Zone({{VorletTypes::File, FileSubtypes::Image, 0, 0}}, true);
        Run run = Start(*zone, 1000, 2, {}, 0);
        QCOMPARE(run.thread->Created(), 1000u);
        QCOMPARE(run.thread->Refused(), 0u);
        QCOMPARE(run.thread->BlockCount(), uint64_t{2000});
        // The interval for 1,000 objects is 10, so 1000 / 10 = 100 values arrive, the first being
        // 10 and the last 1000.
        QCOMPARE(run.progress.size(), 100);
        QCOMPARE(run.progress.front(), 10);
        QCOMPARE(run.progress.back(), 1000);

        const std::vector<VorletID> ids = Members(run.thread->SetId());
        QCOMPARE(int(ids.size()), 1000);
        std::set<std::string> digests;
        for (VorletID id : ids) {
            std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
            QVERIFY(object);
            const ObjectTableEntry entry = object->Entry();
            QCOMPARE(entry.type, VorletTypes::File);
            QCOMPARE(entry.subtype, FileSubtypes::Image);
            QCOMPARE(entry.attributes & 0x2u, 0x2u);
            QCOMPARE(object->GetSizeInBlocks(), 2u);
            std::vector<uint8_t> content(2 * 4096);
            QVERIFY(object->Open(Vorlet::Vorlet::kRead, 0));
            QCOMPARE(object->ReadBlocks(0, 2, content.data()), 2u);
            object->Close();
            // Two markers in 8,192 bytes leave 8,190 bytes of 0xAA. Together with the comparison
            // of the two halves below, this proves one marker per block at the same offset; the
            // count alone would also accept both markers in one block.
            QCOMPARE(std::count(content.begin(), content.end(), uint8_t{0xFF}), 2L);
            QCOMPARE(std::count(content.begin(), content.end(), uint8_t{0xAA}), long(content.size() - 2));
            QVERIFY(std::equal(content.begin(), content.begin() + 4096, content.begin() + 4096));
            Sha1 sha;
            // The length is given in blocks, not bytes. The digest is computed from what was read
            // back, so the stored tag is checked against the content really in the pod.
            sha.HashBlocks(content.data(), 2);
            std::unique_ptr<Value> digest = object->GetTagValue(kDigestTagNumber);
            QVERIFY(digest);
            QCOMPARE(digest->ToText(nullptr), sha.HexDigest());
            digests.insert(digest->ToText(nullptr));
        }
        // Objects differ only where the marker lies; at most 4096 places.
        QVERIFY(digests.size() > 100);
        QCOMPARE(owner.lines.last(), QStringLiteral("Scratch|Demo|Created 1,000 vorlets with %L1 tags and 2,000 blocks.")
                                         .arg(qulonglong(run.thread->TagCount())));
    }

    // Small runs finish and report each object; without blocks no content and no digest;
    // without Create New Folders no set.
    void smallRunsFinish_data() {
        QTest::addColumn<uint>("count");
        QTest::addColumn<bool>("folders");
        QTest::newRow("1, with set") << 1u << true;
        QTest::newRow("50, with set") << 50u << true;
        QTest::newRow("50, no set") << 50u << false;
    }
    void smallRunsFinish() {
        QFETCH(uint, count);
        QFETCH(bool, folders);
        OpenPod();
        // Taken before the run because only the growth matters. The set is an object too: 50
        // objects with a set add 51, without one 50.
        const uint64_t before = pod->GetVorletCount(1);
        const auto zone = Zone({{VorletTypes::File, FileSubtypes::Text, 0, 0}}, folders);
        Run run = Start(*zone, count, 0, {}, 0);
        QCOMPARE(run.thread->Created(), count);
        // All counts here are below 100, so the interval is 1 and each object sends one progress
        // value.
        QCOMPARE(run.progress.size(), int(count));
        QCOMPARE(run.thread->BlockCount(), uint64_t{0});
        QCOMPARE(run.thread->SetId() != 0, folders);
        QCOMPARE(pod->GetVorletCount(1) - before, uint64_t{count} + (folders ? 1 : 0));
        if (folders) {
            for (VorletID id : Members(run.thread->SetId())) {
                std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
                QVERIFY(object);
                QVERIFY(!object->GetTagValue(kDigestTagNumber));
            }
        }
        // Comparing the whole list, not just its last entry, also proves that the run sent no
        // other line.
        QCOMPARE(owner.lines, (QStringList{QStringLiteral("Scratch|Demo|Created %L1 vorlets with 0 tags and 0 blocks.")
                                              .arg(count)}));
    }

    // "Any Subtype" and a zone without types both draw from the ten categories, never
    // "Unknown"; a category listed twice stays in the draw.
    void categoriesComeFromTheZone_data() {
        QTest::addColumn<QList<quint16>>("subtypes");
        QTest::addColumn<QList<quint16>>("allowed");
        QList<quint16> ten;
        for (uint16_t c : kTenCategories) ten << c;
        QTest::newRow("any subtype") << QList<quint16>{0xFFFF} << ten;
        QTest::newRow("no types") << QList<quint16>{} << ten;
        QTest::newRow("two categories") << QList<quint16>{FileSubtypes::Audio, FileSubtypes::Video}
                                        << QList<quint16>{FileSubtypes::Audio, FileSubtypes::Video};
        // A subtype of 0 is taken literally: all objects get 0, and the type is not widened to the
        // ten categories as 0xFFFF is.
        QTest::newRow("bare File") << QList<quint16>{0} << QList<quint16>{0};
    }
    void categoriesComeFromTheZone() {
        QFETCH(QList<quint16>, subtypes);
        QFETCH(QList<quint16>, allowed);
        OpenPod();
        std::vector<TypeInfo> types;
        for (quint16 s : subtypes) types.push_back({VorletTypes::File, s, 0, 0});
        const auto zone = Zone(types, true);
        Run run = Start(*zone, 400, 0, {}, 0);
        QCOMPARE(run.thread->Created(), 400u);
        // Collects the distinct subtypes. Equal size with the allowed list, after each one was
        // found in it, means both hold the same values. With even draws over ten categories, one
        // given category is missed with probability 0.9 to the power of 400, about 5e-19.
        std::set<uint16_t> seen;
        for (VorletID id : Members(run.thread->SetId())) {
            std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
            QVERIFY(object);
            const uint16_t subtype = object->Entry().subtype;
            QVERIFY2(allowed.contains(subtype), qPrintable(QString::number(subtype)));
            seen.insert(subtype);
        }
        // 400 draws over at most ten categories reach every one of them.
        QCOMPARE(int(seen.size()), allowed.size());
    }

    // Random tags: fewer than maxTags (lowered to the pool's size); a marked STRING value
    // numbered by its attempt; an unmarked one copied; the zone's own tags on every object.
    void randomTagValues() {
        OpenPod();
        QVERIFY(pod->AddTagDefinition(".test.word", kWordKey, true));
        auto zone = Zone({{VorletTypes::File, FileSubtypes::Text, 0, 0}}, true);
        // The zone's own value shares its key with the pool, so fixed and random values end up in
        // one list per object, and the test expects exactly one list.
        auto fixed = std::make_unique<ValueList>(&kWordKey);
        fixed->SetName(".test.word");
        fixed->AddUnique(std::make_unique<Value>(Value::FromText("fixed", DataType::STRING)));
        zone->Settings().tags.push_back(std::move(fixed));
        std::vector<DemoTagValue> pool;
        for (const char* text : {"Sample %1", "plain", "Other %1"}) {
            pool.emplace_back(kWordKey, std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
        }
        // The limit of 10 is lowered to the three pool entries, and fewer than three means zero to
        // two picks per object.
        Run run = Start(*zone, 200, 0, std::move(pool), 10);
        QCOMPARE(run.thread->Created(), 200u);
        // Digits are required where the pool has %1, so a value attached with its placeholder
        // unreplaced, such as "Sample %1", does not match.
        const QRegularExpression allowed(QStringLiteral("^(fixed|plain|Sample \\d+|Other \\d+)$"));
        std::set<std::string> numbered;
        size_t most = 0;
        for (VorletID id : Members(run.thread->SetId())) {
            std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
            QVERIFY(object);
            std::vector<std::unique_ptr<ValueList>> lists;
            const uint32_t tag = kWordTag;
            object->GetTags(lists, &tag);
            QCOMPARE(int(lists.size()), 1);
            bool hasFixed = false;
            for (const auto& value : lists[0]->values) {
                const QString text = QString::fromStdString(value->ToText(nullptr));
                QVERIFY2(allowed.match(text).hasMatch(), qPrintable(text));
                hasFixed |= text == QLatin1String("fixed");
                // Only the numbered values contain a space, as in "Sample 7"; "fixed" and "plain"
                // do not.
                if (text.contains(' ')) numbered.insert(text.toStdString());
            }
            QVERIFY(hasFixed);
            // At most two picks (maxTags lowered to 3) besides the zone's value.
            most = std::max(most, lists[0]->values.size());
        }
        QVERIFY(most <= 3);
        // The zone's value alone gives 1, so a maximum of at least 2 shows that some object really
        // received a random value.
        QVERIFY(most >= 2);
        QVERIFY(!numbered.empty());
    }

    // A tag file's pairs feed the pool; a missing file yields none, and the run goes on
    // without random tags.
    void tagFilePool_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("fixture") << true;
        QTest::newRow("missing") << false;
    }
    void tagFilePool() {
        QFETCH(bool, present);
        OpenPod();
        QVERIFY(pod->AddTagDefinition(".test.word", kWordKey, true));
        const QString path = QString::fromStdString(folder.File("tags.json"));
        if (present) {
            // The file object is local to this block, so its destructor flushes and closes it
            // before LoadTagValuesJson() reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"tags": [{"name": ".test.word", "values": ["Red %1", "Green"]}]})");
        } else {
            // Both rows use the same path in the shared folder, so the file written by the
            // "fixture" row must go before the "missing" row can test its absence.
            QFile::remove(path);
        }
        BoxScript boxes;
        // Set up before the load, so that a message box raised from here on is answered and does
        // not leave the test waiting for a user.
        boxes.AnswerAllWithFirstButton();
        std::vector<DemoTagValue> pool;
        const bool read = LoadTagValuesJson(path, pool, pod.get());
        QCOMPARE(read, present);
        QCOMPARE(int(pool.size()), present ? 2 : 0);
        const auto zone = Zone({{VorletTypes::File, FileSubtypes::Text, 0, 0}}, true);
        // With two pool entries and a limit of 2, an object gets at most one random tag. The zone
        // has no tags of its own, so TagCount() counts random ones only and must be 0 for an empty
        // pool.
        Run run = Start(*zone, 100, 0, std::move(pool), 2);
        QCOMPARE(run.thread->Created(), 100u);
        if (!present) QCOMPARE(run.thread->TagCount(), uint64_t{0});
        else QVERIFY(run.thread->TagCount() > 0);
    }
};

VB_APP_TEST(DemoVorletsThreadTest)
#include "DemoVorletsThreadTest.moc"
