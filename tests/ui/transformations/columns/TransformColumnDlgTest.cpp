// The column transformation dialog driven by object names: its opening state, what each
// choice shows, which inputs the condition and new-column boxes enable, every record field,
// the refusals, the peek lists, and a record that DBResultSet::TransformColumn carries out.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "ColumnsTestKit.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "engine/values/FilterCondition.h"
#include "ui/tags_values/values/ValuesDlg.h"
#include "ui/transformations/columns/TransformColumnDlg.h"

using namespace ColumnsTestKit;

namespace {

const QStringList kOperandInputs{"label_Count", "spinBox_Count", "label_Info1", "lineEdit1",
                                 "label_Info2", "lineEdit2",     "comboBox_substitutionTables"};

// The caller's side of the dialog: the lists it borrows stay alive beside it.
struct Inputs {
    QStringList names{"Id", "City", "Tags"};
    std::vector<Value> columnStore, resultStore;
    std::vector<Value*> columnValues, resultValues;
    TransformColumnDlg::SubstitutionTables tables{{111, "States"}, {222, "Countries"}};

    explicit Inputs(int columnCount = 3, int resultCount = 2) {
        for (int i = 0; i < columnCount; ++i) columnStore.push_back(Value::FromText(std::to_string(i), DataType::STRING));
        for (int i = 0; i < resultCount; ++i) resultStore.push_back(Value::FromText("r" + std::to_string(i), DataType::STRING));
        for (Value& v : columnStore) columnValues.push_back(&v);
        for (Value& v : resultStore) resultValues.push_back(&v);
    }
    std::unique_ptr<TransformColumnDlg> Dialog(bool basicOnly = false) {
        return std::make_unique<TransformColumnDlg>(QStringLiteral("City"), names, columnValues, resultValues,
                                                    basicOnly, tables, QStringLiteral("yyyy-MM-dd"));
    }
};

void Choose(TransformColumnDlg* dialog, Transformation code) {
    auto* combo = Child<QComboBox>(dialog, "comboBox_transformations");
    const int index = combo->findText(HelpText(code));
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

bool Enabled(const QWidget* dialog, const char* name) { return Child<QWidget>(dialog, name)->isEnabled(); }

void Check(const QWidget* dialog, const char* name, bool on) { Child<QAbstractButton>(dialog, name)->setChecked(on); }

void SetText(const QWidget* dialog, const char* name, const QString& text) {
    Child<QLineEdit>(dialog, name)->setText(text);
}

QString LabelText(const QWidget* dialog, const char* name) { return Child<QLabel>(dialog, name)->text(); }

int ColumnNamed(const Database::DBResultSet& set, const std::string& name) {
    for (uint16_t p = 0; p < set.ColumnCount(); ++p) {
        std::string taken;
        set.GetColumnName(&taken, set.GetColumnNumber(p));
        if (taken == name) return set.GetColumnNumber(p);
    }
    return 0;
}

}  // namespace

class TransformColumnDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnUppercaseWithConditionAndTransferOff() {
        ShellFixture world;
        Inputs inputs(3, 2);
        auto dialog = inputs.Dialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("TransformColumnDlg"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Transform column: City"));
        auto* list = Child<QComboBox>(dialog.get(), "comboBox_transformations");
        QCOMPARE(list->count(), 33);
        QCOMPARE(list->currentText(), HelpText(Transformation::Uppercase));
        QCOMPARE(inputs.Dialog(true)->findChild<QComboBox*>("comboBox_transformations")->count(), 13);
        QCOMPARE(VisibleOf(dialog.get(), kOperandInputs), QStringList());
        QVERIFY(Child<QRadioButton>(dialog.get(), "radioButton_onlyResultValues")->isChecked());
        QVERIFY(!Child<QRadioButton>(dialog.get(), "radioButton_allColumnValues")->isChecked());
        QCOMPARE(LabelText(dialog.get(), "label_columnValueCount"), QStringLiteral("(3 Unique Values)"));
        QCOMPARE(LabelText(dialog.get(), "label_resultValueCount"), QStringLiteral("(2 Unique Values)"));
        for (const char* off : {"checkBox_not", "comboBox_WhereCondition", "lineEdit_value", "groupBox_transferOptions",
                                "label_columnName", "lineEdit_newColumnName", "checkBox_addColumnToTable"})
            QVERIFY2(!Enabled(dialog.get(), off), off);
        auto* where = Child<QComboBox>(dialog.get(), "comboBox_WhereCondition");
        QCOMPARE(where->count(), 18);
        QCOMPARE(where->currentText(), QStringLiteral("Match any"));
        QVERIFY(Child<QRadioButton>(dialog.get(), "radioButton_Transfer")->isChecked());
        auto* tables = Child<QComboBox>(dialog.get(), "comboBox_substitutionTables");
        QCOMPARE(tables->count(), 2);
        QCOMPARE(tables->itemText(1), QStringLiteral("Countries"));
        QCOMPARE(tables->itemData(1).toULongLong(), qulonglong(222));
    }

