// The column editor as its callers use it: a new column's defaults, names and texts cut as
// the record stores them, the default value refused rather than cut, constraint boxes to
// bits and back, the dictionary checks, the formula controls, and a new column copied from
// another one under a WHERE condition read in the WHERE column's type.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "DefinitionWorld.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/ChooseVorletDlg.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/StoredBytes.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"

using namespace DefinitionWorld;

namespace {

using Columns = std::vector<std::pair<ColumnId, QString>>;

// Builds a column record through the shared fixture. With the constraint argument left out, the
// column carries no constraint bits at all.
ColumnRecord Record(uint32_t number, DataType type, const std::string& name, uint8_t constraints = 0) {
    return FixtureTables::Column(number, type, name, constraints);
}

// Appends the whole text each time, so the euro sign repeated 16 times is 16 characters but 48
// bytes in UTF-8. A count of zero or less gives an empty string.
QString Repeat(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Opens the dialog the way a caller adding a column does: a blank record, with false as the
// argument that Editor() passes as true. A null pod is enough for tests that look up no dictionary
// and copy no data.
std::unique_ptr<EditColumnDlg> NewColumnEditor(Pod* pod, bool copying = false, const Columns& columns = {},
                                               const std::vector<int32_t>& numeric = {}) {
    return std::make_unique<EditColumnDlg>(pod, columns, numeric, TypeNames(), ColumnRecord(), false, copying);
}

// Opens the dialog on an existing record. Copying is fixed at false here, so tests of the copy
// controls must go through NewColumnEditor().
std::unique_ptr<EditColumnDlg> Editor(Pod* pod, const ColumnRecord& record, const Columns& columns = {},
                                      const std::vector<int32_t>& numeric = {}) {
    return std::make_unique<EditColumnDlg>(pod, columns, numeric, TypeNames(), record, true, false);
}

// Picks the type by its displayed text, which makes the combo box signal the change so that the
// dialog can react. findText() gives -1 for an unknown name, and that would clear the selection
// without failing here, so the text must match an entry exactly.
void SetType(EditColumnDlg& dialog, const char* type) {
    auto* types = Child<QComboBox>(&dialog, "comboBox_dataTypes");
    types->setCurrentIndex(types->findText(QLatin1String(type)));
}

// sizeof is taken on the record's own array, so the read is bounded by the field even when the
// text fills it. The same holds for Default().
std::string Formula(const ColumnRecord& r) { return LoadFixedText(r.formula, sizeof(r.formula)); }
std::string Default(const ColumnRecord& r) { return LoadFixedText(r.defaultValue, sizeof(r.defaultValue)); }

}  // namespace

// Qt Test runs the private slots as tests, feeding a slot from the one of the same name ending in
// _data. The dialogs are driven through the object names of their child widgets, so renaming a
// widget in the form breaks these tests. A box or nested dialog opens while a button press is
// still running, so its answer has to be prepared before the press.
class EditColumnDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newColumnStartsEmpty() {
        auto dialog = NewColumnEditor(nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Column"));
        QVERIFY(Child<QLineEdit>(dialog.get(), "columnNameLineEdit")->text().isEmpty());
        QCOMPARE(Child<QComboBox>(dialog.get(), "comboBox_dataTypes")->currentText(), QStringLiteral("STRING"));
        QCOMPARE(Child<QComboBox>(dialog.get(), "comboBox_dataTypes")->maxVisibleItems(), 15);
        // The type starts as STRING, and the formula controls follow the type, so they must all be
        // off here.
        for (const char* name : {"label_formula", "lineEdit_formula", "comboBox_formulaColumn", "pushButton_addColumn"})
            QVERIFY2(!Child<QWidget>(dialog.get(), name)->isEnabled(), name);
        for (const char* name :
             {"checkBox_primaryKey", "checkBox_notNull", "checkBox_unique", "checkBox_check", "checkBox_foreignKey",
              "checkBox_dictionary"})
            QVERIFY2(!Child<QCheckBox>(dialog.get(), name)->isChecked(), name);
        QVERIFY(!Child<QGroupBox>(dialog.get(), "groupBox_copyData")->isEnabled());
        // The limit counts characters, not bytes. 49 euro signs would pass it and still need 147
        // bytes, so the dialog also has to check the encoded length when OK is pressed.
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_defaultValue")->maxLength(), 49);

        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        Press(dialog.get(), "okButton");
        // A dialog that was never finished also reports Rejected, so this line alone does not show
        // that OK was refused. The single recorded box below does.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Insert Table Definition Column"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Column name is empty."));
    }

