// The value entry dialogs driven as a user would: text typed into the line edit, OK
// pressed, refusals read through the message-box seam.

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/GetNumberDlg.h"
#include "app/common/GetStringDlg.h"
#include "AppTests.h"
#include "DataTypeMetaType.h"
#include "engine/objects/Pod.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// Drives the value, number and string entry dialogs through their widgets and checks what each
// accepts, refuses and returns. A case makes a ShellFixture, builds a dialog, types through Enter
// and clicks through PressOk, then reads the result, the value and the message boxes the fixture
// recorded. Where a refusal is expected, its answer is queued before the click, because the box
// opens while the click is being handled. Table-driven cases take their rows from the matching
// _data slot. Button finds a child by object name and gives null when there is none, so the names
// used here must match the dialogs' widgets.
QPushButton* Button(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

// Long texts are pasted; short ones typed key by key (which is what edits the value).
void Enter(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Selecting everything first makes either branch replace the old text. With an empty text
    // keyClicks types nothing, so it is the Backspace that clears the field.
    edit->selectAll();
    if (text.size() > 64) {
        edit->insert(text);
    } else {
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
}

// The click is handled before this returns, so the caller can check the result and any recorded
// box on the next line.
void PressOk(QWidget* dialog) {
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
}

// Builds the expected milliseconds from a clock time in the zone of the machine running the test.
// Omitted time parts are zero: LocalMs(2020, 12, 25) is local midnight.
int64_t LocalMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

// Refusals are compared word for word with what the box showed, so a change of wording in the
// dialog has to be made here too.
const char kTooLong[] = "New value is longer than maximum length.";
const char kNumber[] = "A number must be specified.";
const char kMs[] = "A number (in ms since EPOCH) must be specified.";
const char kNotBuilt[] = "Value type not yet implemented.";

}  // namespace

class ValueEntryDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a type, the text typed, and either a refusal or an expected value. The type
    // held inside expected matters, because createValue uses it to choose between the text, double
    // and integer getters.
    void createValue_data() {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");    // empty: accepted
        QTest::addColumn<QVariant>("expected");  // QString, qlonglong or double
        const QString ascii4000(4000, QLatin1Char('a'));
        // U+00E9 takes two bytes in UTF-8, so 2000 of them fill the 4000-byte limit exactly and
        // 2001 make 4002. With the ASCII rows at 4000 and 4001 this pins the limit to bytes, not
        // characters.
        const QString e2000(2000, QChar(0xE9));
        QTest::newRow("STRING 4000 ASCII")
            << DataType::STRING << ascii4000 << QString() << QVariant(ascii4000);
        QTest::newRow("STRING 4001 ASCII")
            << DataType::STRING << QString(4001, QLatin1Char('a')) << kTooLong << QVariant();
        QTest::newRow("STRING 2000 e-acute, 4000 bytes")
            << DataType::STRING << e2000 << QString() << QVariant(e2000);
        QTest::newRow("STRING 2001 e-acute, 4002 bytes")
            << DataType::STRING << QString(2001, QChar(0xE9)) << kTooLong << QVariant();
        QTest::newRow("STRING empty")
            << DataType::STRING << QString() << "Must specify a value." << QVariant();
        QTest::newRow("STRING markup kept")
            << DataType::STRING << "<b> x" << QString() << QVariant(QStringLiteral("<b> x"));
        QTest::newRow("INTEGER -42") << DataType::INTEGER << "-42" << QString() << QVariant(-42ll);
        QTest::newRow("INTEGER 12abc") << DataType::INTEGER << "12abc" << kNumber << QVariant();
        // Empty text gets its own refusal here, not the one about numbers.
        QTest::newRow("INTEGER empty")
            << DataType::INTEGER << QString() << "Must specify a value." << QVariant();
        // This is 2^63, one more than the largest signed 64-bit value, so it has to be refused and
        // not wrapped or clamped.
        QTest::newRow("INTEGER past 64 bits")
            << DataType::INTEGER << "9223372036854775808" << kNumber << QVariant();
        // Currency is held as whole hundredths: 19.99 becomes 1999. Cutting off the fraction could
        // give 1998, since 19.99 has no exact binary form.
        QTest::newRow("CURRENCY 19.99") << DataType::CURRENCY << "19.99" << QString()
                                        << QVariant(1999ll);
        QTest::newRow("CURRENCY -19.99") << DataType::CURRENCY << "-19.99" << QString()
                                         << QVariant(-1999ll);
        // -0.125 is exact in binary and gives -12.5 hundredths, a true tie. Rounding away from
        // zero makes it -13, where rounding to even would make it -12.
        QTest::newRow("CURRENCY half away from zero")
            << DataType::CURRENCY << "-0.125" << QString() << QVariant(-13ll);
        QTest::newRow("CURRENCY 1e300") << DataType::CURRENCY << "1e300" << kNumber << QVariant();
        // 1e17 is well within a double, yet times 100 it is 1e19, above the signed 64-bit maximum
        // of about 9.22e18. The range check has to cover the scaled amount, not the typed one.
        QTest::newRow("CURRENCY 1e17 hundredths past 64 bits")
            << DataType::CURRENCY << "1e17" << kNumber << QVariant();
        QTest::newRow("CURRENCY nan") << DataType::CURRENCY << "nan" << kNumber << QVariant();
        QTest::newRow("DOUBLE 1.5") << DataType::DOUBLE << "1.5" << QString() << QVariant(1.5);
        QTest::newRow("DOUBLE inf") << DataType::DOUBLE << "inf" << kNumber << QVariant();
        QTest::newRow("DOUBLE -inf") << DataType::DOUBLE << "-inf" << kNumber << QVariant();
        // Past the double range of about 1.8e308, so it must be refused like the infinities above
        // and not stored as one.
        QTest::newRow("DOUBLE 1e400") << DataType::DOUBLE << "1e400" << kNumber << QVariant();
        // createValue runs under a German default locale, where the comma is the decimal sign, so
        // this row fails if the dialog starts to follow the locale.
        QTest::newRow("DOUBLE comma") << DataType::DOUBLE << "1,5" << kNumber << QVariant();
        QTest::newRow("LATITUDE nan") << DataType::LATITUDE << "nan" << kNumber << QVariant();
        QTest::newRow("LONGITUDE inf") << DataType::LONGITUDE << "inf" << kNumber << QVariant();
        QTest::newRow("ALTITUDE -12.25")
            << DataType::ALTITUDE << "-12.25" << QString() << QVariant(-12.25);
        QTest::newRow("DATETIME 0") << DataType::DATETIME << "0" << QString() << QVariant(0ll);
        // 1614834367000 is 2021-03-04 05:06:07 in UTC. The next row types the same clock time as
        // text, which is read in local time, so the two values agree only where the zone has no
        // offset.
        QTest::newRow("DATETIME ms") << DataType::DATETIME << "1614834367000" << QString()
                                     << QVariant(1614834367000ll);
        QTest::newRow("DATETIME date text")
            << DataType::DATETIME << "2021-03-04T05:06:07" << QString()
            << QVariant(static_cast<qlonglong>(LocalMs(2021, 3, 4, 5, 6, 7)));
        QTest::newRow("DATETIME other form")
            << DataType::DATETIME << "04/03/2021 05:06:07" << kMs << QVariant();
        QTest::newRow("BOOLEAN") << DataType::BOOLEAN << "true" << kNotBuilt << QVariant();
        QTest::newRow("FLOAT") << DataType::FLOAT << "1.5" << kNotBuilt << QVariant();
    }
    // Follows one of two paths after OK: a refusal must leave the dialog open with the text intact
    // for correction, an acceptance must close it with a non-null value of the requested type.
    void createValue() {
        QFETCH(DataType, type);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QVariant, expected);
        // Declared before the dialog so that it is destroyed after it.
        ShellFixture world;
        // The user's locale must not change how numbers read.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        CreateValueDlg dialog(nullptr, type, QString(), QString());
        dialog.show();
        Enter(dialog.LineEdit(), text);
        if (!refusal.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        PressOk(&dialog);
        // Restored before the first check because QCOMPARE and QVERIFY return from the function
        // when they fail, which would leave the German locale set for later cases.
        QLocale::setDefault(QLocale::c());

        if (!refusal.isEmpty()) {
            QCOMPARE(world.boxes.Seen().size(), size_t{1});
            QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Create Value"));
            QCOMPARE(world.boxes.Seen()[0].text, refusal);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.LineEdit()->text(), text);
            return;
        }
        QVERIFY(world.boxes.Seen().empty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const Value& value = dialog.GetValue();
        QCOMPARE(value.Type(), type);
        QVERIFY(!value.IsNull());
        QCOMPARE(value.Op(), CompareOp::EqualsCaseSensitive);
        // INTEGER, CURRENCY and DATETIME rows fall to the last branch and are compared as 64-bit
        // integers, so 19.99 is checked as 1999.
        if (expected.type() == QVariant::String) {
            QCOMPARE(QString::fromStdString(value.Text()), expected.toString());
        } else if (expected.type() == QVariant::Double) {
            QCOMPARE(value.ToDouble(), expected.toDouble());
        } else {
            QCOMPARE(static_cast<qlonglong>(value.ToInt64()), expected.toLongLong());
        }
    }

    // Checks the dialog before any input. Empty title and label arguments fall back to defaults,
    // and the type decides which buttons work. An INTEGER dialog starts with a null value of type
    // UNKNOWN, whereas a DATETIME one already holds a non-null value.
    void createValueForm() {
        ShellFixture world;
        CreateValueDlg plain(nullptr, DataType::INTEGER, QString(), QString());
        QCOMPARE(plain.windowTitle(), QStringLiteral("Create Value"));
        QCOMPARE(plain.findChild<QLabel*>(QStringLiteral("label_value"))->text(),
                 QStringLiteral("Value:"));
        QVERIFY(!Button(&plain, "pushButton_calendar")->isEnabled());
        QVERIFY(!Button(&plain, "pushButton_toggleDateTime")->isEnabled());
        QVERIFY(!Button(&plain, "pushButton_search")->isEnabled());
        QVERIFY(plain.GetValue().IsNull());
        QCOMPARE(plain.GetValue().Type(), DataType::UNKNOWN);

        CreateValueDlg named(nullptr, DataType::DATETIME, QStringLiteral("Fill"),
                             QStringLiteral("When"));
        QCOMPARE(named.windowTitle(), QStringLiteral("Fill"));
        // The constructor adds a colon to the label it is given, while SetLabelText below shows
        // its text as passed.
        QCOMPARE(named.findChild<QLabel*>(QStringLiteral("label_value"))->text(),
                 QStringLiteral("When:"));
        QVERIFY(Button(&named, "pushButton_calendar")->isEnabled());
        QVERIFY(Button(&named, "pushButton_toggleDateTime")->isEnabled());
        QVERIFY(!named.GetValue().IsNull());
        QCOMPARE(named.GetValue().Type(), DataType::DATETIME);
        named.SetLabelText(QStringLiteral("Assign value for all rows with 'x'"));
        QCOMPARE(named.findChild<QLabel*>(QStringLiteral("label_value"))->text(),
                 QStringLiteral("Assign value for all rows with 'x'"));
    }

    // Types a text that OK would refuse, so Cancel has to close the dialog regardless and leave
    // the value null.
    void createValueCancelKeepsNothing() {
        ShellFixture world;
        CreateValueDlg dialog(nullptr, DataType::INTEGER, QString(), QString());
        dialog.show();
        Enter(dialog.LineEdit(), QStringLiteral("12abc"));
        QTest::mouseClick(Button(&dialog, "cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.GetValue().IsNull());
    }

    // SetDateTimeFormat replaces the form in which typed dates are read. This format has no time
    // part, so the result is local midnight.
    void dateTimeInItsOwnFormat() {
        ShellFixture world;
        CreateValueDlg dialog(nullptr, DataType::DATETIME, QString(), QString());
        dialog.SetDateTimeFormat("dd/MM/yyyy");
        dialog.show();
        Enter(dialog.LineEdit(), QStringLiteral("25/12/2020"));
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetValue().ToInt64(), LocalMs(2020, 12, 25));
    }

    // OK is pressed without any typing, so text set by SetValueText has to be converted just as
    // typed text is.
    void presetDateTextIsTaken() {
        ShellFixture world;
        CreateValueDlg dialog(nullptr, DataType::DATETIME, QString(), QString());
        dialog.SetValueText(QStringLiteral("2020-12-25T10:00:00"));
        dialog.show();
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetValue().ToInt64(), LocalMs(2020, 12, 25, 10));
    }

    // Takes one DATETIME dialog through calendar, toggle and OK. Each toggle flips the mode left
    // by the one before, so adding or removing one changes how the later text is read.
    void calendarAndToggle() {
        ShellFixture world;
        CreateValueDlg dialog(nullptr, DataType::DATETIME, QString(), QString());
        dialog.show();
        // The driver must exist before the calendar button is clicked, since the modal calendar
        // holds up that click until it is closed.
        TypedModalDriver<CalendarPopupDlg> pick([](CalendarPopupDlg* calendar) {
            auto* year = calendar->findChild<QLineEdit*>(QStringLiteral("lineEdit_year"));
            Enter(year, QStringLiteral("2021"));
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_month"))->setValue(3);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_day"))->setValue(4);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_hour"))->setValue(5);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_minute"))->setValue(6);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_second"))->setValue(7);
            PressOk(calendar);
        });
        QTest::mouseClick(Button(&dialog, "pushButton_calendar"), Qt::LeftButton);
        QVERIFY(pick.Done());
        const int64_t picked = LocalMs(2021, 3, 4, 5, 6, 7);
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("2021-03-04T05:06:07"));

        QTest::mouseClick(Button(&dialog, "pushButton_toggleDateTime"), Qt::LeftButton);
        QCOMPARE(dialog.LineEdit()->text(), QString::number(picked));
        QTest::mouseClick(Button(&dialog, "pushButton_toggleDateTime"), Qt::LeftButton);
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("2021-03-04T05:06:07"));

        // In milliseconds mode a typed number is read as such.
        QTest::mouseClick(Button(&dialog, "pushButton_toggleDateTime"), Qt::LeftButton);
        // 86400000 is 24 * 60 * 60 * 1000, one day past the epoch, so toggling back is expected to
        // show midnight of 2 January 1970.
        Enter(dialog.LineEdit(), QStringLiteral("86400000"));
        QTest::mouseClick(Button(&dialog, "pushButton_toggleDateTime"), Qt::LeftButton);
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("1970-01-02T00:00:00"));

        TypedModalDriver<CalendarPopupDlg> cancel([](CalendarPopupDlg* calendar) {
            QTest::mouseClick(Button(calendar, "cancelButton"), Qt::LeftButton);
        });
        QTest::mouseClick(Button(&dialog, "pushButton_calendar"), Qt::LeftButton);
        QVERIFY(cancel.Done());
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("1970-01-02T00:00:00"));
        // Picks the first date again to show that a calendar choice also replaces the earlier
        // number in the value that OK returns.
        TypedModalDriver<CalendarPopupDlg> again([](CalendarPopupDlg* calendar) {
            auto* year = calendar->findChild<QLineEdit*>(QStringLiteral("lineEdit_year"));
            Enter(year, QStringLiteral("2021"));
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_month"))->setValue(3);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_day"))->setValue(4);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_hour"))->setValue(5);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_minute"))->setValue(6);
            calendar->findChild<QSpinBox*>(QStringLiteral("spinBox_second"))->setValue(7);
            PressOk(calendar);
        });
        QTest::mouseClick(Button(&dialog, "pushButton_calendar"), Qt::LeftButton);
        QVERIFY(again.Done());
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetValue().ToInt64(), picked);
    }

    // The search button needs a non-empty list of values and a registered pickValue hook. The
    // first two dialogs each lack one of these; the third has both.
    void searchNeedsValuesAndThePicker() {
        ShellFixture world;
        // Keeps the Value alive while the list below holds plain pointers to it. The dialogs
        // receive the address of that list, so both vectors are declared first and outlive them.
        std::vector<std::unique_ptr<Value>> owned;
        owned.push_back(std::make_unique<Value>(
            Value::FromInt64(LocalMs(2021, 1, 2), DataType::DATETIME)));
        std::vector<Value*> values{owned[0].get()};
        const std::vector<Value*> none;

        CreateValueDlg empty(&none, DataType::DATETIME, QString(), QString());
        QVERIFY(!Button(&empty, "pushButton_search")->isEnabled());
        CreateValueDlg unregistered(&values, DataType::DATETIME, QString(), QString());
        QVERIFY(!Button(&unregistered, "pushButton_search")->isEnabled());

        int calls = 0;
        Hooks().pickValue = [&](const std::vector<Value*>& offered, int maxItems,
                                const QString& format, QString* chosen) {
            ++calls;
            // On unexpected arguments the hook returns without writing the chosen text, so the
            // mismatch shows up below in the line edit.
            if (offered.size() != 1 || maxItems != 10000 || format != QLatin1String("yyyy-MM-dd"))
                return false;
            *chosen = QString::fromStdString(offered[0]->ToDateText(format.toStdString()));
            return true;
        };
        CreateValueDlg dialog(&values, DataType::DATETIME, QString(), QString());
        dialog.SetDateTimeFormat("yyyy-MM-dd");
        dialog.show();
        QVERIFY(Button(&dialog, "pushButton_search")->isEnabled());
        QTest::mouseClick(Button(&dialog, "pushButton_search"), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("2021-01-02"));
        // OK must read the picked text back with the dialog's own format to reach the local
        // midnight the list started from.
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetValue().ToInt64(), LocalMs(2021, 1, 2));
    }

    // Covers the signed 32-bit range: 2147483647 is the largest number that fits and 2147483648
    // the first that does not. The 0 in refused rows is filler that getNumber does not compare.
    void getNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("boxTitle");  // empty: accepted
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("number");
        QTest::newRow("-7") << "-7" << QString() << QString() << -7;
        QTest::newRow("largest") << "2147483647" << QString() << QString() << 2147483647;
        QTest::newRow("past 32 bits")
            << "2147483648" << "Not a number" << "The value must be a number." << 0;
        QTest::newRow("fraction") << "1.5" << "Not a number" << "The value must be a number."
                                  << 0;
        QTest::newRow("empty") << QString() << "Empty" << "No value specified." << 0;
    }
    // The dialog opens with the preset 1, which Enter clears, so in the empty row the field is
    // blank when OK is pressed.
    void getNumber() {
        QFETCH(QString, text);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        QFETCH(int, number);
        ShellFixture world;
        GetNumberDlg dialog(QStringLiteral("Benchmark"), QStringLiteral("Queries:"),
                            QStringLiteral("1"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Benchmark"));
        QCOMPARE(dialog.LineEdit()->text(), QStringLiteral("1"));
        dialog.show();
        Enter(dialog.LineEdit(), text);
        if (!boxTitle.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        PressOk(&dialog);
        if (boxTitle.isEmpty()) {
            QVERIFY(world.boxes.Seen().empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.GetNumber(), number);
        } else {
            QCOMPARE(world.boxes.Titles(), QStringList{boxTitle});
            QCOMPARE(world.boxes.Seen()[0].text, boxText);
            QVERIFY(dialog.isVisible());
        }
    }

    // An empty title stays empty here, unlike in CreateValueDlg, which falls back to a default.
    void getString() {
        ShellFixture world;
        GetStringDlg dialog(QString(), QStringLiteral("Name:"), QString());
        QCOMPARE(dialog.windowTitle(), QString());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_prompt"))->text(),
                 QStringLiteral("Name:"));
        QVERIFY(dialog.LineEdit()->text().isEmpty());
        dialog.show();
        world.boxes.Answer(QMessageBox::Ok);
        PressOk(&dialog);
        QCOMPARE(world.boxes.Titles(), QStringList{QStringLiteral("Empty")});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("No value specified."));
        QVERIFY(dialog.isVisible());

        // A single space counts as a value and comes back untrimmed.
        Enter(dialog.LineEdit(), QStringLiteral(" "));
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetString(), QStringLiteral(" "));
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
    }
};

VB_APP_TEST(ValueEntryDialogsTest)
#include "ValueEntryDialogsTest.moc"