    void transformationTravelsAsItsMetaType() {
        ShellFixture world;
        Inputs inputs;
        auto dialog = inputs.Dialog();
        const int id = qMetaTypeId<Transformation>();
        QCOMPARE(QMetaType::type("Transformation"), id);
        const QMetaType::TypeFlags flags = QMetaType::typeFlags(id);
        QVERIFY(flags.testFlag(QMetaType::IsEnumeration));
        QVERIFY(flags.testFlag(QMetaType::MovableType));
        const QVariant data = Child<QComboBox>(dialog.get(), "comboBox_transformations")->itemData(0);
        QCOMPARE(data.userType(), id);
        QCOMPARE(data.value<Transformation>(), Transformation::Uppercase);
    }

    // Each choice follows Wrap, which shows both edits with their labels.
    void choiceShowsItsInputs_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("info1");
        QTest::addColumn<QString>("info2");
        const QStringList none, letter{"label_Count", "spinBox_Count"};
        const QStringList first{"label_Info1", "lineEdit1"};
        const QStringList both{"label_Info1", "lineEdit1", "label_Info2", "lineEdit2"};
        auto row = [](Transformation code, const QStringList& shown, const char* info1 = "", const char* info2 = "") {
            QTest::addRow("%d", int(code)) << int(code) << shown << QString::fromLatin1(info1)
                                           << QString::fromLatin1(info2);
        };
        for (Transformation code :
             {Transformation::Uppercase, Transformation::Lowercase, Transformation::LeftTrim, Transformation::RightTrim,
              Transformation::Trim, Transformation::Capitalize, Transformation::CapitalizeAll,
              Transformation::NoPunctuation, Transformation::Convert, Transformation::NoWhiteSpace,
              Transformation::SingleWhiteSpace, Transformation::TrimPunctuation, Transformation::TrimSingle})
            row(code, none);
        for (Transformation code :
             {Transformation::Right, Transformation::Left, Transformation::Truncate, Transformation::CutTail})
            row(code, letter);
        row(Transformation::Replace, both, "Old text:", "New text:");
        row(Transformation::ReplaceList, {"comboBox_substitutionTables"});
        row(Transformation::Prefix, first, "Prefix text:");
        row(Transformation::Postfix, first, "Postfix text:");
        row(Transformation::Wrap, both, "Prefix text:", "Postfix text:");
        for (Transformation code : {Transformation::Strip, Transformation::CutBefore, Transformation::CutUntil,
                                    Transformation::CutAt, Transformation::CutAfter, Transformation::CutTailIf})
            row(code, first, "Text to find:");
        row(Transformation::Insert, both, "Text to insert:", "Offset:");
        row(Transformation::Remove, letter + first, "Offset:");
        row(Transformation::ReplaceConstant, {"label_Info2", "lineEdit2"}, "", "New text:");
        row(Transformation::PadBegin, both, "Pad Character:", "Min Length:");
        row(Transformation::PadEnd, both, "Pad Character:", "Min Length:");
    }
    void choiceShowsItsInputs() {
        QFETCH(int, code);
        QFETCH(QStringList, shown);
        QFETCH(QString, info1);
        QFETCH(QString, info2);
        ShellFixture world;
        Inputs inputs;
        auto dialog = inputs.Dialog();
        Choose(dialog.get(), Transformation::Wrap);
        Choose(dialog.get(), static_cast<Transformation>(code));
        QStringList visible = VisibleOf(dialog.get(), kOperandInputs);
        visible.sort();
        shown.sort();
        QCOMPARE(visible, shown);
        QCOMPARE(LabelText(dialog.get(), "label_Info1"), info1);
        QCOMPARE(LabelText(dialog.get(), "label_Info2"), info2);
    }

