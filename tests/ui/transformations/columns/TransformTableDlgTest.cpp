// The table transformation dialog driven by object names: what each choice shows, the row
// and name buttons with their counters, every record field after OK, the refusals, the empty
// find list, and a record that DBTable::TransformColumns carries out.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QtTest>
#include <cstring>
#include <memory>

#include "AppTests.h"
#include "ColumnsTestKit.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "engine/objects/DBTableVorlets.h"
#include "ui/transformations/columns/CreateTransformationFindDlg.h"
#include "ui/transformations/columns/TransformTableDlg.h"

using namespace ColumnsTestKit;

namespace {

QString N(const char* prefix, int k, const char* suffix = "") {
    return QString::fromLatin1(prefix) + QString::number(k) + QString::fromLatin1(suffix);
}

// Every input that a choice may show or hide.
QStringList OptionalInputs() {
    QStringList names{"pushButton_addColumn",  "pushButton_subtractColumn",   "label_letterCount",
                      "spinBox_letterCount",   "pushButton_find",             "pushButton_addColName",
                      "pushButton_subtractColName"};
    for (int k = 1; k <= 10; ++k) {
        names << N("comboBox_Col", k) << N("label_Col", k, "_Sep") << N("lineEdit_Col", k, "_Sep")
              << N("lineEdit_resultColName", k);
    }
    return names;
}

void Select(TransformTableDlg* dialog, Transformation code) {
    auto* list = Child<QListWidget>(dialog, "listWidget_transformations");
    const QList<QListWidgetItem*> items = list->findItems(HelpText(code), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    list->setCurrentItem(items.front());
}

QString Text(const QObject* dialog, const QString& name) {
    if (auto* edit = dialog->findChild<QLineEdit*>(name)) return edit->text();
    return Child<QLabel>(dialog, name)->text();
}

void SetTableText(const QObject* dialog, const QString& name, const QString& text) {
    Child<QLineEdit>(dialog, name)->setText(text);
}

// "Pairs": one STRING column "Pair" whose row r holds pairs[r - 1].
std::shared_ptr<Database::DBTable> MakePairs(Pod& pod, const std::vector<std::string>& pairs) {
    return FixtureTables::MakeTable(pod, "Pairs", {FixtureTables::Column(1, DataType::STRING, "Pair")}, pairs.size(),
                                    [&pairs](uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
                                        cells->emplace_back(1, Value::FromText(pairs[r - 1], DataType::STRING));
                                    });
}

uint32_t ColumnNamed(const Database::DBTable& table, const std::string& name) {
    for (uint16_t p = 0; p < table.ColumnCount(); ++p) {
        const uint32_t number = table.GetColumnNumber(p);
        if (table.GetColumnName(number) == name) return number;
    }
    return 0;
}

}  // namespace

class TransformTableDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithNothingChosen() {
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        QCOMPARE(dialog.objectName(), QStringLiteral("TransformTableDlg"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Transform Table"));
        auto* list = Child<QListWidget>(&dialog, "listWidget_transformations");
        QCOMPARE(list->count(), 36);
        QVERIFY(list->selectedItems().isEmpty());
        // The list's order: the basic ones first, Combine and the splits last.
        QCOMPARE(list->item(0)->text(), HelpText(Transformation::Uppercase));
        QCOMPARE(list->item(35)->text(), HelpText(Transformation::SplitAtPosition));
        QVERIFY(Child<QCheckBox>(&dialog, "checkBox_keepOldColumns")->isChecked());
        QCOMPARE(VisibleOf(&dialog, OptionalInputs()),
                 (QStringList{"comboBox_Col1", "lineEdit_resultColName1"}));
        QCOMPARE(Text(&dialog, "label_columnsToTransform"), QStringLiteral("Column(s) to Transform:"));
        QCOMPARE(dialog.Spec().count, uint8_t{1});
        QCOMPARE(dialog.Spec().splitCount, uint8_t{1});
        // No pod: every source picker is empty.
        for (int k = 1; k <= 10; ++k) QCOMPARE(Child<QComboBox>(&dialog, N("comboBox_Col", k))->count(), 0);
    }

    // Each choice is made after Combine with two added rows, so that it must hide what that
    // left shown; counters "unchanged" stay at Combine's 4 and 1.
    void choiceShowsItsInputs_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("columnsLabel");
        QTest::addColumn<QStringList>("shown");  // besides source row 1 and result name 1
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("names");
        auto row = [](Transformation code, const char* label, const QStringList& shown, int sources = 4,
                      int names = 1) {
            QTest::addRow("%d", int(code)) << int(code) << QString::fromLatin1(label) << shown << sources << names;
        };
        const QStringList letter{"letter"};
        const QStringList find{"sep1:Text to find:"};
        row(Transformation::Combine, "Columns to combine:", {"cols", "src2", "sep1:Separator:"}, 2, 1);
        row(Transformation::SplitAtSeparator, "Column to split:", {"names", "name2", "sep1:Delimiter:"}, 1, 2);
        row(Transformation::SplitAtPosition, "Column to split:", {"names", "name2", "letter"}, 1, 2);
        row(Transformation::Uppercase, "Column to uppercase:", {});
        row(Transformation::Lowercase, "Column to lowercase:", {});
        row(Transformation::LeftTrim, "Column to delete leading spaces:", {});
        row(Transformation::RightTrim, "Column to delete trailing spaces:", {});
        row(Transformation::Trim, "Column to delete all leading and trailing spaces:", {});
        row(Transformation::Right, "Column to trim characters off right side:", letter);
        row(Transformation::Left, "Column to trim characters off left side:", letter);
        row(Transformation::Replace, "Column to replace characters:", {"sep1:Replace:", "sep2:With:"});
        row(Transformation::ReplaceList, "Column to replace values:", {"find"});
        row(Transformation::Capitalize, "Column to capitalize first letter only:", {});
        row(Transformation::CapitalizeAll, "Column to capitalize the first letter of every word:", {});
        row(Transformation::Prefix, "Column to add prefix characters:", {"sep1:Prefix:"});
        row(Transformation::Postfix, "Column to Add Postfix characters:", {"sep1:Postfix:"});
        row(Transformation::Wrap, "Column to add both prefix and postfix characters:", {"sep1:Prefix:", "sep2:Postfix:"});
        row(Transformation::Strip, "Column to strip:", {"sep1:Characters:"});
        row(Transformation::NoPunctuation, "Column to strip all punctuation:", {});
        row(Transformation::Insert, "Column to insert characters:", {"sep1:Insert:", "sep2:Offset:"});
        row(Transformation::Remove, "Column to remove character:", letter);
        row(Transformation::Convert, "Column to convert:", {});
        row(Transformation::Truncate, "Column to truncate:", letter);
        row(Transformation::NoWhiteSpace, "Column to transform:", {});
        row(Transformation::SingleWhiteSpace, "Column to transform:", {});
        row(Transformation::CutBefore, "Column to transform:", find);
        row(Transformation::CutUntil, "Column to transform:", find);
        row(Transformation::CutAt, "Column to transform:", find);
        row(Transformation::CutAfter, "Column to transform:", find);
        row(Transformation::ReplaceConstant, "Column to transform:", {"sep2:New text:"});
        row(Transformation::CutTail, "Column to transform:", letter);
        row(Transformation::CutTailIf, "Column to transform:", find);
        row(Transformation::PadBegin, "Column to transform:", {"sep1:Pad Character:", "sep2:Min Length:"});
        row(Transformation::PadEnd, "Column to transform:", {"sep1:Pad Character:", "sep2:Min Length:"});
        row(Transformation::TrimPunctuation, "Column to transform:", {});
        row(Transformation::TrimSingle, "Column to transform:", {});
    }
    void choiceShowsItsInputs() {
        QFETCH(int, code);
        QFETCH(QString, columnsLabel);
        QFETCH(QStringList, shown);
        QFETCH(int, sources);
        QFETCH(int, names);
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, Transformation::Combine);
        Click(&dialog, "pushButton_addColumn");
        Click(&dialog, "pushButton_addColumn");
        // Choosing the chosen item again changes no selection.
        if (code == int(Transformation::Combine)) Select(&dialog, Transformation::Uppercase);
        Select(&dialog, static_cast<Transformation>(code));

