// The pane actions that summarise a set: the pivot table (its choosers, the 2500-value cap,
// the titles, the viewer that owns nothing) and the column formulas, checked against sums,
// averages and extremes computed here from the cells the pane shows.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"
#include "ui/database_dialogs/operations/FormulaDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

using namespace FixtureTables;

// Plays the user's part for a run of dialogs that the action opens one after another: each
// visible modal dialog goes to the handler of its class and is logged as "Class: title"; a
// dialog without a handler, or one its handler leaves open, is rejected.
class DialogScript {
public:
    DialogScript() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start();
    }
    template <typename T>
    void On(std::function<void(T*)> handler) {
        handlers[T::staticMetaObject.className()] = [handler](QDialog* dialog) { handler(qobject_cast<T*>(dialog)); };
    }
    const QStringList& Log() const { return log; }
    QStringList Titles(const char* className) const {
        QStringList titles;
        const QString prefix = QLatin1String(className) + QStringLiteral(": ");
        for (const QString& entry : log)
            if (entry.startsWith(prefix)) titles << entry.mid(prefix.size());
        return titles;
    }

private:
    void Poll() {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* candidate = qobject_cast<QDialog*>(widget);
                if (candidate && candidate->isVisible() && candidate->isModal()) dialog = candidate;
            }
        }
        if (!dialog) return;
        const char* className = dialog->metaObject()->className();
        log << QStringLiteral("%1: %2").arg(QLatin1String(className), dialog->windowTitle());
        QPointer<QDialog> guard(dialog);
        auto handler = handlers.find(className);
        if (handler != handlers.end()) handler->second(dialog);
        if (guard && guard->isVisible()) guard->reject();
    }

    QTimer timer;
    std::map<QByteArray, std::function<void(QDialog*)>> handlers;
    QStringList log;
};

// Keeps every value (0) or the first count in value order.
void KeepValues(ChoosePivotValuesDlg* dialog, int count) {
    if (count > 0) {
        dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_firstValues"))->setChecked(true);
        dialog->findChild<QSpinBox*>(QStringLiteral("spinBox_firstValues"))->setValue(count);
    }
    dialog->accept();
}

// Ticks the column of that name.
bool TickColumn(ChooseDBColumnsDlg* dialog, const QString& name) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_columns"));
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != name) continue;
        list->item(i)->setCheckState(Qt::Checked);
        return true;
    }
    return false;
}

// Group "g" on every row and Id 1..3000: one row value, 3000 pivot values.
std::shared_ptr<Database::DBTable> WideTable(Pod& pod) {
    return MakeTable(pod, "Wide", {Column(1, DataType::STRING, "Group"), Column(2, DataType::INTEGER, "Id")}, 3000,
                     [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                         cells->emplace_back(1, Value::FromText("g", DataType::STRING));
                         cells->emplace_back(2, Value::FromInt64(static_cast<int64_t>(row), DataType::INTEGER));
                     });
}

// Two STRING columns and no number column.
std::shared_ptr<Database::DBTable> WordsTable(Pod& pod) {
    return MakeTable(pod, "Words", {Column(1, DataType::STRING, "Word"), Column(2, DataType::STRING, "Note")}, 4,
                     [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                         cells->emplace_back(1, Value::FromText("w" + std::to_string(row), DataType::STRING));
                         cells->emplace_back(2, Value::FromText("12", DataType::STRING));
                     });
}

