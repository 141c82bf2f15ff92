// The pane actions of the databases tab, driven through the pane's actions as a user runs
// them: boxes through the box script, dialogs through the modal driver.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/OverwriteFileDlg.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"
#include "ui/database_browser/pane_actions/SplitDelimitedValues.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/database_dialogs/viewer/HighlightDlg.h"
#include "ui/database_dialogs/viewer/LevelsFilterDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"

namespace {

using namespace FixtureTables;
constexpr int kDatabasesPosition = 7;

// Two columns, rows 1..n: Id and a text naming the row.
void WideRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    cells->emplace_back(2, Value::FromText("n" + std::to_string(r), DataType::STRING));
    cells->emplace_back(3, Value::FromInt64(static_cast<int64_t>(r % 7), DataType::INTEGER));
}

std::vector<ColumnRecord> WideColumns() {
    return {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name"),
            Column(3, DataType::INTEGER, "Group")};
}

struct PaneWorld {
    SubTabWorld<DatabasesTab> w{{QStringLiteral("Databases")}, kDatabasesPosition};
    std::shared_ptr<Database::DBTable> table;

    bool Start(uint64_t rows = 0) {
        if (!w.Start()) return false;
        w.Activate();
        table = rows ? MakeTable(*w.pod, "Wide", WideColumns(), rows, WideRow) : MakeFixture(*w.pod);
        return table != nullptr;
    }
    DatabasesTab& Tab() { return *w.tab; }
    DBQueryTreeView& Pane() { return *w.tab->Pane(0); }
    BoxScript& Boxes() { return w.world.boxes; }
    Database::DBResultSet* Show(std::unique_ptr<Database::DBResultSet> set) {
        Database::DBResultSet* raw = set.get();
        Tab().RegisterResultSet(std::move(set));
        Tab().AddResultSetItem(raw);
        return raw;
    }
    Database::DBResultSet* ShowAll() { return Show(SelectAll(table)); }
    void Select(int row, int column) {
        Pane().selectionModel()->select(Pane().model()->index(row, column), QItemSelectionModel::Select);
    }
    void Run(const char* action) { Pane().RunAction(QLatin1String(action)); }
    QStringList Texts() const {
        QStringList texts;
        for (const SeenBox& box : w.world.boxes.Seen()) texts.append(box.title + QLatin1Char('|') + box.text);
        return texts;
    }
};

// Accepts the format dialog with its defaults (CSV with a header).
std::unique_ptr<TypedModalDriver<FormatTypeDlg>> AcceptFormat() {
    return std::make_unique<TypedModalDriver<FormatTypeDlg>>([](FormatTypeDlg* d) { d->accept(); });
}

// What a result-set viewer showed before the user closed it.
struct SeenViewer {
    QString title;
    int rows = -1;
};
std::unique_ptr<TypedModalDriver<DBViewDlg>> WatchViewer(SeenViewer* seen) {
    return std::make_unique<TypedModalDriver<DBViewDlg>>([seen](DBViewDlg* d) {
        seen->title = d->windowTitle();
        seen->rows = d->ShownSet() ? int(d->ShownSet()->RowCount()) : -1;
        d->accept();
    });
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

}  // namespace

class PaneActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitDelimitedValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three") << "p;q;r" << ";" << QStringList{"p", "q", "r"};
        QTest::newRow("quoted delimiter") << "\"p;q\";r" << ";" << QStringList{"\"p;q\"", "r"};
        QTest::newRow("repeat kept once") << "p;p" << ";" << QStringList{"p"};
        QTest::newRow("leading delimiter") << ";p" << ";" << QStringList{"", "p"};
        QTest::newRow("empty text") << "" << ";" << QStringList{};
        QTest::newRow("long delimiter") << "a::b::a" << "::" << QStringList{"a", "b"};
        const QString big = QString(1999, QLatin1Char('x')) + QLatin1Char(';') + QString(2000, QLatin1Char('y'));
        QTest::newRow("4000-byte cell") << big << ";"
                                        << QStringList{QString(1999, QLatin1Char('x')), QString(2000, QLatin1Char('y'))};
    }
    void splitDelimitedValues() {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, parts);
        QStringList out;
        SplitDelimitedValues(text, delimiter, out);
        QCOMPARE(out, parts);
    }

    // Yes: gone from table and set; No: from the set only; Cancel: nothing.
    void deleteSelectedRows_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("setRows");
        QTest::addColumn<int>("tableRows");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << kFixtureRows - 1 << kFixtureRows - 1;
        QTest::newRow("No") << int(QMessageBox::No) << kFixtureRows - 1 << kFixtureRows;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << kFixtureRows << kFixtureRows;
    }
    void deleteSelectedRows() {
        QFETCH(int, answer);
        QFETCH(int, setRows);
        QFETCH(int, tableRows);
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // Two cells of one row: one row, and the question says 1.
        p.Select(3, 1);
        p.Select(3, 4);
        p.Boxes().Answer(static_cast<QMessageBox::StandardButton>(answer));
        p.Run("actionDelete_Selected_Rows");
        QCOMPARE(p.Texts(), QStringList{"Also remove selected rows from table?|This will destroy 1 rows in the table."});
        QCOMPARE(int(set->RowCount()), setRows);
        QCOMPARE(int(p.table->RowCount()), tableRows);
        QCOMPARE(p.Pane().ResultSet(), set);
        QCOMPARE(p.Pane().model()->rowCount(), setRows);
    }

    void removeAllRowsLeavesAnEmptySet() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        p.Run("actionSelect_All");
        QVERIFY(p.Pane().AllSelected());
        p.Boxes().Answer(QMessageBox::Yes);
        p.Run("actionDelete_Selected_Items");
        QCOMPARE(p.Texts(), QStringList{"Remove all rows|This will destroy all data in the table. Continue?"});
        QCOMPARE(int(p.table->RowCount()), 0);
        QCOMPARE(int(set->RowCount()), 0);
        QCOMPARE(p.Pane().model()->rowCount(), 0);
    }

    void copyAfterSelectAllStopsAtTheLimitAndExportWritesAll() {
        PaneWorld p;
        QVERIFY(p.Start(120000));
        p.ShowAll();
        p.Run("actionSelect_All");
        {
            auto format = AcceptFormat();
            p.Boxes().Answer(QMessageBox::Ok);
            p.Run("actionCopy_to_Clipboard");
            QVERIFY(format->Done());
        }
        const QString copied = QApplication::clipboard()->text();
        // The header line and 100,000 rows.
        QCOMPARE(copied.count(QLatin1Char('\n')) + (copied.endsWith(QLatin1Char('\n')) ? 0 : 1), 100001);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("all.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        {
            auto format = AcceptFormat();
            p.Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().PaneActions().RunningExports(), size_t(0), 60000);
        Ui::SetFileDialogAnswerer({});
        const QByteArray written = ReadFile(file);
        QCOMPARE(written.count('\n') + (written.endsWith('\n') ? 0 : 1), 120001);
    }

    void exportOfSelectedCellsIsByteExact() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        TagColumn* city = set->FindColumn(kCity);
        QVERIFY(city);
        // Row 1 (key 1): a comma and a quote; row 2: a line break; Tags of row 3 hold 3 values.
        Value odd = Value::FromText("Oslo, \"North\"", DataType::STRING);
        odd.AddKey(1);
        QVERIFY(set->AddValue(kCity, &odd, false));
        Value broken = Value::FromText("Li\nma", DataType::STRING);
        broken.AddKey(2);
        QVERIFY(set->AddValue(kCity, &broken, false));
        p.Pane().SetResultSet(set);
        p.Select(0, 1);
        p.Select(1, 1);
        p.Select(2, 2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cells.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        auto format = AcceptFormat();
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionExport_to_File");
        Ui::SetFileDialogAnswerer({});
        QVERIFY(format->Done());
        QCOMPARE(p.Texts().size(), 1);
        QVERIFY(p.Texts()[0].startsWith(QStringLiteral("Export to File|Successfully wrote ")));
        const QByteArray golden = ReadFile(QFINDTESTDATA("golden/selected_cells.csv"));
        QVERIFY(!golden.isEmpty());
        QCOMPARE(ReadFile(file), golden);
    }

    void aRunningExportKeepsItsSetAlive() {
        PaneWorld p;
        QVERIFY(p.Start(500000));
        Database::DBResultSet* set = p.ShowAll();
        // Columns 1 and 3 chosen as whole columns.
        p.Select(0, 0);
        p.Select(0, 2);
        p.Run("actionSelect_Columns");
        QCOMPARE(p.Pane().SelectedColumns(), (std::vector<bool>{true, false, true}));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("columns.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        {
            auto format = AcceptFormat();
            p.Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        Ui::SetFileDialogAnswerer({});
        QCOMPARE(p.Tab().PaneActions().RunningExports(), size_t(1));
        p.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(!p.Tab().ResultSetsUnit().DeleteResultSet(set));
        QCOMPARE(p.Texts().size(), 1);
        QVERIFY(p.Texts()[0].contains(QStringLiteral("is in use by a running task")));
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().PaneActions().RunningExports(), size_t(0), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().Services().ResultSetUses(set), 0, 5000);
        QVERIFY(p.Tab().ResultSetsUnit().DeleteResultSet(set));
        const QList<QByteArray> lines = ReadFile(file).split('\n');
        QCOMPARE(lines.front(), QByteArray("Id,Group"));
        int rows = 0;
        for (const QByteArray& line : lines) rows += line.isEmpty() ? 0 : 1;
        QCOMPARE(rows, 500001);
        QCOMPARE(lines[1].count(','), 1);
    }

    void closingTheTabDuringAnExportIsSafe() {
        auto p = std::make_unique<PaneWorld>();
        QVERIFY(p->Start(500000));
        p->ShowAll();
        p->Run("actionSelect_All");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("closing.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        {
            auto format = AcceptFormat();
            p->Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        Ui::SetFileDialogAnswerer({});
        QCOMPARE(p->Tab().PaneActions().RunningExports(), size_t(1));
        p.reset();
    }

    void highlightOverTheSetThenOneColumn() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        {
            TypedModalDriver<HighlightDlg> all([](HighlightDlg* d) {
                d->findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"))->setCurrentText(QStringLiteral("IN"));
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("Lima,Rome"));
                d->findChild<QRadioButton*>(QStringLiteral("radioButton_Green"))->click();
                d->accept();
            });
            p.Run("actionHighlight_All");
            QVERIFY(all.Done());
        }
        const auto& rules = p.Pane().HighlightRules();
        QCOMPARE(rules.size(), size_t(set->ColumnCount()));
        std::map<int32_t, std::weak_ptr<ValuesFilter>> before;
        for (const auto& rule : rules) {
            QCOMPARE(rule->colour, 8);
            QVERIFY(rule->filter);
            before[rule->columnNumber] = rule->filter;
        }
        {
            p.Pane().BuildHeaderMenu(1);
            TypedModalDriver<HighlightDlg> one([](HighlightDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("Kyiv"));
                d->accept();
            });
            p.Run("actionHighlight_Column");
            QVERIFY(one.Done());
        }
        // The City rule is replaced and its old filter freed; every other column keeps its own.
        QCOMPARE(rules.size(), size_t(set->ColumnCount()));
        for (const auto& [number, filter] : before) QCOMPARE(filter.expired(), number == int32_t(kCity));
        for (const auto& rule : rules) {
            if (rule->columnNumber != int32_t(kCity)) continue;
            QCOMPARE(rule->colour, 10);
            QCOMPARE(rule->filter->Values().size(), size_t(1));
        }
        p.Pane().SetResultSet(set);
        QVERIFY(rules.empty());
        for (const auto& entry : before) QVERIFY(entry.second.expired());
    }

    // Cancel keeps the column as it was; OK gives it the chosen format.
    void numberFormatComesFromItsDialog() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        TagColumn* amount = set->FindColumn(kAmount);
        p.Pane().BuildHeaderMenu(4);
        {
            TypedModalDriver<NumberFormatDlg> cancel([](NumberFormatDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_prefix"))->setText(QStringLiteral("EUR "));
                d->reject();
            });
            p.Run("actionNumber_Display_Format");
            QVERIFY(cancel.Done());
        }
        QVERIFY(!amount->GetNumberFormat());
        {
            TypedModalDriver<NumberFormatDlg> ok([](NumberFormatDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_prefix"))->setText(QStringLiteral("EUR "));
                d->findChild<QSpinBox*>(QStringLiteral("spinBox_precision"))->setValue(3);
                d->accept();
            });
            p.Run("actionNumber_Display_Format");
            QVERIFY(ok.Done());
        }
        const NumberFormat* format = amount->GetNumberFormat();
        QVERIFY(format);
        QCOMPARE(format->prefix, std::string("EUR "));
        QCOMPARE(format->decimals, 3);
        QVERIFY(format->fixedDecimals);
        QVERIFY(p.Texts().isEmpty());
    }

    void levelsFilterShowsTheQualifyingRows() {
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        p.Pane().BuildHeaderMenu(2);
        TypedModalDriver<LevelsFilterDlg> levels([](LevelsFilterDlg* d) {
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_minLevels"))->setValue(2);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_maxLevels"))->setValue(3);
            d->accept();
        });
        SeenViewer seen;
        auto viewer = WatchViewer(&seen);
        p.Run("actionApply_Levels_Filter");
        QVERIFY(levels.Done());
        QVERIFY(viewer->Done());
        // Tags holds 2 values on rows 2, 6, ... and 3 on rows 3, 7, ...
        QCOMPARE(seen.title, QStringLiteral("Column Tags: Levels 2 - 3"));
        QCOMPARE(seen.rows, 10);
        QVERIFY(p.Texts().isEmpty());
    }

    // Each drill-down opens the viewer on the rows of the City cell it starts from (each
    // city is on four rows, and four rows have none).
    void drillDownsOpenTheViewer_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("title");
        QTest::newRow("double click on a value") << "double click" << "Lima" << "City (Lima) (Any)";
        QTest::newRow("double click on an empty cell") << "double click" << "" << "City (NULL) (Any)";
        QTest::newRow("display selected items") << "actionDisplay_Selected_Items_Filtered" << "Rome"
                                                << "City (Rome) (Any)";
        QTest::newRow("display selected items, whole table") << "actionDisplay_Selected_Items_All" << "Kyiv"
                                                             << "City [Kyiv] (Any)";
    }
    void drillDownsOpenTheViewer() {
        QFETCH(QString, how);
        QFETCH(QString, city);
        QFETCH(QString, title);
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        SeenViewer seen;
        auto viewer = WatchViewer(&seen);
        QAbstractItemModel* model = p.Pane().model();
        int row = 0;
        while (row < model->rowCount() && model->index(row, 1).data().toString() != city) ++row;
        QVERIFY(row < model->rowCount());
        if (how == QLatin1String("double click")) {
            Q_EMIT p.Pane().doubleClicked(model->index(row, 1));
        } else {
            p.Select(row, 1);
            p.Pane().RunAction(how);
        }
        QVERIFY(viewer->Done());
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.rows, 4);
        QVERIFY(p.Texts().isEmpty());
    }

    void putValueInFilterAndHideColumn() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        QLineEdit edit;
        p.Pane().SetFilterValueEdit(&edit);
        p.Select(1, 1);
        p.Run("actionPut_Value_in_Filter");
        std::string shown;
        set->GetValueTextAt(&shown, kCity, 1);
        QVERIFY(!shown.empty());
        QCOMPARE(edit.text(), QString::fromStdString(shown));
        p.Pane().BuildHeaderMenu(1);
        p.Boxes().Answer(QMessageBox::Yes);
        p.Run("actionRemove_Column");
        QCOMPARE(int(set->ColumnCount()), 5);
        QCOMPARE(int(p.table->ColumnCount()), 6);
        QCOMPARE(p.Pane().model()->columnCount(), 5);
    }

    void actionsWithoutTheirDialogSaySo_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("contextColumn");
        QTest::addColumn<QString>("title");
        QTest::newRow("check integrity") << "actionCheck_Integrity" << 0 << "Check Integrity";
        QTest::newRow("save column") << "actionSave_Column_to_Disk" << 0 << "Save Column to Disk";
    }
    void actionsWithoutTheirDialogSaySo() {
        QFETCH(QString, action);
        QFETCH(int, contextColumn);
        QFETCH(QString, title);
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        p.Pane().BuildHeaderMenu(contextColumn);
        p.Boxes().Answer(QMessageBox::Ok);
        p.Pane().RunAction(action);
        QCOMPARE(p.Texts(), QStringList{title + QStringLiteral("|Not yet implemented.")});
    }

    void fillNullsCountsOnlyStoredValues() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // City is empty on rows 5, 10, 15, 20; fill from Amount (one value per row).
        TagColumn* amount = set->FindColumn(kAmount);
        p.Tab().PaneActions().Dialogs().fillNullsMethod = [amount](const std::vector<TagColumn*>&, FillNullsChoice* c) {
            c->baseColumn = amount;
            return true;
        };
        TagColumn* city = set->FindColumn(kCity);
        int asked = 0;
        std::function<void()> next;
        std::vector<std::unique_ptr<TypedModalDriver<CreateValueDlg>>> drivers;
        for (int i = 0; i < 4; ++i) {
            drivers.push_back(std::make_unique<TypedModalDriver<CreateValueDlg>>([&asked, city](CreateValueDlg* d) {
                ++asked;
                // The third answer repeats the first while each value may have one row only:
                // the column refuses that add.
                d->SetValueText(QStringLiteral("Filled%1").arg(asked == 3 ? 1 : asked));
                if (asked == 3) city->Values()->SetReferenceLimit(1);
                d->accept();
            }));
        }
        p.Boxes().Answer(QMessageBox::Ok);
        p.Pane().BuildHeaderMenu(1);
        p.Run("actionFill_Nulls");
        QCOMPARE(asked, 4);
        int changed = 0;
        for (uint32_t row = 0; row < set->RowCount(); ++row) {
            std::string text;
            set->GetValueTextAt(&text, kCity, row);
            if (QString::fromStdString(text).startsWith(QLatin1String("Filled"))) ++changed;
        }
        QCOMPARE(changed, 3);
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Fill Nulls|%1 values assigned.").arg(changed)});
    }

    // The method comes from its dialog: a single value asked once fills every empty cell;
    // Cancel there changes nothing.
    void fillNullsAsksItsMethodDialog() {
        for (bool accept : {false, true}) {
            PaneWorld p;
            QVERIFY(p.Start());
            Database::DBResultSet* set = p.ShowAll();
            TypedModalDriver<ChooseFillNullsMethodDlg> method([accept](ChooseFillNullsMethodDlg* d) {
                d->findChild<QRadioButton*>(QStringLiteral("radioButton_SingleValue"))->click();
                d->findChild<QPushButton*>(accept ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
            });
            TypedModalDriver<CreateValueDlg> value([](CreateValueDlg* d) {
                d->SetValueText(QStringLiteral("Filled"));
                d->accept();
            });
            p.Boxes().Answer(QMessageBox::Ok);
            p.Pane().BuildHeaderMenu(1);
            p.Run("actionFill_Nulls");
            QVERIFY(method.Done());
            QCOMPARE(value.Done(), accept);
            int filled = 0;
            for (uint32_t row = 0; row < set->RowCount(); ++row) {
                std::string text;
                set->GetValueTextAt(&text, kCity, row);
                if (text == "Filled") ++filled;
            }
            QCOMPARE(filled, accept ? 4 : 0);
        }
    }

    void removeNullRowsShrinksTheSetOnly() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        p.Pane().BuildHeaderMenu(1);
        p.Run("actionRemove_Null_Rows");
        QCOMPARE(int(set->RowCount()), kFixtureRows - 4);
        QCOMPARE(int(p.table->RowCount()), kFixtureRows);
        QCOMPARE(p.Pane().model()->rowCount(), kFixtureRows - 4);
    }

    void stackValuesSplitsEveryRowsText() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        Value text = Value::FromText("a;b;c", DataType::STRING);
        text.AddKey(1);
        text.AddKey(2);
        p.table->DeleteCell(1, kCity);
        p.table->DeleteCell(2, kCity);
        QVERIFY(set->AddValue(kCity, &text, false));
        p.Pane().BuildHeaderMenu(1);
        TypedModalDriver<GetStringDlg> delimiter([](GetStringDlg* d) {
            d->findChild<QLineEdit*>()->setText(QStringLiteral(";"));
            d->accept();
        });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionStack_Values");
        QCOMPARE(p.Texts(), QStringList{"Stack Values|1 values were split into 3 values and stacked."});
        QCOMPARE(int(set->CountValuesAt(kCity, 0)), 3);
        QCOMPARE(int(set->CountValuesAt(kCity, 1)), 3);
    }
};

VB_APP_TEST(PaneActionsTest)
#include "PaneActionsTest.moc"
