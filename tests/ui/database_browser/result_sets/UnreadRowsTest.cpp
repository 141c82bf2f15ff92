// A result set whose rows could not be read back from the pod file is never shown as a set
// without rows: a query run, the filter bar and a drill into an empty cell say why in a
// warning box, list and show nothing new, and give the rows once the file reads again. The
// same holds for what the pane reads of a column: the rows of a cell's value, the pivot's
// values, the formulas of a whole column, a copied cell and the other cell and column
// actions show no number made from fewer rows and report nothing done.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/CreateValueDlg.h"
#include "app/shell/AppPaths.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "support/FaultEnv.h"
#include "ui/database_browser/result_sets/ResultSetList.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"
#include "ui/database_dialogs/operations/FormulaDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

using namespace FixtureTables;

constexpr uint64_t kRows = 3000;
enum : uint32_t { kNumber = 1, kName = 2, kNote = 3 };
const QString kLead = QStringLiteral("The rows could not be read from the pod:\n");

// Row r: Number r, Name "name " + r % 9, Note "odd" on odd rows only. "name 3" is held by
// rows 3, 12, ... 3000; Note is empty on the even rows.
constexpr uint32_t kNameThreeRows = 334;
constexpr int kEmptyNoteRows = 1500;
constexpr int kNames = 9;

// The databases tab on one FILE pod read through the fault env, with a table of kRows
// rows listed in its database (fixtures); the blocks of the table's columns can be sent
// out of memory, as a long load sends them, so the next read of them goes to the file.
struct UnreadWorld : TablesWorld::FixtureWorld {
    explicit UnreadWorld(FaultEnv& env) : env(env) {}

    bool StartOnFile() {
        if (!TablesWorld::StartOnFilePods(w, 1)) return false;
        table = MakeTable(*w.pod, "Big",
                          {Column(kNumber, DataType::INTEGER, "Number"), Column(kName, DataType::STRING, "Name"),
                           Column(kNote, DataType::STRING, "Note")},
                          kRows,
                          [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                              cells->emplace_back(kNumber, Value::FromInt64(int64_t(row), DataType::INTEGER));
                              cells->emplace_back(kName, Value::FromText("name " + std::to_string(row % 9),
                                                                         DataType::STRING));
                              if (row % 2 == 1) cells->emplace_back(kNote, Value::FromText("odd", DataType::STRING));
                          },
                          Database::TableSizeClasses::Large);
        return table && ClickTable(table);
    }
    // Written out, then released: blocks used since the last pass stay for one more.
    uint32_t ReleaseColumnBlocks() {
        uint32_t released = 0, more = 0;
        table->FlushAndRelease(false, &released);
        table->FlushAndRelease(false, &more);
        return released + more;
    }
    // From the next read on, every read of the pod file fails, until ReadAgain.
    void RefuseReads() {
        readsBefore = env.reads.load();
        env.failLaterReads = true;
        env.failReadAt = readsBefore + 1;
    }
    bool Read() const { return env.reads.load() > readsBefore; }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }
    // The one box since the last Clear (or every one of count), as the user read it.
    bool SawUnreadBox(const QString& title, size_t count = 1) {
        if (Boxes().Seen().size() != count) return false;
        const QString pod = w.world.folder.filePath(QStringLiteral("Pod0.pod"));
        return std::all_of(Boxes().Seen().begin(), Boxes().Seen().end(), [&](const SeenBox& box) {
            return box.title == title && box.icon == QMessageBox::Warning && box.text.startsWith(kLead) &&
                   box.text.contains(QStringLiteral("Cannot read")) && box.text.contains(pod);
        });
    }
    // The header action on the pane's column at position, as its header menu runs it.
    void RunOnColumn(int position, const char* action) {
        Pane().BuildHeaderMenu(position);
        Pane().Action(QLatin1String(action))->trigger();
    }
    QString SeenTexts() const {
        QStringList texts;
        for (const SeenBox& box : w.world.boxes.Seen()) texts.append(box.title + QStringLiteral(": ") + box.text);
        return texts.join(QLatin1Char('\n'));
    }
    template <typename W>
    W* Child(const char* name) {
        return w.tab->findChild<W*>(QLatin1String(name));
    }
    Database::DBResultSet* Shown() { return Pane().ResultSet(); }

    FaultEnv& env;
    long readsBefore = 0;
};

