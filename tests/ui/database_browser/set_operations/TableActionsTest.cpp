// The table list's actions through the tab on file and memory pods: the integrity check and its repair
// pass, transfers of tables to a second pod, exports of three tables into one file against
// golden files, and the column editor's refusals.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <fstream>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/BigTextDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/DomainTab.h"
#include "engine/objects/SetVorlet.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/Extent.h"
#include "engine/values/Transformation.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/transformations/columns/TransformTableDlg.h"

namespace {

using namespace TablesWorld;
using FixtureTables::Column;

// Only actions attached to the tables tree are searched. An unknown name is recorded as a test
// failure, but QFAIL returns from this helper alone, so the calling test runs on. Dialogs open
// while the action runs, so callers set up their dialog drivers before calling this.
void TriggerTableAction(DatabasesTab* tab, const char* action) {
    for (QAction* a : tab->TablesTree()->actions())
        if (a->objectName() == QLatin1String(action)) return a->trigger();
    QFAIL(action);
}

// A listed table of rows 1..rows: Id, and a Name "name<r>".
std::shared_ptr<Database::DBTable> ListedTable(World& w, const std::string& name, uint64_t rows) {
    // Column 1 holds the row number and column 2 the text, so row 4 is 4 and "name4". The tests
    // below count on these column numbers.
    auto table = FixtureTables::MakeTable(
        *w.pod, name, {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")}, rows,
        [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
            cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(row), DataType::INTEGER));
            cells->emplace_back(2, Value::FromText("name" + std::to_string(row), DataType::STRING));
        });
    if (!table) return nullptr;
    table->Flush(false);
    // The table must be in the current database and the list refreshed before SelectTables can
    // find its item in the tree.
    w.tab->Services().AddToCurrentDatabase(table->TableObjectId());
    w.tab->onUpdateTableList();
    return table;
}

// Drops key from the stored key list of the closed table, as a lost write would.
bool LoseKey(Pod& pod, VorletID table, uint64_t key) {
    // The pod lets go of its open table first, so that the next GetDBTable does not answer from a
    // copy that still knows the key. Callers drop their own pointer before this for the same
    // reason.
    pod.RemoveOpenTable(table);
    std::vector<VorletRecord> members;
    pod.GetSetRecords(table, members);
    for (const VorletRecord& r : members) {
        if (r.type != VorletTypes::Set || r.subtype != SetSubtypes::KeyList) continue;
        std::unique_ptr<Vorlet::Vorlet> handle = pod.GetVorlet(r.id, 0, 0);
        auto* keys = dynamic_cast<Vorlet::KeyListVorlet*>(handle.get());
        // A key that cannot be removed fails the helper, so the test stops at its setup and not
        // later at a check that has nothing to find.
        if (!keys || !keys->RemoveMember(key)) return false;
        keys->FlushBlocks(false, false);
        return true;
    }
    return false;
}

// Returns 0 when the table has no key list; DamageKeyList takes that as a failed setup.
VorletID KeyListOf(Pod& pod, VorletID table) {
    std::vector<VorletRecord> members;
    pod.GetSetRecords(table, members);
    for (const VorletRecord& r : members)
        if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) return r.id;
    return 0;
}

// ZeroFilled leaves the object in place and wipes its blocks, while Removed deletes the object
// itself. The data rows carry these values as int.
enum class KeyListDamage { ZeroFilled, Removed };

