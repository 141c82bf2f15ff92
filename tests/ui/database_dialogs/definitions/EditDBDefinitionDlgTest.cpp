// The definition editor driven as a user would: inserting, moving, deleting, retyping and
// prefixing columns, the partition list and row limit, the constraint cell, the size class
// through a file pod, OK's refusals that leave a stored definition as it was, and the
// review of a CSV-made definition cancelled part way.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "DefinitionWorld.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/GetStringDlg.h"
#include "engine/database/TableDefinition.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/EditDataTypeDlg.h"

using namespace DefinitionWorld;
using Database::TableDefinition;

namespace {

// The index in this list is the stored size class: Large is 0, Tiny 1, Small 2, Medium 3, Huge 4
// and Enormous 5. Sorting the names by size would break the tests that use the index as the class.
const char* const kRadios[] = {"radioButton_TableType_Large", "radioButton_TableType_Tiny",
                               "radioButton_TableType_Small", "radioButton_TableType_Medium",
                               "radioButton_TableType_Huge",  "radioButton_TableType_Enormous"};

// The name comes before the constraints and the type comes last, so the common case, a plain
// STRING column, needs just a number and a name.
ColumnRecord Record(uint32_t number, const std::string& name, uint8_t constraints = 0,
                    DataType type = DataType::STRING) {
    return FixtureTables::Column(number, type, name, constraints);
}

// A definition in memory of these columns, numbered 1..n unless numbers are given.
std::unique_ptr<TableDefinition> Definition(const QStringList& names, std::vector<uint32_t> numbers = {}) {
    // A column that cannot be added, such as one with a repeated name, makes the result null. The
    // tests use the result without checking it, so the names passed in must be distinct.
    auto definition = std::make_unique<TableDefinition>("Orders");
    for (int i = 0; i < names.size(); ++i) {
        // When numbers are given there must be one for each name, because the index is not
        // checked. {"A", "B"} with {7, 3} gives A number 7 and B number 3.
        const uint32_t number = numbers.empty() ? static_cast<uint32_t>(i + 1) : numbers[static_cast<size_t>(i)];
        if (!definition->AddColumn(Record(number, names[i].toStdString()), 0xFFFF)) return nullptr;
    }
    return definition;
}

// A null definition makes the dialog create one. Otherwise it works on the caller's object through
// the pointer, so that object must outlive the dialog. With review set, the column editors open
// inside this constructor, so their drivers must exist before the call.
std::unique_ptr<EditDBDefinitionDlg> Editor(Pod* pod, TableDefinition* definition, bool review = false) {
    return std::make_unique<EditDBDefinitionDlg>(pod, TypeNames(), definition, review);
}

// One top-level row for each column of the definition. Cell 0 holds the name, cell 1 the data type
// and cell 2 the constraint text.
QTreeWidget* Tree(QObject* dialog) { return Child<QTreeWidget>(dialog, "treeWidget_Columns"); }

// Reads what the dialog shows, from top to bottom. SavedNames() reads the definition itself, which
// is compared with the rows after OK.
QStringList RowNames(QObject* dialog) {
    QStringList names;
    QTreeWidget* tree = Tree(dialog);
    for (int r = 0; r < tree->topLevelItemCount(); ++r) names.append(tree->topLevelItem(r)->text(0));
    return names;
}

// The names come in row order, whatever order the rows were selected in.
QStringList SelectedNames(QObject* dialog) {
    QStringList names;
    QTreeWidget* tree = Tree(dialog);
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
        if (tree->topLevelItem(r)->isSelected()) names.append(tree->topLevelItem(r)->text(0));
    return names;
}

// Selects the rows in the order given.
void Select(QObject* dialog, const QList<int>& rows) {
    // Clears the old selection first, so the rows given are the whole selection. This does not
    // move the current row, which is what the insert buttons go by; tests that insert set it
    // themselves.
    QTreeWidget* tree = Tree(dialog);
    tree->clearSelection();
    for (int r : rows) tree->topLevelItem(r)->setSelected(true);
}

// Reads the records held by the definition, in the order it returns them, so it shows the effect
// of OK and not the dialog's unsaved rows.
QStringList SavedNames(const TableDefinition& definition) {
    std::vector<ColumnRecord> columns;
    definition.GetColumns(&columns);
    QStringList names;
    for (const ColumnRecord& c : columns) names.append(QString::fromStdString(c.Name()));
    return names;
}

std::vector<uint32_t> SavedNumbers(const TableDefinition& definition) {
    std::vector<ColumnRecord> columns;
    definition.GetColumns(&columns);
    std::vector<uint32_t> numbers;
    for (const ColumnRecord& c : columns) numbers.push_back(c.number);
    return numbers;
}

// The numbers a saved definition must have after OK: OneToN(3) is 1, 2, 3.
std::vector<uint32_t> OneToN(size_t n) {
    std::vector<uint32_t> numbers;
    for (uint32_t i = 1; i <= n; ++i) numbers.push_back(i);
    return numbers;
}

// Presses the button that opens a column editor and, in it, names the column and OKs it.
bool AddThroughEditor(QObject* dialog, const char* button, const QString& name) {
    // The driver must exist before the press, because the editor is modal and Press() returns
    // after it has closed. A true result says that the editor was handled, not that the column was
    // added: the definition dialog may still refuse the name.
    TypedModalDriver<EditColumnDlg> driver([name](EditColumnDlg* editor) {
        Child<QLineEdit>(editor, "columnNameLineEdit")->setText(name);
        Press(editor, "okButton");
    });
    Press(dialog, button);
    return driver.Done();
}

// Double-clicks the row and, in the column editor, runs the step.
bool EditRow(QObject* dialog, int row, std::function<void(EditColumnDlg*)> step) {
    // The step is moved into the driver, which has to be in place before the signal opens the
    // editor.
    TypedModalDriver<EditColumnDlg> driver(std::move(step));
    QTreeWidget* tree = Tree(dialog);
    // Emits the tree's signal directly instead of simulating mouse events, so the row needs no
    // visible position on screen.
    Q_EMIT tree->itemDoubleClicked(tree->topLevelItem(row), 0);
    return driver.Ran();
}

}  // namespace

