// The databases tab's filling of tables on file pods: definitions derived from CSV headers,
// JSON samples and clipboard text, tables made from definitions and loaded (combined too),
// files dropped onto the empty definitions tree, and test tables.

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>

#include "AppTests.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "app/common/BigTextDlg.h"
#include "app/common/FileDialog.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/Pod.h"
#include "engine/values/WorkQueue.h"
#include "import_export/table_load/ImportSideDlgs.h"
#include "import_export/table_load/TableImportOptions.h"
#include "ui/database_browser/filling/TableFilling.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/DefinitionList.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/definitions/CreateDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/CreateTableDefinitionDlg.h"
#include "ui/database_dialogs/rows/CreateDBTableDlg.h"

namespace {

constexpr int kFillingDatabasesPosition = 7;
using World = SubTabWorld<DatabasesTab>;

// Closes every insert report, for as long as it lives.
class ReportCloser {
public:
    ReportCloser() {
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<BigTextDlg*>(QApplication::activeModalWidget())) dialog->accept();
        });
        timer.start(20);
    }
    QTimer timer;
};

bool StartOnFilePod(World& w) {
    w.window.reset();
    const QString entry = w.world.FilePod(QStringLiteral("Pod0"), w.world.folder.filePath(QStringLiteral("Pod0.pod")));
    w.list = w.world.PodList(QStringLiteral("pods.json"), QStringLiteral("Local"), entry);
    w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
    if (!w.Start()) return false;
    w.Activate();
    return w.tab->TabPod() == w.pod;
}

bool WaitForFilling(DatabasesTab* tab) {
    QElapsedTimer clock;
    clock.start();
    while (tab->Filling().Running() != 0 && clock.elapsed() < 240000) QTest::qWait(20);
    QTest::qWait(50);
    return tab->Filling().Running() == 0;
}

QString WriteFile(World& w, const QString& name, const QByteArray& bytes) {
    const QString path = w.world.folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The definition dialog answered with a name and a delimiter.
TypedModalDriver<CreateDBDefinitionDlg> NameDefinition(const QString& name, const QString& delimiter) {
    return TypedModalDriver<CreateDBDefinitionDlg>([name, delimiter](CreateDBDefinitionDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_name"))->setText(name);
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_delimiter"))->setText(delimiter);
        dialog->accept();
    });
}

std::vector<std::pair<uint32_t, std::string>> ColumnsOf(Pod* pod, VorletID id, std::vector<DataType>* types = nullptr) {
    Database::TableDefinition definition(id, pod);
    std::vector<ColumnRecord> columns;
    definition.GetColumns(&columns);
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const ColumnRecord& c : columns) {
        out.emplace_back(c.number, c.Name());
        if (types) types->push_back(static_cast<DataType>(c.dataType));
    }
    return out;
}

using Columns = std::vector<std::pair<uint32_t, std::string>>;

void AnswerImport(DatabasesTab* tab, bool combine) {
    tab->Services().Dialogs().createTable = [combine](const QString&, const QString& name,
                                                      const std::vector<ColumnRecord>&, const QStringList& files,
                                                      VorletID, TableImportOptions* out) {
        out->files = files;
        out->importData = true;
        out->combineFiles = combine;
        out->tableNames = QStringList{name == QLatin1String("%F") ? QStringLiteral("Loaded") : name};
        return true;
    };
}

std::shared_ptr<Database::DBTable> OnlyTable(World& w) {
    QTreeWidget* tree = w.tab->TablesTree();
    if (tree->topLevelItemCount() != 1) return nullptr;
    return w.tab->OpenTable(TabServices::ItemObjectId(tree->topLevelItem(0)));
}

QTreeWidgetItem* DefinitionItem(DatabasesTab* tab, VorletID id) {
    tab->Definitions().RefreshDefinitionList();
    QTreeWidget* tree = tab->DefinitionsTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (TabServices::ItemObjectId(tree->topLevelItem(i)) == id) return tree->topLevelItem(i);
    return nullptr;
}

}  // namespace

class TableFillingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Database::DBTable::Register();  // as the program's registration does
    }
    void cleanup() { OverrideWorkerThreadCountForTests(0); }

    void csvHeaders_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("numbers");
        const QString cut(49, QLatin1Char('n'));
        QTest::newRow("semicolon") << QByteArray("a;b;c\n1;2;3\n") << ";" << 0 << QStringList{"a", "b", "c"}
                                   << QList<int>{1, 2, 3};
        QTest::newRow("caret") << QByteArray("a^b\n") << "^" << 0 << QStringList{"a", "b"} << QList<int>{1, 2};
        QTest::newRow("quoted delimiter") << QByteArray("\"x,y\",z\n") << "," << 0 << QStringList{"x,y", "z"}
                                          << QList<int>{1, 2};
        QTest::newRow("empty field") << QByteArray("a,,b\n") << "," << 0 << QStringList{"a", "b"} << QList<int>{1, 3};
        // The refused name asks, then the total is told.
        QTest::newRow("case") << QByteArray("Name,name,x\n") << "," << 2 << QStringList{"Name", "x"}
                              << QList<int>{1, 3};
        // Names equal only after the cut collide like any others.
        QTest::newRow("long names") << (QString(60, QLatin1Char('n')) + "," + QString(55, QLatin1Char('n')) + "\n").toUtf8()
                                    << "," << 2 << QStringList{cut} << QList<int>{1};
    }
    void csvHeaders() {
        QFETCH(QByteArray, header);
        QFETCH(QString, delimiter);
        QFETCH(int, boxes);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, numbers);
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        const QString path = WriteFile(w, QStringLiteral("head.csv"), header);
        auto name = NameDefinition(QStringLiteral("Derived"), delimiter);
        for (int i = 0; i < boxes; ++i) w.world.boxes.Answer(QMessageBox::Yes);
        const VorletID id = w.tab->Filling().Derivation().CreateDefinitionFromCsvFile(path);
        QVERIFY(name.Done());
        QVERIFY(id != 0);
        QCOMPARE(static_cast<int>(w.world.boxes.Seen().size()), boxes);
        const Columns columns = ColumnsOf(w.pod, id);
        QCOMPARE(static_cast<int>(columns.size()), names.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            QCOMPARE(QString::fromStdString(columns[i].second), names[static_cast<int>(i)]);
            QCOMPARE(static_cast<int>(columns[i].first), numbers[static_cast<int>(i)]);
        }
    }

    void csvWithLoneCarriageReturnsIsNotWritten() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        const QByteArray bytes("a,b\r1,2\r3,4\r");
        const QString path = WriteFile(w, QStringLiteral("cr.csv"), bytes);
        auto name = NameDefinition(QStringLiteral("Cr"), QStringLiteral(","));
        const VorletID id = w.tab->Filling().Derivation().CreateDefinitionFromCsvFile(path);
        QVERIFY(id != 0);
        QCOMPARE(ColumnsOf(w.pod, id), (Columns{{1, "a"}, {2, "b"}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1),
                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    }

    void jsonSampleWithAndWithoutRoot() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        const QString path = WriteFile(
            w, QStringLiteral("doc.json"),
            R"({"a": {"b": 1, "c": "x", "e": 0.0}, "d": [true, false], "f": 1e3, "g": 2})");
        {
            TypedModalDriver<ChooseJsonRootDlg> keep([](ChooseJsonRootDlg* dialog) { dialog->reject(); });
            auto name = NameDefinition(QStringLiteral("Whole"), QStringLiteral(","));
            const VorletID id = w.tab->Filling().Derivation().CreateDefinitionFromJsonFile(path, 3);
            QVERIFY(keep.Done());
            QVERIFY(id != 0);
            std::vector<DataType> types;
            QCOMPARE(ColumnsOf(w.pod, id, &types).size(), size_t{6});
            std::vector<std::string> names;
            for (const auto& c : ColumnsOf(w.pod, id)) names.push_back(c.second);
            QCOMPARE(names, (std::vector<std::string>{"a.b", "a.c", "a.e", "d", "f", "g"}));
            QCOMPARE(types, (std::vector<DataType>{DataType::INTEGER, DataType::STRING, DataType::DOUBLE,
                                                   DataType::BOOLEAN, DataType::DOUBLE, DataType::INTEGER}));
            QVERIFY(w.tab->Definitions().GetJsonRoot(id).isEmpty());
        }
        {
            TypedModalDriver<ChooseJsonRootDlg> root([](ChooseJsonRootDlg* dialog) {
                auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_jsonRoot"));
                combo->setCurrentIndex(combo->findText(QStringLiteral("a")));
                dialog->accept();
            });
            auto name = NameDefinition(QStringLiteral("Rooted"), QStringLiteral(","));
            const VorletID id = w.tab->Filling().Derivation().CreateDefinitionFromJsonFile(path, 3);
            QVERIFY(root.Done());
            QVERIFY(id != 0);
            std::vector<std::string> names;
            for (const auto& c : ColumnsOf(w.pod, id)) names.push_back(c.second);
            QCOMPARE(names, (std::vector<std::string>{"b", "c", "e"}));
        }
    }

    void clipboardCsvTakesTheFirstLineLiterally() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        QApplication::clipboard()->setText(QStringLiteral("x^y\r\n1^2\r\n"));
        auto name = NameDefinition(QStringLiteral("Clip"), QStringLiteral("^"));
        const VorletID id = w.tab->Filling().Derivation().CreateDefinitionFromClipboardCsv();
        QVERIFY(id != 0);
        QCOMPARE(ColumnsOf(w.pod, id), (Columns{{1, "x"}, {2, "y"}}));
        QCOMPARE(SplitClipboardHeader(QStringLiteral("a]b-c\\d"), QStringLiteral("-")),
                 (std::vector<std::string>{"a]b", "c\\d"}));
    }

    // One header through "Create Definition..." from a file and from the clipboard: a name
    // equal to an earlier one only after the cut to 49 characters is refused by both routes,
    // which keep the same columns and name the same refused header.
    void bothRoutesRefuseANameEqualAfterTheCut() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        const QString longer(60, QLatin1Char('n'));
        const QString shorter(55, QLatin1Char('n'));
        const QByteArray header = (longer + "," + shorter + ",x\n1,2,3\n").toUtf8();
        const QString path = WriteFile(w, QStringLiteral("head.csv"), header);
        Ui::SetFileDialogAnswerer([path](const Ui::FileDialogRequest&) { return QStringList{path}; });
        QApplication::clipboard()->setText(QString::fromUtf8(header));
        QAction* create = nullptr;
        for (QAction* a : w.tab->findChildren<QAction*>())
            if (a->objectName() == QLatin1String("actionCreate_Definition")) create = a;
        QVERIFY(create);
        const QString refused =
            QStringLiteral("Add Column|Could not add column '%1'. (Hint: Column names must be unique).").arg(shorter);
        struct Route {
            const char* radio;
            const char* name;
            QStringList boxes;
        };
        const Route routes[] = {
            {"radioButton_CreateFromFile", "FromFile",
             {refused + QStringLiteral(" Skip?"), QStringLiteral("Duplicate Column Names|Skipped 1 names.")}},
            {"radioButton_CreateFromClipboard", "FromClipboard", {refused}},
        };
        for (const Route& route : routes) {
            w.world.boxes.Clear();
            w.world.boxes.AnswerAllWithFirstButton();
            TypedModalDriver<CreateTableDefinitionDlg> choose([&route](CreateTableDefinitionDlg* dialog) {
                dialog->findChild<QRadioButton*>(QLatin1String(route.radio))->setChecked(true);
                dialog->findChild<QComboBox*>(QStringLiteral("comboBox_ClipboardFormat"))->setCurrentText(QStringLiteral("CSV"));
                dialog->accept();
            });
            auto name = NameDefinition(QLatin1String(route.name), QStringLiteral(","));
            create->trigger();
            QVERIFY(choose.Done());
            QVERIFY(name.Done());
            QStringList seen;
            for (const SeenBox& box : w.world.boxes.Seen()) seen.append(box.title + QLatin1Char('|') + box.text);
            QCOMPARE(seen, route.boxes);
            w.tab->Definitions().RefreshDefinitionList();
            VorletID id = 0;
            QTreeWidget* tree = w.tab->DefinitionsTree();
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0) == QLatin1String(route.name))
                    id = TabServices::ItemObjectId(tree->topLevelItem(i));
            QVERIFY2(id != 0, route.name);
            QCOMPARE(ColumnsOf(w.pod, id), (Columns{{1, std::string(49, 'n')}, {3, "x"}}));
        }
    }

    void combinedLoadOfThreeFiles() {
        OverrideWorkerThreadCountForTests(2);
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        ReportCloser closer;
        Database::TableDefinition definition("Pairs");
        definition.AddColumn(ColumnRecord(1 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32), "k"), 0xFFFF);
        definition.AddColumn(ColumnRecord(2 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32), "v"), 0xFFFF);
        QVERIFY(definition.Save(w.pod));
        w.tab->Services().AddToCurrentDatabase(definition.GetId());
        QStringList files;
        int total = 0;
        for (int f = 0; f < 3; ++f) {
            QByteArray bytes("k,v\n");
            for (int r = 0; r < 500 * (f + 1); ++r) bytes += "k" + QByteArray::number(r) + "," + QByteArray::number(r) + "\n";
            total += 500 * (f + 1);
            files.append(WriteFile(w, QStringLiteral("part%1.csv").arg(f), bytes));
        }
        AnswerImport(w.tab, true);
        w.tab->OnDropFilesOntoTableDefinitionList(DefinitionItem(w.tab, definition.GetId()), files);
        QVERIFY(WaitForFilling(w.tab));
        w.tab->onUpdateTableList();
        auto table = OnlyTable(w);
        QVERIFY(table);
        QCOMPARE(table->RowCount(), static_cast<uint64_t>(total));

        // Closing while a combined load runs stops and joins its loaders.
        table.reset();
        AnswerImport(w.tab, true);
        w.tab->OnDropFilesOntoTableDefinitionList(DefinitionItem(w.tab, definition.GetId()), files);
        w.window.reset();
    }

    void droppedFilesOnTheEmptyTree() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        ReportCloser closer;
        const QString sheet = WriteFile(w, QStringLiteral("book.xlsx"), "PK");
        const QString csv = WriteFile(w, QStringLiteral("rows.csv"), "a,b\n1,2\n3,4\n");
        AnswerImport(w.tab, false);
        w.world.boxes.Answer(QMessageBox::Ok);
        auto name = NameDefinition(QStringLiteral("Rows"), QStringLiteral(","));
        w.tab->Filling().CreateDefinitionsFromFiles({sheet, csv});
        QVERIFY(WaitForFilling(w.tab));
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Unsupported type")});
        w.tab->onUpdateTableList();
        auto table = OnlyTable(w);
        QVERIFY(table);
        QCOMPARE(table->RowCount(), uint64_t{2});

        // Cancel on an unknown suffix skips the files after it.
        w.world.boxes.Clear();
        const QString odd = WriteFile(w, QStringLiteral("rows.dat"), "a,b\n1,2\n");
        w.world.boxes.Answer(QMessageBox::Cancel);
        w.tab->Filling().CreateDefinitionsFromFiles({odd, csv});
        QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Unknown File Type")});
        w.tab->onUpdateTableList();
        QCOMPARE(w.tab->TablesTree()->topLevelItemCount(), 1);
    }

    // A .tsv dropped on the empty tree: the tab typed once for its header is the import
    // dialog's Column Delimiter, so the rows load in their columns and the header is no row.
    // With its classification cancelled, the file is not loaded.
    void tabDelimitedFileDroppedOnTheEmptyTree() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        ReportCloser closer;
        struct Case {
            const char* name;
            bool classify;
            uint64_t rows;
        };
        for (const Case& c : {Case{"Taken", true, 2}, Case{"Refused", false, 0}}) {
            const QString file = WriteFile(w, QLatin1String(c.name) + QStringLiteral(".tsv"), "a\tb\n1\tx\n3\ty\n");
            w.world.boxes.Clear();
            w.world.boxes.Answer(QMessageBox::Yes);  // "Treat ... as a CSV file?"
            auto name = NameDefinition(QLatin1String(c.name), QStringLiteral("\t"));
            TypedModalDriver<ClassifyCsvFilesDlg> classify([&c](ClassifyCsvFilesDlg* dialog) {
                dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_treatAsCsv"))->setChecked(c.classify);
                if (c.classify) dialog->accept();
                else dialog->reject();
            });
            QString delimiter;
            TypedModalDriver<CreateDBTableDlg> import([&delimiter](CreateDBTableDlg* dialog) {
                delimiter = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_fieldDelimiter"))->text();
                dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            w.tab->OnDropFilesOntoTableDefinitionList(nullptr, {file});
            QVERIFY(name.Done());
            QVERIFY(classify.Done());
            QVERIFY(import.Done());
            QCOMPARE(w.world.boxes.Titles(), QStringList{QStringLiteral("Unknown File Type")});
            QCOMPARE(delimiter, QStringLiteral("<TAB>"));
            QVERIFY(WaitForFilling(w.tab));
            w.tab->onUpdateTableList();
            std::shared_ptr<Database::DBTable> table;
            for (int i = 0; i < w.tab->TablesTree()->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = w.tab->TablesTree()->topLevelItem(i);
                if (item->text(0) == QLatin1String(c.name)) table = w.tab->OpenTable(TabServices::ItemObjectId(item));
            }
            QVERIFY2(table, c.name);
            QCOMPARE(table->RowCount(), c.rows);
            std::vector<ColumnRecord> columns;
            table->GetColumnRecords(columns);
            QCOMPARE(columns.size(), size_t(2));
        }
    }

    void testTableCountsOnlyRowsTaken() {
        World w({QStringLiteral("Databases")}, kFillingDatabasesPosition);
        QVERIFY(StartOnFilePod(w));
        ReportCloser closer;
        Database::TableDefinition definition("Keyed");
        definition.AddColumn(ColumnRecord(1 | (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) |
                                              (uint64_t{ColumnConstraints::PrimaryKey} << 40),
                                          "Id"),
                             0xFFFF);
        definition.AddColumn(ColumnRecord(2 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32), "S"), 0xFFFF);
        QVERIFY(definition.Save(w.pod));
        w.tab->Services().AddToCurrentDatabase(definition.GetId());
        TestTableRequest request;
        request.rows = 25000;
        request.threads = 2;
        w.tab->Filling().CreateTestTable(DefinitionItem(w.tab, definition.GetId()), QStringLiteral("Gen"), request);
        QVERIFY(WaitForFilling(w.tab));
        w.tab->onUpdateTableList();
        auto table = OnlyTable(w);
        QVERIFY(table);
        QVERIFY(w.tab->Filling().LastGeneratorRows() < 25000);
        QCOMPARE(table->RowCount(), w.tab->Filling().LastGeneratorRows());
        QCOMPARE(w.tab->Filling().LastGeneratorText(),
                 QStringLiteral("%L1 rows inserted").arg(static_cast<qulonglong>(table->RowCount())));
    }
};

VB_APP_TEST(TableFillingTest)
#include "TableFillingTest.moc"