        QStringList expected{"comboBox_Col1", "lineEdit_resultColName1"};
        QMap<QString, QString> labels;
        for (const QString& token : shown) {
            if (token == QLatin1String("cols")) expected << "pushButton_addColumn" << "pushButton_subtractColumn";
            if (token == QLatin1String("names")) expected << "pushButton_addColName" << "pushButton_subtractColName";
            if (token == QLatin1String("letter")) expected << "label_letterCount" << "spinBox_letterCount";
            if (token == QLatin1String("find")) expected << "pushButton_find";
            if (token == QLatin1String("src2")) expected << "comboBox_Col2";
            if (token == QLatin1String("name2")) expected << "lineEdit_resultColName2";
            if (token.startsWith(QLatin1String("sep"))) {
                const int k = token.mid(3, 1).toInt();
                expected << N("label_Col", k, "_Sep") << N("lineEdit_Col", k, "_Sep");
                labels[N("label_Col", k, "_Sep")] = token.mid(5);
            }
        }
        QStringList visible = VisibleOf(&dialog, OptionalInputs());
        visible.sort();
        expected.sort();
        QCOMPARE(visible, expected);
        QCOMPARE(Text(&dialog, "label_columnsToTransform"), columnsLabel);
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) QCOMPARE(Text(&dialog, it.key()), it.value());
        if (code == int(Transformation::SplitAtPosition)) QCOMPARE(Text(&dialog, "label_Col1_Sep"), QString());
        QCOMPARE(int(dialog.Spec().count), sources);
        QCOMPARE(int(dialog.Spec().splitCount), names);
        QCOMPARE(world.boxes.Seen().size(), size_t(0));
    }

    void combineRowsStopAtTenAndTwo() {
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, Transformation::Combine);
        const QStringList optional = OptionalInputs();
        auto shownCount = [&](const char* prefix, const char* suffix) {
            int n = 0;
            for (int k = 1; k <= 10; ++k) n += Child<QWidget>(&dialog, N(prefix, k, suffix))->isVisibleTo(&dialog);
            return n;
        };
        QCOMPARE(shownCount("comboBox_Col", ""), 2);
        QCOMPARE(shownCount("lineEdit_Col", "_Sep"), 1);
        for (int press = 0; press < 8; ++press) Click(&dialog, "pushButton_addColumn");
        QCOMPARE(shownCount("comboBox_Col", ""), 10);
        QCOMPARE(shownCount("label_Col", "_Sep"), 9);
        QCOMPARE(shownCount("lineEdit_Col", "_Sep"), 9);
        QVERIFY(!Child<QWidget>(&dialog, "lineEdit_Col10_Sep")->isVisibleTo(&dialog));
        QCOMPARE(int(dialog.Spec().count), 10);
        const QStringList atTen = VisibleOf(&dialog, optional);
        Click(&dialog, "pushButton_addColumn");
        QCOMPARE(VisibleOf(&dialog, optional), atTen);
        QCOMPARE(int(dialog.Spec().count), 10);

        // "-" hides from the last row down and stops with rows 1 and 2.
        Click(&dialog, "pushButton_subtractColumn");
        QVERIFY(!Child<QWidget>(&dialog, "comboBox_Col10")->isVisibleTo(&dialog));
        QVERIFY(!Child<QWidget>(&dialog, "lineEdit_Col9_Sep")->isVisibleTo(&dialog));
        QVERIFY(Child<QWidget>(&dialog, "comboBox_Col9")->isVisibleTo(&dialog));
        QCOMPARE(int(dialog.Spec().count), 9);
        for (int press = 0; press < 12; ++press) Click(&dialog, "pushButton_subtractColumn");
        QCOMPARE(shownCount("comboBox_Col", ""), 2);
        QCOMPARE(shownCount("lineEdit_Col", "_Sep"), 1);
        QCOMPARE(int(dialog.Spec().count), 2);
    }

    void splitNamesStopAtTenAndTwo_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("Split( )") << int(Transformation::SplitAtSeparator);
        QTest::newRow("Split(3)") << int(Transformation::SplitAtPosition);
    }
    void splitNamesStopAtTenAndTwo() {
        QFETCH(int, code);
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, static_cast<Transformation>(code));
        auto shownNames = [&] {
            int n = 0;
            for (int k = 1; k <= 10; ++k)
                n += Child<QWidget>(&dialog, N("lineEdit_resultColName", k))->isVisibleTo(&dialog);
            return n;
        };
        QCOMPARE(shownNames(), 2);
        for (int press = 0; press < 9; ++press) Click(&dialog, "pushButton_addColName");
        QCOMPARE(shownNames(), 10);
        QCOMPARE(int(dialog.Spec().splitCount), 10);
        for (int press = 0; press < 9; ++press) Click(&dialog, "pushButton_subtractColName");
        QCOMPARE(shownNames(), 2);
        QCOMPARE(int(dialog.Spec().splitCount), 2);
    }

    void anotherChoiceKeepsTheCountUntilCombineAgain() {
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, Transformation::Combine);
        for (int press = 0; press < 3; ++press) Click(&dialog, "pushButton_addColumn");
        SetTableText(&dialog, "lineEdit_Col1_Sep", QStringLiteral(", "));
        Select(&dialog, Transformation::Uppercase);
        QCOMPARE(int(dialog.Spec().count), 5);
        QCOMPARE(VisibleOf(&dialog, OptionalInputs()), (QStringList{"comboBox_Col1", "lineEdit_resultColName1"}));
        Select(&dialog, Transformation::Combine);
        QCOMPARE(int(dialog.Spec().count), 2);
        QCOMPARE(Text(&dialog, "lineEdit_Col1_Sep"), QStringLiteral(", "));  // entered texts stay
        QVERIFY(!Child<QWidget>(&dialog, "comboBox_Col3")->isVisibleTo(&dialog));
    }

    void okWritesEveryFieldAtItsPlace() {
        ShellFixture world;
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto table = FixtureTables::MakeFixture(*pod);
        QVERIFY(table);
        TransformTableDlg dialog(pod.get(), table->TableObject()->Id());
        // The pickers follow the schema, with the column number as item data.
        auto* first = Child<QComboBox>(&dialog, "comboBox_Col1");
        QCOMPARE(first->count(), 6);
        QCOMPARE(first->itemText(1), QStringLiteral("City"));
        QCOMPARE(first->itemData(1).toUInt(), uint(FixtureTables::kCity));

        Select(&dialog, Transformation::Combine);
        for (int press = 0; press < 8; ++press) Click(&dialog, "pushButton_addColumn");
        for (int k = 1; k <= 10; ++k) {
            Child<QComboBox>(&dialog, N("comboBox_Col", k))->setCurrentIndex((k + 2) % 6);
            SetTableText(&dialog, N("lineEdit_Col", k, "_Sep"), N("s", k));
            SetTableText(&dialog, N("lineEdit_resultColName", k), N("Name", k));
        }
        // Hidden rows still deliver their entries and texts.
        for (int press = 0; press < 6; ++press) Click(&dialog, "pushButton_subtractColumn");
        Child<QSpinBox>(&dialog, "spinBox_letterCount")->setValue(7);
        Click(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(world.boxes.Seen().size(), size_t(0));

        const TransformationSpec& spec = dialog.Spec();
        QCOMPARE(spec.code, uint32_t(Transformation::Combine));
        for (size_t i = 0; i < 9; ++i) QCOMPARE(QString::fromStdString(spec.Parameter(i)), N("s", int(i) + 1));
        QCOMPARE(spec.Parameter(9), std::string());  // the tenth separator is never written
        QCOMPARE(spec.position, uint16_t{7});
        QCOMPARE(spec.count, uint8_t{4});
        QCOMPARE(spec.splitCount, uint8_t{1});
        for (int k = 1; k <= 10; ++k) {
            QCOMPARE(spec.sourceColumns[k - 1], uint32_t((k + 2) % 6 + 1));
            QCOMPARE(QString::fromUtf8(spec.resultNames[k - 1]), N("Name", k));
        }
        QCOMPARE(spec.intoNewColumn, uint8_t{1});
        // Fields the dialog does not write keep their starting values.
        const TransformationSpec fresh;
        QCOMPARE(spec.substitutionTable, fresh.substitutionTable);
        QCOMPARE(spec.filterOn, fresh.filterOn);
        QCOMPARE(spec.otherRows, fresh.otherRows);
        QCOMPARE(spec.targetType, fresh.targetType);
        QCOMPARE(spec.resultSetFlag, fresh.resultSetFlag);
        QCOMPARE(std::memcmp(spec.reserved, fresh.reserved, sizeof(spec.reserved)), 0);
        QCOMPARE(spec.DateFormat(), std::string());
    }

    void withoutTableEverySourceIsZero() {
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, Transformation::Lowercase);
        Child<QCheckBox>(&dialog, "checkBox_keepOldColumns")->setChecked(false);
        Click(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        for (uint32_t column : dialog.Spec().sourceColumns) QCOMPARE(column, uint32_t{0});
        QCOMPARE(dialog.Spec().intoNewColumn, uint8_t{0});
        QCOMPARE(dialog.Spec().code, uint32_t(Transformation::Lowercase));
    }

    // OK with each input as given: refused with the box text, the dialog open and every text
    // as typed; or accepted (empty box text).
    void refusalsOnOk_data() {
        QTest::addColumn<int>("code");  // -1: nothing selected
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("separator1");
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QString>("box");
        const int prefix = int(Transformation::Prefix), split = int(Transformation::SplitAtSeparator);
        const int upper = int(Transformation::Uppercase);
        QTest::newRow("nothing selected") << -1 << true << "" << "New" << "" << "A transformation must be selected.";
        QTest::newRow("keep without a name") << upper << true << "" << "" << ""
                                             << "When keeping old columns, a new column name must be specified.";
        QTest::newRow("no name, old columns replaced") << upper << false << "" << "" << "" << "";
        QTest::newRow("19-byte separator") << prefix << true << Bytes(19) << "New" << "" << "";
        QTest::newRow("20-byte separator") << prefix << true << Bytes(20) << "New" << ""
                                           << "The text in \"Prefix:\" is longer than 19 bytes.";
        QTest::newRow("20 UTF-8 bytes in 10 letters") << prefix << true << QString(10, QChar(0xE9)) << "New" << ""
                                                      << "The text in \"Prefix:\" is longer than 19 bytes.";
        QTest::newRow("100-byte result name") << upper << true << "" << Bytes(100) << ""
                                              << "Result column name 1 is longer than 99 bytes.";
        QTest::newRow("50-byte result name") << upper << true << "" << Bytes(50) << ""
                                             << "Result column name 1 is longer than 49 bytes.";
        QTest::newRow("49-byte result name") << upper << true << "" << Bytes(49) << "" << "";
        QTest::newRow("name of a column in another case") << upper << true << "" << "city" << ""
                                                          << "Result column name 1 matches an existing column name.";
        QTest::newRow("split without its second name") << split << true << "-" << "X" << ""
                                                       << "Result column name 2 must be specified.";
        QTest::newRow("split, old column replaced, no second name")
            << split << false << "-" << "X" << "" << "Result column name 2 must be specified.";
        QTest::newRow("split into equal names") << split << true << "-" << "X" << "x"
                                                << "Result column names 1 and 2 are the same.";
        QTest::newRow("split into X and Y") << split << true << "-" << "X" << "Y" << "";
    }
    void refusalsOnOk() {
        QFETCH(int, code);
        QFETCH(bool, keep);
        QFETCH(QString, separator1);
        QFETCH(QString, name1);
        QFETCH(QString, name2);
        QFETCH(QString, box);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto table = FixtureTables::MakeFixture(*pod);
        QVERIFY(table);
        TransformTableDlg dialog(pod.get(), table->TableObject()->Id());
        dialog.show();
        if (code >= 0) Select(&dialog, static_cast<Transformation>(code));
        Child<QCheckBox>(&dialog, "checkBox_keepOldColumns")->setChecked(keep);
        SetTableText(&dialog, "lineEdit_Col1_Sep", separator1);
        SetTableText(&dialog, "lineEdit_resultColName1", name1);
        SetTableText(&dialog, "lineEdit_resultColName2", name2);
        Click(&dialog, "okButton");
        if (box.isEmpty()) {
            QCOMPARE(world.boxes.Seen().size(), size_t(0));
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(QString::fromStdString(dialog.Spec().Parameter(0)), separator1);
            QCOMPARE(QString::fromUtf8(dialog.Spec().resultNames[0]), name1);
            return;
        }
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Transform Table"));
        QCOMPARE(world.boxes.Seen()[0].text, box);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Text(&dialog, "lineEdit_Col1_Sep"), separator1);
        QCOMPARE(Text(&dialog, "lineEdit_resultColName1"), name1);
        QCOMPARE(Text(&dialog, "lineEdit_resultColName2"), name2);
        dialog.reject();
    }

    void findOpensAnEmptyListAndChangesNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << "okButton";
        QTest::newRow("Cancel") << "cancelButton";
    }
    void findOpensAnEmptyListAndChangesNothing() {
        QFETCH(QString, button);
        ShellFixture world;
        TransformTableDlg dialog(nullptr, 0);
        Select(&dialog, Transformation::ReplaceList);
        SetTableText(&dialog, "lineEdit_resultColName1", QStringLiteral("Mapped"));
        TransformationSpec before;
        std::memcpy(static_cast<void*>(&before), &dialog.Spec(), sizeof(before));
        int entries = -1;
        QString title;
        TypedModalDriver<CreateTransformationFindDlg> driver([&](CreateTransformationFindDlg* find) {
            title = find->windowTitle();
            entries = Child<QListWidget>(find, "listWidget_transformations")->count();
            Click(find, button);
        });
        Click(&dialog, "pushButton_find");
        QVERIFY(driver.Done());
        QCOMPARE(title, QStringLiteral("Find Replacements"));
        QCOMPARE(entries, 0);
        QCOMPARE(std::memcmp(&before, &dialog.Spec(), sizeof(before)), 0);
        Click(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Spec().code, uint32_t(Transformation::ReplaceList));
        QCOMPARE(QString::fromUtf8(dialog.Spec().resultNames[0]), QStringLiteral("Mapped"));
    }

    void splitRecordSplitsTheTable() {
        ShellFixture world;
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto table = MakePairs(*pod, {"a-b", "c-d"});
        QVERIFY(table);
        TransformTableDlg dialog(pod.get(), table->TableObject()->Id());
        Select(&dialog, Transformation::SplitAtSeparator);
        SetTableText(&dialog, "lineEdit_Col1_Sep", QStringLiteral("-"));
        SetTableText(&dialog, "lineEdit_resultColName1", QStringLiteral("X"));
        SetTableText(&dialog, "lineEdit_resultColName2", QStringLiteral("Y"));
        Click(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        TransformationSpec copy;
        std::memcpy(static_cast<void*>(&copy), &dialog.Spec(), sizeof(copy));
        QVERIFY(table->TransformColumns(copy) > 0);
        const uint32_t x = ColumnNamed(*table, "X"), y = ColumnNamed(*table, "Y");
        QVERIFY(x != 0 && y != 0);
        QVERIFY(ColumnNamed(*table, "Pair") != 0);  // kept
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QCOMPARE(keys.size(), size_t(2));
        const char* const expected[2][2] = {{"a", "b"}, {"c", "d"}};
        for (size_t r = 0; r < keys.size(); ++r) {
            auto left = table->GetRowValue(x, keys[r]);
            auto right = table->GetRowValue(y, keys[r]);
            QVERIFY(left && right);
            QCOMPARE(left->ToText(nullptr), std::string(expected[r][0]));
            QCOMPARE(right->ToText(nullptr), std::string(expected[r][1]));
        }
    }
};

VB_APP_TEST(TransformTableDlgTest)
#include "TransformTableDlgTest.moc"
