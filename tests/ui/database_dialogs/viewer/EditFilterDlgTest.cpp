// The filter-condition editor (column choice, strict reading on OK, lookups) and what the
// program registers of the viewer's dialogs.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "DictionaryFixture.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/VorletBrowser.h"
#include "engine/values/VorletKinds.h"
#include "import_export/drop_zones/CreateDropZoneDlg.h"
#include "program/Registration.h"
#include "ui/database_dialogs/viewer/EditFilterDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"

using FixtureTables::Column;

namespace {

// Looks the widget up by its Qt object name, through nested children too. A missing name gives
// null after the warning; callers use the result directly, so that warning is what tells which
// name was wrong.
template <typename T>
T* FindInFilter(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

// Sends a real left click instead of calling a slot, so the button has to be enabled and its
// dialog shown first. Asking for QAbstractButton lets one helper serve every kind of button, and
// the chooser and number format dialogs as well.
void PressInFilter(QWidget* dialog, const char* name) {
    QTest::mouseClick(FindInFilter<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// Three records, the first and the last with one column id.
std::vector<ColumnRecord> TwinColumns() {
    // The order matters: tests use the positions 0, 1 and 2 as combo box indexes. The twins differ
    // only in name, which is how a test can tell which of them was taken, and position 1 is the
    // only DATETIME.
    std::vector<ColumnRecord> columns{Column(7, DataType::INTEGER, "First"), Column(8, DataType::DATETIME, "When"),
                                      Column(7, DataType::INTEGER, "Later")};
    return columns;
}

// Builds a condition the way a stored one would look: column id and name from the record, and the
// literal parsed from text. Parsing uses the condition's own default date format, not the
// kDateFormat given to the dialogs.
FilterCondition On(const ColumnRecord& column, CompareOp op, const std::string& text) {
    FilterCondition condition;
    condition.columnId = column.Id();
    condition.columnName = column.Name();
    condition.op = static_cast<uint8_t>(op);
    condition.SetLiteralFromText(text, FilterCondition::kDefaultDateFormat);
    return condition;
}

const QString kDateFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss");

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Every
// run builds its own columns, condition and dialog, so rows do not depend on each other.
class EditFilterDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The later of two records with the condition's column id is chosen; none matching: the first.
    void choosesTheColumnOfTheCondition_data() {
        QTest::addColumn<quint64>("columnId");
        QTest::addColumn<int>("index");
        const auto columns = TwinColumns();
        // These ids come from a different TwinColumns() call than the list in the test body, so
        // the rows rely on Column() giving equal ids for equal arguments. The quint64 casts match
        // the declared column type, which Qt Test insists on.
        QTest::newRow("twins: the later") << quint64(columns[0].Id()) << 2;
        QTest::newRow("one match") << quint64(columns[1].Id()) << 1;
        QTest::newRow("none: the first") << quint64(Column(99, DataType::STRING, "x").Id()) << 0;
    }
    void choosesTheColumnOfTheCondition() {
        QFETCH(quint64, columnId);
        QFETCH(int, index);
        const auto columns = TwinColumns();
        FilterCondition condition;
        // Only the id and operator are set. The name is left out, so the name checked at the end
        // must have come from the chosen record.
        condition.columnId = columnId;
        condition.op = static_cast<uint8_t>(CompareOp::Equals);
        EditFilterDlg dialog(condition, nullptr, &columns, kDateFormat);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit filter"));
        auto* box = FindInFilter<QComboBox>(&dialog, "comboBox_filterColumns");
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), index);
        // The operator box lists its entries in CompareOp order, so the enum value serves as the
        // index. Other tests select operators the same way.
        QCOMPARE(FindInFilter<QComboBox>(&dialog, "comboBox_filterOperators")->currentIndex(), int(CompareOp::Equals));
        // The calendar button goes with the DATETIME column, which only the "one match" row
        // selects.
        QCOMPARE(FindInFilter<QAbstractButton>(&dialog, "pushButton_Calendar")->isEnabled(), index == 1);
        QVERIFY(!FindInFilter<QAbstractButton>(&dialog, "pushButton_DictionariesLookup")->isEnabled());
        dialog.show();
        // No value was ever entered, yet OK accepts: an empty literal is not refused, even on an
        // INTEGER column.
        PressInFilter(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(quint64(dialog.Condition().columnId), quint64(columns[size_t(index)].Id()));
        // The id cannot separate the twins, but the name can: for the first row it must be
        // "Later", not "First". In the last row both id and name move from the unknown column to
        // "First".
        QCOMPARE(dialog.Condition().columnName, columns[size_t(index)].Name());
    }

    // The dialog opens on the condition and hands back the edits only on OK.
    void okHandsBackCancelKeeps_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void okHandsBackCancelKeeps() {
        QFETCH(bool, accept);
        const auto columns = TwinColumns();
        // Operator, value and NOT flag all start different from what the driver enters, so each
        // final check can tell an edit from the original.
        FilterCondition condition = On(columns[2], CompareOp::GreaterThan, "5");
        condition.negate = 1;
        // Edit() does not return until its dialog closes, so the driver has to exist before the
        // call. A failing QVERIFY in here leaves only the lambda, skipping the button press.
        TypedModalDriver<EditFilterDlg> editor([&](EditFilterDlg* d) {
            QVERIFY(FindInFilter<QCheckBox>(d, "checkBox_Not")->isChecked());
            QCOMPARE(FindInFilter<QLineEdit>(d, "lineEdit_FilterValue")->text(), QStringLiteral("5"));
            FindInFilter<QCheckBox>(d, "checkBox_Not")->setChecked(false);
            FindInFilter<QComboBox>(d, "comboBox_filterOperators")->setCurrentIndex(int(CompareOp::LessThan));
            FindInFilter<QLineEdit>(d, "lineEdit_FilterValue")->setText(QStringLiteral("42"));
            PressInFilter(d, accept ? "okButton" : "cancelButton");
        });
        QCOMPARE(EditFilterDlg::Edit(nullptr, &condition, nullptr, columns, kDateFormat), accept);
        QVERIFY(editor.Done());
        Value literal;
        condition.LiteralValue(literal);
        // Read back from the condition as a typed value, so this also shows that the text "42" was
        // parsed as an integer.
        QCOMPARE(literal.ToInt64(), accept ? 42 : 5);
        QCOMPARE(condition.op, uint8_t(accept ? CompareOp::LessThan : CompareOp::GreaterThan));
        QCOMPARE(condition.negate, uint8_t(accept ? 0 : 1));
    }

    // OK reads the value strictly: a text that is no value of the column's type, or that the
    // condition cannot hold, keeps the dialog open with a box.
    void okRefusesTextsItCannotTake_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("not an INTEGER") << 0 << int(CompareOp::Equals) << "12abc" << "INTEGER";
        // The first two items are good integers and only "three" is not, so the list has to be
        // checked item by item.
        QTest::newRow("IN item") << 0 << int(CompareOp::In) << "1,2,three" << "INTEGER";
        QTest::newRow("not a DATETIME") << 1 << int(CompareOp::Equals) << "yesterday" << "DATETIME";
        // Any text is a valid STRING, so only the size can be at fault here: 120 characters
        // against the 95 bytes the message must name.
        QTest::newRow("too long") << 3 << int(CompareOp::Contains) << QString(120, QLatin1Char('z')) << "95 bytes";
    }
    void okRefusesTextsItCannotTake() {
        QFETCH(int, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QString, says);
        auto columns = TwinColumns();
        // Becomes index 3, the column picked by the "too long" row.
        columns.push_back(Column(9, DataType::STRING, "Name"));
        BoxScript boxes;
        // Set before OK is pressed, because the refusal opens a message box that would otherwise
        // wait for a user.
        boxes.AnswerAllWithFirstButton();
        EditFilterDlg dialog(FilterCondition(), nullptr, &columns, kDateFormat);
        dialog.show();
        FindInFilter<QComboBox>(&dialog, "comboBox_filterColumns")->setCurrentIndex(column);
        FindInFilter<QComboBox>(&dialog, "comboBox_filterOperators")->setCurrentIndex(op);
        // The text goes in last, so nothing the dialog does on a change of column or operator can
        // alter it.
        FindInFilter<QLineEdit>(&dialog, "lineEdit_FilterValue")->setText(text);
        PressInFilter(&dialog, "okButton");
        QVERIFY(dialog.isVisible());
        // Exactly one box per refusal; this check also guards the Seen()[0] reads below.
        QCOMPARE(int(boxes.Seen().size()), 1);
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Edit filter"));
        QVERIFY2(boxes.Seen()[0].text.contains(says), qPrintable(boxes.Seen()[0].text));
        // The dialog started from a default condition, so a count of zero shows that the refused
        // text left nothing behind.
        QCOMPARE(dialog.Condition().valueCount, uint8_t{0});
        PressInFilter(&dialog, "cancelButton");
        QVERIFY(!dialog.isVisible());
    }

    // An empty list leaves the box empty and the condition on its column.
    void emptyListKeepsTheColumn() {
        const std::vector<ColumnRecord> none;
        const ColumnRecord column = Column(5, DataType::STRING, "Kept");
        const FilterCondition condition = On(column, CompareOp::Equals, "x");
        EditFilterDlg dialog(condition, nullptr, &none, kDateFormat);
        QCOMPARE(FindInFilter<QComboBox>(&dialog, "comboBox_filterColumns")->count(), 0);
        dialog.show();
        PressInFilter(&dialog, "okButton");
        // With no record to fall back on, OK keeps the original id. A non-empty list without a
        // match would have replaced it with the first record's.
        QCOMPARE(quint64(dialog.Condition().columnId), quint64(column.Id()));
    }

    // Chosen dictionaries are appended as "DICT:" items; "IN" enables the lookup.
    void dictionariesAppended() {
        QTemporaryDir dir;
        auto pod = DictionaryFixture::FilePod(dir);
        QVERIFY(pod);
        QVERIFY(DictionaryFixture::MakeDictionary(*pod, VorletClasses::Public, "Fruit", DataType::STRING, {"pear"}));
        QVERIFY(DictionaryFixture::MakeDictionary(*pod, VorletClasses::Public, "Colours", DataType::STRING, {"red"}, 91));
        const std::vector<ColumnRecord> columns{Column(9, DataType::STRING, "Name")};
        // The lookup needs the "IN" operator, and the pod holds the dictionaries it offers.
        EditFilterDlg dialog(On(columns[0], CompareOp::In, "kiwi"), pod.get(), &columns, kDateFormat);
        auto* lookup = FindInFilter<QAbstractButton>(&dialog, "pushButton_DictionariesLookup");
        QVERIFY(lookup->isEnabled());
        // Chosen items are added to the existing text, so "kiwi" is removed to leave only the two
        // dictionary items to compare.
        FindInFilter<QLineEdit>(&dialog, "lineEdit_FilterValue")->clear();
        TypedModalDriver<ChooseVorletDlg> chooser([](ChooseVorletDlg* d) {
            for (int i = 0; i < d->List()->count(); ++i) d->List()->item(i)->setSelected(true);
            PressInFilter(d, "okButton");
        });
        QTest::mouseClick(lookup, Qt::LeftButton);
        QVERIFY(chooser.Done());
        const QString text = FindInFilter<QLineEdit>(&dialog, "lineEdit_FilterValue")->text();
        // Either order passes, since the test does not fix the order in which the chooser lists or
        // returns the dictionaries.
        QVERIFY2(text == QStringLiteral("DICT:Fruit,DICT:Colours") || text == QStringLiteral("DICT:Colours,DICT:Fruit"),
                 qPrintable(text));
        FindInFilter<QComboBox>(&dialog, "comboBox_filterOperators")->setCurrentIndex(int(CompareOp::Equals));
        // Pod and column are unchanged, so the operator alone switched the button off.
        QVERIFY(!lookup->isEnabled());
    }

    // After the program's registration: the filter editor, the number format dialog and the
    // values viewer are behind their hooks; the main window's number format action and the
    // drop-zone dialog's filter button open them.
    void theProgramRegistersTheViewerDialogs() {
        ShellFixture world;
        // Clears hooks left from earlier, so the checks below see only what
        // RegisterHigherFolders() sets.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        QVERIFY(Hooks().editFilter);
        QVERIFY(Hooks().numberFormatDialog);
        QVERIFY(Hooks().showValueRows);

        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QAction* action = window.Action(QStringLiteral("actionSetDefaultNumberFormat"));
        QVERIFY(action->isEnabled());
        TypedModalDriver<NumberFormatDlg> format([](NumberFormatDlg* d) {
            FindInFilter<QCheckBox>(d, "checkBox_useCommas")->setChecked(true);
            FindInFilter<QLineEdit>(d, "lineEdit_prefix")->setText(QStringLiteral("$"));
            PressInFilter(d, "okButton");
        });
        action->trigger();
        QVERIFY(format.Done());
        // The values typed in the dialog must arrive in the window's own default format, which
        // shows the action applies the result as well as opening the dialog.
        QCOMPARE(window.defaultNumberFormat.grouping, uint8_t{1});
        QCOMPARE(window.defaultNumberFormat.prefix, std::string("$"));

        auto pod = FixtureTables::MemoryPod(20000);
        QVERIFY(pod);
        CreateDropZoneDlg zone(pod.get(), nullptr, nullptr);
        zone.show();
        auto* edit = FindInFilter<QAbstractButton>(&zone, "pushButton_EditFilter");
        QVERIFY(edit->isEnabled());
        // Cancel is enough: the point is that the button reaches the editor through the hook,
        // which Done() confirms.
        TypedModalDriver<EditFilterDlg> editor([](EditFilterDlg* d) { PressInFilter(d, "cancelButton"); });
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(editor.Done());
    }
};

// The test class is defined in a .cpp file, so its generated meta-object code has to be included
// here, after the class.
VB_APP_TEST(EditFilterDlgTest)
#include "EditFilterDlgTest.moc"
