// The value picker, the update values dialog and the transform values dialog, driven as a
// user drives them.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "BoxScript.h"
#include "DataTypeMetaType.h"
#include "ModalDriver.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"
#include "ui/tags_values/values/ValuesDlg.h"

namespace {

// Operates the value dialogs through their named widgets and checks the result that a caller would
// fetch afterwards. The tests set fields and press buttons, then read the dialog's result and its
// new value or transformation record. Most dialogs are never shown, so the helpers ask whether a
// field was hidden and not whether it is visible. Message boxes get their answers in advance from
// a BoxScript, and the one dialog run with exec() is operated by a driver set up before it.
template <typename W>
W* ValueDialogChild(QObject* parent, const char* name) {
    W* child = parent->findChild<W*>(QLatin1String(name));
    // A wrong or renamed widget stops the run and names itself here, instead of causing a crash on
    // a null pointer later.
    if (!child) qFatal("no child %s", name);
    return child;
}

// Which of the transform dialog's field groups show, and the two parameter labels.
struct Fields {
    bool count;
    // An empty text means that the edit field beside the label is hidden, so one string tells both
    // whether the field shows and what it is called.
    QString info1;
    QString info2;
    bool tables;
};

// Uses isHidden(), which reports only what was hidden on purpose. The dialog is never shown in
// this test, so isVisible() would be false for all of its fields.
Fields ShownFields(TransformValuesDlg& d) {
    return {!ValueDialogChild<QSpinBox>(&d, "spinBox_Count")->isHidden(),
            ValueDialogChild<QLineEdit>(&d, "lineEdit1")->isHidden() ? QString() : ValueDialogChild<QLabel>(&d, "label_Info1")->text(),
            ValueDialogChild<QLineEdit>(&d, "lineEdit2")->isHidden() ? QString() : ValueDialogChild<QLabel>(&d, "label_Info2")->text(),
            !ValueDialogChild<QComboBox>(&d, "comboBox_substitutionTables")->isHidden()};
}

// Finds the entry by the code stored with it, so neither the order nor the wording of the list
// matters.
void Choose(TransformValuesDlg& d, Transformation code) {
    auto* combo = ValueDialogChild<QComboBox>(&d, "comboBox_transformations");
    combo->setCurrentIndex(combo->findData(QVariant::fromValue(code)));
}

}  // namespace

