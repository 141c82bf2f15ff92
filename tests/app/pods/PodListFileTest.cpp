// The pod-list file: probe, reader and writer, and the model's write-back.

#include <QBuffer>
#include <QFileInfo>
#include <QtTest>

#include "app/pods/PodList.h"
#include "app/pods/PodListFile.h"
#include "AppTests.h"
#include "ShellFixture.h"

// Puts the pod-list JSON functions through files that ShellFixture writes. IsDomainsJson judges an
// already open file, LoadDomainsJson turns a path into a vector of DomainEntry objects, and
// SaveDomainsJson takes such a vector back to disk. The last test runs the same path through
// PodList, which picks one file from several candidates and saves to it only after a change. Each
// test builds its own ShellFixture, so none builds on the files of another.
class PodListFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // parseBoxes separates two failures that both return false: JSON that does not parse costs one
    // message box, while JSON that parses but has no "domains" array in a top-level object is
    // refused without one. An empty file counts as a syntax error, not as a list without domains.
    void probe_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("parseBoxes");
        QTest::newRow("empty domains") << QByteArray(R"({"domains": []})") << true << 0;
        QTest::newRow("domains not an array") << QByteArray(R"({"domains": 5})") << false << 0;
        QTest::newRow("array at the top") << QByteArray(R"([{"domains": []}])") << false << 0;
        QTest::newRow("syntax error") << QByteArray(R"({"domains": [)") << false << 1;
        QTest::newRow("empty file") << QByteArray() << false << 1;
    }
    void probe() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(int, parseBoxes);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString path = world.Write(QStringLiteral("list.json"), json);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(IsDomainsJson(file), valid);
        QCOMPARE(static_cast<int>(world.boxes.Seen().size()), parseBoxes);
        // Rows without a parse error leave Seen() empty, so its first element may be read only
        // here.
        if (parseBoxes) {
            QVERIFY(world.boxes.Seen()[0].title.startsWith(
                QStringLiteral("Invalid syntax at offset ")));
            QVERIFY(world.boxes.Seen()[0].text.startsWith(path + QStringLiteral("\n\nError: ")));
        }
    }

    void readsMembersWithTheirDefaults() {
        ShellFixture world;
        const QString path = world.Write(QStringLiteral("list.json"), R"({"domains": [
            {"domainName": "A", "pods": [
                {"name": "one", "path": "/p/1", "type": "folder", "sizeInGB": 20},
                {"name": "two", "path": "/p/2", "type": "DISK", "sizeInGB": 1.5},
                {"name": "three", "type": "File"},
                {"name": "four", "type": "MEMORY", "sizeInGB": -3},
                {"name": "five", "type": "FILE", "sizeInGB": 1e12},
                7
            ]},
            {"domainName": "B", "pods": {}},
            "not an object"
        ], "extra": true})");
        std::vector<std::unique_ptr<DomainEntry>> domains;
        QVERIFY(LoadDomainsJson(path, domains));
        // Malformed entries keep their slot and get defaults: the string counts as a third domain
        // with an empty name, as the bare 7 counts as a sixth pod below.
        QCOMPARE(domains.size(), size_t{3});
        QCOMPARE(domains[0]->domainName, QStringLiteral("A"));
        QCOMPARE(domains[0]->dirty, false);
        const auto& pods = domains[0]->pods;
        QCOMPARE(pods.size(), size_t{6});
        // Lower case and mixed case both match: "folder" gives 5 and "File" gives 1. The last pod
        // has no type at all and gets 6.
        QCOMPARE(pods[0]->type, 5);
        QCOMPARE(pods[0]->sizeInGB, 20);
        QCOMPARE(pods[1]->type, 6);
        // 1.5 is not cut to 1: a size that is not a whole number becomes 0, as a missing one does.
        QCOMPARE(pods[1]->sizeInGB, 0);
        QCOMPARE(pods[2]->type, 1);
        QCOMPARE(pods[2]->path, QString());
        QCOMPARE(pods[2]->sizeInGB, 0);
        QCOMPARE(pods[3]->sizeInGB, 0);  // negative
        QCOMPARE(pods[4]->sizeInGB, 0);  // out of range
        QCOMPARE(pods[5]->name, QString());
        QCOMPARE(pods[5]->type, 6);
        QVERIFY(domains[1]->pods.empty());
        QCOMPARE(domains[2]->domainName, QString());
    }

    void writesSortedIndentedAndReadsBack() {
        ShellFixture world;
        // 4096 blanks are longer than the JSON written below, so a writer that did not cut the
        // file would leave some behind.
        const QString path = world.Write(QStringLiteral("list.json"), QByteArray(4096, ' '));
        std::vector<std::unique_ptr<DomainEntry>> domains;
        domains.push_back(std::make_unique<DomainEntry>());
        domains[0]->domainName = QStringLiteral("Local");
        auto pod = std::make_unique<PodEntry>();
        pod->name = QStringLiteral("Home");
        pod->path = QStringLiteral("/data/home.pod");
        // No type name belongs to 9: it goes out as "Unknown" and comes back as 6, so this round
        // trip does not restore the number.
        pod->type = 9;
        pod->sizeInGB = 20;
        domains[0]->pods.push_back(std::move(pod));
        QString error;
        QVERIFY(SaveDomainsJson(path, domains, &error));
        const QByteArray expected =
            "{\n    \"domains\": [\n        {\n            \"domainName\": \"Local\",\n            "
            "\"pods\": [\n"
            "                {\n                    \"name\": \"Home\",\n                    "
            "\"path\": \"/data/home.pod\",\n"
            "                    \"sizeInGB\": 20,\n                    \"type\": \"Unknown\"\n    "
            "            }\n"
            "            ]\n        }\n    ]\n}\n";
        QCOMPARE(ShellFixture::Read(path), expected);  // the longer old content is gone
        std::vector<std::unique_ptr<DomainEntry>> back;
        QVERIFY(LoadDomainsJson(path, back));
        QCOMPARE(back[0]->pods[0]->type, 6);
        QCOMPARE(back[0]->pods[0]->sizeInGB, 20);
    }

    void readerNeverCreatesAndFailedWriteNamesTheFile() {
        ShellFixture world;
        const QString missing = world.Path(QStringLiteral("missing.json"));
        std::vector<std::unique_ptr<DomainEntry>> domains;
        QVERIFY(!LoadDomainsJson(missing, domains));
        QVERIFY(!QFileInfo::exists(missing));
        // The parent folder is absent, so the write fails whatever rights the user has.
        const QString unwritable = world.Path(QStringLiteral("no-such-folder/list.json"));
        QString error;
        QVERIFY(!SaveDomainsJson(unwritable, domains, &error));
        QVERIFY(error.contains(unwritable));
        QVERIFY(!QFileInfo::exists(unwritable));
    }

    void modelLoadsFirstReadableAndWritesBackOnlyThatFileWhenDirty() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString first = world.Path(QStringLiteral("first.json"));  // missing
        const QByteArray secondBytes = R"({"domains": [{"domainName": "Local", "pods": []}]})";
        const QString second = world.Write(QStringLiteral("second.json"), secondBytes);
        // A third valid list that must stay unused: if Load merged the files or took the last one,
        // the domain count or LoadedFile() would differ.
        const QString third =
            world.Write(QStringLiteral("third.json"), R"({"domains": [{"domainName": "Other"}]})");
        {
            PodList list({first, second, third});
            QVERIFY(list.Load());
            QCOMPARE(list.LoadedFile(), second);
            QCOMPARE(list.Domains().size(), size_t{1});
            QVERIFY(!list.AddDomain(QStringLiteral("Local"), true));
            QString error;
            // Success also when there is nothing to do. The original bytes are on one line, so
            // even rewriting the same domains with the writer's indentation would show in the next
            // comparison.
            QVERIFY(list.SaveIfDirty(&error));  // nothing added: nothing written
            QCOMPARE(ShellFixture::Read(second), secondBytes);
            QVERIFY(list.AddDomain(QStringLiteral("local"), true));  // case counts
            QVERIFY(list.SaveIfDirty(&error));
        }
        QVERIFY(!QFileInfo::exists(first));
        std::vector<std::unique_ptr<DomainEntry>> back;
        QVERIFY(LoadDomainsJson(second, back));
        QCOMPARE(back.size(), size_t{2});
        QCOMPARE(back[1]->domainName, QStringLiteral("local"));
        QVERIFY(world.boxes.Seen().empty());
    }
};

VB_APP_TEST(PodListFileTest)
#include "PodListFileTest.moc"