    // Names cut at the record's 49 bytes on a character boundary; the request keeps all.
    void namesAreCutAsStoredAndDefaultsRefused() {
        // One character on screen but three bytes in UTF-8, so limits counted in characters and
        // limits counted in bytes give different results.
        const QString euro = QString::fromUtf8("\xE2\x82\xAC");
        auto dialog = NewColumnEditor(nullptr);
        // 30 signs take 90 bytes, far more than the record's name field holds.
        Child<QLineEdit>(dialog.get(), "columnNameLineEdit")->setText(Repeat(euro, 30));
        // 17 signs pass the 49 character limit of the line edit but need 51 bytes, so the refusal
        // has to come from the byte check at OK.
        Child<QLineEdit>(dialog.get(), "lineEdit_defaultValue")->setText(Repeat(euro, 17));
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(dialog.get(), "okButton");
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Seen().size(), size_t{1});
            QVERIFY2(boxes.Seen()[0].text.contains(QStringLiteral("Default Value")), qPrintable(boxes.Seen()[0].text));
            // The typed name was acceptable, yet the record is still blank: a refused OK must not
            // leave part of the input in it.
            QCOMPARE(dialog->GetColumnRecord().Name(), std::string());
        }
        // 16 signs take 48 bytes, which fits. The dialog is the same one, so a refusal must leave
        // it usable.
        Child<QLineEdit>(dialog.get(), "lineEdit_defaultValue")->setText(Repeat(euro, 16));
        Press(dialog.get(), "okButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // 49 bytes hold 16 whole signs (48 bytes), and the one byte left over cannot hold a part
        // of the 17th.
        QCOMPARE(QString::fromStdString(dialog->GetColumnRecord().Name()), Repeat(euro, 16));
        // The spec carries the name apart from its record, so the full 90 bytes survive here.
        QCOMPARE(QString::fromStdString(dialog->GetNewColumnSpec().name), Repeat(euro, 30));
        QCOMPARE(QString::fromStdString(Default(dialog->GetColumnRecord())), Repeat(euro, 16));

        // A formula stops at 79 bytes, whole characters only.
        auto formula = NewColumnEditor(nullptr);
        Child<QLineEdit>(formula.get(), "columnNameLineEdit")->setText(QStringLiteral("F"));
        SetType(*formula, "FORMULA");
        Child<QLineEdit>(formula.get(), "lineEdit_formula")->setText(Repeat(euro, 30));
        Press(formula.get(), "okButton");
        // 26 signs take 78 bytes and a 27th would need 81. The formula is cut and OK still goes
        // through, unlike the default value, which is refused when too long.
        QCOMPARE(QString::fromStdString(Formula(formula->GetColumnRecord())), Repeat(euro, 26));
    }

    // An empty line edit has to overwrite the text already in the record. If OK skipped empty
    // input, "Oslo" would come back.
    void clearingTheDefaultValueRemovesIt() {
        ColumnRecord record = Record(4, DataType::STRING, "City");
        StoreFixedText(record.defaultValue, sizeof(record.defaultValue), "Oslo");
        auto dialog = Editor(nullptr, record);
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_defaultValue")->text(), QStringLiteral("Oslo"));
        Child<QLineEdit>(dialog.get(), "lineEdit_defaultValue")->clear();
        Press(dialog.get(), "okButton");
        QCOMPARE(Default(dialog->GetColumnRecord()), std::string());
        // The number identifies the column being edited, so OK must hand it back unchanged.
        QCOMPARE(dialog->GetColumnRecord().number, 4u);
    }