// Each test makes its own dialogs and, where a refusal may open a box, its own BoxScript, so no
// answers or values pass from one test to another.
class ValueDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickerListsTheFirstTextsEachByItsType() {
        std::vector<std::unique_ptr<Value>> owned;
        std::vector<Value*> values;
        // 86400000 milliseconds are exactly one day after the start of 1970, hence "02.01.1970" in
        // the format given to the picker.
        owned.push_back(std::make_unique<Value>(Value::FromInt64(86400000, DataType::DATETIME)));
        owned.push_back(std::make_unique<Value>(Value::FromText("Oslo", DataType::STRING)));
        // With the two values above, 12002 in all, which is more than the 10000 the picker may
        // list.
        for (int i = 0; i < 12000; ++i) owned.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
        for (auto& v : owned) values.push_back(v.get());
        ValuesDlg picker(values, 10000, QStringLiteral("dd.MM.yyyy"));
        auto* list = ValueDialogChild<QListWidget>(&picker, "listWidget_values");
        QCOMPARE(list->count(), 10000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("02.01.1970"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Oslo"));
        // The date and the text take rows 0 and 1, so number n stands in row n + 2: the last row,
        // 9999, shows 9997, and row 5 shows 3.
        QCOMPARE(list->item(9999)->text(), QStringLiteral("9997"));
        // With nothing selected the picker returns an empty text, not the first row.
        QCOMPARE(picker.GetSelectedValue(), QString());
        list->item(5)->setSelected(true);
        QCOMPARE(picker.GetSelectedValue(), QStringLiteral("3"));

        // An empty picker can still be accepted, so a caller has to expect an empty text even
        // after OK.
        ValuesDlg empty({}, 10000, QString());
        ValueDialogChild<QPushButton>(&empty, "okButton")->click();
        QCOMPARE(empty.result(), int(QDialog::Accepted));
        QCOMPARE(empty.GetSelectedValue(), QString());
    }

    void updateReadsTheNewValueStrictly_data() {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("isNull");
        // The number the value keeps inside: an amount in hundredths, a date in milliseconds since
        // 1970. It is not compared for refused or null rows, where it is just 0.
        QTest::addColumn<qint64>("bits");
        QTest::newRow("integer") << DataType::INTEGER << "42" << true << false << qint64(42);
        QTest::newRow("integer typo") << DataType::INTEGER << "4x2" << false << false << qint64(0);
        // Leaving the field empty is not a typing error: it is accepted and means null.
        QTest::newRow("integer empty is null") << DataType::INTEGER << "" << true << true << qint64(0);
        // The expected number is ten o'clock in UTC, so reading the text must not shift it by the
        // local time zone.
        QTest::newRow("datetime in format") << DataType::DATETIME << "2020-01-15T10:00:00" << true << false
                                            << qint64(1579082400000LL);
        QTest::newRow("datetime not in format") << DataType::DATETIME << "15/01/2020" << false << false << qint64(0);
        QTest::newRow("currency") << DataType::CURRENCY << "12.5" << true << false << qint64(1250);
        QTest::newRow("currency as money") << DataType::CURRENCY << "$1,234.56" << true << false << qint64(123456);
        // Parentheses stand for a minus sign, as in bookkeeping; the dollar sign and the thousands
        // comma are dropped, leaving -1234.56, or -123456 hundredths.
        QTest::newRow("currency negative in parentheses")
            << DataType::CURRENCY << "($1,234.56)" << true << false << qint64(-123456);
        QTest::newRow("currency sign twice") << DataType::CURRENCY << "$$5" << false << false << qint64(0);
    }
    // Types the text and presses OK. A refused text must produce exactly one box that quotes it
    // together with the type's name; an accepted one must produce no box and a value of the old
    // value's type.
    void updateReadsTheNewValueStrictly() {
        QFETCH(DataType, type);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(bool, isNull);
        QFETCH(qint64, bits);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // The old value decides the type in which the new text is read; its content, 7, plays no
        // part in the checks.
        Value old = Value::FromInt64(7, type);
        UpdateValuesDlg dialog(nullptr, &old, 3, true, QString());
        // With true as the fourth argument the box is ticked and cannot be changed. The next test
        // passes false and finds it enabled.
        QVERIFY(!ValueDialogChild<QCheckBox>(&dialog, "checkBox_updateAll")->isEnabled());
        QVERIFY(ValueDialogChild<QCheckBox>(&dialog, "checkBox_updateAll")->isChecked());
        QCOMPARE(ValueDialogChild<QLineEdit>(&dialog, "lineEdit_referenceCount")->text(), QStringLiteral("3"));
        // The calendar button is offered for dates only.
        QCOMPARE(ValueDialogChild<QPushButton>(&dialog, "pushButton_calendar")->isEnabled(), type == DataType::DATETIME);
        ValueDialogChild<QLineEdit>(&dialog, "lineEdit_newValue")->setText(text);
        ValueDialogChild<QPushButton>(&dialog, "okButton")->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        if (!accepted) {
            QCOMPARE(boxes.Seen().size(), size_t(1));
            // Both parts go in with one call, so a percent sign in the typed text could not be
            // taken for a placeholder.
            QCOMPARE(boxes.Seen()[0].text, QStringLiteral("'%1' is not a valid %2")
                                               .arg(text, QString::fromStdString(DataTypeName(type))));
            return;
        }
        QVERIFY(boxes.Seen().empty());
        const Value got = dialog.GetNewValue();
        QCOMPARE(got.IsNull(), isNull);
        // A null result ends the checks, since it has no number to compare.
        if (!isNull) {
            QCOMPARE(got.Type(), type);
            QCOMPARE(got.ToInt64(), bits);
        }
    }

    void updateSetToNullEmptiesTheFieldAndAnEmptyCellStartsEmpty() {
        Value old = Value::FromText("Oslo", DataType::STRING);
        UpdateValuesDlg dialog(nullptr, &old, 1, false, QString());
        auto* edit = ValueDialogChild<QLineEdit>(&dialog, "lineEdit_newValue");
        QCOMPARE(edit->text(), QStringLiteral("Oslo"));
        QVERIFY(ValueDialogChild<QCheckBox>(&dialog, "checkBox_updateAll")->isEnabled());
        // Ticking the box clears the field at once, so the old text cannot come back as the new
        // value when the dialog is accepted.
        ValueDialogChild<QCheckBox>(&dialog, "checkBox_setToNull")->setChecked(true);
        QCOMPARE(edit->text(), QString());
        dialog.accept();
        QVERIFY(dialog.GetNewValue().IsNull());

        // No old value at all: the dialog must cope with the null pointer, show an empty old text
        // and fall back to STRING.
        UpdateValuesDlg empty(nullptr, nullptr, 0, false, QString());
        QCOMPARE(ValueDialogChild<QLineEdit>(&empty, "lineEdit_oldValue")->text(), QString());
        QCOMPARE(empty.ValueType(), DataType::STRING);
    }

    // Goes through the whole list of transformations and compares the fields shown for each, then
    // checks what the dialog copies into the record.
    void transformShowsTheFieldsOfEachEntry() {
        using T = Transformation;
        const Fields none{false, QString(), QString(), false};
        const QString find = QStringLiteral("Text to find:");
        // Codes that set the fields outright, whatever was chosen before. ReplaceConstant is the
        // odd one: it hides the first field and uses only the second.
        const std::vector<std::pair<T, Fields>> expected = {
            {T::Uppercase, none}, {T::Lowercase, none}, {T::LeftTrim, none}, {T::RightTrim, none}, {T::Trim, none},
            {T::Capitalize, none}, {T::CapitalizeAll, none}, {T::NoPunctuation, none}, {T::Convert, none},
            {T::Right, {true, QString(), QString(), false}}, {T::Left, {true, QString(), QString(), false}},
            {T::Truncate, {true, QString(), QString(), false}}, {T::CutTail, {true, QString(), QString(), false}},
            {T::Replace, {false, "Old text:", "New text:", false}}, {T::ReplaceList, {false, QString(), QString(), true}},
            {T::Prefix, {false, "Prefix text:", QString(), false}}, {T::Postfix, {false, "Postfix text:", QString(), false}},
            {T::Wrap, {false, "Prefix text:", "Postfix text:", false}}, {T::Strip, {false, find, QString(), false}},
            {T::Insert, {false, "Text to insert:", "Offset:", false}}, {T::Remove, {true, "Offset:", QString(), false}},
            {T::CutBefore, {false, find, QString(), false}}, {T::CutUntil, {false, find, QString(), false}},
            {T::CutAt, {false, find, QString(), false}}, {T::CutAfter, {false, find, QString(), false}},
            {T::CutTailIf, {false, find, QString(), false}}, {T::ReplaceConstant, {false, QString(), "New text:", false}},
            {T::PadBegin, {false, "Pad Character:", "Min Length:", false}},
            {T::PadEnd, {false, "Pad Character:", "Min Length:", false}},
        };
        // These four leave the fields as the previous choice set them, so they cannot be tested
        // against a fixed row.
        const std::vector<T> keeping = {T::NoWhiteSpace, T::SingleWhiteSpace, T::TrimPunctuation, T::TrimSingle};
        TransformValuesDlg d(false, {{0x1234, "Swaps"}});
        QCOMPARE(d.windowTitle(), QStringLiteral("Choose Transformation"));
        auto* combo = ValueDialogChild<QComboBox>(&d, "comboBox_transformations");
        QCOMPARE(combo->count(), 33);
        // 29 codes with fixed fields and 4 that keep them make up the 33 entries. A new
        // transformation fails here until it is added to one of the two lists.
        QCOMPARE(int(expected.size() + keeping.size()), 33);
        // The first entry sets the start: nothing but the list and the buttons.
        Fields start = ShownFields(d);
        QVERIFY(!start.count && start.info1.isEmpty() && start.info2.isEmpty() && !start.tables);
        for (const auto& [code, fields] : expected) {
            Choose(d, code);
            const Fields got = ShownFields(d);
            const QString row = QString::number(int(code));
            QVERIFY2(got.count == fields.count && got.info1 == fields.info1 && got.info2 == fields.info2 &&
                         got.tables == fields.tables,
                     qPrintable(row));
            // ShownFields gives an empty text for a hidden field whatever its label says, so the
            // label is read directly to make sure that it was cleared too.
            if (fields.info1.isEmpty()) QVERIFY2(ValueDialogChild<QLabel>(&d, "label_Info1")->text().isEmpty(), qPrintable(row));
        }
        for (T code : keeping) {
            // Insert shows both text fields, so it gives the next choice something that it could
            // wrongly change.
            Choose(d, T::Insert);
            Choose(d, code);
            const Fields got = ShownFields(d);
            QVERIFY(got.info1 == QStringLiteral("Text to insert:") && got.info2 == QStringLiteral("Offset:"));
        }

        // Parameters are copied, hidden ones too; the table only for ReplaceList.
        Choose(d, T::Insert);
        ValueDialogChild<QLineEdit>(&d, "lineEdit1")->setText(QStringLiteral("*"));
        ValueDialogChild<QLineEdit>(&d, "lineEdit2")->setText(QStringLiteral("3"));
        // Insert hides this spin box, yet the 7 must still reach the record as its position.
        ValueDialogChild<QSpinBox>(&d, "spinBox_Count")->setValue(7);
        TransformationSpec spec;
        d.GetTransformation(spec);
        QCOMPARE(spec.code, uint32_t(T::Insert));
        QCOMPARE(spec.Parameter(0), std::string("*"));
        QCOMPARE(spec.Parameter(1), std::string("3"));
        QCOMPARE(int(spec.position), 7);
        // The dialog does have a table to offer, but Insert does not use one, so its number must
        // stay out of the record.
        QCOMPARE(spec.substitutionTable, uint64_t(0));
        Choose(d, T::ReplaceList);
        d.GetTransformation(spec);
        // No table was picked by hand: the only one in the list counts as chosen.
        QCOMPARE(spec.substitutionTable, uint64_t(0x1234));
        // The first text field is hidden for ReplaceList, yet its text is copied all the same.
        QCOMPARE(spec.Parameter(0), std::string("*"));
    }

    // Finds the limit from both sides: 20 bytes are refused, 19 are accepted and come back
    // unshortened.
    void transformRefusesAParameterTooLongForTheRecord() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        TransformValuesDlg d(false, {});
        Choose(d, Transformation::Prefix);
        auto* edit = ValueDialogChild<QLineEdit>(&d, "lineEdit1");
        edit->setText(QStringLiteral("abcdefghijklmnopqrst"));  // 20 bytes
        ValueDialogChild<QPushButton>(&d, "okButton")->click();
        // A text that is too long must keep the dialog from being accepted; it is not cut
        // silently.
        QVERIFY(d.result() != QDialog::Accepted);
        QCOMPARE(boxes.Seen().size(), size_t(1));
        QVERIFY(boxes.Seen()[0].text.contains(QStringLiteral("abcdefghijklmnopqrst")));
        // Nineteen bytes of two-byte letters do not fit either: 10 letters are 20 bytes.
        edit->setText(QString::fromUtf8("éééééééééé"));
        ValueDialogChild<QPushButton>(&d, "okButton")->click();
        QVERIFY(d.result() != QDialog::Accepted);
        // Nineteen letters, one fewer than the refused text. The same dialog accepts it, so
        // earlier refusals do not block a corrected entry.
        edit->setText(QStringLiteral("abcdefghijklmnopqrs"));
        ValueDialogChild<QPushButton>(&d, "okButton")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        TransformationSpec spec;
        d.GetTransformation(spec);
        QCOMPARE(spec.Parameter(0), std::string("abcdefghijklmnopqrs"));
    }