// The key list of the table zero-filled in the pod file (the window closed meanwhile and
// opened again on the same list) or removed; with linksOf not 0, that column's links go
// first, so the rows cannot be found again.
bool DamageKeyList(World& w, VorletID table, KeyListDamage damage, uint32_t linksOf) {
    // The id is looked up before anything is damaged, because both kinds of damage need it.
    const VorletID keys = KeyListOf(*w.pod, table);
    if (keys == 0) return false;
    if (linksOf != 0) {
        VorletID links = 0, values = 0;
        // The table is opened only to learn the ids of the column's objects, then released here
        // and in the pod before the links are deleted. The values object stays.
        auto open = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(table, false));
        if (!open || !open->FindColumnObjects(linksOf, &links, &values)) return false;
        open.reset();
        w.pod->RemoveOpenTable(table);
        if (!w.pod->DeleteVorlet(links, false)) return false;
    }
    // Needed here too: with linksOf 0 the branch above is skipped and the table may still be open.
    w.pod->RemoveOpenTable(table);
    if (damage == KeyListDamage::Removed) return w.pod->DeleteVorlet(keys, false);
    std::unique_ptr<Vorlet::Vorlet> handle = w.pod->GetVorlet(keys, 0, 0);
    if (!handle) return false;
    // The entry is copied, so its extent and block count can still be used after the handle is
    // released and the window is gone.
    const ObjectTableEntry e = handle->Entry();
    handle.reset();
    // The zeros go out in one seek and one write, which is right only for a single run of blocks
    // long enough to hold blockCount of them.
    if (ExtentKind(e.extent) != ExtentKinds::Unfragmented || ExtentCount(e.extent) < e.blockCount) return false;
    // The window goes before the file is touched, so that nothing it holds in memory can cover up
    // the zeros. From here on, pointers obtained through the old window must not be used; callers
    // keep only the table's id.
    w.window.reset();
    {
        // Opening with both in and out keeps the existing content, where out alone would truncate
        // the pod file. The enclosing block closes the stream before the new window opens the same
        // file.
        std::fstream file(w.world.folder.filePath(QStringLiteral("Pod0.pod")).toStdString(),
                          std::ios::in | std::ios::out | std::ios::binary);
        if (!file.is_open()) return false;
        // Widening blockCount to size_t first keeps the product from being computed in a narrower
        // type.
        const std::vector<char> zeros(size_t{e.blockCount} * kBlockSize, 0);
        // Blocks are counted from the start of the file, so an extent whose first block is 3
        // begins at byte 3 * kBlockSize.
        file.seekp(static_cast<std::streamoff>(ExtentFirst(e.extent) * kBlockSize));
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        if (!file.good()) return false;
    }
    w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
    if (!w.Start()) return false;
    w.Activate();
    return true;
}

// Exactly these tables selected, in this order (making one current would clear the others).
bool SelectTables(World& w, const std::vector<VorletID>& ids) {
    QTreeWidget* tree = w.tab->TablesTree();
    tree->clearSelection();
    for (VorletID id : ids) {
        bool found = false;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (TabServices::ItemObjectId(tree->topLevelItem(i)) != id) continue;
            tree->topLevelItem(i)->setSelected(true);
            found = true;
        }
        if (!found) return false;
    }
    // The final count catches what the loop cannot: the same id given twice finds its item both
    // times but selects one item, so 1 is compared with 2 and the result is false. A tree that
    // kept only the last selection would fail here as well.
    return static_cast<size_t>(tree->selectedItems().size()) == ids.size();
}

// The tab's pod follows the current row of the pod list, so the row is moved to read the pointer
// and then put back to 0. Callers rely on that return, since they go on working with the first
// pod.
Pod* VisitPod(World& w, int podIndex) {
    w.domainTab->PodListWidget()->setCurrentRow(podIndex);
    Pod* pod = w.tab->TabPod();
    w.domainTab->PodListWidget()->setCurrentRow(0);
    return pod;
}

// Chooses the transformation of that code and the source column of that name.
void ChooseTableTransformation(TransformTableDlg* dialog, Transformation code, const QString& column) {
    // The row to select is the position of the code in ListAllTransformations, so the dialog's
    // list has to show the transformations in that same order.
    TransformationList all;
    ListAllTransformations(all);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_transformations"));
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].first == code) list->setCurrentRow(static_cast<int>(i));
    auto* source = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_Col1"));
    source->setCurrentIndex(source->findText(column));
    // With the old columns not kept, the result takes the place of the source column, and the test
    // can read it back under the same column number.
    dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_keepOldColumns"))->setChecked(false);
}

