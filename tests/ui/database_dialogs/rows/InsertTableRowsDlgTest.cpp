// Row entry on Name STRING, Qty INTEGER, When DATETIME, Price CURRENCY: the column rows,
// clipboard pastes with their separators, the undo lists, Clear Form, Add with its strict
// reading and Undo Add, and Auto Add through the table load.

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/CalendarPopupDlg.h"
#include "import_export/parse/ClipboardText.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/InsertTableRowsDlg.h"
#include "ui/result_grid/DatabasesHost.h"

using FixtureTables::Column;

namespace {

// The lookup goes by object name and widget type together. A miss warns with the name and returns
// null; many callers use the result straight away, so that warning is what tells which widget was
// absent.
template <typename W>
W* FindRowsWidget(QObject* dialog, const QString& name) {
    W* found = dialog->findChild<W*>(name);
    if (!found) qWarning("no child %s", qPrintable(name));
    return found;
}

// Rows count from 0 here while table columns count from 1, so row 2 is the field of column 3,
// When.
QLineEdit* Field(QObject* dialog, int row) {
    return FindRowsWidget<QLineEdit>(dialog, QStringLiteral("lineEdit_field_%1").arg(row));
}

// The fixed four matches the columns NewTable creates. A dialog opened on fewer columns would give
// a null field here.
QStringList Fields(QObject* dialog) {
    QStringList out;
    for (int row = 0; row < 4; ++row) out << Field(dialog, row)->text();
    return out;
}

void PressRowsButton(QObject* dialog, const char* name) {
    FindRowsWidget<QPushButton>(dialog, QLatin1String(name))->click();
}

// The line edit gets the keyboard focus as a click would give it.
void FocusOn(QDialog& dialog, QLineEdit* edit) {
    // A hidden widget cannot hold the keyboard focus, so the dialog is shown and made active
    // before the field asks for it.
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus(Qt::MouseFocusReason);
    // Window activation arrives through the event loop, so this keeps processing events until the
    // focus is really there instead of checking once.
    QTRY_VERIFY(edit->hasFocus());
}

// The dialog's texts of every row, column by column, in key order.
QStringList Rows(const std::shared_ptr<Database::DBTable>& table) {
    // A select that yields no result set gives the same empty list as a table without rows,
    // because the loop condition tests the pointer first.
    auto all = FixtureTables::SelectAll(table);
    QStringList out;
    for (uint32_t row = 0; all && row < all->RowCount(); ++row) {
        QStringList cells;
        // Column numbers start at 1 although row numbers start at 0. A full row comes out as, for
        // example, Pen|3|2024-03-05T14:30:00|1.25.
        for (int number = 1; number <= 4; ++number) {
            std::string text;
            all->GetValueTextAt(&text, number, row);
            cells << QString::fromStdString(text);
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A host with a single table, handed out under ID 7. Other IDs give null, which is how a test gets
// a dialog without a table; the remaining overrides do nothing or return a neutral value.
class OneTableHost : public DatabasesHost {
public:
    explicit OneTableHost(std::shared_ptr<Database::DBTable> table) : table(std::move(table)) {}
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t id) override {
        return id == 7 ? table : nullptr;
    }
    bool Is3DMatchAll() const override { return false; }
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats>) override {}
    void onUpdateTableList() override {}
    void BindPane(DBQueryTreeView&) override {}
    BrowserTab* HostTab() override { return nullptr; }
    QStringList DataTypeNames() const override { return {}; }

private:
    std::shared_ptr<Database::DBTable> table;
};

}  // namespace

// One in-memory pod serves the whole class, while each test takes a new table from NewTable, so
// row counts start at 0. The tests work the dialog through its widgets' object names, then compare
// the fields, the status label and the stored rows. The clipboard belongs to the application and
// keeps its text between tests, so a test that pastes or loads sets it first.
class InsertTableRowsDlgTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Pod> pod;
    // Numbers the tables Entry1, Entry2 and so on. Data-driven tests run once per data row against
    // the same pod, so a fixed name would come up again and again.
    int made = 0;