    void transformCancelLeavesTheRecord() {
        TransformationSpec spec;
        spec.code = uint32_t(Transformation::Trim);
        // Both the code and the text differ from what the script enters, so any write to the
        // record would be noticed.
        spec.SetParameter(0, "keep");
        // Has to exist before exec(), which does not return until the script has pressed Cancel.
        TypedModalDriver<TransformValuesDlg> driver([](TransformValuesDlg* d) {
            Choose(*d, Transformation::Prefix);
            ValueDialogChild<QLineEdit>(d, "lineEdit1")->setText(QStringLiteral("new"));
            ValueDialogChild<QPushButton>(d, "cancelButton")->click();
        });
        TransformValuesDlg d(false, {});
        // This is the pattern callers must follow: fetch the transformation only after Accepted,
        // because GetTransformation copies whatever the fields hold at that moment.
        if (d.exec() == QDialog::Accepted) d.GetTransformation(spec);
        // Proves that the fields were really changed and Cancel pressed; without it an untouched
        // record would say little.
        QVERIFY(driver.Done());
        QCOMPARE(spec.code, uint32_t(Transformation::Trim));
        QCOMPARE(spec.Parameter(0), std::string("keep"));
    }
};

VB_APP_TEST(ValueDialogsTest)
#include "ValueDialogsTest.moc"
