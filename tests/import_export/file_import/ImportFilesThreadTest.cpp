// The drop worker as its owner tab sees it: the activity lines arrive as queued signals
// in order, missing files land in the tab's error list, and the run uses the zone as it
// was when the drop was made.

#include <QStringList>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/shell/BrowserTab.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/NameTables.h"
#include "import_export/file_import/FileImporter.h"
#include "import_export/file_import/ImportFilesThread.h"
#include "support/TempFolder.h"

namespace {

// Stands in for the create tab: keeps what the worker sends.
class ActivityOwner : public BrowserTab {
    Q_OBJECT
public:
    ActivityOwner() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    QStringList lines;
    int podListUpdates = 0;
    void OnTabActivated(int) override {}

public Q_SLOTS:
    void onAddItemToActivityList(const QString& podName, const QString& zoneName, const QString& text) {
        lines << podName + "|" + zoneName + "|" + text;
    }
    void onUpdatePodListItem() { ++podListUpdates; }
};

void WriteImportFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

class ImportFilesThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesReachTheOwnerAndMissingFilesItsErrorList() {
        TempFolder tree;
        WriteImportFile(tree.File("in/a.txt"), "alpha");
        WriteImportFile(tree.File("in/sub/b.txt"), "beta");
        Pod pod(PodDescription(), 0, 0, 1);
        QVERIFY(pod.Open());
        pod.Header()->SetPodName("Scratch");

        ActivityOwner owner;
        QStringList errors;
        auto zone = std::make_unique<FileImportDefinition>();
        zone->copyDataStream = 0;
        auto thread = std::make_unique<ImportFilesThread>(&pod, &owner, &errors, QStringLiteral("Inbox"), *zone,
                                                          std::vector<std::string>{tree.File("in"), tree.File("gone.txt")});
        zone.reset();  // deleted by the tab while the run goes on
        thread->start();
        QVERIFY(thread->wait(60000));
        QCoreApplication::processEvents();

        // The pod defines no file-system tags (as one made before they were shipped): no
        // folder objects, which could never be found again, and the tags it could not
        // attach are counted.
        const FileImportCounts& counts = thread->Importer().Counts();
        QVERIFY(counts.tagFailures.load() > 0);
        const QString prefix = QStringLiteral("Scratch|Inbox|");
        const QStringList expected = {
            prefix + "2 Items dropped on drop zone.",
            prefix + "Found 3 files matching the drop zone.",
            prefix + "No folder Vorlets made: the pod has no definition of the Full Path tag.",
            prefix + "Errors creating files 1.",
            prefix + QString("Created 2 file Vorlets with %1 tags.").arg(counts.fileTags.load()),
            prefix + QString("Failed to attach %1 tags.").arg(counts.tagFailures.load()),
        };
        QCOMPARE(owner.lines, expected);
        std::vector<VorletRecord> folders;
        pod.GetListsOfKind(folders, VorletListKinds::Folder);
        QCOMPARE(folders.size(), size_t{0});
        QCOMPARE(counts.folderObjects.load(), uint64_t{0});
        QCOMPARE(errors, QStringList{QString::fromStdString(tree.File("gone.txt"))});
        QCOMPARE(owner.podListUpdates, 1);
    }
};

VB_APP_TEST(ImportFilesThreadTest)
#include "ImportFilesThreadTest.moc"