    void transferOptionsNeedConditionAndNewColumn_data() {
        QTest::addColumn<bool>("condition");
        QTest::addColumn<bool>("newColumn");
        QTest::newRow("neither") << false << false;
        QTest::newRow("condition only") << true << false;
        QTest::newRow("new column only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void transferOptionsNeedConditionAndNewColumn() {
        QFETCH(bool, condition);
        QFETCH(bool, newColumn);
        ShellFixture world;
        Inputs inputs;
        auto dialog = inputs.Dialog();
        // Reached from both boxes on, so that turning one off must disable again.
        Check(dialog.get(), "checkBox_condition", true);
        Check(dialog.get(), "checkBox_createNewColumn", true);
        QVERIFY(Enabled(dialog.get(), "groupBox_transferOptions"));
        Check(dialog.get(), "checkBox_condition", condition);
        Check(dialog.get(), "checkBox_createNewColumn", newColumn);
        QCOMPARE(Enabled(dialog.get(), "groupBox_transferOptions"), condition && newColumn);
        for (const char* name : {"checkBox_not", "comboBox_WhereCondition", "lineEdit_value"})
            QCOMPARE(Enabled(dialog.get(), name), condition);
        for (const char* name : {"label_columnName", "lineEdit_newColumnName", "checkBox_addColumnToTable"})
            QCOMPARE(Enabled(dialog.get(), name), newColumn);
    }

    void okWritesEveryFieldAtItsPlace() {
        ShellFixture world;
        Inputs inputs;
        auto dialog = inputs.Dialog();
        Choose(dialog.get(), Transformation::Wrap);
        SetText(dialog.get(), "lineEdit1", QStringLiteral("<"));
        SetText(dialog.get(), "lineEdit2", QStringLiteral(">"));
        Child<QSpinBox>(dialog.get(), "spinBox_Count")->setValue(5);  // hidden, read all the same
        Child<QComboBox>(dialog.get(), "comboBox_substitutionTables")->setCurrentIndex(1);
        Check(dialog.get(), "checkBox_createNewColumn", true);
        SetText(dialog.get(), "lineEdit_newColumnName", QStringLiteral("Wrapped"));
        Check(dialog.get(), "checkBox_addColumnToTable", true);
        Check(dialog.get(), "checkBox_condition", true);
        Check(dialog.get(), "checkBox_not", true);
        Child<QComboBox>(dialog.get(), "comboBox_WhereCondition")->setCurrentText(QStringLiteral("Starts with"));
        SetText(dialog.get(), "lineEdit_value", QStringLiteral("Li"));
        Check(dialog.get(), "radioButton_Replace", true);
        SetText(dialog.get(), "lineEdit_replaceValue", QStringLiteral("none"));
        QVERIFY(!dialog->AllColumnValues());
        Check(dialog.get(), "radioButton_allColumnValues", true);
        Click(dialog.get(), "okButton");
        QVERIFY(dialog->AllColumnValues());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));