// The pivot's cells, row by row (every column, "Total" and the row value included).
QStringList PivotCells(const Database::DBResultSet& pivot) {
    QStringList cells;
    for (uint32_t row = 0; row < pivot.RowCount(); ++row) {
        for (uint16_t position = 0; position < pivot.ColumnCount(); ++position) {
            std::string text;
            pivot.GetValueTextAt(&text, pivot.GetColumnNumber(position), row);
            cells << QString::fromStdString(text);
        }
    }
    return cells;
}

// Sum and Average as the formula dialog shows them, the second once its choice is clicked.
QStringList SumAndAverage(FormulaDlg* dialog) {
    const QString sum = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Sum"))->text();
    dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_Average"))->click();
    return {sum, dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Average"))->text()};
}

// Plays the user's part in every dialog an action shows, by its object name, and notes each
// (a formula dialog with its sum): choosers pick what the case names and go on, a value
// dialog takes the text typed when there is one; any other dialog (what the action shows at
// its end) is closed. With refuseAt, reads fail from that dialog's step on, the column
// blocks sent out of memory first.
struct DialogPlayer {
    DialogPlayer(UnreadWorld& u, QString refuseAt, QString choose, QString typed)
        : u(u), refuseAt(std::move(refuseAt)), choose(std::move(choose)), typed(std::move(typed)),
          answer([this](QDialog* dialog) { Play(dialog); }) {}

    void Play(QDialog* dialog) {
        const QString name = dialog->objectName();
        if (name == QLatin1String("FormulaDlg")) {
            shown << name + QLatin1Char(':') + dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Sum"))->text();
            return;
        }
        shown << name;
        if (!refuseAt.isEmpty() && name == refuseAt) {
            u.ReleaseColumnBlocks();
            u.RefuseReads();
        }
        if (name == QLatin1String("ChooseDBColumnsDlg")) {
            auto* columns = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_columns"));
            for (QListWidgetItem* item : columns->findItems(choose, Qt::MatchExactly)) item->setCheckState(Qt::Checked);
        } else if (name == QLatin1String("ChoosePivotTableFormulaDlg")) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_sumOther"))->setChecked(true);
            dialog->findChild<QComboBox*>(QStringLiteral("comboBox_columnToSum"))->setCurrentText(QStringLiteral("Number"));
        } else if (name == QLatin1String("ChooseFillNullsMethodDlg")) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_column"))->click();
            dialog->findChild<QComboBox*>(QStringLiteral("comboBox_columns"))->setCurrentText(choose);
        } else if (auto* value = qobject_cast<CreateValueDlg*>(dialog)) {
            if (typed.isEmpty()) return;
            value->SetValueText(typed);
        } else if (!kGoOn.contains(name)) {
            return;
        }
        dialog->accept();
    }

    const QStringList kGoOn{QStringLiteral("ChoosePivotValuesDlg"), QStringLiteral("ChooseFormulasDlg"),
                            QStringLiteral("FormatTypeDlg"), QStringLiteral("GetStringDlg")};
    UnreadWorld& u;
    QString refuseAt;
    QString choose;
    QString typed;
    QStringList shown;
    TablesWorld::AnswerEvery<QDialog> answer;
};

QTreeWidgetItem* QueryItem(QTreeWidget* queries, const QString& name) {
    for (int i = 0; i < queries->topLevelItemCount(); ++i) {
        if (queries->topLevelItem(i)->text(0) == name) return queries->topLevelItem(i);
    }
    return nullptr;
}

}  // namespace

class UnreadRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppPaths::SetPodEnv(nullptr); }

    // A query made from a cell ("Create View") and run while the column cannot be read:
    // no set is listed and the pane keeps its set; the box names the query, the file and
    // the reason. Run again from the queries tree once the file reads, it lists the rows.
    void aQueryWhoseRowsCannotBeReadSaysWhy() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        Database::DBResultSet* before = u.OpenTable(u.table);
        QVERIFY(before);
        QCOMPARE(before->RowCount(), uint32_t(kRows));
        const int name = 1;
        QCOMPARE(u.Pane().ColumnNumberAt(name), int(kName));
        QCOMPARE(u.Pane().model()->index(2, name).data().toString(), QStringLiteral("name 3"));
        u.Select(2, name);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        TypedModalDriver<CreateDBQueryDlg> create([&u](CreateDBQueryDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(QStringLiteral("Name three"));
            u.RefuseReads();
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        u.Pane().Action(QStringLiteral("actionCreate_View"))->trigger();
        u.ReadAgain();
        QVERIFY(create.Done());
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Name three")), qPrintable(u.SeenTexts()));
        QCOMPARE(u.Tab().ResultSets().size(), size_t(1));
        QCOMPARE(u.Shown(), before);

        u.Boxes().Clear();
        QVERIFY(u.ClickTable(u.table));
        QTreeWidgetItem* item = QueryItem(u.Tab().QueriesTree(), QStringLiteral("Name three"));
        QVERIFY(item);
        Q_EMIT u.Tab().QueriesTree()->itemDoubleClicked(item, 0);
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
        QCOMPARE(u.Tab().ResultSets().size(), size_t(2));
        QCOMPARE(u.Shown(), u.Tab().ResultSets().back().get());
        QCOMPARE(u.Shown()->RowCount(), kNameThreeRows);
    }

    // "Save Query to Table" of a stored query whose rows cannot be read: the box says why,
    // no target table is asked for and no "Successfully wrote" follows.
    void aSavedQueryWhoseRowsCannotBeReadWritesNothing() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        u.Select(2, 1);
        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        TypedModalDriver<CreateDBQueryDlg> create([](CreateDBQueryDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(QStringLiteral("Name three"));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        u.Pane().Action(QStringLiteral("actionCreate_View"))->trigger();
        QVERIFY(create.Done());
        QVERIFY(u.ClickTable(u.table));
        QTreeWidgetItem* item = QueryItem(u.Tab().QueriesTree(), QStringLiteral("Name three"));
        QVERIFY(item);
        u.Tab().QueriesTree()->setCurrentItem(item);
        item->setSelected(true);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");
        // The action reads the stored query before its rows: only the reads after those fail
        // here (a query that cannot be read is another case). How many the query takes is
        // counted on a load of the same query, the blocks then released again.
        long queryReads = 0;
        {
            const long before = env.reads.load();
            DBQuery stored(u.w.pod, u.table->TableObjectId(), {}, TabServices::ItemObjectId(item));
            queryReads = env.reads.load() - before;
        }
        u.ReleaseColumnBlocks();

        u.Boxes().Clear();
        TablesWorld::AnswerEvery<SaveToDBTableDlg> target([](SaveToDBTableDlg* dialog) { dialog->reject(); });
        u.RefuseReads();
        env.failReadAt = u.readsBefore + queryReads + 1;
        u.Tab().findChild<QAction*>(QStringLiteral("actionSave_Query_to_Table"))->trigger();
        u.ReadAgain();
        QVERIFY2(env.reads.load() > u.readsBefore + queryReads, "no row was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Save Query to Table")), qPrintable(u.SeenTexts()));
        QCOMPARE(target.count, 0);
    }

    // The filter bar over a set whose column cannot be read: the pane keeps the set it
    // showed and Apply stays at hand; once the file reads, Apply shows the filtered rows.
    void aFilterWhoseRowsCannotBeReadSaysWhy() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        Database::DBResultSet* set = u.OpenTable(u.table);
        QVERIFY(set);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        u.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("Name"));
        u.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Equals"));
        u.Child<QLineEdit>("lineEdit_FilterValue")->setText(QStringLiteral("name 3"));
        u.RefuseReads();
        u.Child<QCheckBox>("checkBox_Filter")->setChecked(true);
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Create ResultSet")), qPrintable(u.SeenTexts()));
        QCOMPARE(u.Shown(), set);
        QVERIFY(!u.Tab().ResultSetsUnit().State().filteredSet);
        auto* apply = u.Child<QPushButton>("pushButton_ApplyFilter");
        QVERIFY(apply->isEnabled());

        u.Boxes().Clear();
        apply->click();
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
        QVERIFY(u.Shown() != set);
        QCOMPARE(u.Shown(), u.Tab().ResultSetsUnit().State().filteredSet.get());
        QCOMPARE(u.Shown()->RowCount(), kNameThreeRows);
        QCOMPARE(u.Tab().ResultSets().size(), size_t(1));
    }

    // A double click on a cell while its column cannot be read opens no viewer: an empty
    // cell none on "no rows", a value none on the rows that happened to read. Once the file
    // reads, the viewer lists the rows without a Note, or every row of the set holding the
    // value.
    void aCellWhoseRowsCannotBeReadSaysWhy_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty cell") << 2 << int(kNote) << 1 << QString() << kEmptyNoteRows;  // row 2
        QTest::newRow("value") << 1 << int(kName) << 2 << QStringLiteral("name 3") << int(kNameThreeRows);  // row 3
    }
    void aCellWhoseRowsCannotBeReadSaysWhy() {
        QFETCH(int, position);
        QFETCH(int, number);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QFETCH(int, rows);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        QCOMPARE(u.Pane().ColumnNumberAt(position), number);
        const QModelIndex cell = u.Pane().model()->index(row, position);
        QCOMPARE(cell.data().toString(), shown);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");
        // The double click reads a value before its rows: those fail here only after the
        // reads of the value itself (a cell that cannot be read is the empty cell's case).
        // How many it takes is counted on a read of the same cell, the blocks then released
        // again.
        long cellReads = 0;
        if (!shown.isEmpty()) {
            const long before = env.reads.load();
            QVERIFY(u.Shown()->GetValueAt(number, uint32_t(row)));
            cellReads = env.reads.load() - before;
            u.ReleaseColumnBlocks();
        }

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        int listed = -1;
        auto viewer = [&listed](DBViewDlg* opened) {
            listed = opened->ShownSet() ? int(opened->ShownSet()->RowCount()) : -1;
            opened->accept();
        };
        {
            TypedModalDriver<DBViewDlg> unseen(viewer);
            u.RefuseReads();
            env.failReadAt = u.readsBefore + cellReads + 1;
            Q_EMIT u.Pane().doubleClicked(cell);
            u.ReadAgain();
            QVERIFY2(env.reads.load() > u.readsBefore + cellReads, "no row was read back: the case misses its point");
            QVERIFY2(!unseen.Ran(), qPrintable(QStringLiteral("the viewer listed %1 rows").arg(listed)));
            QVERIFY2(u.SawUnreadBox(QStringLiteral("Create ResultSet")), qPrintable(u.SeenTexts()));
        }

        u.Boxes().Clear();
        TypedModalDriver<DBViewDlg> opened(viewer);
        Q_EMIT u.Pane().doubleClicked(cell);
        QVERIFY(opened.Done());
        QCOMPARE(listed, rows);
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
    }

    // "Pivot Table" of Name across Note while a column cannot be read: the row values (Name)
    // or, once they were chosen, the pivot values (Note). The box says why and no pivot of
    // blank cells follows; once the file reads, the pivot counts the odd rows of each name.
    void aPivotWhoseValuesCannotBeReadSaysWhy_data() {
        QTest::addColumn<bool>("pivotColumnUnread");
        QTest::addColumn<int>("choosersBeforeTheBox");
        QTest::newRow("row column") << false << 0;
        QTest::newRow("pivot column") << true << 2;
    }
    void aPivotWhoseValuesCannotBeReadSaysWhy() {
        QFETCH(bool, pivotColumnUnread);
        QFETCH(int, choosersBeforeTheBox);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        const int name = 1;
        QCOMPARE(u.Pane().ColumnNumberAt(name), int(kName));
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        bool refuseOnChoice = pivotColumnUnread;
        int choosers = 0;
        TablesWorld::AnswerEvery<ChoosePivotValuesDlg> rowValues([&choosers](ChoosePivotValuesDlg* dialog) {
            ++choosers;
            dialog->accept();  // every value
        });
        TablesWorld::AnswerEvery<ChooseDBColumnsDlg> pivotColumn([&](ChooseDBColumnsDlg* dialog) {
            ++choosers;
            auto* columns = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_columns"));
            for (QListWidgetItem* item : columns->findItems(QStringLiteral("Note"), Qt::MatchExactly))
                item->setCheckState(Qt::Checked);
            if (refuseOnChoice) {
                // The row values came back in; the pivot column's blocks leave again.
                u.ReleaseColumnBlocks();
                u.RefuseReads();
            }
            dialog->accept();
        });
        TablesWorld::AnswerEvery<ChoosePivotTableFormulaDlg> formula([&choosers](ChoosePivotTableFormulaDlg* dialog) {
            ++choosers;
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_count"))->setChecked(true);
            dialog->accept();
        });
        QStringList cells;
        TablesWorld::AnswerEvery<DBViewDlg> viewer([&cells](DBViewDlg* shown) {
            if (shown->ShownSet()) cells = PivotCells(*shown->ShownSet());
            shown->accept();
        });
        if (!pivotColumnUnread) u.RefuseReads();
        u.RunOnColumn(name, "actionPivot_Table");
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(viewer.count == 0, qPrintable(QStringLiteral("a pivot was shown: ") + cells.join(QLatin1Char('|'))));
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Pivot Table")), qPrintable(u.SeenTexts()));
        QCOMPARE(choosers, choosersBeforeTheBox);

        u.Boxes().Clear();
        refuseOnChoice = false;
        u.RunOnColumn(name, "actionPivot_Table");
        QCOMPARE(viewer.count, 1);
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
        // "Total", Name, "odd": each name has about 333 rows, half of them odd.
        QCOMPARE(cells.size(), kNames * 3);
        for (int row = 0; row < kNames; ++row) {
            QVERIFY2(cells[row * 3].toInt() > 100, qPrintable(cells.join(QLatin1Char('|'))));
            QCOMPARE(cells[row * 3 + 2], cells[row * 3]);
        }
    }

    // "Formula for all values..." on Number over the odd rows (the filter bar's set) while
    // the column cannot be read: the sum at the dialog's opening and the average at its
    // click each give the box and leave their field empty; once the file reads, the dialog
    // shows the sum of the odd numbers up to 3000.
    void aFormulaWhoseColumnCannotBeReadSaysWhy() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        u.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("Note"));
        u.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Equals"));
        u.Child<QLineEdit>("lineEdit_FilterValue")->setText(QStringLiteral("odd"));
        u.Child<QCheckBox>("checkBox_Filter")->setChecked(true);
        QCOMPARE(u.Shown()->RowCount(), uint32_t(kRows / 2));
        const int number = 0;
        QCOMPARE(u.Pane().ColumnNumberAt(number), int(kNumber));
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");
        const QString title = QStringLiteral("Column: Number (All)");

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        QStringList shown;
        {
            TypedModalDriver<FormulaDlg> formulas([&shown](FormulaDlg* dialog) {
                shown = SumAndAverage(dialog);
                dialog->accept();
            });
            u.RefuseReads();
            u.RunOnColumn(number, "actionFormula_Column_All");
            u.ReadAgain();
            QVERIFY(formulas.Done());
        }
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QCOMPARE(shown, (QStringList{QString(), QString()}));
        QVERIFY2(u.SawUnreadBox(title, 2), qPrintable(u.SeenTexts()));

        u.Boxes().Clear();
        TypedModalDriver<FormulaDlg> formulas([&shown](FormulaDlg* dialog) {
            shown = SumAndAverage(dialog);
            dialog->accept();
        });
        u.RunOnColumn(number, "actionFormula_Column_All");
        QVERIFY(formulas.Done());
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
        QCOMPARE(shown, (QStringList{QStringLiteral("2,250,000"), QStringLiteral("1,500")}));
    }

    // "Copy to Clipboard" of one cell whose column cannot be read: the box says why, the
    // clipboard keeps what it held and no "Values in 1 cell copied" follows; once the file
    // reads, the cell's value is copied.
    void aCopiedCellThatCannotBeReadSaysWhy() {
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        const int name = 1;
        QCOMPARE(u.Pane().model()->index(2, name).data().toString(), QStringLiteral("name 3"));
        u.Select(2, name);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->setText(QStringLiteral("held before"));

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        u.RefuseReads();
        u.RunOnColumn(name, "actionCopy_to_Clipboard");
        u.ReadAgain();
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Copy to Clipboard")), qPrintable(u.SeenTexts()));
        QCOMPARE(clipboard->text(), QStringLiteral("held before"));

        u.Boxes().Clear();
        u.RunOnColumn(name, "actionCopy_to_Clipboard");
        QCOMPARE(u.SeenTexts(), QStringLiteral("Copy to Clipboard: Values in 1 cell copied"));
        QCOMPARE(clipboard->text(), QStringLiteral("name 3"));
    }

    // Cell and column actions that read a column themselves, run while it cannot be read
    // (from the start, or from the step of the dialog named): the box titled as the action
    // says why, with no count, sum or "done" beside it, and only the dialogs before the
    // read show. Once the file reads, the same run shows no such box and goes on to what the
    // action shows at its end.
    void anActionOverAColumnThatCannotBeReadSaysWhy_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("refuseAt");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("oddRows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("shownOnceRead");
        const QList<int> none;
        const QList<int> firstThree{0, 1, 2};
        const QList<int> nameThree{2};  // row 3
        const QList<int> twoCells{2, 3};
        const QString sum = QStringLiteral("ChoosePivotTableFormulaDlg");
        const QString no;
        QTest::newRow("formula of selected") << "actionFormula_Selected" << 0 << firstThree << no << no << no << false
                                             << "Formula of selected values" << QStringList()
                                             << QStringList{"FormulaDlg:6"};
        QTest::newRow("formula of a column's selected values")
            << "actionFormula_Column_Selected" << 0 << firstThree << no << no << no << false
            << "Column: Number (Selected)" << QStringList{"FormulaDlg:"} << QStringList{"FormulaDlg:6"};
        QTest::newRow("formula table by group")
            << "actionFormula_Column_All" << 1 << none << "ChooseFormulasDlg" << "Number" << no << false
            << "Formulas for column Name" << QStringList{"ChooseDBColumnsDlg", "ChooseFormulasDlg"}
            << QStringList{"ChooseDBColumnsDlg", "ChooseFormulasDlg", "FormulaListDlg"};
        QTest::newRow("pivot summing another column")
            << "actionPivot_Table" << 1 << none << sum << "Note" << no << false << "Pivot Table"
            << QStringList{"ChoosePivotValuesDlg", "ChooseDBColumnsDlg", sum}
            << QStringList{"ChoosePivotValuesDlg", "ChooseDBColumnsDlg", sum, "DBViewDlg"};
        QTest::newRow("fill nulls from a base column")
            << "actionFill_Nulls" << 2 << none << "ChooseFillNullsMethodDlg" << "Name" << no << false << "Fill Nulls"
            << QStringList{"ChooseFillNullsMethodDlg"} << QStringList{"ChooseFillNullsMethodDlg", "CreateValueDlg"};
        // The cell is read once the value is typed; the values to pick from are in memory.
        QTest::newRow("add value") << "actionAdd_Value" << 0 << nameThree << no << no << "7" << false << "Add Value"
                                   << QStringList{"CreateValueDlg"} << QStringList{"CreateValueDlg"};
        QTest::newRow("stack values") << "actionStack_Values" << 1 << none << "GetStringDlg" << no << no << false
                                      << "Stack Values" << QStringList{"GetStringDlg"} << QStringList{"GetStringDlg"};
        QTest::newRow("update selected items")
            << "actionUpdate_Selected_Items" << 1 << nameThree << no << no << no << false << "Update Selected Values"
            << QStringList() << QStringList{"UpdateValuesDlg"};
        // The dialog lists the values of the set's rows beside the column's.
        QTest::newRow("transform column") << "actionTransform_ResultSet_Column" << 0 << none << no << no << no << true
                                          << "Transform" << QStringList() << QStringList{"TransformColumnDlg"};
        QTest::newRow("transform selected") << "actionTransform_ResultSet_Selected" << 1 << nameThree << no << no << no
                                            << false << "Transform" << QStringList()
                                            << QStringList{"TransformValuesDlg"};
        QTest::newRow("show all values in selected cells")
            << "actionShow_Selected_Values" << 1 << nameThree << no << no << no << false
            << "Show all values in selected cells" << QStringList() << QStringList{"ViewValuesDlg"};
        QTest::newRow("put value in filter") << "actionPut_Value_in_Filter" << 1 << nameThree << no << no << no << false
                                             << "Put value in filter" << QStringList() << QStringList();
        QTest::newRow("chart selected") << "actionChart_Selected" << 1 << nameThree << no << no << no << false
                                        << "Chart Selected" << QStringList() << QStringList{"ChartsDlg"};
        QTest::newRow("display selected items")
            << "actionDisplay_Selected_Items_All" << 1 << nameThree << no << no << no << false
            << "Display Selected Items (All)" << QStringList() << QStringList{"DBViewDlg"};
        QTest::newRow("view as") << "actionView_as" << 1 << twoCells << "FormatTypeDlg" << no << no << false << "View as"
                                 << QStringList{"FormatTypeDlg"} << QStringList{"FormatTypeDlg", "BigTextDlg"};
        QTest::newRow("copy of two cells") << "actionCopy_to_Clipboard" << 1 << twoCells << "FormatTypeDlg" << no << no
                                           << false << "Copy to Clipboard" << QStringList{"FormatTypeDlg"}
                                           << QStringList{"FormatTypeDlg"};
    }
    void anActionOverAColumnThatCannotBeReadSaysWhy() {
        QFETCH(QString, action);
        QFETCH(int, position);
        QFETCH(QList<int>, rows);
        QFETCH(QString, refuseAt);
        QFETCH(QString, choose);
        QFETCH(QString, typed);
        QFETCH(bool, oddRows);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, shownOnceRead);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        UnreadWorld u(env);
        QVERIFY(u.StartOnFile());
        QVERIFY(u.OpenTable(u.table));
        if (oddRows) {
            u.Child<QComboBox>("comboBox_filterColumns")->setCurrentText(QStringLiteral("Note"));
            u.Child<QComboBox>("comboBox_filterOperators")->setCurrentText(QStringLiteral("Equals"));
            u.Child<QLineEdit>("lineEdit_FilterValue")->setText(QStringLiteral("odd"));
            u.Child<QCheckBox>("checkBox_Filter")->setChecked(true);
            QCOMPARE(u.Shown()->RowCount(), uint32_t(kRows / 2));
        }
        for (int row : rows) u.Select(row, position);
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        {
            DialogPlayer player(u, refuseAt, choose, typed);
            if (refuseAt.isEmpty()) u.RefuseReads();
            u.RunOnColumn(position, action.toLatin1().constData());
            u.ReadAgain();
            QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
            QVERIFY2(u.SawUnreadBox(title), qPrintable(u.SeenTexts() + QStringLiteral(" after ") +
                                                       player.shown.join(QLatin1Char(','))));
            QCOMPARE(player.shown, shown);
        }

        u.Boxes().Clear();
        DialogPlayer player(u, QString(), choose, typed);
        u.RunOnColumn(position, action.toLatin1().constData());
        QVERIFY2(!u.SeenTexts().contains(kLead), qPrintable(u.SeenTexts()));
        QCOMPARE(player.shown, shownOnceRead);
    }
};

VB_APP_TEST(UnreadRowsTest)
#include "UnreadRowsTest.moc"
