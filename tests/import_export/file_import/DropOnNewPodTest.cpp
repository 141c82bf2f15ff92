// A pod made the way a user makes one (Create Pod with the shipped Config folder), then the
// same four files from two folders dropped twice: each folder has one folder object, every
// file object is a member of its folder's, and the closing lines count what is there.

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/config/ConfigImport.h"
#include "app/pods/CreatePodDlg.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/DomainTab.h"
#include "app/shell/RegisterShell.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "import_export/file_import/FileImporter.h"
#include "import_export/file_import/FileSystemTags.h"
#include "import_export/file_import/ImportFilesThread.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// Stands in for the create tab: keeps the activity lines.
class DropOwner : public BrowserTab {
    Q_OBJECT
public:
    DropOwner() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    QStringList lines;
    void OnTabActivated(int) override {}

public Q_SLOTS:
    // Keeps only the text, since pod and zone are the same for all lines of a drop.
    void onAddItemToActivityList(const QString&, const QString&, const QString& text) { lines << text; }
};

// Builds the value for both path searches, ByFullPath() and GetKeysWithTagValue(). The
// case-sensitive comparison keeps paths that differ only in case apart.
std::unique_ptr<Value> Text(const std::string& text) {
    return std::make_unique<Value>(Value::FromText(text, DataType::STRING, CompareOp::EqualsCaseSensitive));
}

// The object carrying path as its Full Path.
std::unique_ptr<Vorlet::Vorlet> ByFullPath(Pod& pod, const std::string& path) {
    // The key comes from the pod's own definition of the tag, so the lookup depends on the
    // imported configuration having defined Full Path.
    const uint64_t key = pod.GetTagDefinition(FileSystemTags::FullPath);
    ValueList wanted(&key);
    wanted.AddUnique(Text(path));
    return pod.FindVorletByTagValue(&wanted);
}

// Returned as a std::set so that results compare equal whatever order the pod lists members in. A
// null set gives an empty result, which makes a failed lookup show up as a failed comparison and
// not as a crash.
std::set<VorletID> Members(Vorlet::Vorlet* set) {
    std::vector<VorletID> ids;
    if (set) set->GetMembers(ids, 0xFFFF, 0xFFFF);
    return std::set<VorletID>(ids.begin(), ids.end());
}

// Tag values an object carries, its name and digest included: what the import counts.
uint64_t TagValues(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> object = pod.GetVorlet(id);
    if (!object) return 0;
    std::vector<std::unique_ptr<ValueList>> lists;
    object->GetTags(lists, nullptr);
    uint64_t values = 0;
    // Counts values, not lists: a tag with two values adds 2. The null filter passed above asks
    // for the lists of all tags.
    for (const auto& list : lists) values += list->values.size();
    return values;
}