        TransformationSpec spec;
        spec.code = 99;  // made afresh, not added to
        dialog->GetTransformationSpec(spec);
        const TransformationSpec fresh;
        QCOMPARE(spec.code, uint32_t(Transformation::Wrap));
        QCOMPARE(spec.Parameter(0), std::string("<"));
        QCOMPARE(spec.Parameter(1), std::string(">"));
        QCOMPARE(spec.Parameter(2), std::string());
        QCOMPARE(spec.position, uint16_t{5});
        QCOMPARE(spec.substitutionTable, uint64_t{0});  // only ReplaceList takes the table
        QCOMPARE(QString::fromUtf8(spec.resultNames[0]), QStringLiteral("Wrapped"));
        QCOMPARE(spec.intoNewColumn, uint8_t{1});
        QCOMPARE(spec.filterOn, uint8_t{1});
        QCOMPARE(spec.filterNegate, uint8_t{1});
        QCOMPARE(spec.filterOperator, uint8_t(CompareOp::StartsWith));
        QCOMPARE(QString::fromUtf8(spec.filterText), QStringLiteral("Li"));
        QCOMPARE(spec.otherRows, uint32_t{2});
        QCOMPARE(QString::fromUtf8(spec.fallbackText), QStringLiteral("none"));
        QCOMPARE(spec.resultSetFlag, uint8_t{1});
        QCOMPARE(spec.count, fresh.count);
        QCOMPARE(spec.splitCount, fresh.splitCount);
        QCOMPARE(spec.sourceColumns[0], uint32_t{0});
        QCOMPARE(spec.targetType, uint8_t{0});
        QCOMPARE(spec.DateFormat(), std::string());
    }

    void substitutionTableOnlyForReplaceList_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("withTables");
        QTest::addColumn<qulonglong>("expected");
        QTest::newRow("ReplaceList") << int(Transformation::ReplaceList) << true << qulonglong(222);
        QTest::newRow("ReplaceList without tables") << int(Transformation::ReplaceList) << false << qulonglong(0);
        QTest::newRow("Replace") << int(Transformation::Replace) << true << qulonglong(0);
        QTest::newRow("Uppercase") << int(Transformation::Uppercase) << true << qulonglong(0);
    }
    void substitutionTableOnlyForReplaceList() {
        QFETCH(int, code);
        QFETCH(bool, withTables);
        QFETCH(qulonglong, expected);
        ShellFixture world;
        Inputs inputs;
        if (!withTables) inputs.tables.clear();
        auto dialog = inputs.Dialog();
        Choose(dialog.get(), static_cast<Transformation>(code));
        Child<QComboBox>(dialog.get(), "comboBox_substitutionTables")->setCurrentIndex(1);
        Click(dialog.get(), "okButton");
        TransformationSpec spec;
        dialog->GetTransformationSpec(spec);
        QCOMPARE(spec.code, uint32_t(code));
        QCOMPARE(qulonglong(spec.substitutionTable), expected);
    }

    void replaceWholeValueTakesTheSecondOperand() {
        ShellFixture world;
        Inputs inputs;
        auto dialog = inputs.Dialog();
        Choose(dialog.get(), Transformation::ReplaceConstant);
        SetText(dialog.get(), "lineEdit2", QStringLiteral("Hello"));
        Click(dialog.get(), "okButton");
        TransformationSpec spec;
        dialog->GetTransformationSpec(spec);
        QCOMPARE(spec.code, uint32_t(Transformation::ReplaceConstant));
        QCOMPARE(spec.Parameter(0), std::string());
        QCOMPARE(spec.Parameter(1), std::string("Hello"));
    }

    // OK with the inputs as given: refused with the box (the dialog open, every text as
    // typed), or accepted (empty box text).
    void refusalsOnOk_data() {
        QTest::addColumn<bool>("newColumn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("box");
        const QString name = QStringLiteral("Column Name"), text = QStringLiteral("Transform Column");
        QTest::newRow("no new column, no name") << false << "" << "" << "" << "" << "" << "";
        QTest::newRow("new column without a name") << true << "" << "" << "" << "" << name
                                                   << "The new column name must be specified";
        QTest::newRow("an existing name") << true << "City" << "" << "" << "" << name
                                          << "The new column name matches an existing column name";
        QTest::newRow("an existing name in another case")
            << true << "city" << "" << "" << "" << name << "The new column name matches an existing column name";
        QTest::newRow("a 50-byte name") << true << Bytes(50) << "" << "" << "" << name
                                        << "The new column name is longer than 49 bytes";
        QTest::newRow("a 49-byte name") << true << Bytes(49) << "" << "" << "" << "" << "";
        QTest::newRow("19-byte operand") << false << "" << Bytes(19) << "" << "" << "" << "";
        QTest::newRow("20-byte operand") << false << "" << Bytes(20) << "" << "" << text
                                         << "The text in \"Prefix text:\" is longer than 19 bytes.";
        QTest::newRow("99-byte condition value") << false << "" << "" << Bytes(99) << "" << "" << "";
        QTest::newRow("100-byte condition value") << false << "" << "" << Bytes(100) << "" << text
                                                  << "The text in \"Condition:\" is longer than 99 bytes.";
        QTest::newRow("99-byte replacement") << false << "" << "" << "" << Bytes(99) << "" << "";
        QTest::newRow("100-byte replacement") << false << "" << "" << "" << Bytes(100) << text
                                              << "The text in \"Replaced with:\" is longer than 99 bytes.";
    }
    void refusalsOnOk() {
        QFETCH(bool, newColumn);
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, condition);
        QFETCH(QString, replacement);
        QFETCH(QString, title);
        QFETCH(QString, box);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        Inputs inputs;
        auto dialog = inputs.Dialog();
        dialog->show();
        Choose(dialog.get(), Transformation::Prefix);
        Check(dialog.get(), "checkBox_createNewColumn", newColumn);
        SetText(dialog.get(), "lineEdit_newColumnName", name);
        SetText(dialog.get(), "lineEdit1", prefix);
        Check(dialog.get(), "checkBox_condition", !condition.isEmpty());
        SetText(dialog.get(), "lineEdit_value", condition);
        SetText(dialog.get(), "lineEdit_replaceValue", replacement);
        Click(dialog.get(), "okButton");
        if (box.isEmpty()) {
            QCOMPARE(world.boxes.Seen().size(), size_t(0));
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            TransformationSpec spec;
            dialog->GetTransformationSpec(spec);
            QCOMPARE(QString::fromStdString(spec.Parameter(0)), prefix);
            QCOMPARE(QString::fromUtf8(spec.filterText), condition);
            QCOMPARE(QString::fromUtf8(spec.fallbackText), replacement);
            QCOMPARE(QString::fromUtf8(spec.resultNames[0]), name);
            return;
        }
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        QCOMPARE(world.boxes.Seen()[0].title, title);
        QCOMPARE(world.boxes.Seen()[0].text, box);
        QVERIFY(dialog->isVisible());
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_newColumnName")->text(), name);
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit1")->text(), prefix);
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_value")->text(), condition);
        QCOMPARE(Child<QLineEdit>(dialog.get(), "lineEdit_replaceValue")->text(), replacement);
        dialog->reject();
    }

    void peeksListAtMostTenThousandValues_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("listed");
        QTest::newRow("column values") << "pushButton_peekColumnValues" << 10000;
        QTest::newRow("result-set values") << "pushButton_peekResultValues" << 3;
    }
    void peeksListAtMostTenThousandValues() {
        QFETCH(QString, button);
        QFETCH(int, listed);
        ShellFixture world;
        Inputs inputs(10001, 3);
        auto dialog = inputs.Dialog();
        int count = -1;
        TypedModalDriver<ValuesDlg> driver([&](ValuesDlg* values) {
            count = Child<QListWidget>(values, "listWidget_values")->count();
            values->reject();
        });
        Click(dialog.get(), button);
        QVERIFY(driver.Done());
        QCOMPARE(count, listed);
    }

    void conditionalPrefixIntoNewColumnLeavesOthersNull() {
        ShellFixture world;
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto table = FixtureTables::MakeFixture(*pod);
        auto set = FixtureTables::SelectAll(table);
        QVERIFY(set);
        Inputs inputs;
        auto dialog = inputs.Dialog();
        Choose(dialog.get(), Transformation::Prefix);
        SetText(dialog.get(), "lineEdit1", QStringLiteral("X-"));
        Check(dialog.get(), "checkBox_condition", true);
        Child<QComboBox>(dialog.get(), "comboBox_WhereCondition")->setCurrentText(QStringLiteral("Equals"));
        SetText(dialog.get(), "lineEdit_value", QStringLiteral("Lima"));
        Check(dialog.get(), "checkBox_createNewColumn", true);
        SetText(dialog.get(), "lineEdit_newColumnName", QStringLiteral("Marked"));
        Check(dialog.get(), "radioButton_Null", true);
        Click(dialog.get(), "okButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        TransformationSpec spec;
        dialog->GetTransformationSpec(spec);
        QCOMPARE(spec.otherRows, uint32_t{1});

        QVERIFY(set->TransformColumn(FixtureTables::kCity, &spec, false) > 0);
        const int marked = ColumnNamed(*set, "Marked");
        QVERIFY(marked != 0);
        int prefixed = 0;
        for (uint32_t row = 0; row < set->RowKeys().size(); ++row) {
            const auto city = set->GetValueAt(FixtureTables::kCity, row);
            const auto value = set->GetValueAt(marked, row);
            const bool lima = city && !city->IsNull() && city->ToText(nullptr) == "Lima";
            if (lima) {
                QVERIFY(value && !value->IsNull());
                QCOMPARE(value->ToText(nullptr), std::string("X-Lima"));
                ++prefixed;
            } else {
                QVERIFY2(!value || value->IsNull(), value ? value->ToText(nullptr).c_str() : "");
            }
        }
        QCOMPARE(prefixed, FixtureTables::kFixtureRows / 5);
    }
};

VB_APP_TEST(TransformColumnDlgTest)
#include "TransformColumnDlgTest.moc"
