// The number dialog driven by object names: an operand is read whole in the values' type and
// is not zero, or OK and Test refuse it; results that the type cannot hold are null values.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "DataTypeMetaType.h"
#include "ShellFixture.h"
#include "engine/values/Value.h"
#include "ui/transformations/selected_values/TransformNumbersDlg.h"

namespace {

// The text for an operand that is no number or is zero as a number. An operand that is a number
// but does not suit the type gets another text, written out in its row.
const char kRefused[] = "A non-zero number must be entered in the 'Operand:' box.";

void ClickNumbersButton(QWidget* dialog, const char* name) {
    dialog->findChild<QAbstractButton*>(QLatin1String(name))->click();
}

void SetNumbersText(QWidget* dialog, const char* name, const QString& text) {
    dialog->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}

QString TextOf(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name))->text(); }

// The operation column of transformValue_data indexes this array: 0 adds, 1 subtracts, 2
// multiplies and 3 divides. A change of order here would change what those rows test.
const char* const kOperationButtons[] = {"radioButton_add", "radioButton_subtract", "radioButton_multiply",
                                         "radioButton_divide"};

}  // namespace

// Each test makes its ShellFixture first, then the values, then the dialog. The dialog is handed
// pointers to values that live in the test function, and since locals are destroyed in reverse
// order, those values outlast it.
class TransformNumbersDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected column holds what ToText(nullptr) gives, so it carries the type's fixed number
    // of decimals, and "NULL" stands for a null value.
    void transformValue_data() {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The quotient -3.5 loses its fraction and becomes -3; rounding down would give -4.
        QTest::newRow("INTEGER -7 / 2 truncates toward zero") << DataType::INTEGER << 3 << "2" << "-7" << "-3";
        QTest::newRow("INTEGER 7 * 2") << DataType::INTEGER << 2 << "2" << "7" << "14";
        // CURRENCY counts whole hundredths: 10 * 3 = 30, shown as 0.30, with no binary fraction in
        // between.
        QTest::newRow("CURRENCY 0.10 * 3") << DataType::CURRENCY << 2 << "3" << "0.10" << "0.30";
        QTest::newRow("CURRENCY 10.00 * 1.5") << DataType::CURRENCY << 2 << "1.5" << "10.00" << "15.00";
        // As a double, 0.29 * 100 is 28.999999999999996. An operand cut from that to hundredths
        // would be 28 and give 2.80 instead of 2.90.
        QTest::newRow("CURRENCY 10.00 * 0.29 exact") << DataType::CURRENCY << 2 << "0.29" << "10.00" << "2.90";
        // In hundredths, 1000 / 25 is 40 whole units, so the quotient has to be scaled up by 100
        // again to read 40.00.
        QTest::newRow("CURRENCY 10.00 / 0.25") << DataType::CURRENCY << 3 << "0.25" << "10.00" << "40.00";
        QTest::newRow("CURRENCY 19.99 - 0.99") << DataType::CURRENCY << 1 << "0.99" << "19.99" << "19.00";
        QTest::newRow("CURRENCY 10.00 + 0.25") << DataType::CURRENCY << 0 << "0.25" << "10.00" << "10.25";
        // 0.001 is a number other than 0 but 0.00 as CURRENCY: dividing by it changes nothing,
        // multiplying by it gives 0.
        QTest::newRow("CURRENCY 10.00 / 0.001 unchanged") << DataType::CURRENCY << 3 << "0.001" << "10.00" << "10.00";
        QTest::newRow("CURRENCY 10.00 * 0.001") << DataType::CURRENCY << 2 << "0.001" << "10.00" << "0.00";
        QTest::newRow("DOUBLE 1 * 1e3") << DataType::DOUBLE << 2 << "1e3" << "1" << "1000.0000";
        QTest::newRow("DOUBLE 1 / 3") << DataType::DOUBLE << 3 << "3" << "1" << "0.3333";
        QTest::newRow("DOUBLE 4 - 1.5") << DataType::DOUBLE << 1 << "1.5" << "4" << "2.5000";
        QTest::newRow("LATITUDE + 0.5") << DataType::LATITUDE << 0 << "0.5" << "1.25" << "1.750000";
        // 2^62 * 4 is 2^64, which would wrap round to 0 in 64 bits and look like an ordinary
        // result.
        QTest::newRow("INTEGER 2^62 * 4 does not fit") << DataType::INTEGER << 2 << "4" << "4611686018427387904"
                                                       << "NULL";
        QTest::newRow("INTEGER max + 1 does not wrap") << DataType::INTEGER << 0 << "1" << "9223372036854775807"
                                                       << "NULL";
        QTest::newRow("INTEGER min - 1 does not wrap") << DataType::INTEGER << 1 << "1" << "-9223372036854775808"
                                                       << "NULL";
        // The quotient would be 2^63, one more than the largest INTEGER. In C++ this division is
        // undefined on 64-bit integers, so it has to be caught before it is carried out.
        QTest::newRow("INTEGER min / -1 does not fit") << DataType::INTEGER << 3 << "-1" << "-9223372036854775808"
                                                       << "NULL";
        // The smallest INTEGER is a valid result although its absolute value does not fit, so a
        // range test built on absolute values would fail here.
        QTest::newRow("INTEGER min * 1 fits") << DataType::INTEGER << 2 << "1" << "-9223372036854775808"
                                              << "-9223372036854775808";
        // The input is 9 * 10^18 hundredths, just under the 64-bit limit of about 9.22 * 10^18. A
        // hundredfold has to become null and not the largest amount.
        QTest::newRow("CURRENCY large * 100 does not saturate")
            << DataType::CURRENCY << 2 << "100" << "90000000000000000.00" << "NULL";
        // The input is 10^308 written out in digits. Ten times that is beyond the largest double,
        // about 1.8 * 10^308, and would turn into infinity.
        QTest::newRow("DOUBLE overflow is no infinity") << DataType::DOUBLE << 2 << "10" << "1" + QString(308, '0')
                                                        << "NULL";
    }
    // Takes one operand through OK, TransformValue and the Test button. OK goes first, so its
    // result shows that the operand was accepted before any value is worked on.
    void transformValue() {
        QFETCH(DataType, type);
        QFETCH(int, operation);
        QFETCH(QString, operand);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        ShellFixture world;
        Value value = Value::FromText(input.toStdString(), type);
        std::vector<Value*> values{&value};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        ClickNumbersButton(&dialog, kOperationButtons[operation]);
        SetNumbersText(&dialog, "lineEdit_operand", operand);
        ClickNumbersButton(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Kept as text so that the check further down can tell whether TransformValue, which
        // returns its result, also touched its argument.
        const std::string before = value.ToText(nullptr);
        const Value out = dialog.TransformValue(value);
        QCOMPARE(QString::fromStdString(out.ToText(nullptr)), expected);
        QCOMPARE(out.IsNull(), expected == QLatin1String("NULL"));
        // The input is left as it was, and a second call gives the same.
        QCOMPARE(value.ToText(nullptr), before);
        QCOMPARE(QString::fromStdString(dialog.TransformValue(value).ToText(nullptr)), expected);
        // Test shows the same result.
        SetNumbersText(&dialog, "lineEdit_testBefore", QString::fromStdString(value.ToText(nullptr)));
        ClickNumbersButton(&dialog, "pushButton_test");
        // Where a result does not fit, the After box shows the word NULL. That sets it apart from
        // a refusal, which leaves the box empty.
        if (type != DataType::DOUBLE) QCOMPARE(TextOf(&dialog, "lineEdit_testAfter"), expected);
        QCOMPARE(world.boxes.Unanswered(), 0);
    }

    // No number, or 0: the dialog's own box. A number that is no value of the type (a
    // fraction for INTEGER values): the box naming the text and the type, never its digits.
    void refusedOperands_data() {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("box");
        // Apart from plain zeros and words, 1e400 is too large for a double and 1e-400 so small
        // that it would be read as 0. The last two fail on a leading blank and on a decimal comma.
        for (const char* text : {"", "0", "0.0", "abc", "nan", "inf", "1e400", "-0", "1e-400", " 2", "1,5"}) {
            QTest::addRow("DOUBLE '%s'", text) << DataType::DOUBLE << QString::fromLatin1(text) << kRefused;
        }
        // Not zero as a number, so the text about non-zero numbers would not fit. Cut to an
        // INTEGER it would be 0, and 1.9 in the next row would be 1; neither is done.
        QTest::newRow("INTEGER '0.5'") << DataType::INTEGER << "0.5" << "\"0.5\" is not a valid INTEGER.";
        QTest::newRow("INTEGER '1.9'") << DataType::INTEGER << "1.9" << "\"1.9\" is not a valid INTEGER.";
        QTest::newRow("INTEGER '2.5'") << DataType::INTEGER << "2.5" << "\"2.5\" is not a valid INTEGER.";
        // Equal to 1000, yet the exponent form is not taken for INTEGER, while the DOUBLE rows
        // above accept the same text.
        QTest::newRow("INTEGER '1e3'") << DataType::INTEGER << "1e3" << "\"1e3\" is not a valid INTEGER.";
        // With a comma this is no number at all, so the general text applies and not the one
        // naming the type.
        QTest::newRow("CURRENCY '1,5'") << DataType::CURRENCY << "1,5" << kRefused;
        // A valid number, but 10^17 units are 10^19 hundredths, more than 64 bits can hold. This
        // gives a third text, about the range.
        QTest::newRow("CURRENCY '1e17'") << DataType::CURRENCY << "1e17" << "\"1e17\" is out of the range of CURRENCY.";
    }
    // Enters a bad operand and presses OK, then Test twice: first with an empty Before box, then
    // with a filled one. The number of boxes seen after each step shows which click raised one.
    void refusedOperands() {
        QFETCH(DataType, type);
        QFETCH(QString, operand);
        QFETCH(QString, box);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        // "9" can be read in each of the types used in the rows, here and in the Before box
        // further down, so the operand is the only thing left to refuse.
        Value value = Value::FromText("9", type);
        std::vector<Value*> values{&value};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        ClickNumbersButton(&dialog, "radioButton_multiply");
        SetNumbersText(&dialog, "lineEdit_operand", operand);
        ClickNumbersButton(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Transform"));
        QCOMPARE(world.boxes.Seen()[0].text, box);

        // Test: nothing on an empty Before box, the same box with a Before text.
        ClickNumbersButton(&dialog, "pushButton_test");
        // Still the one box from OK: with nothing to work on, Test does not get as far as
        // complaining about the operand.
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        SetNumbersText(&dialog, "lineEdit_testBefore", QStringLiteral("9"));
        ClickNumbersButton(&dialog, "pushButton_test");
        QCOMPARE(world.boxes.Seen().size(), size_t(2));
        QCOMPARE(world.boxes.Seen()[1].text, box);
        QCOMPARE(TextOf(&dialog, "lineEdit_testAfter"), QString());
    }

    // Test reads the Before text strictly in the values' type: a text that is no such value
    // is refused with a box naming it and the type, and After shows nothing for it.
    void testReadsBeforeWhole_data() {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");  // or the refusal's box text
        QTest::addColumn<bool>("refused");
        // The operand is 2 in each row, so 7 gives 14. In the refused rows the after column holds
        // the box's text instead.
        QTest::newRow("INTEGER 7") << DataType::INTEGER << "7" << "14" << false;
        QTest::newRow("INTEGER abc") << DataType::INTEGER << "abc" << "\"abc\" is not a valid INTEGER." << true;
        QTest::newRow("INTEGER 7.5") << DataType::INTEGER << "7.5" << "\"7.5\" is not a valid INTEGER." << true;
        // The digit at the front is not used on its own: the whole text has to be a number.
        QTest::newRow("INTEGER 7x") << DataType::INTEGER << "7x" << "\"7x\" is not a valid INTEGER." << true;
        // 0.015 * 2 = 0.03, shown with the four decimals of DOUBLE. Here the exponent form is a
        // valid Before text.
        QTest::newRow("DOUBLE 1.5E-2") << DataType::DOUBLE << "1.5E-2" << "0.0300" << false;
        QTest::newRow("DOUBLE 1,5") << DataType::DOUBLE << "1,5" << "\"1,5\" is not a valid DOUBLE." << true;
        // One dollar sign in front is read as part of the amount, so 5.00 * 2 = 10.00; a second
        // one, as in the next row, makes the text invalid.
        QTest::newRow("CURRENCY $5") << DataType::CURRENCY << "$5" << "10.00" << false;
        QTest::newRow("CURRENCY $$5") << DataType::CURRENCY << "$$5" << "\"$$5\" is not a valid CURRENCY." << true;
    }
    // OK is never pressed here: Test reads the operand and the Before text by itself. With a good
    // operand, a box can only be about the Before text.
    void testReadsBeforeWhole() {
        QFETCH(DataType, type);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, refused);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        // Only its type matters to the test, as it decides how the Before text is read. The 9
        // itself is never loaded.
        Value value = Value::FromText("9", type);
        std::vector<Value*> values{&value};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        ClickNumbersButton(&dialog, "radioButton_multiply");
        SetNumbersText(&dialog, "lineEdit_operand", QStringLiteral("2"));
        SetNumbersText(&dialog, "lineEdit_testBefore", before);
        ClickNumbersButton(&dialog, "pushButton_test");
        if (!refused) {
            QVERIFY(world.boxes.Seen().empty());
            QCOMPARE(TextOf(&dialog, "lineEdit_testAfter"), after);
            return;
        }
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Transform"));
        QCOMPARE(world.boxes.Seen()[0].text, after);
        QCOMPARE(TextOf(&dialog, "lineEdit_testAfter"), QString());
    }

    // Divide by an operand that is 0 in the values' type: every value and the Test box stay
    // as they were.
    void divideByZeroInTheTypeKeepsTheValue() {
        ShellFixture world;
        // The payloads are hundredths, so these are 10.50 and -0.07. The negative and very small
        // amount would show any rounding at once.
        Value a = Value::FromInt64(1050, DataType::CURRENCY), b = Value::FromInt64(-7, DataType::CURRENCY);
        std::vector<Value*> values{&a, &b};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        ClickNumbersButton(&dialog, "radioButton_divide");
        // As a number this is not 0, so it is not refused. In hundredths it is 0.4, which leaves 0
        // as the divisor.
        SetNumbersText(&dialog, "lineEdit_operand", QStringLiteral("0.004"));
        // Fills the Before box from the first value, so Test works on 10.50.
        ClickNumbersButton(&dialog, "pushButton_loadFirst");
        ClickNumbersButton(&dialog, "pushButton_test");
        QCOMPARE(TextOf(&dialog, "lineEdit_testAfter"), QStringLiteral("10.50"));
        ClickNumbersButton(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        for (Value* v : values) {
            const Value out = dialog.TransformValue(*v);
            QVERIFY(!out.IsNull());
            // Compares the raw payloads, so a difference that the text form could hide would still
            // be found.
            QCOMPARE(out.PayloadBits(), v->PayloadBits());
        }
        // The same step kept by a caller after the dialog is gone.
        const NumberOperation step = dialog.Operation();
        // Apply is called on the step object itself and not through the dialog, and must likewise
        // leave the 1050 hundredths alone.
        QCOMPARE(step.Apply(a).PayloadBits(), a.PayloadBits());
        // Neither Test nor OK raises a box: a divisor that is 0 only in the type counts as an
        // accepted operand.
        QVERIFY(world.boxes.Seen().empty());
    }

    void cancelClosesWithoutReadingTheOperand() {
        ShellFixture world;
        Value value = Value::FromText("9", DataType::INTEGER);
        std::vector<Value*> values{&value};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        // OK would refuse this text with a box, so the count of 0 below shows that Cancel does not
        // look at the operand.
        SetNumbersText(&dialog, "lineEdit_operand", QStringLiteral("abc"));
        ClickNumbersButton(&dialog, "cancelButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(world.boxes.Seen().size(), size_t(0));
    }

    void loadFirstAndNext() {
        ShellFixture world;
        Value a = Value::FromText("1", DataType::INTEGER), b = Value::FromText("2", DataType::INTEGER),
              c = Value::FromText("3", DataType::INTEGER);
        std::vector<Value*> values{&a, &b, &c};
        TransformNumbersDlg dialog(QStringLiteral("Transform"), values);
        QStringList shown;
        // The first click on Next shows the first value, and the click after the last value stays
        // there, which gives 1, 2, 3, 3.
        for (int i = 0; i < 4; ++i) {
            ClickNumbersButton(&dialog, "pushButton_loadNext");
            shown << TextOf(&dialog, "lineEdit_testBefore");
        }
        ClickNumbersButton(&dialog, "pushButton_loadFirst");
        shown << TextOf(&dialog, "lineEdit_testBefore");
        // Load First also moves the position that Next counts from: the next value is 2, neither
        // the 1 again nor the 3 where the loop had stopped.
        ClickNumbersButton(&dialog, "pushButton_loadNext");
        shown << TextOf(&dialog, "lineEdit_testBefore");
        QCOMPARE(shown, (QStringList{"1", "2", "3", "3", "1", "2"}));
    }
};

// As the Q_OBJECT class is declared in this .cpp file, its .moc file has to be included below the
// class.
VB_APP_TEST(TransformNumbersDlgTest)
#include "TransformNumbersDlgTest.moc"