// A file that cannot be opened and an empty one both give an empty array, so a caller must rule
// out emptiness before a comparison means anything.
QByteArray ReadExportedFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test builds its own World with its own pods, so none depends on tables left by another. The
// common pattern is to list and select tables, install the box answers and dialog drivers, trigger
// the action, and then check both the boxes seen and the stored data.
class TableActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text formatted through the default locale then comes out the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Two tables, one with a row key lost from its key list: the passed box names only the
    // sound one, the repair pass checks only the damaged one and counts its fix, and the
    // table passes afterwards.
    void checkIntegrityRepairsOnlyTheDamagedTable() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto sound = ListedTable(w, "Sound", 6);
        auto damaged = ListedTable(w, "Damaged", 9);
        QVERIFY(sound && damaged);
        const VorletID damagedId = damaged->TableObjectId();
        // Without this the test itself would keep the undamaged table alive while its stored key
        // list is changed.
        damaged.reset();
        // One of the nine keys is lost, which is where the count of 1 in the expected repair text
        // comes from.
        QVERIFY(LoseKey(*w.pod, damagedId, 4));
        w.tab->onUpdateTableList();
        QVERIFY(SelectTables(w, {sound->TableObjectId(), damagedId}));
        w.world.boxes.AnswerAllWithFirstButton();
        QString errors;
        // Ticking the box before accepting is what asks for the repair pass.
        TypedModalDriver<BigTextDlg> fix([&errors](BigTextDlg* dialog) {
            errors = dialog->windowTitle();
            dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_FixErrors"))->setChecked(true);
            dialog->accept();
        });
        TriggerTableAction(w.tab, "actionCheck_Integrity");
        QVERIFY(fix.Done());
        QCOMPARE(errors, QStringLiteral("Errors found"));
        QStringList texts;
        for (const auto& box : w.world.boxes.Seen()) {
            QCOMPARE(box.title, QStringLiteral("Check Integrity"));
            texts << box.text;
        }
        // The order matters: Sound is reported by the first pass and Damaged by the repair pass. A
        // second box for Sound would show that the repair had gone over it again.
        QCOMPARE(texts, (QStringList{QStringLiteral("Table 'Sound' Passed \n"),
                                     QStringLiteral("Table 'Damaged' Passed after fixing 1 errors\n")}));
        auto repaired = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(damagedId, false));
        QVERIFY(repaired);
        // Nine and not eight: the repair has to bring the lost key back, not settle for the rows
        // that are left.
        QCOMPARE(repaired->RowCount(), uint64_t(9));
        // The table is checked again directly, so the result does not rest on what the boxes
        // claimed.
        IntegrityReport again;
        QVERIFY2(repaired->CheckIntegrity(&again), again.Text().c_str());
    }

    // A key list the repair rebuilds whole passes after fixing; only a table that still
    // fails a check after its repair is reported with errors left, under the fixed count.
    void repairReportsWhatStillFails_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<uint>("linksOf");
        QTest::addColumn<QStringList>("passed");
        QTest::addColumn<QString>("leftTitle");
        QTest::addColumn<QString>("leftText");
        // All nine keys are gone, so nine fixes are counted. An empty leftTitle means that no
        // second dialog is expected.
        QTest::newRow("zero-filled key list")
            << int(KeyListDamage::ZeroFilled) << 0u
            << QStringList{QStringLiteral("Table 'Damaged' Passed after fixing 9 errors\n")} << QString() << QString();
        QTest::newRow("removed key list")
            << int(KeyListDamage::Removed) << 0u
            << QStringList{QStringLiteral("Table 'Damaged' Passed after fixing 9 errors\n")} << QString() << QString();
        // Without the links of column 2 the rows cannot be recovered, so no table passes and a
        // second dialog appears. Only the start of its text is given here; the rest is compared
        // with a fresh check.
        QTest::newRow("a column without links as well")
            << int(KeyListDamage::ZeroFilled) << 2u << QStringList()
            << QStringLiteral("0 Errors fixed, but errors still found that could not be fixed")
            << QStringLiteral("Table 'Damaged' has ");
    }
    void repairReportsWhatStillFails() {
        QFETCH(int, damage);
        QFETCH(uint, linksOf);
        QFETCH(QStringList, passed);
        QFETCH(QString, leftTitle);
        QFETCH(QString, leftText);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto damaged = ListedTable(w, "Damaged", 9);
        QVERIFY(damaged);
        const VorletID id = damaged->TableObjectId();
        damaged.reset();
        // The zero-filled case replaces the window, so everything after this goes through w again
        // and only the id is carried over.
        QVERIFY(DamageKeyList(w, id, static_cast<KeyListDamage>(damage), linksOf));
        w.tab->onUpdateTableList();
        QVERIFY(SelectTables(w, {id}));
        w.world.boxes.AnswerAllWithFirstButton();
        QStringList titles;
        QString lastText;
        AnswerEvery<BigTextDlg> dialogs([&](BigTextDlg* dialog) {
            titles << dialog->windowTitle();
            lastText = dialog->TextBrowser()->toPlainText();
            // Only the first dialog asks for a repair. The second, if it comes, is just accepted,
            // so the run ends after one repair pass.
            if (titles.size() == 1) dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_FixErrors"))->setChecked(true);
            dialog->accept();
        });
        TriggerTableAction(w.tab, "actionCheck_Integrity");
        QStringList expectedTitles{QStringLiteral("Errors found")};
        if (!leftTitle.isEmpty()) expectedTitles << leftTitle;
        QCOMPARE(titles, expectedTitles);
        if (!leftText.isEmpty()) QVERIFY2(lastText.startsWith(leftText), qPrintable(lastText));
        QStringList texts;
        for (const auto& box : w.world.boxes.Seen()) {
            QCOMPARE(box.title, QStringLiteral("Check Integrity"));
            texts << box.text;
        }
        // For the row with missing links the list is empty, so this also proves that no passed box
        // was shown.
        QCOMPARE(texts, passed);
        // What the box says is what a check of the table now finds.
        auto table = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(id, false));
        QVERIFY(table);
        IntegrityReport again;
        // CheckIntegrity returns true for a sound table, so it must agree with whether a dialog
        // about remaining errors was expected.
        QCOMPARE(table->CheckIntegrity(&again), leftTitle.isEmpty());
        if (leftTitle.isEmpty()) QCOMPARE(table->RowCount(), uint64_t(9));
        if (!leftText.isEmpty()) QVERIFY2(lastText.contains(QString::fromStdString(again.Text())), qPrintable(lastText));
    }

    // Clone To, Copy To and Move To a second pod of the same kind: the count, the table in
    // the chosen database there, and whether the source database keeps it.
    void transfersToASecondPod_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("leftInSource");
        QTest::addColumn<bool>("sameId");
        QTest::addColumn<QString>("kind");
        // Two kinds of pod with three actions each give six rows, named like "clone MEMORY". Clone
        // alone gives the table a new id; move alone takes it from the source.
        for (const char* kind : {"MEMORY", "FILE"}) {
            QTest::addRow("clone %s", kind) << "actionClone_Table_To" << "1 Items cloned." << true << false << kind;
            QTest::addRow("copy %s", kind) << "actionCopy_Table_To" << "1 Items copied." << true << true << kind;
            QTest::addRow("move %s", kind) << "actionMove_Table_To" << "1 Items moved." << false << true << kind;
        }
    }
    void transfersToASecondPod() {
        QFETCH(QString, action);
        QFETCH(QString, report);
        QFETCH(bool, leftInSource);
        QFETCH(bool, sameId);
        QFETCH(QString, kind);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnPods(w, {kind, kind}));
        Pod* away = VisitPod(w, 1);
        QVERIFY(away && away != w.pod);
        // Taken after VisitPod has gone back to the first pod, so this is the database that
        // ListedTable adds the table to.
        const VorletID source = w.tab->CurrentDatabase();
        auto table = ListedTable(w, "Moving", 5);
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        // The test must not keep the table open in the source pod while a move takes it away.
        table.reset();
        QVERIFY(SelectTable(w.tab, id));
        w.world.boxes.AnswerAllWithFirstButton();
        VorletID chosenDatabase = 0;
        TypedModalDriver<ChoosePodDlg> choose([&](ChoosePodDlg* dialog) {
            // An item's text has several lines, and only the first is the pod's name, so "Pod1" is
            // compared with that part alone.
            QListWidget* pods = dialog->PodList();
            for (int i = 0; i < pods->count(); ++i)
                if (pods->item(i)->text().section(QLatin1Char('\n'), 0, 0) == QLatin1String("Pod1"))
                    pods->setCurrentRow(i);
            dialog->ListBox()->setCurrentIndex(dialog->ListBox()->findText(QStringLiteral("Default Database")));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            // Read inside the driver, while the dialog still exists; the id is needed later to
            // look into the second pod.
            chosenDatabase = dialog->ChosenList();
        });
        TriggerTableAction(w.tab, qPrintable(action));
        QVERIFY(choose.Done());
        QCOMPARE(w.world.boxes.Seen().back().text, report);
        QCOMPARE(Holds(DatabaseMembers(w.pod, source), id), leftInSource);
        // A move has to remove the object from the pod itself, not just from the database's member
        // list.
        QCOMPARE(w.pod->HasVorlet(id), leftInSource);
        const std::vector<uint64_t> there = DatabaseMembers(away, chosenDatabase);
        // The chosen database held no tables before, so the single member must be the one
        // transferred.
        QCOMPARE(there.size(), size_t(1));
        QCOMPARE(there.front() == id, sameId);
        auto arrived = std::dynamic_pointer_cast<Database::DBTable>(away->GetDBTable(there.front(), true));
        QVERIFY(arrived);
        QCOMPARE(arrived->RowCount(), uint64_t(5));
    }

    // Three tables of 1, 2 and 3 rows into one file, then the same three appended to it:
    // the golden file holds the first table's header once and every row twice, in order.
    void exportOfThreeTables_data() {
        // The format column holds the object name of the radio button to choose, not a label.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("golden");
        QTest::newRow("CSV") << "radioButton_CSV" << "three_tables.csv";
        QTest::newRow("JSON Lines") << "radioButton_JSON" << "three_tables.jsonl";
    }
    void exportOfThreeTables() {
        QFETCH(QString, format);
        QFETCH(QString, golden);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        std::vector<VorletID> ids;
        uint64_t rows = 0;
        for (const char* name : {"First", "Second", "Third"}) {
            // The counter is raised before use, so First has 1 row, Second 2 and Third 3. One
            // round writes 6 rows and both rounds 12.
            auto table = ListedTable(w, name, ++rows);
            QVERIFY(table);
            ids.push_back(table->TableObjectId());
        }
        const QString path = w.world.folder.filePath(golden);
        // The answerer is set outside the World, so it is taken away again below, or it would go
        // on answering file dialogs in later tests.
        Ui::SetFileDialogAnswerer([path](const Ui::FileDialogRequest&) { return QStringList{path}; });
        w.world.boxes.AnswerAllWithFirstButton();
        for (int round = 0; round < 2; ++round) {
            QVERIFY(SelectTables(w, ids));
            TypedModalDriver<FormatTypeDlg> choose([format](FormatTypeDlg* dialog) {
                dialog->findChild<QRadioButton*>(format)->setChecked(true);
                if (auto* lines = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_jsonLines")))
                    lines->setChecked(format == QLatin1String("radioButton_JSON"));
                dialog->accept();
            });
            // The second round finds the file: append to it.
            TypedModalDriver<OverwriteFileDlg> overwrite([](OverwriteFileDlg* dialog) {
                dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_Append_File"))->setChecked(true);
                dialog->accept();
            });
            TriggerTableAction(w.tab, "actionExport_Table_To_File");
            QVERIFY(choose.Done());
            // The overwrite question may appear only in the second round, when the first has
            // already created the file.
            QCOMPARE(overwrite.Ran(), round == 1);
            // The export may still be running when the trigger returns. Waiting up to 20 seconds
            // for each table's uses to reach 0 keeps the next round, and the final read, from
            // meeting a half-written file.
            for (VorletID id : ids) QTRY_COMPARE_WITH_TIMEOUT(w.tab->Services().TableUses(id), 0, 20000);
        }
        Ui::SetFileDialogAnswerer(nullptr);
        const QByteArray expected = ReadExportedFile(QFINDTESTDATA(QStringLiteral("golden/") + golden));
        // A missing golden file reads as empty, and without this test an export that wrote nothing
        // would match it.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ReadExportedFile(path), expected);
    }

    // "Transform Data..." over two selected tables. Uppercase changes each table and shows
    // it; a Convert asks the type for each table; cancelling that question ends the whole
    // action with nothing changed and no report.
    void transformDataOnTheTableList_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("answerType");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("uppercase") << int(Transformation::Uppercase) << true << 2
                                   << QStringList{"3 values changed.", "3 values changed."} << "NAME1";
        // The first table's type question is cancelled, so the second table never gets its dialog:
        // one dialog, no reports, and the name stays as it was.
        QTest::newRow("convert cancelled") << int(Transformation::Convert) << false << 1 << QStringList{}
                                           << "name1";
        // A text reads as a number by its digits.
        QTest::newRow("convert") << int(Transformation::Convert) << true << 2
                                 << QStringList{"3 values changed.", "3 values changed."} << "1";
    }
    void transformDataOnTheTableList() {
        QFETCH(int, code);
        QFETCH(bool, answerType);
        QFETCH(int, dialogs);
        QFETCH(QStringList, reports);
        QFETCH(QString, firstName);
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnPods(w, {QStringLiteral("MEMORY")}));
        auto first = ListedTable(w, "First", 3);
        auto second = ListedTable(w, "Second", 3);
        QVERIFY(first && second);
        QVERIFY(SelectTables(w, {first->TableObjectId(), second->TableObjectId()}));
        w.world.boxes.AnswerAllWithFirstButton();
        AnswerEvery<TransformTableDlg> transform([code](TransformTableDlg* dialog) {
            ChooseTableTransformation(dialog, static_cast<Transformation>(code), QStringLiteral("Name"));
            dialog->accept();
        });
        QStringList asked;
        AnswerEvery<ConvertTypeDlg> type([&asked, answerType](ConvertTypeDlg* dialog) {
            asked << dialog->windowTitle();
            // Rejecting the type question is the cancel that must end the action for both tables.
            if (!answerType) return dialog->reject();
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_Integer"))->setChecked(true);
            dialog->accept();
        });
        TriggerTableAction(w.tab, "actionTransform_Table_Data");
        QCOMPARE(transform.count, dialogs);
        // One type question belongs to each transform dialog, so two dialogs give the same title
        // twice. Uppercase asks nothing and is left out.
        if (code == int(Transformation::Convert))
            QCOMPARE(asked, QStringList(QVector<QString>(dialogs, QStringLiteral("New type for column: Name")).toList()));
        QStringList seen;
        for (const auto& box : w.world.boxes.Seen()) {
            QCOMPARE(box.title, QStringLiteral("Transform Table"));
            seen << box.text;
        }
        QCOMPARE(seen, reports);
        for (const auto& table : {first, second}) {
            // Column 2 of row 1, which started as "name1".
            std::unique_ptr<Value> name = table->GetRowValue(2, 1);
            QVERIFY(name);
            QCOMPARE(QString::fromStdString(name->ToText(nullptr)), firstName);
            // Only the completed conversion, recognised by the expected text "1", changes the
            // column's type. Uppercase and the cancelled conversion leave it a string.
            QCOMPARE(table->GetColumnType(2), firstName == QLatin1String("1") ? DataType::INTEGER : DataType::STRING);
        }
        // A changed table is shown in the active pane, the last one last.
        DBQueryTreeView* pane = w.tab->ActivePane();
        // After a cancel no table was changed, so the pane must have no result set at all.
        QCOMPARE(pane->ResultSet() != nullptr, reports.contains(QStringLiteral("3 values changed.")));
    }

    // The editor comes back after each refusal with the stored definition; the change that
    // passes both tests is written.
    void editColumnRefusesTakenNamesAndNewConstraints() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedTable(w, "Edited", 3);
        QVERIFY(table);
        QVERIFY(SelectTable(w.tab, table->TableObjectId()));
        w.world.boxes.AnswerAllWithFirstButton();
        // The item at index 1 is the Name column; unticking the others leaves it as the only
        // column to edit.
        TypedModalDriver<ChooseDBColumnsDlg> choose([](ChooseDBColumnsDlg* dialog) {
            auto* list = dialog->findChild<QListWidget*>();
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
            dialog->accept();
        });
        QStringList shownNames;
        AnswerEvery<EditColumnDlg> edit([&shownNames](EditColumnDlg* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("columnNameLineEdit"));
            // The name is noted before it is altered, so the list shows what each new dialog
            // started with, and its size tells which attempt this is.
            shownNames << name->text();
            switch (shownNames.size()) {
                case 1: name->setText(QStringLiteral("ID")); break;  // another column, other letter case
                // The table has three rows, and that is why a new constraint is refused here.
                case 2: dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_notNull"))->setChecked(true); break;
                default: name->setText(QStringLiteral("Label")); break;
            }
            dialog->accept();
        });
        TriggerTableAction(w.tab, "actionEdit_Table_Column");
        QVERIFY(choose.Done());
        QCOMPARE(edit.count, 3);
        // Had the editor kept the refused input, the second entry would be "ID" instead of "Name".
        QCOMPARE(shownNames, (QStringList{"Name", "Name", "Name"}));
        QStringList texts;
        for (const auto& box : w.world.boxes.Seen()) texts << box.text;
        QCOMPARE(texts, (QStringList{QStringLiteral("Column names must be unique."),
                                     QStringLiteral("Cannot add column constraints on a table with existing rows.")}));
        QCOMPARE(table->GetColumnRecord(2).Name(), std::string("Label"));
        // The refused not-null setting must not slip in with the rename that was accepted.
        QCOMPARE(table->GetColumnRecord(2).constraints, uint8_t(0));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the class.
VB_APP_TEST(TableActionsTest)
#include "TableActionsTest.moc"