// Each test builds its own definition and dialog and presses the dialog's buttons by object name.
// Checks on the rows show the state while editing, and checks on the definition show what OK
// wrote. Nested editors and message boxes open during a press or during construction, so drivers
// and answers are set up first.
class EditDBDefinitionDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsADefinitionFromScratch() {
        // With neither a pod nor a definition, the dialog has to make its own and hand it over at
        // the end.
        auto dialog = Editor(nullptr, nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Table Definition"));
        QVERIFY(Child<QRadioButton>(dialog.get(), "radioButton_TableType_Large")->isChecked());
        QVERIFY(!Child<QCheckBox>(dialog.get(), "checkBox_Partition")->isChecked());
        // These buttons act on an existing row, so they are off while the list is empty. Inserting
        // after must stay on, or the first column could never be added.
        for (const char* name : {"insertBeforeButton", "changeTypeButton", "editButton", "deleteButton",
                                 "moveUpButton", "moveDownButton"})
            QVERIFY2(!Child<QPushButton>(dialog.get(), name)->isEnabled(), name);
        QVERIFY(Child<QPushButton>(dialog.get(), "insertAfterButton")->isEnabled());
        QVERIFY(Child<QPushButton>(dialog.get(), "pushButton_prefixName")->isEnabled());

        // No current row: both land at the end.
        QVERIFY(AddThroughEditor(dialog.get(), "insertAfterButton", QStringLiteral("id")));
        Tree(dialog.get())->setCurrentItem(nullptr);
        QVERIFY(AddThroughEditor(dialog.get(), "insertAfterButton", QStringLiteral("Name")));
        QCOMPARE(RowNames(dialog.get()), (QStringList{"id", "Name"}));
        QVERIFY(Child<QPushButton>(dialog.get(), "insertBeforeButton")->isEnabled());

        // Making row 0 current sends the next column above "id".
        Tree(dialog.get())->setCurrentItem(Tree(dialog.get())->topLevelItem(0));
        QVERIFY(AddThroughEditor(dialog.get(), "insertBeforeButton", QStringLiteral("First")));
        QCOMPARE(RowNames(dialog.get()), (QStringList{"First", "id", "Name"}));

        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            // "ID" differs from the existing "id" in case alone, so the uniqueness check ignores
            // case. The column editor accepts the name, and it is the definition dialog that
            // refuses it and leaves the list alone.
            QVERIFY(AddThroughEditor(dialog.get(), "insertAfterButton", QStringLiteral("ID")));
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Add Column")});
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Could not add column (Hint: Column names must be unique)."));
            QCOMPARE(RowNames(dialog.get()), (QStringList{"First", "id", "Name"}));
        }
        {
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(dialog.get(), "okButton");
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("The definition must have a name."));
            // No definition may exist after a refused OK, otherwise a caller could pick up one
            // without a name.
            QVERIFY(!dialog->Definition());
        }
        Child<QLineEdit>(dialog.get(), "lineEdit_DefinitionName")->setText(QStringLiteral("People"));
        Press(dialog.get(), "okButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Ownership passes to the test here, so the definition no longer depends on the dialog.
        std::unique_ptr<TableDefinition> made = dialog->TakeCreatedDefinition();
        QVERIFY(made);
        QCOMPARE(made->Name(), std::string("People"));
        QCOMPARE(SavedNames(*made), (QStringList{"First", "id", "Name"}));
        // "First" was added last but stands at the top, and it gets number 1. Numbers follow the
        // list, not the order of insertion.
        QCOMPARE(SavedNumbers(*made), OneToN(3));
        // The size class was never touched, so the radio button ticked at the start decides it.
        QCOMPARE(made->SizeClass(), Database::TableSizeClasses::Large);
    }

    void okWithoutColumnsIsRefused() {
        // The definition is named "Orders", so the check for a missing name passes and the one for
        // missing columns is reached.
        auto definition = Definition({});
        auto dialog = Editor(nullptr, definition.get());
        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        Press(dialog.get(), "okButton");
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("At least one column must be defined."));
    }

    // The rows start as A, B, C, D at indexes 0 to 3. Selected rows move by one place and keep
    // their order among themselves, whatever order they were picked in.
    void movesSelectedBlocks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selectionOrder");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("up, middle pair picked bottom first") << "moveUpButton" << QList<int>{2, 1}
                                                             << QStringList{"B", "C", "A", "D"};
        // Rows 1 and 3 move separately: B passes A and D passes C, which gives B, A, D, C.
        QTest::newRow("up, two apart") << "moveUpButton" << QList<int>{3, 1} << QStringList{"B", "A", "D", "C"};
        // Row 0 cannot go higher, so the whole move is dropped. C stays where it is too, although
        // it had room.
        QTest::newRow("up, first among them") << "moveUpButton" << QList<int>{2, 0}
                                              << QStringList{"A", "B", "C", "D"};
        QTest::newRow("down, first pair") << "moveDownButton" << QList<int>{0, 1} << QStringList{"C", "A", "B", "D"};
        // C has to pass D before A passes B: A B C D becomes A B D C and then B A D C. The order
        // of picking must not change this.
        QTest::newRow("down, two apart picked top first")
            << "moveDownButton" << QList<int>{0, 2} << QStringList{"B", "A", "D", "C"};
        // The mirror of the upward case: D is already last, so B does not move either.
        QTest::newRow("down, last among them") << "moveDownButton" << QList<int>{3, 1}
                                               << QStringList{"A", "B", "C", "D"};
    }
    void movesSelectedBlocks() {
        QFETCH(QString, button);
        QFETCH(QList<int>, selectionOrder);
        QFETCH(QStringList, after);
        // The numbers are neither in order nor without gaps, so finding 1 to 4 after OK proves
        // that the columns were renumbered. Reading the rows back in order also shows that the
        // list does not sort by number.
        auto definition = Definition({"A", "B", "C", "D"}, {7, 3, 12, 5});
        auto dialog = Editor(nullptr, definition.get());
        Select(dialog.get(), selectionOrder);
        // Taken before the move, to check that the selection travels with the columns. A user can
        // then press the button again to move the same block further.
        const QStringList selected = SelectedNames(dialog.get());
        Press(dialog.get(), qPrintable(button));
        QCOMPARE(RowNames(dialog.get()), after);
        // The equal size and the loop below belong together. The names are distinct, so both
        // passing means exactly the same columns are selected.
        QCOMPARE(SelectedNames(dialog.get()).size(), selected.size());
        for (const QString& name : selected) QVERIFY(SelectedNames(dialog.get()).contains(name));
        Press(dialog.get(), "okButton");
        QCOMPARE(SavedNames(*definition), after);
        QCOMPARE(SavedNumbers(*definition), OneToN(4));
    }

    void moveAndDeleteWithoutSelectionSaySo() {
        auto definition = Definition({"A", "B"});
        auto dialog = Editor(nullptr, definition.get());
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // The slots are called directly, so the messages are reached whatever state the buttons
        // are in.
        dialog->on_moveUpButton_clicked();
        dialog->on_moveDownButton_clicked();
        dialog->on_deleteButton_clicked();
        QCOMPARE(boxes.Titles(), (QStringList{"Nothing to move", "Nothing to move", "Nothing to delete"}));
        for (const SeenBox& box : boxes.Seen()) QCOMPARE(box.text, QStringLiteral("No column selected."));
        QCOMPARE(RowNames(dialog.get()), (QStringList{"A", "B"}));
    }

    void deleteAsksFirst() {
        auto definition = Definition({"A", "B", "C"});
        auto dialog = Editor(nullptr, definition.get());
        // Two rows that are not neighbours, picked bottom first. Deleting by stale row indexes
        // would remove the wrong one.
        Select(dialog.get(), {2, 0});
        BoxScript boxes;
        boxes.Answer(QMessageBox::No);
        Press(dialog.get(), "deleteButton");
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Delete Selected Columns")});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Remove columns"));
        QCOMPARE(RowNames(dialog.get()), (QStringList{"A", "B", "C"}));
        // The rows are not selected again, so this also shows that answering No kept the
        // selection. A and C go, and B remains.
        boxes.Answer(QMessageBox::Yes);
        Press(dialog.get(), "deleteButton");
        QCOMPARE(RowNames(dialog.get()), QStringList{"B"});
        Press(dialog.get(), "okButton");
        QCOMPARE(SavedNames(*definition), QStringList{"B"});
        // B was number 2 and is saved as 1, because deleting must not leave a gap in the numbers.
        QCOMPARE(SavedNumbers(*definition), OneToN(1));
    }

    void changeTypeAndPrefixApplyToTheSelection() {
        auto definition = Definition({"amount", "name", "rate"});
        auto dialog = Editor(nullptr, definition.get());
        // Leaves out the middle row, so a change that covered the whole range from first to last
        // would show up in "name".
        Select(dialog.get(), {0, 2});
        TypedModalDriver<EditDataTypeDlg> retype([](EditDataTypeDlg* chooser) {
            auto* types = Child<QComboBox>(chooser, "comboBox_dataTypes");
            types->setCurrentIndex(types->findText(QStringLiteral("CURRENCY")));
            Press(chooser, "okButton");
        });
        Press(dialog.get(), "changeTypeButton");
        QVERIFY(retype.Done());
        QTreeWidget* tree = Tree(dialog.get());
        QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("CURRENCY"));
        QCOMPARE(tree->topLevelItem(1)->text(1), QStringLiteral("STRING"));
        QCOMPARE(tree->topLevelItem(2)->text(1), QStringLiteral("CURRENCY"));

        // Narrows the selection to "amount". "rate", which was retyped a moment ago, must keep its
        // name.
        Select(dialog.get(), {0});
        TypedModalDriver<GetStringDlg> prefix([](GetStringDlg* ask) {
            QCOMPARE(ask->windowTitle(), QStringLiteral("Prefix Column Name"));
            // Just the letter is typed. The dialog puts the dot between prefix and name, giving
            // "t.amount".
            ask->LineEdit()->setText(QStringLiteral("t"));
            ask->accept();
        });
        Press(dialog.get(), "pushButton_prefixName");
        QVERIFY(prefix.Done());
        QCOMPARE(RowNames(dialog.get()), (QStringList{"t.amount", "name", "rate"}));

        Press(dialog.get(), "okButton");
        std::vector<ColumnRecord> saved;
        // The rows have been checked already. This reads the records to see that the new types and
        // the prefix reached the definition at OK.
        definition->GetColumns(&saved);
        QCOMPARE(SavedNames(*definition), (QStringList{"t.amount", "name", "rate"}));
        QCOMPARE(saved[0].dataType, uint8_t(DataType::CURRENCY));
        QCOMPARE(saved[1].dataType, uint8_t(DataType::STRING));
        QCOMPARE(saved[2].dataType, uint8_t(DataType::CURRENCY));
    }

    // Text that is not a number gives a limit of 0, the same as an empty field. It does not make
    // OK fail.
    void partitionListAndMaxRows_data() {
        QTest::addColumn<QString>("maxRows");
        QTest::addColumn<int>("rowLimit");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("2500") << "2500" << 2500;
    }
    void partitionListAndMaxRows() {
        QFETCH(QString, maxRows);
        QFETCH(int, rowLimit);
        auto definition = Definition({"A", "B", "C"});
        auto dialog = Editor(nullptr, definition.get());
        auto* partition = Child<QComboBox>(dialog.get(), "comboBox_PartitionColumn");
        // The combo box can be used only while partitioning is ticked.
        QVERIFY(!partition->isEnabled());
        QCOMPARE(Child<QLineEdit>(dialog.get(), "maxRowsLineEdit")->text(), QString());
        Child<QCheckBox>(dialog.get(), "checkBox_Partition")->setChecked(true);
        QVERIFY(partition->isEnabled());
        // One entry for each column, in list order, so index 2 is C.
        QCOMPARE(partition->count(), 3);
        QCOMPARE(partition->itemText(2), QStringLiteral("C"));
        partition->setCurrentIndex(1);
        Child<QLineEdit>(dialog.get(), "maxRowsLineEdit")->setText(maxRows);
        Press(dialog.get(), "okButton");
        QCOMPARE(dialog->RowLimit(), rowLimit);
        QVERIFY(dialog->PartitioningEnabled());
        // The result is the position in the list, counted from 0, and not the column number. Index
        // 1 is B, whose number is 2.
        QCOMPARE(dialog->PartitionColumn(), uint16_t(1));
    }

    void constraintCell_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        // The index is the constraint value: 1 is not null, 2 unique, 4 check and 8 foreign key.
        // Where bits 1 and 2 are both set, the cell says "Primary Key" in place of the two.
        // Foreign key is written before check although its bit is higher, so 13 = 8 + 4 + 1 reads
        // "Not Null, Foreign Key, Check".
        const char* const texts[16] = {"",
                                       "Not Null",
                                       "Unique",
                                       "Primary Key",
                                       "Check",
                                       "Not Null, Check",
                                       "Unique, Check",
                                       "Primary Key, Check",
                                       "Foreign Key",
                                       "Not Null, Foreign Key",
                                       "Unique, Foreign Key",
                                       "Primary Key, Foreign Key",
                                       "Foreign Key, Check",
                                       "Not Null, Foreign Key, Check",
                                       "Unique, Foreign Key, Check",
                                       "Primary Key, Foreign Key, Check"};
        for (int bits = 0; bits < 16; ++bits) QTest::addRow("%d", bits) << bits << QString::fromLatin1(texts[bits]);
    }
    void constraintCell() {
        QFETCH(int, bits);
        QFETCH(QString, text);
        auto definition = std::make_unique<TableDefinition>("Keys");
        QVERIFY(definition->AddColumn(Record(1, "Id", static_cast<uint8_t>(bits)), 0xFFFF));
        auto dialog = Editor(nullptr, definition.get());
        QCOMPARE(Tree(dialog.get())->topLevelItem(0)->text(2), text);
    }

    void tableTypeIsStoredAndReadBack_data() {
        QTest::addColumn<int>("sizeClass");
        // The loop runs over the six entries of kRadios, and each row is named after its radio
        // button.
        for (int c = 0; c < 6; ++c) QTest::addRow("%s", kRadios[c]) << c;
    }
    void tableTypeIsStoredAndReadBack() {
        QFETCH(int, sizeClass);
        FilePod pod;
        QVERIFY(pod);
        VorletID id = 0;
        {
            TableDefinition definition("Sized");
            QVERIFY(definition.AddColumn(Record(1, "A"), 0xFFFF));
            // Starts from a class other than the one under test: 2 when testing 3, otherwise 3. If
            // both were the same, the test would pass even if the radio button did nothing.
            definition.SetSizeClass(sizeClass == 3 ? 2 : 3);
            QVERIFY(definition.Save(pod.get()));
            id = definition.GetId();
        }
        {
            // Loads the definition by id, as an editor opened on a stored one would. The block
            // ends before Reopen(), so neither the dialog nor this definition outlives the pod's
            // first session.
            TableDefinition definition(id, pod.get());
            auto dialog = Editor(pod.get(), &definition);
            Child<QRadioButton>(dialog.get(), kRadios[sizeClass])->setChecked(true);
            Press(dialog.get(), "okButton");
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            // The test saves the definition itself after OK, and this is what the reopened pod
            // then reads.
            QVERIFY(definition.Save(pod.get()));
        }
        QVERIFY(pod.Reopen());
        // A new object on the reopened pod, so the size class has to come from storage. The dialog
        // made from it checks the way back from class to radio button.
        TableDefinition reread(id, pod.get());
        QCOMPARE(reread.SizeClass(), sizeClass);
        auto dialog = Editor(pod.get(), &reread);
        QVERIFY(Child<QRadioButton>(dialog.get(), kRadios[sizeClass])->isChecked());
    }

    // Stored records read back in number order, so only numbers 1..n in list order keep the
    // order the user made.
    void columnsAreSavedNumberedInListOrder() {
        FilePod pod;
        QVERIFY(pod);
        // Sorted by these numbers the columns would be C, A, B. An OK that kept them would lose
        // the order made below.
        auto definition = Definition({"A", "B", "C"}, {4, 9, 2});
        {
            auto dialog = Editor(pod.get(), definition.get());
            // C moves above B, giving A, C, B. The next insertion goes after the current row, A,
            // which gives A, N, C, B.
            Select(dialog.get(), {2});
            Press(dialog.get(), "moveUpButton");
            Tree(dialog.get())->setCurrentItem(Tree(dialog.get())->topLevelItem(0));
            QVERIFY(AddThroughEditor(dialog.get(), "insertAfterButton", QStringLiteral("N")));
            QCOMPARE(RowNames(dialog.get()), (QStringList{"A", "N", "C", "B"}));
            Press(dialog.get(), "okButton");
            QVERIFY(definition->Save(pod.get()));
        }
        const VorletID id = definition->GetId();
        // Reading through a fresh object on the reopened pod shows what was stored, not what the
        // first definition still holds in memory.
        QVERIFY(pod.Reopen());
        TableDefinition reread(id, pod.get());
        QCOMPARE(SavedNames(reread), (QStringList{"A", "N", "C", "B"}));
        QCOMPARE(SavedNumbers(reread), OneToN(4));
    }

    // A refused OK writes nothing: not the emptied columns, not the size class.
    void refusedOkLeavesTheStoredDefinition_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mentions");
        // A is the primary key already and B is made one too. The message has to name both, so the
        // user can see which columns conflict.
        QTest::newRow("two primary keys") << "key" << "Save Definition" << "A and B";
        // The names differ in their 50th character alone, and a record holds 49, so both become
        // the same 49 letters. The message shows the cut name.
        QTest::newRow("names equal after the cut") << "name" << "Add Column" << QString(49, QLatin1Char('x'));
    }
    void refusedOkLeavesTheStoredDefinition() {
        QFETCH(QString, edit);
        QFETCH(QString, title);
        QFETCH(QString, mentions);
        const QString longName(49, QLatin1Char('x'));
        FilePod pod;
        QVERIFY(pod);
        VorletID id = 0;
        {
            TableDefinition definition("Kept");
            QVERIFY(definition.AddColumn(Record(1, "A", ColumnConstraints::PrimaryKey), 0xFFFF));
            // 50 characters go in and 49 are stored, which is why the name is expected without its
            // "1" at the end.
            QVERIFY(definition.AddColumn(Record(2, longName.toStdString() + "1"), 0xFFFF));
            QVERIFY(definition.AddColumn(Record(3, "B"), 0xFFFF));
            definition.SetSizeClass(Database::TableSizeClasses::Small);
            QVERIFY(definition.Save(pod.get()));
            id = definition.GetId();
        }
        {
            TableDefinition definition(id, pod.get());
            auto dialog = Editor(pod.get(), &definition);
            const bool key = edit == QLatin1String("key");
            // Row 2 is B. The column editor accepts either change, since the conflict is with
            // another column and shows when the definition's own OK is pressed.
            QVERIFY(EditRow(dialog.get(), 2, [key, longName](EditColumnDlg* editor) {
                if (key)
                    Child<QCheckBox>(editor, "checkBox_primaryKey")->setChecked(true);
                else
                    Child<QLineEdit>(editor, "columnNameLineEdit")->setText(longName + QStringLiteral("2"));
                Press(editor, "okButton");
            }));
            // A second change, valid in itself. It must be dropped together with the refused one.
            Child<QRadioButton>(dialog.get(), "radioButton_TableType_Huge")->setChecked(true);
            BoxScript boxes;
            boxes.Answer(QMessageBox::Ok);
            Press(dialog.get(), "okButton");
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.Titles(), QStringList{title});
            QVERIFY2(boxes.Seen()[0].text.contains(mentions), qPrintable(boxes.Seen()[0].text));
            // Closes the dialog without a corrected OK, so nothing after the refusal can have
            // repaired the definition.
            Press(dialog.get(), "cancelButton");
        }
        QVERIFY(pod.Reopen());
        // The stored definition must still have three columns in their old order. An OK that
        // emptied the list before adding the edited columns one by one would show up here if it
        // had been stored half done.
        TableDefinition reread(id, pod.get());
        QCOMPARE(SavedNames(reread), (QStringList{"A", longName, "B"}));
        QCOMPARE(reread.SizeClass(), Database::TableSizeClasses::Small);
        // This is a column number: 1 is A, the one primary key that was stored.
        QCOMPARE(reread.PrimaryKeyColumn(), 1);
    }

    // Cancelled at the second column: every column stays listed and saved, and a column
    // inserted afterwards gets a number of its own.
    void reviewCancelledPartWay() {
        auto definition = Definition({"A", "B", "C", "D"});
        // Declared before the first driver, whose step fills it in by reference, so it is still
        // alive when the second editor opens.
        std::unique_ptr<TypedModalDriver<EditColumnDlg>> second;
        TypedModalDriver<EditColumnDlg> first([&second](EditColumnDlg* editor) {
            QCOMPARE(Child<QLineEdit>(editor, "columnNameLineEdit")->text(), QStringLiteral("A"));
            Child<QLineEdit>(editor, "columnNameLineEdit")->setText(QStringLiteral("A2"));
            // Created before OK is pressed in the first editor, because the editor for "B" opens
            // as soon as this one closes. A driver made later would find it already waiting.
            second = std::make_unique<TypedModalDriver<EditColumnDlg>>([](EditColumnDlg* next) {
                QCOMPARE(Child<QLineEdit>(next, "columnNameLineEdit")->text(), QStringLiteral("B"));
                Press(next, "cancelButton");
            });
            Press(editor, "okButton");
        });
        // The whole review runs inside this call, so both drivers must have finished when it
        // returns.
        auto dialog = Editor(nullptr, definition.get(), true);
        QVERIFY(first.Done());
        QVERIFY(second && second->Done());
        // The rename made before the cancel is kept: cancelling stops the review but does not undo
        // the columns already confirmed.
        QCOMPARE(RowNames(dialog.get()), (QStringList{"A2", "B", "C", "D"}));

        Tree(dialog.get())->setCurrentItem(nullptr);
        QVERIFY(AddThroughEditor(dialog.get(), "insertAfterButton", QStringLiteral("E")));
        QString opened;
        // Opens the row that was just added. If it shared its number with another column, the
        // editor could show that one instead of "E".
        QVERIFY(EditRow(dialog.get(), 4, [&opened](EditColumnDlg* editor) {
            opened = Child<QLineEdit>(editor, "columnNameLineEdit")->text();
            Press(editor, "cancelButton");
        }));
        QCOMPARE(opened, QStringLiteral("E"));
        Press(dialog.get(), "okButton");
        QCOMPARE(SavedNames(*definition), (QStringList{"A2", "B", "C", "D", "E"}));
        QCOMPARE(SavedNumbers(*definition), OneToN(5));
    }

    void reviewReopensOnARepeatedName() {
        auto definition = Definition({"A", "B"});
        // Declared ahead of the drivers that refer to it, as are the second driver and the boxes,
        // so these references stay valid for the whole review.
        int runs = 0;
        std::unique_ptr<TypedModalDriver<EditColumnDlg>> again;
        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        TypedModalDriver<EditColumnDlg> first([&](EditColumnDlg* editor) {
            ++runs;
            // "b" clashes with the second column "B", because names are compared without regard to
            // case.
            Child<QLineEdit>(editor, "columnNameLineEdit")->setText(QStringLiteral("b"));
            // The editor comes up again for the same column after the message box, so its driver
            // must be ready before OK. It finds the refused text "b" still there to correct, and
            // cancelling ends the review.
            again = std::make_unique<TypedModalDriver<EditColumnDlg>>([&](EditColumnDlg* next) {
                ++runs;
                QCOMPARE(Child<QLineEdit>(next, "columnNameLineEdit")->text(), QStringLiteral("b"));
                Press(next, "cancelButton");
            });
            Press(editor, "okButton");
        });
        auto dialog = Editor(nullptr, definition.get(), true);
        // Exactly two editors: the first try and the repeat. A third would mean that the review
        // went on to the next column after the cancel.
        QCOMPARE(runs, 2);
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Could not add column (Hint: Column names must be unique)."));
        // The refused name must not cost a column: both are still listed.
        QCOMPARE(RowNames(dialog.get()).size(), 2);
    }
};

// The moc output is included after the class because the class lives in this .cpp. Without it, the
// meta-object that Qt Test uses to find the slots would be missing.
VB_APP_TEST(EditDBDefinitionDlgTest)
#include "EditDBDefinitionDlgTest.moc"
