// The calendar and the date-time format dialog, driven through their fields and buttons.

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/DateTimeFormatDlg.h"
#include "AppTests.h"

namespace {

// Drives the calendar and the date-time format dialog through widgets found by object name, where
// a missing one ends the run through qFatal. In the calendar, edits of the year, month and day
// fields are expected to move the selected date, and a click on a day cell to fill the fields in
// turn. The chosen time and the chosen format stay at 0 and empty until OK, and Cancel leaves them
// so. Expected times are built in local time by LocalMs.
template <typename T>
T* DateDialogChild(QWidget* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QLatin1String(name));
    if (!child) qFatal("no widget %s", name);
    return child;
}

// Near the left edge: a stretched check or radio button takes clicks on its box and text only.
void ClickDateButton(QWidget* dialog, const char* name) {
    // Looking for the common base class lets one helper serve push buttons, check boxes and radio
    // buttons.
    QAbstractButton* button = DateDialogChild<QAbstractButton>(dialog, name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Empties the field before typing, since typed keys would otherwise be added to the year already
// there.
void TypeYear(CalendarPopupDlg* dialog, const QString& text) {
    auto* year = DateDialogChild<QLineEdit>(dialog, "lineEdit_year");
    year->selectAll();
    QTest::keyClick(year, Qt::Key_Backspace);
    QTest::keyClicks(year, text);
}

// Clicks the cell of the last day of the month shown (no later cell can show that number).
void ClickLastDayCell(QCalendarWidget* calendar, int dayNumber) {
    // This is the object name Qt itself gives the table inside a QCalendarWidget.
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    QModelIndex cell;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex index = view->model()->index(row, column);
            // The scan does not stop at the first match, so the last one wins. For January 2021
            // the grid begins with days of December, and the first 31 belongs to that month.
            if (index.data().toString() == QString::number(dayNumber)) cell = index;
        }
    }
    QVERIFY(cell.isValid());
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

// Reads date and time in the machine's own zone, so the expected value moves with the zone the
// test runs in.
int64_t LocalMs(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
}

}  // namespace

class DateTimeDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void calendarStartsNow() {
        // The times taken before and after the dialog bracket the moment it may return.
        const QDateTime before = QDateTime::currentDateTime();
        CalendarPopupDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("CalendarPopup"));
        QCOMPARE(dialog.GetDateTime(), int64_t{0});
        dialog.show();
        ClickDateButton(&dialog, "okButton");
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const int64_t chosen = dialog.GetDateTime();
        QCOMPARE(chosen % 1000, int64_t{0});
        // The result is cut to whole seconds, so it can lie up to 999 ms before the start: a
        // dialog opened at 12:00:00.700 may return 12:00:00.000.
        QVERIFY(chosen >= before.toMSecsSinceEpoch() - 1000);
        QVERIFY(chosen <= after.toMSecsSinceEpoch());
        QCOMPARE(QString::number(before.date().year()),
                 DateDialogChild<QLineEdit>(&dialog, "lineEdit_year")->text());
    }

    void clickedDayOutlivesAnImpossibleMonth() {
        CalendarPopupDlg dialog;
        dialog.show();
        TypeYear(&dialog, QStringLiteral("2021"));
        DateDialogChild<QSpinBox>(&dialog, "spinBox_month")->setValue(1);
        DateDialogChild<QSpinBox>(&dialog, "spinBox_day")->setValue(5);
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(2021, 1, 5));
        // Here the date goes the other way, from the calendar to the day field.
        ClickLastDayCell(dialog.Calendar(), 31);
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(2021, 1, 31));
        QCOMPARE(DateDialogChild<QSpinBox>(&dialog, "spinBox_day")->value(), 31);
        QCOMPARE(DateDialogChild<QLineEdit>(&dialog, "lineEdit_year")->text(), QStringLiteral("2021"));

        // February 31 does not exist, so the calendar keeps the last date that did.
        DateDialogChild<QSpinBox>(&dialog, "spinBox_month")->setValue(2);
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(2021, 1, 31));
        // A text that is not a number gives no year, and the selected date again stays as it was.
        TypeYear(&dialog, QStringLiteral("20x1"));
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(2021, 1, 31));

        // Without clearing, the result would carry a time of day the test cannot know.
        ClickDateButton(&dialog, "pushButton_clearTime");
        ClickDateButton(&dialog, "okButton");
        // The result follows the calendar's January 31, although the month field was last set to
        // 2.
        QCOMPARE(dialog.GetDateTime(), LocalMs(QDate(2021, 1, 31), QTime(0, 0)));
    }

    void resetDateKeepsTheYear() {
        CalendarPopupDlg dialog;
        dialog.show();
        TypeYear(&dialog, QStringLiteral("1999"));
        DateDialogChild<QSpinBox>(&dialog, "spinBox_month")->setValue(7);
        DateDialogChild<QSpinBox>(&dialog, "spinBox_day")->setValue(14);
        DateDialogChild<QSpinBox>(&dialog, "spinBox_hour")->setValue(23);
        DateDialogChild<QSpinBox>(&dialog, "spinBox_minute")->setValue(59);
        DateDialogChild<QSpinBox>(&dialog, "spinBox_second")->setValue(58);
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(1999, 7, 14));
        // Reset puts month and day back to 1 and leaves the year. The time fields are not touched
        // either, so 23:59:58 turns up in the result below.
        ClickDateButton(&dialog, "pushButton_resetDate");
        QCOMPARE(dialog.Calendar()->selectedDate(), QDate(1999, 1, 1));
        QCOMPARE(DateDialogChild<QLineEdit>(&dialog, "lineEdit_year")->text(), QStringLiteral("1999"));
        ClickDateButton(&dialog, "okButton");
        QCOMPARE(dialog.GetDateTime(), LocalMs(QDate(1999, 1, 1), QTime(23, 59, 58)));
    }

    // Closing by Cancel reports 0, the same value as before OK, so a caller can tell that nothing
    // was chosen.
    void calendarCancelKeepsNothing() {
        CalendarPopupDlg dialog;
        dialog.show();
        ClickDateButton(&dialog, "cancelButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.GetDateTime(), int64_t{0});
    }

    void formatPresets_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("format");
        // This preset writes a keyword and not a pattern of date letters.
        QTest::newRow("native") << "radioButton_msSinceEpoch" << "MS_SINCE_EPOCH";
        QTest::newRow("ISO date-time") << "radioButton_ISO_8601_dateTime"
                                       << "yyyy-MM-ddThh:mm:ss";
        QTest::newRow("ISO date") << "radioButton_ISO_8601_date" << "yyyy-MM-dd";
        QTest::newRow("US date-time") << "radioButton_US_dateTime" << "MM/dd/yyyy hh:mm:ss";
        QTest::newRow("US date") << "radioButton_US_date" << "MM/dd/yyyy";
        QTest::newRow("other date-time") << "radioButton_other_dateTime"
                                         << "dd/MM/yyyy hh:mm:ss";
        QTest::newRow("other date") << "radioButton_other_date" << "dd/MM/yyyy";
    }
    void formatPresets() {
        QFETCH(QString, radio);
        QFETCH(QString, format);
        // The starting format "hh" equals none of the presets, so no radio button may be checked
        // at first.
        DateTimeFormatDlg dialog(QStringLiteral("Set DATETIME format:"), QStringLiteral("hh"),
                                 false, true);
        dialog.show();
        for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
            QVERIFY(!button->isChecked());
        // The temporary byte array lives until the end of this statement, which covers the whole
        // call that uses its pointer.
        ClickDateButton(&dialog, radio.toLatin1().constData());
        QCOMPARE(DateDialogChild<QLineEdit>(&dialog, "lineEdit_format")->text(), format);
        QCOMPARE(dialog.GetFormat(), QString());  // nothing before OK
        ClickDateButton(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetFormat(), format);
    }

    void formatFieldIsFree() {
        // The last two flags set the apply-to-all tick and whether the user may change it. Here it
        // is ticked and locked; the second dialog below starts unticked and free.
        DateTimeFormatDlg dialog(QStringLiteral("Set default"), QStringLiteral("yyyy"), true,
                                 false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set default"));
        auto* applyToAll = DateDialogChild<QCheckBox>(&dialog, "checkBox_applyToAllColumns");
        QVERIFY(applyToAll->isChecked());
        QVERIFY(!applyToAll->isEnabled());
        dialog.show();
        auto* field = DateDialogChild<QLineEdit>(&dialog, "lineEdit_format");
        QCOMPARE(field->text(), QStringLiteral("yyyy"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        ClickDateButton(&dialog, "okButton");
        // An emptied field is accepted by OK and returned as an empty format. A cancelled dialog
        // returns the same, so result() has to tell them apart.
        QCOMPARE(dialog.GetFormat(), QString());
        QVERIFY(dialog.GetApplyToAll());

        DateTimeFormatDlg columns(QStringLiteral("Columns"), QString(), false, true);
        columns.show();
        ClickDateButton(&columns, "checkBox_applyToAllColumns");
        QTest::keyClicks(DateDialogChild<QLineEdit>(&columns, "lineEdit_format"), QStringLiteral("zzz"));
        ClickDateButton(&columns, "cancelButton");
        QCOMPARE(columns.result(), int(QDialog::Rejected));
        QCOMPARE(columns.GetFormat(), QString());
        // Unlike the format, the tick is reported even after Cancel, so a caller must look at
        // result() before using it.
        QVERIFY(columns.GetApplyToAll());
    }
};

VB_APP_TEST(DateTimeDialogsTest)
#include "DateTimeDialogsTest.moc"