struct SummaryWorld : TablesWorld::FixtureWorld {
    // A select-all set of table, listed and shown in the first pane.
    Database::DBResultSet* ShowTable(const std::shared_ptr<Database::DBTable>& shown) {
        Database::DBResultSet* raw = OpenTable(shown);
        return raw;
    }
    // The pane position of the column of that name; -1 when not shown.
    int Position(const QString& name) {
        const std::vector<ColumnRecord>& records = Pane().ColumnRecords();
        for (size_t i = 0; i < records.size(); ++i)
            if (QString::fromStdString(records[i].Name()) == name) return static_cast<int>(i);
        return -1;
    }
    QString Cell(int row, int column) {
        QCoreApplication::processEvents();
        return Pane().model()->index(row, column).data().toString();
    }
    // The header action on the named column, as its header menu runs it.
    void RunOnColumn(const QString& column, const char* action) {
        Pane().BuildHeaderMenu(Position(column));
        Pane().RunAction(QLatin1String(action));
    }
    // The pane row showing that Id (rows follow the set's key order).
    int RowOfId(int id) {
        const int idColumn = Position(QStringLiteral("Id"));
        for (int row = 0; row < Pane().model()->rowCount(); ++row)
            if (Cell(row, idColumn) == QString::number(id)) return row;
        return -1;
    }
    QTreeWidget* ResultSetTree() { return w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets")); }
};

// Sum, average, minimum and maximum as the formula dialog shows them, in that order.
QStringList ReadFormulas(FormulaDlg* dialog) {
    QStringList shown;
    for (const char* name : {"Sum", "Average", "Minimum", "Maximum"}) {
        auto* radio = dialog->findChild<QAbstractButton*>(QStringLiteral("radioButton_") + QLatin1String(name));
        radio->click();
        shown << dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_") + QLatin1String(name))->text();
    }
    return shown;
}

// Hundredths as the dialog writes a CURRENCY without a format (values here stay below 1000).
QString CurrencyText(int64_t hundredths) {
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

class PaneSummariesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pivot's title names its row and pivot columns, each followed by its limit text when
    // the user kept fewer values than were found, then the formula's ending. The viewer shows
    // a set of exactly the kept values; the set goes with the viewer and never joins the list.
    void pivotTitles_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("rowColumn");
        QTest::addColumn<int>("rowsKept");
        QTest::addColumn<QString>("pivotColumn");
        QTest::addColumn<int>("formula");
        QTest::addColumn<QString>("summed");
        QTest::addColumn<int>("pivotsKept");
        QTest::addColumn<QStringList>("valueDialogs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("firstColumns");
        QTest::addColumn<int>("columns");

        const QStringList both{"Column City has 4 unique values", "Column Tags has 3 unique values"};
        const QStringList cityOnly{"Column City has 4 unique values"};
        QTest::newRow("count, every value kept")
            << false << "City" << 0 << "Tags" << 0 << QString() << 0 << both
            << "Pivot Table for column 'City' across column 'Tags'" << 4
            << QStringList{"Total", "City", "tag0", "tag1", "tag2"} << 5;
        QTest::newRow("count, both limited")
            << false << "City" << 2 << "Tags" << 0 << QString() << 2 << both
            << "Pivot Table for column 'City' (Limit: 2) across column 'Tags' (Limit: 2)" << 2
            << QStringList{"Total", "City", "tag0", "tag1"} << 4;
        QTest::newRow("sum of the pivot column, no value chooser")
            << false << "City" << 0 << "Amount" << 1 << QString() << 0 << cityOnly
            << "Pivot Table for column 'City' across column 'Amount' (Sum)" << 4
            << QStringList{"Total", "City", "Amount"} << 3;
        QTest::newRow("sum of another column")
            << false << "City" << 0 << "Tags" << 2 << "Ratio" << 0 << both
            << "Pivot Table for column 'City' across column 'Tags' (Sum of column 'Ratio')" << 4
            << QStringList{"Total", "City", "tag0", "tag1", "tag2"} << 5;
        QTest::newRow("limits and sum of another column")
            << false << "City" << 3 << "Tags" << 2 << "Amount" << 1 << both
            << "Pivot Table for column 'City' (Limit: 3) across column 'Tags' (Limit: 1) (Sum of column 'Amount')"
            << 3 << QStringList{"Total", "City", "tag0"} << 3;
        QTest::newRow("3000 pivot values offered up to 2500")
            << true << "Group" << 0 << "Id" << 0 << QString() << 0 << QStringList{"Column Id has 3,000 unique values"}
            << "Pivot Table for column 'Group' across column 'Id' (Limit: 2500)" << 1
            << QStringList{"Total", "Group", "1", "2"} << 2502;
        QTest::newRow("sum keeps all 3000 values unasked")
            << true << "Group" << 0 << "Id" << 1 << QString() << 0 << QStringList()
            << "Pivot Table for column 'Group' across column 'Id' (Sum)" << 1
            << QStringList{"Total", "Group", "Id"} << 3;
    }
    void pivotTitles() {
        QFETCH(bool, wide);
        QFETCH(QString, rowColumn);
        QFETCH(int, rowsKept);
        QFETCH(QString, pivotColumn);
        QFETCH(int, formula);
        QFETCH(QString, summed);
        QFETCH(int, pivotsKept);
        QFETCH(QStringList, valueDialogs);
        QFETCH(QString, title);
        QFETCH(int, rows);
        QFETCH(QStringList, firstColumns);
        QFETCH(int, columns);
        SummaryWorld s;
        QVERIFY(s.Start());
        Database::DBResultSet* set = s.ShowTable(wide ? WideTable(*s.w.pod) : s.table);
        QVERIFY(set);

        DialogScript script;
        std::deque<int> keeps{rowsKept, pivotsKept};
        if (wide) keeps.pop_front();  // one row value: no row chooser
        script.On<ChoosePivotValuesDlg>([&keeps](ChoosePivotValuesDlg* dialog) {
            QVERIFY(!keeps.empty());
            KeepValues(dialog, keeps.front());
            keeps.pop_front();
        });
        script.On<ChooseDBColumnsDlg>([pivotColumn](ChooseDBColumnsDlg* dialog) {
            QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_showEmpty"))->isEnabled());
            QVERIFY(TickColumn(dialog, pivotColumn));
            dialog->accept();
        });
        script.On<ChoosePivotTableFormulaDlg>([formula, summed](ChoosePivotTableFormulaDlg* dialog) {
            const char* radios[] = {"radioButton_count", "radioButton_sum", "radioButton_sumOther"};
            dialog->findChild<QRadioButton*>(QLatin1String(radios[formula]))->setChecked(true);
            if (formula == 2)
                dialog->findChild<QComboBox*>(QStringLiteral("comboBox_columnToSum"))->setCurrentText(summed);
            dialog->accept();
        });
        int shownRows = -1;
        QStringList shownColumns;
        script.On<DBViewDlg>([&](DBViewDlg* viewer) {
            const Database::DBResultSet* pivot = viewer->ShownSet();
            QVERIFY(pivot && pivot != set);
            shownRows = static_cast<int>(pivot->RowCount());
            for (uint16_t i = 0; i < pivot->ColumnCount(); ++i) {
                std::string name;
                pivot->GetColumnName(&name, pivot->GetColumnNumber(i));
                shownColumns << QString::fromStdString(name);
            }
            viewer->accept();
        });

        s.RunOnColumn(rowColumn, "actionPivot_Table");
        QCOMPARE(script.Titles("ChoosePivotValuesDlg"), valueDialogs);
        QCOMPARE(script.Titles("ChooseDBColumnsDlg"), QStringList{"Choose a column to pivot:"});
        QCOMPARE(script.Titles("ChoosePivotTableFormulaDlg"), QStringList{"Choose Formula"});
        QCOMPARE(script.Titles("DBViewDlg"), QStringList{title});
        QCOMPARE(script.Log().size(), valueDialogs.size() + 3);
        QCOMPARE(shownRows, rows);
        QCOMPARE(shownColumns.size(), columns);
        QCOMPARE(shownColumns.mid(0, firstColumns.size()), firstColumns);
        QVERIFY(s.Boxes().Seen().empty());
        // The viewer is gone and its set with it (the sanitizers see a leak or a late use);
        // the list and the pane keep what they had.
        QCOMPARE(s.Tab().ResultSets().size(), size_t(1));
        QCOMPARE(s.ResultSetTree()->topLevelItemCount(), 1);
        QCOMPARE(s.Pane().ResultSet(), set);
    }

    // Sum, average, minimum and maximum of a CURRENCY and a DOUBLE column over every row of
    // the set, over the rows of a filtered set, and over selected cells, each against the same
    // formulas computed from the Ids the pane shows (Amount = Id × 1.25, Ratio = Id / 8).
    // CURRENCY keeps hundredths, so its average is their integer quotient.
    void formulasMatchAPlainComputation_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("title");
        for (const char* column : {"Amount", "Ratio"}) {
            const QString name = QLatin1String(column);
            QTest::newRow(qPrintable(name + " all")) << name << "all" << QStringLiteral("Column: %1 (All)").arg(name);
            QTest::newRow(qPrintable(name + " all of a filtered set"))
                << name << "filtered" << QStringLiteral("Column: %1 (All)").arg(name);
            QTest::newRow(qPrintable(name + " selected"))
                << name << "selected" << QStringLiteral("Column: %1 (Selected)").arg(name);
        }
    }
    void formulasMatchAPlainComputation() {
        QFETCH(QString, column);
        QFETCH(QString, scope);
        QFETCH(QString, title);
        SummaryWorld s;
        QVERIFY(s.Start());
        s.ShowTable(s.table);
        if (scope == QLatin1String("filtered")) {
            s.w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"))->setCurrentText("Amount");
            s.w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterOperators"))->setCurrentText("Greater than");
            s.w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue"))->setText("12.50");
            s.w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(true);
            QCOMPARE(s.Pane().model()->rowCount(), 10);
        }
        const int position = s.Position(column);
        const int idPosition = s.Position(QStringLiteral("Id"));
        QVERIFY(position >= 0 && idPosition >= 0);
        std::vector<int> rows;
        if (scope == QLatin1String("selected")) {
            rows = {1, 4, 6, 13};
            for (int row : rows) s.Select(row, position);
            s.Select(2, idPosition);  // another column's cell takes no part
        } else {
            for (int row = 0; row < s.Pane().model()->rowCount(); ++row) rows.push_back(row);
        }

        // The plain computation over the Ids of those rows.
        int64_t cents = 0, minCents = INT64_MAX, maxCents = INT64_MIN;
        double ratio = 0, minRatio = HUGE_VAL, maxRatio = -HUGE_VAL;
        for (int row : rows) {
            const int64_t id = s.Cell(row, idPosition).toLongLong();
            QVERIFY(id > 0);
            cents += id * 125;
            minCents = std::min(minCents, id * 125);
            maxCents = std::max(maxCents, id * 125);
            ratio += id / 8.0;
            minRatio = std::min(minRatio, id / 8.0);
            maxRatio = std::max(maxRatio, id / 8.0);
        }
        const int64_t n = static_cast<int64_t>(rows.size());
        const std::vector<double> ratios{ratio, ratio / n, minRatio, maxRatio};
        const QStringList currencies{CurrencyText(cents), CurrencyText(cents / n), CurrencyText(minCents),
                                     CurrencyText(maxCents)};

        QStringList shown;
        QString seenTitle;
        TypedModalDriver<FormulaDlg> formulas([&](FormulaDlg* dialog) {
            seenTitle = dialog->windowTitle();
            shown = ReadFormulas(dialog);
            dialog->accept();
        });
        s.RunOnColumn(column, scope == QLatin1String("selected") ? "actionFormula_Column_Selected"
                                                                 : "actionFormula_Column_All");
        QVERIFY(formulas.Done());
        QCOMPARE(seenTitle, title);
        QVERIFY(s.Boxes().Seen().empty());
        if (column == QLatin1String("Amount")) {
            QCOMPARE(shown, currencies);
            return;
        }
        // Two decimals shown: equal to within half the last one.
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const double value = QLocale::c().toDouble(QString(shown[i]).remove(QLatin1Char(',')), &ok);
            QVERIFY2(ok, qPrintable(shown[i]));
            QVERIFY2(std::fabs(value - ratios[i]) <= 0.005 + 1e-9,
                     qPrintable(QStringLiteral("%1 shown, %2 computed").arg(shown[i]).arg(ratios[i])));
        }
    }

    // "Formula of selected..." over cells of several columns: Amount 2.50 and 6.25 (Ids 2 and
    // 5), Id 14, Ratio 0.25 (Id 2) and a City text left out. The first value's type is the result's; every
    // other number counts by its value, in the sum and among the extremes alike.
    void formulaOfCellsAcrossColumns_data() {
        QTest::addColumn<QString>("first");
        QTest::newRow("CURRENCY first") << "Amount";
        QTest::newRow("DOUBLE first") << "Ratio";
    }
    void formulaOfCellsAcrossColumns() {
        QFETCH(QString, first);
        SummaryWorld s;
        QVERIFY(s.Start());
        s.ShowTable(s.table);
        const int amount = s.Position(QStringLiteral("Amount"));
        const int ratio = s.Position(QStringLiteral("Ratio"));
        if (first == QLatin1String("Ratio")) s.Select(s.RowOfId(2), ratio);
        s.Select(s.RowOfId(2), amount);
        s.Select(s.RowOfId(5), amount);
        s.Select(s.RowOfId(14), s.Position(QStringLiteral("Id")));
        if (first == QLatin1String("Amount")) s.Select(s.RowOfId(2), ratio);
        s.Select(s.RowOfId(1), s.Position(QStringLiteral("City")));
        QStringList shown;
        QString title;
        TypedModalDriver<FormulaDlg> formulas([&](FormulaDlg* dialog) {
            title = dialog->windowTitle();
            shown = ReadFormulas(dialog);
            dialog->accept();
        });
        s.Pane().RunAction(QStringLiteral("actionFormula_Selected"));
        QVERIFY(formulas.Done());
        QCOMPARE(title, QStringLiteral("4 Selected values"));
        QCOMPARE(shown, (QStringList{"23.00", "5.75", "0.25", "14.00"}));
    }

    // Formulas refuse what holds no numbers, with a box and no formula dialog: a STRING column
    // even among number columns, a set without number columns, cells holding only text.
    void formulasRefuseText_data() {
        QTest::addColumn<bool>("words");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("selected values of a STRING column")
            << false << "actionFormula_Column_Selected" << "Non-number type" << "Only number types can use formulas";
        QTest::newRow("all values without a number column")
            << true << "actionFormula_Column_All" << "Non-number type" << "No columns with numbers found.";
        QTest::newRow("selected cells holding only text")
            << true << "actionFormula_Selected" << "No values" << "Number values must be selected.";
    }
    void formulasRefuseText() {
        QFETCH(bool, words);
        QFETCH(QString, action);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        SummaryWorld s;
        QVERIFY(s.Start());
        s.ShowTable(words ? WordsTable(*s.w.pod) : s.table);
        const int position = words ? 0 : s.Position(QStringLiteral("City"));
        for (int row : {0, 1, 2}) {
            s.Select(row, position);
            if (words) s.Select(row, 1);
        }
        s.Boxes().AnswerAllWithFirstButton();
        ModalDriver any([](QDialog* dialog) { dialog->reject(); });
        s.Pane().BuildHeaderMenu(position);
        s.Pane().RunAction(action);
        QVERIFY(!any.Ran());
        QCOMPARE(s.Boxes().Seen().size(), size_t(1));
        QCOMPARE(s.Boxes().Seen().front().title, boxTitle);
        QCOMPARE(s.Boxes().Seen().front().text, boxText);
    }
};

VB_APP_TEST(PaneSummariesTest)
#include "PaneSummariesTest.moc"
