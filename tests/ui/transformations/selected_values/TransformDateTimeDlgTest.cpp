// The date-time dialog driven by object names: rounding and moving on the local clock as
// QDate counts, a years text that is a whole number from -9999 to 9999 or a refusal, and
// results outside those years as null values.

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <vector>

#include "AppTests.h"
#include "ShellFixture.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/Value.h"
#include "support/ZoneScope.h"
#include "ui/transformations/selected_values/TransformDateTimeDlg.h"

namespace {

// Used both to read the rows' Before texts into values and to write results back as text, so each
// date in the tables has to be spelled this way down to the milliseconds.
const char kFormat[] = "yyyy-MM-ddThh:mm:ss.zzz";

// Looks the button up as QAbstractButton so that radio buttons and push buttons go through the
// same helper. The name must belong to a button of the dialog, as findChild gives null for an
// unknown one.
void Click(QWidget* dialog, const QString& name) {
    dialog->findChild<QAbstractButton*>(name)->click();
}
QLineEdit* Edit(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
QSpinBox* Spin(QWidget* dialog, const char* name) { return dialog->findChild<QSpinBox*>(QLatin1String(name)); }

// round: the radio's name after "radioButton_round" ("" = no rounding); adjust "+", "-" or "".
void Choose(TransformDateTimeDlg* dialog, const QString& round, const QString& adjust, int hours, int days,
            int months, const QString& years) {
    Click(dialog, round.isEmpty() ? QStringLiteral("radioButton_noRounding") : QStringLiteral("radioButton_round") + round);
    Click(dialog, adjust == QLatin1String("+")   ? QStringLiteral("radioButton_add")
                  : adjust == QLatin1String("-") ? QStringLiteral("radioButton_subtract")
                                                 : QStringLiteral("radioButton_noAdjustment"));
    // QSpinBox clamps a value outside its range without a word, so a row's number has to lie
    // within the box's limits to be the one that is tested.
    Spin(dialog, "spinBox_hours")->setValue(hours);
    Spin(dialog, "spinBox_days")->setValue(days);
    Spin(dialog, "spinBox_months")->setValue(months);
    // The years go in as raw text, not as a number, which lets the refusal rows enter texts such
    // as "2y".
    Edit(dialog, "lineEdit_years")->setText(years);
}

// The payload of a DATETIME is a count of milliseconds since the epoch, the same scale that the
// clock-change test below feeds in directly.
Value At(const char* text) { return Value::FromInt64(TextToDateTime(text, kFormat), DataType::DATETIME); }

}  // namespace

class TransformDateTimeDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transform_data() {
        QTest::addColumn<QString>("round");
        QTest::addColumn<QString>("adjust");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The lambda fixes the order of the cells to that of the columns above and lets plain
        // literals fill the QString columns. An empty last argument stands for a null result.
        auto row = [](const char* name, const char* round, const char* adjust, int h, int d, int m, const char* y,
                      const char* before, const char* after) {
            QTest::newRow(name) << round << adjust << h << d << m << y << before << after;
        };
        // 29 February 2025 does not exist, so the day falls back to the last one of the month.
        row("leap day plus a year", "", "+", 0, 0, 0, "1", "2024-02-29T12:00:00.000", "2025-02-28T12:00:00.000");
        // Rounding cuts down and never goes to the nearest: the last millisecond of 2024 still
        // gives 1 January 2024.
        row("round year", "Year", "", 0, 0, 0, "", "2024-12-31T23:59:59.999", "2024-01-01T00:00:00.000");
        row("round month", "Month", "", 0, 0, 0, "", "2021-03-15T10:20:30.456", "2021-03-01T00:00:00.000");
        row("round minute", "Minute", "", 0, 0, 0, "", "2021-03-15T10:20:30.456", "2021-03-15T10:20:00.000");
        row("round second", "Second", "", 0, 0, 0, "", "2021-03-15T10:20:30.456", "2021-03-15T10:20:30.000");
        row("round hour", "Hour", "", 0, 0, 0, "", "2024-06-30T23:59:59.999", "2024-06-30T23:00:00.000");
        // 01:00 plus 23 hours is 24:00, that is midnight of the next day, and the carry runs
        // through day, month and year.
        row("23 hours into the next year", "", "+", 23, 0, 0, "", "2024-12-31T01:00:00.000",
            "2025-01-01T00:00:00.000");
        row("month back to a leap February", "", "-", 0, 0, 1, "", "2024-03-31T00:00:00.000",
            "2024-02-29T00:00:00.000");
        row("3 hours back into the last year", "", "-", 3, 0, 0, "", "2024-01-01T02:00:00.000",
            "2023-12-31T23:00:00.000");
        row("days before months on Add", "", "+", 0, 1, 1, "", "2021-01-31T00:00:00.000", "2021-03-01T00:00:00.000");
        // The order shows in the result: 31 March less a month is 28 February, less a day is the
        // 27th. Days first would give 30 March and then 28 February.
        row("months before days on Subtract", "", "-", 0, 1, 1, "", "2021-03-31T00:00:00.000",
            "2021-02-27T00:00:00.000");
        // Rounding comes before the adjustment: 17:45 becomes 00:00 and then 03:00. The other way
        // round, 20:45 would be cut back to 00:00.
        row("round day then add", "Day", "+", 3, 0, 0, "", "2021-03-15T17:45:00.000", "2021-03-15T03:00:00.000");
        row("years '+2'", "", "+", 0, 0, 0, "+2", "2021-03-15T10:00:00.000", "2023-03-15T10:00:00.000");
        row("years '-3' added", "", "+", 0, 0, 0, "-3", "2021-03-15T10:00:00.000", "2018-03-15T10:00:00.000");
        // The sign in the text and the chosen direction combine: taking away -2 years moves 2021
        // forward to 2023.
        row("years '-2' subtracted", "", "-", 0, 0, 0, "-2", "2021-03-15T10:00:00.000", "2023-03-15T10:00:00.000");
        // 9999 is itself an allowed entry, so the dialog accepts it. It is the resulting year,
        // 2021 + 9999 = 12020, that has no date.
        row("past year 9999 is no date", "", "+", 0, 0, 0, "9999", "2021-03-15T10:00:00.000", "");
    }
    // Runs each row along two paths that have to agree: the Test button, which goes from text box
    // to text box, and TransformValue, which goes from value to value. OK comes last and must
    // accept the same settings, also where the result is null.
    void transform() {
        QFETCH(QString, round);
        QFETCH(QString, adjust);
        QFETCH(int, hours);
        QFETCH(int, days);
        QFETCH(int, months);
        QFETCH(QString, years);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ShellFixture world;
        std::vector<Value*> values;
        TransformDateTimeDlg dialog(QStringLiteral("Transform"), values);
        Choose(&dialog, round, adjust, hours, days, months, years);
        Edit(&dialog, "lineEdit_beforeValue")->setText(before);
        Click(&dialog, QStringLiteral("pushButton_test"));
        QCOMPARE(Edit(&dialog, "lineEdit_afterValue")->text(), after);

        // Starts as a non-null STRING so that a call that leaves it untouched fails: the null row
        // would find a value, the other rows the wrong type.
        Value out = Value::FromText("x", DataType::STRING);
        dialog.TransformValue(out, At(before.toLatin1().constData()));
        QCOMPARE(out.IsNull(), after.isEmpty());
        if (!after.isEmpty()) {
            QCOMPARE(out.Type(), DataType::DATETIME);
            QCOMPARE(QString::fromStdString(out.ToDateText(kFormat)), after);
        }
        Click(&dialog, QStringLiteral("okButton"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void refusals_data() {
        QTest::addColumn<QString>("adjust");
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("text");
        const QString years = QStringLiteral("The 'Years:' box must hold a whole number from -9999 to 9999.");
        // This row has neither rounding nor adjustment. The rows below choose an adjustment, so
        // their refusal can come only from the years text.
        QTest::newRow("nothing chosen") << "" << "" << "No transformations selected. Use the cancel button to cancel.";
        QTest::newRow("'2y'") << "+" << "2y" << years;
        // A whole number, but beyond 9999, so it gets the same text as an entry that is no number.
        QTest::newRow("'99999'") << "-" << "99999" << years;
        QTest::newRow("'1.5'") << "+" << "1.5" << years;
        QTest::newRow("'+'") << "+" << "+" << years;
    }
    void refusals() {
        QFETCH(QString, adjust);
        QFETCH(QString, years);
        QFETCH(QString, text);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        std::vector<Value*> values;
        TransformDateTimeDlg dialog(QStringLiteral("Transform"), values);
        // One hour is entered in each row. Without an adjustment it does not count as a
        // transformation, and with one there is real work to do that the bad years text must still
        // stop.
        Choose(&dialog, QString(), adjust, 1, 0, 0, years);
        Click(&dialog, QStringLiteral("okButton"));
        // A QDialog that was never closed also reports Rejected, so the box checked below is what
        // shows that OK was refused.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(world.boxes.Seen().size(), size_t(1));
        QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Transform"));
        QCOMPARE(world.boxes.Seen()[0].text, text);
        if (!years.isEmpty()) {
            // The years are never read as 0: no result rather than one without them.
            Value out;
            dialog.TransformValue(out, At("2021-03-15T10:00:00.000"));
            QVERIFY(out.IsNull());
        }
    }

    void summerTimeChangeGivesValidResults() {
        // Has to stand before any local time is worked out: the two dates below are clock-change
        // days in this zone.
        ZoneScope zone("Europe/Berlin");
        ShellFixture world;
        std::vector<Value*> values;
        TransformDateTimeDlg dialog(QStringLiteral("Transform"), values);
        // Midnight plus two hours aims each result at 02:00, the very time that is skipped on 31
        // March 2024.
        Choose(&dialog, QStringLiteral("Day"), QStringLiteral("+"), 2, 0, 0, QString());
        const int64_t start = QDateTime(QDate(2024, 3, 30), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
        // Steps through 48 elapsed hours from noon on 30 March, so the inputs fall on the day
        // before the change, the day itself and the day after.
        for (int64_t ms = start; ms < start + 48 * 3600000LL; ms += 15 * 60000) {
            Value out;
            dialog.TransformValue(out, Value::FromInt64(ms, DataType::DATETIME));
            QVERIFY(!out.IsNull());
            const QDateTime result = QDateTime::fromMSecsSinceEpoch(out.ToInt64(), Qt::LocalTime);
            QVERIFY(result.isValid());
            const QDate day = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
            // Whatever the time of the input, midnight plus two hours stays on the input's own
            // day.
            QCOMPARE(result.date(), day);
            // 02:00 does not exist on the day the clocks go forward: 03:00 stands for it.
            QCOMPARE(result.time(), day == QDate(2024, 3, 31) ? QTime(3, 0) : QTime(2, 0));
        }
        // Every hour of the day the clocks go back, rounded to the hour.
        Choose(&dialog, QStringLiteral("Hour"), QString(), 0, 0, 0, QString());
        // This day lasts 25 hours, as 02:00 to 03:00 is passed twice; hence the 25 in the loop's
        // end.
        const int64_t autumn = QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        for (int64_t ms = autumn; ms < autumn + 25 * 3600000LL; ms += 20 * 60000) {
            Value out;
            dialog.TransformValue(out, Value::FromInt64(ms, DataType::DATETIME));
            QVERIFY(!out.IsNull());
            // Tells the two passes of the repeated hour apart. For 02:20 in the second pass, the
            // first 02:00 would lie 80 minutes back; for 02:20 in the first pass, the second 02:00
            // would lie after the input.
            QVERIFY(out.ToInt64() <= ms && ms - out.ToInt64() < 3600000);
        }
    }

    void nullInputStaysNull() {
        ShellFixture world;
        std::vector<Value*> values;
        TransformDateTimeDlg dialog(QStringLiteral("Transform"), values);
        // Rounding is switched on so that the null meets a real transformation.
        Choose(&dialog, QStringLiteral("Day"), QString(), 0, 0, 0, QString());
        Value out;
        dialog.TransformValue(out, Value());
        QVERIFY(out.IsNull());
    }

    void loadFirstAndNext() {
        ShellFixture world;
        Value a = At("2021-01-01T00:00:00.000"), b = At("2021-01-02T00:00:00.000"), c = At("2021-01-03T00:00:00.000");
        std::vector<Value*> values{&a, &b, &c};
        TransformDateTimeDlg dialog(QStringLiteral("Transform"), &values);
        QStringList shown;
        // Four clicks on three values: the first click shows the first value, and the fourth stays
        // on the last one instead of starting again.
        for (int i = 0; i < 4; ++i) {
            Click(&dialog, QStringLiteral("pushButton_loadNext"));
            // Characters 8 and 9 of the text are the day, "02" in "2021-01-02", which is enough to
            // tell the three values apart.
            shown << Edit(&dialog, "lineEdit_beforeValue")->text().mid(8, 2);
        }
        Click(&dialog, QStringLiteral("pushButton_loadFirst"));
        shown << Edit(&dialog, "lineEdit_beforeValue")->text().mid(8, 2);
        QCOMPARE(shown, (QStringList{"01", "02", "03", "03", "01"}));
    }
};

// The .moc include below is needed because the class with Q_OBJECT is declared in a .cpp file.
VB_APP_TEST(TransformDateTimeDlgTest)
#include "TransformDateTimeDlgTest.moc"