    // With keyed set, Name becomes the primary key, and that is what makes the dialog's
    // constructor ask for the duplicate-key policy. The default leaves the key out, so the other
    // tests open without that question.
    std::shared_ptr<Database::DBTable> NewTable(bool keyed = false) {
        const std::string name = "Entry" + std::to_string(++made);
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(
            name,
            {Column(1, DataType::STRING, "Name", keyed ? ColumnConstraints::PrimaryKey : 0),
             Column(2, DataType::INTEGER, "Qty"), Column(3, DataType::DATETIME, "When"),
             Column(4, DataType::CURRENCY, "Price")},
            0, nullptr));
        // The key is stated twice, as a constraint on the column record and as the key column
        // number on the table. The null test lets a failed creation or cast reach the caller as a
        // null pointer.
        if (table && keyed) table->SetPrimaryKeyColumn(1);
        return table;
    }

private Q_SLOTS:
    void initTestCase() {
        pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        // The load reads the same clipboard the test sets.
        RegisterClipboardTextReader([](std::string* utf8) {
            *utf8 = QGuiApplication::clipboard()->text().toStdString();
            return true;
        });
    }
    void cleanupTestCase() {
        // Removes the lambda again so that it does not stay registered once these tests are over.
        RegisterClipboardTextReader(nullptr);
        pod.reset();
    }

    void columnRowsAndStartState() {
        // The driver has to exist before the dialog does, because the policy question is asked
        // inside the constructor. Its handler is empty since it is expected not to run.
        TypedModalDriver<DBAppendConflictsDlg> conflicts([](DBAppendConflictsDlg*) {});
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        QVERIFY(!conflicts.Ran());  // no primary key, no question
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Insert Table Rows"));
        QCOMPARE(FindRowsWidget<QGroupBox>(&dialog, "groupBox")->title(),
                 QStringLiteral("...or manually insert a new row into table:  \"Stock\""));
        const QStringList labels{"Name  (STRING)", "Qty  (INTEGER)", "When  (DATETIME)",
                                 "Price  (CURRENCY)"};
        // Every row has a calendar button, but only row 2, the DATETIME column, has it enabled.
        // The keep boxes start unchecked, so a first Clear Form would empty all rows.
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(FindRowsWidget<QLabel>(&dialog, QStringLiteral("label_column_%1").arg(row))->text(),
                     labels[row]);
            QCOMPARE(FindRowsWidget<QPushButton>(&dialog, QStringLiteral("pushButton_calendar_%1").arg(row))
                         ->isEnabled(),
                     row == 2);
            QVERIFY(!FindRowsWidget<QCheckBox>(&dialog, QStringLiteral("checkBox_keep_%1").arg(row))
                         ->isChecked());
        }
        QCOMPARE(FindRowsWidget<QLabel>(&dialog, "label_Status")->text(),
                 QStringLiteral("Current row count:  0"));
        QVERIFY(!FindRowsWidget<QPushButton>(&dialog, "undoAddButton")->isEnabled());
        QVERIFY(FindRowsWidget<QPushButton>(&dialog, "addButton")->isEnabled());
        // The code stored with each entry is not its position in the list: XLS sits at index 3
        // with code 6, and Raw at index 5 with code 1. Reordering the entries must keep name and
        // code paired.
        auto* formats = FindRowsWidget<QComboBox>(&dialog, "comboBox_format");
        QStringList names;
        QList<int> codes;
        for (int i = 0; i < formats->count(); ++i) {
            names << formats->itemText(i);
            codes << formats->itemData(i).toInt();
        }
        QCOMPARE(names, (QStringList{"CSV", "Json", "XML", "XLS", "XLSX", "Raw", "HTML"}));
        QCOMPARE(codes, (QList<int>{2, 3, 5, 6, 7, 1, 9}));
    }

    void openedThroughTheHost() {
        auto table = NewTable();
        OneTableHost host(table);
        InsertTableRowsDlg opened(&host, QStringLiteral("Stock"), 7);
        QVERIFY(FindRowsWidget<QLabel>(&opened, "label_column_3"));
        // Four columns give the rows 0 to 3, so a field numbered 4 would mean one row too many.
        QVERIFY(!opened.findChild<QLineEdit*>(QStringLiteral("lineEdit_field_4")));
        // The host returns null for ID 8. The dialog still opens, but without any field rows, and
        // its status label keeps the initial text through both button presses.
        InsertTableRowsDlg missing(&host, QStringLiteral("Gone"), 8);
        QVERIFY(!missing.findChild<QLineEdit*>(QStringLiteral("lineEdit_field_0")));
        PressRowsButton(&missing, "addButton");      // nothing to add to
        PressRowsButton(&missing, "autoAddButton");  // nor to load into
        QCOMPARE(FindRowsWidget<QLabel>(&missing, "label_Status")->text(), QStringLiteral("Status"));
    }

    void pasteSplitsTheClipboard_data() {
        QTest::addColumn<QString>("clipboard");
        // An empty separator stands for the default pair, comma and tab, as the "comma and tab"
        // row shows.
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("focus");  // -1: nothing focused yet; 9: the separator field
        QTest::addColumn<QStringList>("fields");
        // The comma inside the quotes is data and the quotes themselves are dropped, so three
        // fields come out and the fourth stays empty.
        QTest::newRow("quoted comma") << "a,\"b,c\",d"
                                      << "" << -1 << QStringList{"a", "b,c", "d", ""};
        QTest::newRow("quoted with ;") << "a;\"b;c\";d"
                                       << ";" << -1 << QStringList{"a", "b;c", "d", ""};
        // With quotes in the text only the first separator, the semicolon, divides it. The pieces
        // are a, then "x"|b, then c; the bar stays as data and the second piece loses its quotes,
        // giving x|b.
        QTest::newRow("quotes: only the first separator character")
            << "a;\"x\"|b;c"
            << ";|" << -1 << QStringList{"a", "x|b", "c", ""};
        QTest::newRow("comma and tab") << "a\tb,c"
                                       << "" << -1 << QStringList{"a", "b", "c", ""};
        // A separator that is given replaces both defaults. The text divides once, at the
        // semicolon, so the comma stays in the first field and the tab in the second.
        QTest::newRow("; stops the comma") << "a,b;c\td"
                                           << ";" << -1 << QStringList{"a,b", "c\td", "", ""};
        // This row and the next three use characters with a special meaning inside a regular
        // expression's bracket set: caret, hyphen, closing bracket and backslash. Each has to act
        // as a plain separator, alone and in pairs.
        QTest::newRow("caret") << "x^y^z"
                               << "^" << -1 << QStringList{"x", "y", "z", ""};
        QTest::newRow("hyphen") << "1-2-3"
                                << "-" << -1 << QStringList{"1", "2", "3", ""};
        QTest::newRow("caret and hyphen") << "a^b-c"
                                          << "^-" << -1 << QStringList{"a", "b", "c", ""};
        QTest::newRow("bracket and backslash") << "p]q\\r"
                                               << "]\\" << -1 << QStringList{"p", "q", "r", ""};
        // The CRLF line end leaves one empty piece between b and c, so c lands in row 3 and not in
        // row 2.
        QTest::newRow("two lines") << "a,b\r\nc"
                                   << "" << -1 << QStringList{"a", "b", "", "c"};
        // Filling starts at the focused row, so u, v and w go to rows 1 to 3. Row 0 is left alone,
        // and x is dropped because no row is left for it.
        QTest::newRow("from the focused field") << "u,v,w,x"
                                                << "" << 1 << QStringList{"", "u", "v", "w"};
        // When the focus is on a field that is not a column row, the paste fills nothing; it does
        // not fall back to row 0.
        QTest::newRow("focus outside the rows") << "u,v"
                                                << "" << 9 << QStringList{"", "", "", ""};
    }
    void pasteSplitsTheClipboard() {
        QFETCH(QString, clipboard);
        QFETCH(QString, separator);
        QFETCH(int, focus);
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        FindRowsWidget<QLineEdit>(&dialog, "lineEdit_separator")->setText(separator);
        // The value 9 must be tested before the general case. It would also pass focus >= 0, and
        // no row field carries that number.
        if (focus == 9)
            FocusOn(dialog, FindRowsWidget<QLineEdit>(&dialog, "lineEdit_separator"));
        else if (focus >= 0)
            FocusOn(dialog, Field(&dialog, focus));
        QApplication::clipboard()->setText(clipboard);
        PressRowsButton(&dialog, "pasteButton");
        QTEST(Fields(&dialog), "fields");
    }

    void undoPasteClearsBothPastes() {
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        QApplication::clipboard()->setText(QStringLiteral("a,b"));
        PressRowsButton(&dialog, "pasteButton");
        // The first paste had no focus and began at row 0. Focusing row 2 sends the second one to
        // rows 2 and 3, so the two do not overlap.
        FocusOn(dialog, Field(&dialog, 2));
        QApplication::clipboard()->setText(QStringLiteral("c,d"));
        PressRowsButton(&dialog, "pasteButton");
        QCOMPARE(Fields(&dialog), (QStringList{"a", "b", "c", "d"}));
        // One press takes back everything pasted so far, not just the latest paste.
        PressRowsButton(&dialog, "undoPasteButton");
        QCOMPARE(Fields(&dialog), (QStringList{"", "", "", ""}));
    }

    void replaceBlanksAndItsUndo() {
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        Field(&dialog, 0)->setText(QStringLiteral("x"));
        PressRowsButton(&dialog, "replaceBlanksButton");  // an empty replacement does nothing
        QCOMPARE(Fields(&dialog), (QStringList{"x", "", "", ""}));
        FindRowsWidget<QLineEdit>(&dialog, "lineEdit_replaceValue")->setText(QStringLiteral("0"));
        PressRowsButton(&dialog, "replaceBlanksButton");
        QCOMPARE(Fields(&dialog), (QStringList{"x", "0", "0", "0"}));
        // The undo empties the three fields the replacement filled. The x was there before, so it
        // is not part of the undo list and survives.
        PressRowsButton(&dialog, "undoReplaceButton");
        QCOMPARE(Fields(&dialog), (QStringList{"x", "", "", ""}));
    }

    void clearFormKeepsCheckedRows() {
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        // Each field gets its own row number as text, so the comparison after a clear shows which
        // rows were kept.
        for (int row = 0; row < 4; ++row) Field(&dialog, row)->setText(QString::number(row));
        FindRowsWidget<QCheckBox>(&dialog, "checkBox_keep_1")->setChecked(true);
        PressRowsButton(&dialog, "clearButton");
        QCOMPARE(Fields(&dialog), (QStringList{"", "1", "", ""}));
        // The first clear emptied three rows, so the form is filled again before the check-all
        // action is tried.
        for (int row = 0; row < 4; ++row) Field(&dialog, row)->setText(QString::number(row));
        FindRowsWidget<QAction>(&dialog, "actionCheck_all")->trigger();
        PressRowsButton(&dialog, "clearButton");
        QCOMPARE(Fields(&dialog), (QStringList{"0", "1", "2", "3"}));
        // Nothing needs refilling here: with all rows kept, the last clear left 0 to 3 in place.
        FindRowsWidget<QAction>(&dialog, "actionUncheck_all")->trigger();
        PressRowsButton(&dialog, "clearButton");
        QCOMPARE(Fields(&dialog), (QStringList{"", "", "", ""}));
    }

    void addStatusButtonsAndUndoAdd() {
        // No answers are scripted, because the test ends by checking that not one message box
        // appeared.
        BoxScript boxes;
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        auto* add = FindRowsWidget<QPushButton>(&dialog, "addButton");
        auto* undoAdd = FindRowsWidget<QPushButton>(&dialog, "undoAddButton");
        auto* status = FindRowsWidget<QLabel>(&dialog, "label_Status");
        const QStringList first{"Pen", "3", "2024-03-05T14:30:00", "1.25"};
        // Real key presses are needed here. Text set by code does not count as typing in Qt
        // (textEdited stays silent), and it is typing that empties the status and enables Add
        // again.
        for (int row = 0; row < 4; ++row) QTest::keyClicks(Field(&dialog, row), first[row]);
        QVERIFY(status->text().isEmpty());  // typing empties it
        add->click();
        QCOMPARE(table->RowCount(), uint64_t(1));
        QCOMPARE(
            status->text(),
            QStringLiteral("New row was added to table, new row count:  %L1\n(Add button will be "
                           "re-enabled when you modify a field.)")
                .arg(1));
        // Add goes off after a success, so a second click cannot store the same row twice; Undo
        // Add comes on with the first row to take back.
        QVERIFY(!add->isEnabled());
        QVERIFY(undoAdd->isEnabled());
        QCOMPARE(Rows(table), QStringList{"Pen|3|2024-03-05T14:30:00|1.25"});

        // Pasting does not enable Add again; typing one character does.
        QApplication::clipboard()->setText(QStringLiteral("Ink,7"));
        PressRowsButton(&dialog, "pasteButton");
        QVERIFY(!add->isEnabled());
        // Emptied first, so that the field holds 2 alone, whatever the previous Add left in it.
        // The clearing is done by code, so the key press after it is what enables Add.
        Field(&dialog, 3)->clear();
        QTest::keyClicks(Field(&dialog, 3), QStringLiteral("2"));
        QVERIFY(add->isEnabled());
        add->click();
        QCOMPARE(table->RowCount(), uint64_t(2));

        // Undo Add takes the newest row away, then the one before.
        undoAdd->click();
        QCOMPARE(Rows(table), QStringList{"Pen|3|2024-03-05T14:30:00|1.25"});
        QCOMPARE(status->text(),
                 QStringLiteral("New row was removed from the table, new row count:  %L1").arg(1));
        // One added row is still on the undo list, so the button stays enabled; it goes off only
        // when the second undo brings the count to 0.
        QVERIFY(undoAdd->isEnabled());
        undoAdd->click();
        QCOMPARE(table->RowCount(), uint64_t(0));
        QVERIFY(!undoAdd->isEnabled());
        QVERIFY(boxes.Seen().empty());
    }

    // Each row pairs a text its column type cannot read with the name of the column that the
    // message must quote.
    void fieldThatDoesNotReadIsRefused_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("column");
        QTest::newRow("letters in Qty") << 1 << "abc"
                                        << "Qty";
        QTest::newRow("not a moment") << 2 << "yesterday"
                                      << "When";
        QTest::newRow("not money") << 3 << "1.2.3"
                                   << "Price";
    }
    void fieldThatDoesNotReadIsRefused() {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, column);
        BoxScript boxes;
        // A refusal opens a modal box, which would hold up the test unless something answers it.
        boxes.AnswerAllWithFirstButton();
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        // Name gets a valid value so that the form is not empty and the other field is the only
        // one that can be refused.
        QTest::keyClicks(Field(&dialog, 0), QStringLiteral("Pen"));
        QTest::keyClicks(Field(&dialog, row), text);
        PressRowsButton(&dialog, "addButton");
        QCOMPARE(boxes.Titles(), QStringList{"Insert Table Rows"});
        QVERIFY2(boxes.Seen()[0].text.contains(QStringLiteral("\"%1\"").arg(column)),
                 qPrintable(boxes.Seen()[0].text));
        QVERIFY(boxes.Seen()[0].text.contains(text));
        // The good Name must not be stored by itself. The count and the rows read back are both
        // checked, so a refusal leaves no partial row behind.
        QCOMPARE(table->RowCount(), uint64_t(0));
        QVERIFY(Rows(table).isEmpty());
        QVERIFY(!FindRowsWidget<QPushButton>(&dialog, "undoAddButton")->isEnabled());
        // Unlike after a success, Add stays enabled, so the user can correct the field and try
        // again.
        QVERIFY(FindRowsWidget<QPushButton>(&dialog, "addButton")->isEnabled());
    }

    // The picked moment lands in the DATETIME row's field and reads back as typed.
    void datePickerFillsItsRow_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("field");
        QTest::newRow("accepted") << true << "2024-03-05T14:30:00";
        QTest::newRow("cancelled") << false << "";
    }
    void datePickerFillsItsRow() {
        QFETCH(bool, accept);
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        // The driver is set up before the click, because the calendar dialog is modal and the
        // click does not return until it closes.
        TypedModalDriver<CalendarPopupDlg> picker([&](CalendarPopupDlg* d) {
            d->Calendar()->setSelectedDate(QDate(2024, 3, 5));
            FindRowsWidget<QSpinBox>(d, "spinBox_hour")->setValue(14);
            FindRowsWidget<QSpinBox>(d, "spinBox_minute")->setValue(30);
            FindRowsWidget<QSpinBox>(d, "spinBox_second")->setValue(0);
            if (accept)
                d->accept();
            else
                d->reject();
        });
        PressRowsButton(&dialog, "pushButton_calendar_2");
        QVERIFY(picker.Done());
        QTEST(Field(&dialog, 2)->text(), "field");
        // The neighbouring Qty field must stay empty, which shows that the moment went to the row
        // of the pressed button.
        QCOMPARE(Fields(&dialog)[1], QString());
    }

    void emptyFormAddsNothing() {
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        // With all fields blank there is nothing to store: no row is added, and Undo Add gets
        // nothing to undo.
        PressRowsButton(&dialog, "addButton");
        QCOMPARE(table->RowCount(), uint64_t(0));
        QVERIFY(!FindRowsWidget<QPushButton>(&dialog, "undoAddButton")->isEnabled());
    }

    void keyedTableAsksThePolicyForAutoAdd() {
        auto table = NewTable(true);
        // Set up ahead of the constructor, which asks the question and waits for the answer.
        TypedModalDriver<DBAppendConflictsDlg> conflicts([](DBAppendConflictsDlg* d) {
            FindRowsWidget<QRadioButton>(d, "radioButton_incrementCounter")->setChecked(true);
            PressRowsButton(d, "okButton");
        });
        InsertTableRowsDlg dialog(table, QStringLiteral("Keyed"));
        QVERIFY(conflicts.Done());
        // Policy 2 stands for the increment-counter choice made in the driver. The counter column
        // is a table column number starting at 1; Name is column 1 and holds text, so Qty is 2.
        QCOMPARE(dialog.ConflictPolicy(), 2);
        QCOMPARE(dialog.CounterColumn(), 2);  // Qty, the first numeric column
    }

    void autoAddLoadsTheClipboard_data() {
        QTest::addColumn<int>("format");  // index in the list
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("error");
        QString csv;
        for (int i = 1; i <= 1000; ++i)
            csv += QStringLiteral("item%1,%1,2024-01-01T00:00:00,1.50\n").arg(i);
        QTest::newRow("1,000 CSV rows") << 0 << csv << 1000 << "";
        // The objects name only two of the four columns. Both rows still count as added, with When
        // and Price not given.
        QTest::newRow("JSON") << 1 << "[{\"Name\":\"a\",\"Qty\":1},{\"Name\":\"b\",\"Qty\":2}]" << 2
                              << "";
        QTest::newRow("XML refused")
            << 2 << "<rows><row>a</row></rows>" << 0 << "Importing XML files not yet supported";
    }
    void autoAddLoadsTheClipboard() {
        QFETCH(int, format);
        QFETCH(QString, clipboard);
        QFETCH(int, added);
        QFETCH(QString, error);
        BoxScript boxes;
        auto table = NewTable();
        InsertTableRowsDlg dialog(table, QStringLiteral("Stock"));
        QApplication::clipboard()->setText(clipboard);
        // The test's format is a position in the list, so 0 is CSV, 1 is Json and 2 is XML; the
        // dialog's own codes for them are 2, 3 and 5.
        FindRowsWidget<QComboBox>(&dialog, "comboBox_format")->setCurrentIndex(format);
        PressRowsButton(&dialog, "autoAddButton");
        QCOMPARE(table->RowCount(), uint64_t(added));
        // The table starts empty, so the rows added and the new total are the same number. %L
        // groups digits by locale, so 1000 reads 1,000 where the comma is the group sign.
        QString expected =
            QStringLiteral("%L1 rows added. New row count: %L2").arg(added).arg(added);
        // An error does not replace the counts: the refused XML shows the line with 0 rows added
        // and then the reason on a second line. It appears only in the label, so no box is
        // expected.
        if (!error.isEmpty()) expected += QLatin1Char('\n') + error;
        QCOMPARE(FindRowsWidget<QLabel>(&dialog, "label_Status")->text(), expected);
        QVERIFY(boxes.Seen().empty());
    }
};

VB_APP_TEST(InsertTableRowsDlgTest)
#include "InsertTableRowsDlgTest.moc"