    // Each row gives the boxes to tick, the bits OK should store and the boxes shown when the
    // record is opened again. Not null is 1, unique 2, check 4 and foreign key 8. Primary key has
    // no bit of its own: it is 1 and 2 together.
    void constraintBoxesRoundTrip_data() {
        QTest::addColumn<QString>("ticked");  // of P(rimary key), N(ot null), U(nique), C(heck), F(oreign key)
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("reopened");
        QTest::newRow("none") << "" << 0 << "";
        QTest::newRow("not null") << "N" << 1 << "N";
        QTest::newRow("unique") << "U" << 2 << "U";
        // 1 | 2 = 3, the same value as a primary key. The record cannot tell the two apart, so the
        // boxes come back as primary key alone, with not null and unique unticked.
        QTest::newRow("not null and unique") << "NU" << 3 << "P";
        QTest::newRow("primary key") << "P" << 3 << "P";
        QTest::newRow("check") << "C" << 4 << "C";
        QTest::newRow("foreign key") << "F" << 8 << "F";
        QTest::newRow("unique, foreign key") << "UF" << 10 << "UF";
        QTest::newRow("check, foreign key") << "CF" << 12 << "CF";
        // 3 | 4 | 8 = 15. Not null and unique add nothing to the primary key's bits and are not
        // shown beside it afterwards.
        QTest::newRow("all") << "PNUCF" << 15 << "PCF";
    }
    void constraintBoxesRoundTrip() {
        QFETCH(QString, ticked);
        QFETCH(int, bits);
        QFETCH(QString, reopened);
        // Ties the letters of the data rows to the check boxes. A letter missing from this list
        // would be ignored in silence.
        const std::pair<QChar, const char*> boxes[] = {{'P', "checkBox_primaryKey"},
                                                       {'N', "checkBox_notNull"},
                                                       {'U', "checkBox_unique"},
                                                       {'C', "checkBox_check"},
                                                       {'F', "checkBox_foreignKey"}};
        auto dialog = NewColumnEditor(nullptr);
        Child<QLineEdit>(dialog.get(), "columnNameLineEdit")->setText(QStringLiteral("Id"));
        for (const auto& box : boxes) Child<QCheckBox>(dialog.get(), box.second)->setChecked(ticked.contains(box.first));
        Press(dialog.get(), "okButton");
        QCOMPARE(int(dialog->GetColumnRecord().constraints), bits);
        // The request for a new column holds a record of its own, and it must carry the same bits
        // as the dialog's record.
        QCOMPARE(int(dialog->GetNewColumnSpec().record.constraints), bits);

        // The second dialog sees nothing but the stored bits. The loop compares all five boxes, so
        // one that is ticked by mistake fails as well as one that is missing.
        auto again = Editor(nullptr, dialog->GetColumnRecord());
        for (const auto& box : boxes)
            QVERIFY2(Child<QCheckBox>(again.get(), box.second)->isChecked() == reopened.contains(box.first), box.second);
    }

    void dictionaryIsChosenAndChecked() {
        FilePod pod;
        QVERIFY(pod);
        const VorletID names = MakeDictionary(*pod.get(), "Names", DataType::STRING, 0x71);
        const VorletID numbers = MakeDictionary(*pod.get(), "Numbers", DataType::INTEGER, 0x72);
        // Created and then removed, so the id is one the pod really gave out but can no longer
        // resolve.
        const VorletID gone = MakeDictionary(*pod.get(), "", DataType::STRING, 0x73);
        QVERIFY(names && numbers && gone);
        QVERIFY(pod->RemoveVorlet(pod->GetVorlet(gone, 0, 0)));

        // Checked without a choice.
        auto unchosen = NewColumnEditor(pod.get());
        Child<QLineEdit>(unchosen.get(), "columnNameLineEdit")->setText(QStringLiteral("Name"));
        Child<QCheckBox>(unchosen.get(), "checkBox_dictionary")->setChecked(true);
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(unchosen.get(), "okButton");
            QCOMPARE(unchosen->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Dictionary")});
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("A dictionary was not specified."));
        }