// "/", then every folder down to path.
std::vector<std::string> FolderChain(const std::string& path) {
    std::vector<std::string> chain{"/"};
    std::string accumulated;
    // Skipping empty parts drops the one before the leading slash. "/t/drop/A" gives "/", "/t",
    // "/t/drop" and "/t/drop/A".
    for (const QString& part : QString::fromStdString(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        accumulated += "/" + part.toStdString();
        chain.push_back(accumulated);
    }
    return chain;
}

void Write(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // import opens it.
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// One scenario run for both kinds of pod storage. The configuration is put in place first, the pod
// is created through the real dialog, and only then are files dropped, because the folder objects
// depend on the tag definitions the pod received when it was made.
class DropOnNewPodTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dropTwiceOnAPodMadeWithCreatePod_data() {
        QTest::addColumn<QString>("kindButton");
        QTest::addColumn<QString>("pathField");
        QTest::addColumn<QString>("location");
        // The radio button and the path field in a row belong together: the test clicks the one
        // and fills the other.
        QTest::newRow("file") << "radioButton_singleFile" << "lineEdit_singleFilePath" << "pods/made.pod";
        QTest::newRow("folder") << "radioButton_folder" << "lineEdit_folderPath" << "pods/Made";
    }
    void dropTwiceOnAPodMadeWithCreatePod() {
        QFETCH(QString, kindButton);
        QFETCH(QString, pathField);
        QFETCH(QString, location);
        ShellFixture world;
        // Done before the window starts and the pod is created, so the shipped configuration is
        // there to import. Overwriting lets it replace files the fixture may already have put in
        // that folder.
        std::filesystem::copy(VB_CONFIG_DIR, world.Path(QStringLiteral("program/Config")).toStdString(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        RegisterShellDialogs(Hooks());
        Hooks().importConfig = ImportConfigFolder;
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"), QString());
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QAction* create = nullptr;
        for (QAction* action : tab->PodListWidget()->actions()) {
            if (action->objectName() == QLatin1String("actionCreatePod")) create = action;
        }
        QVERIFY(create && create->isEnabled());
        // The driver has to exist before trigger() opens the modal dialog, as the test's own code
        // cannot act while the dialog is running. Done() afterwards confirms that the steps were
        // carried out.
        TypedModalDriver<CreatePodDlg> user([&](CreatePodDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_podName"))->setText(QStringLiteral("Made"));
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_sizeGB"))->setText(QStringLiteral("1"));
            dialog->findChild<QRadioButton*>(kindButton)->click();
            dialog->findChild<QLineEdit*>(pathField)->setText(world.Data(location));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        create->trigger();
        QVERIFY(user.Done());
        // The message checks for an empty list again because its expression can be evaluated even
        // when the condition holds, and Seen()[0] would then read past the end.
        QVERIFY2(world.boxes.Seen().empty(),
                 qPrintable(world.boxes.Seen().empty() ? QString() : world.boxes.Seen()[0].text));
        QVERIFY(tab->CurrentDomain() && tab->CurrentDomain()->GetPod());
        Pod& pod = *tab->CurrentDomain()->GetPod();
        QVERIFY(pod.IsNew());

        const std::string folderA = world.Data(QStringLiteral("drop/A")).toStdString();
        const std::string folderB = world.Data(QStringLiteral("drop/B")).toStdString();
        const std::vector<std::string> files = {folderA + "/a1.txt", folderA + "/a2.txt", folderB + "/b1.txt",
                                                folderB + "/b2.txt"};
        // Each file gets different content, "content 0" to "content 3", so no two files in a drop
        // share the same bytes.
        for (size_t i = 0; i < files.size(); ++i) Write(files[i], "content " + std::to_string(i));
        // A set, because the two chains share their upper folders. For "/t/drop/A" and
        // "/t/drop/B", two chains of four paths give five distinct folders, the number of folder
        // objects expected.
        std::set<std::string> folders;
        for (const std::string& folder : {folderA, folderB}) {
            for (const std::string& path : FolderChain(folder)) folders.insert(path);
        }

        for (int drop = 1; drop <= 2; ++drop) {
            // A new owner and error list for each drop keep the expected lines separate. Both are
            // declared before the thread, which holds pointers to them, and so are destroyed after
            // it.
            DropOwner owner;
            QStringList errors;
            FileImportDefinition zone;  // every file-system tag, folder objects, data and digest
            ImportFilesThread thread(&pod, &owner, &errors, QStringLiteral("Inbox"), zone, files);
            thread.start();
            QVERIFY(thread.wait(120000));
            QCoreApplication::processEvents();

            // The import list belongs to this run alone, so it holds the four new file objects
            // even on the second drop, when the pod already has four others.
            auto importList = pod.GetVorlet(thread.Importer().ImportListId());
            const std::set<VorletID> made = Members(importList.get());
            QCOMPARE(made.size(), size_t{4});
            uint64_t fileTags = 0;
            for (VorletID id : made) fileTags += TagValues(pod, id);
            QStringList expected = {"4 Items dropped on drop zone.", "Found 4 files matching the drop zone."};
            // Only the first drop makes folder objects. The second finds them all present, so its
            // lines go straight from the files found to the files created. The tag totals are read
            // back from the pod, which checks the importer's counts against what is stored.
            if (drop == 1) {
                std::vector<VorletRecord> folderObjects;
                pod.GetListsOfKind(folderObjects, VorletListKinds::Folder);
                uint64_t folderTags = 0;
                for (const VorletRecord& record : folderObjects) folderTags += TagValues(pod, record.id);
                expected << QString("Created %1 folder Vorlets with %2 tags.").arg(folders.size()).arg(folderTags);
            }
            expected << QString("Created 4 file Vorlets with %1 tags.").arg(fileTags);
            QCOMPARE(owner.lines, expected);
            QVERIFY(errors.isEmpty());
        }

        std::vector<VorletRecord> folderObjects;
        pod.GetListsOfKind(folderObjects, VorletListKinds::Folder);
        // Checked after both drops: the same number as distinct paths means the second drop made
        // no duplicates.
        QCOMPARE(folderObjects.size(), folders.size());
        for (const std::string& path : folders) {
            auto folder = ByFullPath(pod, path);
            QVERIFY2(folder, path.c_str());
            QCOMPARE(folder->Entry().ListKind(), VorletListKinds::Folder);
            // The root has no parent whose members could be checked.
            if (path == "/") continue;
            auto parent = ByFullPath(pod, ParentPath(path));
            QVERIFY2(Members(parent.get()).count(folder->Id()) == 1, path.c_str());
        }
        for (const std::string& folderPath : {folderA, folderB}) {
            std::set<VorletID> inFolder;
            for (const std::string& file : files) {
                if (ParentPath(file) != folderPath) continue;
                std::vector<VorletID> ids;
                const std::unique_ptr<Value> value = Text(file);
                pod.GetKeysWithTagValue(FileSystemTags::FullPath, ids, value.get());
                QCOMPARE(ids.size(), size_t{2});  // one per drop
                inFolder.insert(ids.begin(), ids.end());
            }
            auto folder = ByFullPath(pod, folderPath);
            // Exact equality: each folder holds its two files from both drops, four objects, and
            // nothing else.
            QCOMPARE(Members(folder.get()), inFolder);
        }
        QCOMPARE(world.boxes.Unanswered(), 0);
    }
};

VB_APP_TEST(DropOnNewPodTest)
#include "DropOnNewPodTest.moc"