        // Deleted from the pod: named "<Not Found>" and refused.
        ColumnRecord record = Record(2, DataType::STRING, "Name");
        // The check box follows the id in the record, not whether the dictionary can be found, so
        // it is ticked even for a removed one.
        record.valuesSourceId = gone;
        auto deleted = Editor(pod.get(), record);
        QVERIFY(Child<QCheckBox>(deleted.get(), "checkBox_dictionary")->isChecked());
        QCOMPARE(Child<QLineEdit>(deleted.get(), "lineEdit_dictionaryName")->text(), QStringLiteral("<Not Found>"));
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(deleted.get(), "okButton");
            QCOMPARE(deleted->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("The specified dictionary was not found."));
        }

        // Of another value type.
        record.valuesSourceId = numbers;
        auto mismatch = Editor(pod.get(), record);
        QCOMPARE(Child<QLineEdit>(mismatch.get(), "lineEdit_dictionaryName")->text(), QStringLiteral("Numbers"));
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(mismatch.get(), "okButton");
            QCOMPARE(mismatch->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Dictionary mismatch")});
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("The value type of the specified dictionary is different "
                                                          "than the value type of this column."));
        }

        // Chosen through the picker, then kept; unticking forgets it.
        TypedModalDriver<ChooseVorletDlg> pick([](ChooseVorletDlg* chooser) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose Dictionary:"));
            QList<QListWidgetItem*> found = chooser->List()->findItems(QStringLiteral("Names"), Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            found[0]->setSelected(true);
            chooser->accept();
        });
        // Uses the dialog whose OK was just refused, which shows that the user can correct the
        // choice without starting again.
        Press(mismatch.get(), "pushButton_findDictionary");
        QVERIFY(pick.Done());
        QCOMPARE(Child<QLineEdit>(mismatch.get(), "lineEdit_dictionaryName")->text(), QStringLiteral("Names"));
        Press(mismatch.get(), "okButton");
        QCOMPARE(mismatch->result(), int(QDialog::Accepted));
        // The picker's choice replaces the id of "Numbers", and "Names" holds STRING values like
        // the column, so OK now passes.
        QCOMPARE(mismatch->GetColumnRecord().valuesSourceId, names);

        // Opens the record that was just accepted, so a dictionary is set before the box is
        // unticked. The name goes at once, and OK then stores 0, the id that stands for no
        // dictionary.
        auto untick = Editor(pod.get(), mismatch->GetColumnRecord());
        Child<QCheckBox>(untick.get(), "checkBox_dictionary")->setChecked(false);
        QVERIFY(Child<QLineEdit>(untick.get(), "lineEdit_dictionaryName")->text().isEmpty());
        Press(untick.get(), "okButton");
        QCOMPARE(untick->GetColumnRecord().valuesSourceId, VorletID{0});
    }

    void formulaControlsFollowTheType() {
        ColumnRecord record = Record(3, DataType::FORMULA, "Total");
        StoreFixedText(record.formula, sizeof(record.formula), "1 + ");
        // Both columns are offered to the dialog, but the list of numeric columns passed below
        // holds just number 2. The formula combo box therefore has one entry, "amount".
        const Columns columns{{Record(1, DataType::STRING, "name").Id(), QStringLiteral("name")},
                              {Record(2, DataType::CURRENCY, "amount").Id(), QStringLiteral("amount")}};
        auto dialog = Editor(nullptr, record, columns, {2});
        auto* formula = Child<QLineEdit>(dialog.get(), "lineEdit_formula");
        QVERIFY(formula->isEnabled());
        QCOMPARE(formula->text(), QStringLiteral("1 + "));
        QCOMPARE(Child<QComboBox>(dialog.get(), "comboBox_formulaColumn")->count(), 1);
        // The button inserts at the cursor, so the position is set explicitly rather than left to
        // wherever setText() put it.
        formula->setCursorPosition(formula->text().size());
        Press(dialog.get(), "pushButton_addColumn");
        QCOMPARE(formula->text(), QStringLiteral("1 + (amount)"));
        // Inserting at the front as well shows that the name goes in at the cursor and is not
        // simply appended. The parentheses come with the name each time.
        formula->setCursorPosition(0);
        Press(dialog.get(), "pushButton_addColumn");
        QCOMPARE(formula->text(), QStringLiteral("(amount)1 + (amount)"));

        // A fresh dialog on the same record, whose formula is still "1 + " because the first
        // dialog was never accepted.
        auto retyped = Editor(nullptr, record, columns, {2});
        SetType(*retyped, "INTEGER");
        QVERIFY(!Child<QLineEdit>(retyped.get(), "lineEdit_formula")->isEnabled());
        Press(retyped.get(), "okButton");
        QCOMPARE(retyped->GetColumnRecord().dataType, uint8_t(DataType::INTEGER));
        // Changing the type disables the formula field but does not erase its text, so the old
        // formula stays in the record of what is now an INTEGER column.
        QCOMPARE(Formula(retyped->GetColumnRecord()), std::string("1 + "));

        auto empty = NewColumnEditor(nullptr);
        Child<QLineEdit>(empty.get(), "columnNameLineEdit")->setText(QStringLiteral("F"));
        SetType(*empty, "FORMULA");
        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        Press(empty.get(), "okButton");
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("A formula must be specified."));
    }

    // Qty is compared as a number: row 10 qualifies, which a text comparison with "5" misses.
    void copiedColumnTakesOnlyRowsMeetingTheWhere() {
        std::unique_ptr<Pod> pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        const std::vector<ColumnRecord> columns{Record(1, DataType::STRING, "City"), Record(2, DataType::INTEGER, "Qty")};
        // Fills ten rows, numbered from 1, with matching cells: row 7 holds the city "c7" and the
        // quantity 7. The copied texts below therefore tell which rows met the condition.
        auto table = FixtureTables::MakeTable(*pod, "Stock", columns, 10,
                                              [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                                                  cells->emplace_back(1, Value::FromText("c" + std::to_string(row),
                                                                                         DataType::STRING));
                                                  cells->emplace_back(2, Value::FromInt64(static_cast<int64_t>(row),
                                                                                          DataType::INTEGER));
                                              });
        QVERIFY(table);
        const Columns offered{{columns[0].Id(), QStringLiteral("City")}, {columns[1].Id(), QStringLiteral("Qty")}};
        // Copying is on, and the offered columns come in a fixed order: index 0 is City, index 1
        // is Qty.
        auto dialog = NewColumnEditor(pod.get(), true, offered, {2});
        QVERIFY(Child<QGroupBox>(dialog.get(), "groupBox_copyData")->isEnabled());
        QCOMPARE(Child<QComboBox>(dialog.get(), "comboBox_CompareOp")->count(), 18);
        Child<QLineEdit>(dialog.get(), "columnNameLineEdit")->setText(QStringLiteral("Big City"));
        Child<QGroupBox>(dialog.get(), "groupBox_copyData")->setChecked(true);
        // setChecked() emits toggled() but not clicked(), so the click handler is called by hand,
        // as a real click on the group box would do.
        dialog->OnCopyDataClicked(true);
        QVERIFY(!Child<QLineEdit>(dialog.get(), "lineEdit_WhereValue")->isEnabled());
        Child<QCheckBox>(dialog.get(), "checkBox_Where")->setChecked(true);
        QVERIFY(Child<QLineEdit>(dialog.get(), "lineEdit_WhereValue")->isEnabled());
        // Index 1 is Qty. The source column is left at its first entry, City, so values are copied
        // from one column and tested on another.
        Child<QComboBox>(dialog.get(), "comboBox_WhereColumn")->setCurrentIndex(1);
        auto* op = Child<QComboBox>(dialog.get(), "comboBox_CompareOp");
        op->setCurrentIndex(op->findText(QStringLiteral("Greater than")));

        // Not a number: refused in the WHERE column's type.
        Child<QLineEdit>(dialog.get(), "lineEdit_WhereValue")->setText(QStringLiteral("five"));
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(dialog.get(), "okButton");
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Seen().size(), size_t{1});
            QVERIFY2(boxes.Seen()[0].text.contains(QStringLiteral("five")), qPrintable(boxes.Seen()[0].text));
        }
        // Corrects the value in the same dialog, which must accept it after the refusal.
        Child<QLineEdit>(dialog.get(), "lineEdit_WhereValue")->setText(QStringLiteral("5"));
        Press(dialog.get(), "okButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        NewColumnSpec spec = dialog->GetNewColumnSpec();
        // The spec holds column numbers, not positions in the combo boxes: index 0 became column
        // 1, and for the condition index 1 became column 2.
        QCOMPARE(spec.sourceColumn, 1);
        QCOMPARE(spec.condition.columnNumber, 2);

        // The dialog only describes the new column. The copying happens when the table adds it,
        // and 0 would mean that it was not added.
        const int32_t added = table->AddColumn(spec);
        QVERIFY(added != 0);
        TagColumn* column = table->FindColumn(static_cast<uint32_t>(added));
        QVERIFY(column);
        std::vector<std::unique_ptr<Value>> values;
        column->GetValues(&values, true, nullptr, nullptr);
        // A set makes the check independent of row order, but it would also hide a value copied
        // twice. Rows 1 to 5 must contribute nothing, not even an empty text, since that would
        // show up as an extra entry.
        std::set<std::string> texts;
        for (const auto& v : values) texts.insert(v->Text());
        QCOMPARE(texts, (std::set<std::string>{"c10", "c6", "c7", "c8", "c9"}));
    }

    void copyingWithoutWhereKeepsTheDefaultCondition() {
        const Columns offered{{Record(1, DataType::STRING, "City").Id(), QStringLiteral("City")},
                              {Record(2, DataType::INTEGER, "Qty").Id(), QStringLiteral("Qty")}};
        // Copying is offered, but the group box stays unticked. The source column must then be 0,
        // meaning none, although the combo box has entries.
        auto unchecked = NewColumnEditor(nullptr, true, offered);
        Child<QLineEdit>(unchecked.get(), "columnNameLineEdit")->setText(QStringLiteral("N"));
        Press(unchecked.get(), "okButton");
        QCOMPARE(unchecked->GetNewColumnSpec().sourceColumn, 0);
        QCOMPARE(unchecked->GetNewColumnSpec().condition.columnNumber, 0);

        auto noWhere = NewColumnEditor(nullptr, true, offered);
        Child<QLineEdit>(noWhere.get(), "columnNameLineEdit")->setText(QStringLiteral("N"));
        Child<QGroupBox>(noWhere.get(), "groupBox_copyData")->setChecked(true);
        // Index 1 is Qty, which is column number 2. WHERE is left unticked, so the condition must
        // keep column 0 and operator 0 and not pick up the combo boxes' current entries.
        Child<QComboBox>(noWhere.get(), "comboBox_sourceColumn")->setCurrentIndex(1);
        Press(noWhere.get(), "okButton");
        QCOMPARE(noWhere->GetNewColumnSpec().sourceColumn, 2);
        QCOMPARE(noWhere->GetNewColumnSpec().condition.columnNumber, 0);
        QCOMPARE(int(noWhere->GetNewColumnSpec().condition.op), 0);
    }
};

// The class is declared in this .cpp, so the moc output has to be included below it. Without that,
// its meta-object would be undefined at link time.
VB_APP_TEST(EditColumnDlgTest)
#include "EditColumnDlgTest.moc"
