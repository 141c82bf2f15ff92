/*
 * Keeps a calendar and separate year, month and day fields in step and turns the chosen date and
 * time into milliseconds on acceptance. A click on the calendar fills the fields, and an edit of a
 * field moves the calendar if the three form a real date. accept() takes the date from the
 * calendar, not from the fields, so a combination that is no real date does not reach the result.
 */
#include "app/common/CalendarPopupDlg.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

namespace {

// The range also limits values set by code, so the hour, minute and second read in accept() form a
// valid time without a further check.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, const QString& tip) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setToolTip(tip);
    return spin;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QString& tip) {
    auto* label = new QLabel(text, parent);
    label->setToolTip(tip);
    return label;
}

}  // namespace

CalendarPopupDlg::CalendarPopupDlg(QWidget* parent) : QDialog(parent) {
    BuildForm();
    // One reading of the clock feeds all fields and the calendar, so they cannot disagree when
    // midnight or a new second falls in between.
    const QDateTime now = QDateTime::currentDateTime();
    hour->setValue(now.time().hour());
    minute->setValue(now.time().minute());
    second->setValue(now.time().second());
    year->setText(QString::number(now.date().year()));
    month->setValue(now.date().month());
    day->setValue(now.date().day());
    calendar->setSelectedDate(now.date());

    // Connected only after the first values are in; otherwise setting the month or day above would
    // run SelectFieldDate() on half-filled fields.
    connect(calendar, &QCalendarWidget::clicked, this,
            &CalendarPopupDlg::on_calendarWidget_clicked);
    // textEdited is sent for typing but not for setText(), so filling the year from a calendar
    // click needs no signal blocker.
    connect(year, &QLineEdit::textEdited, this, &CalendarPopupDlg::on_lineEdit_year_textEdited);
    // qOverload names the int version of the signal, which is needed where QSpinBox also has a
    // valueChanged with a text argument.
    connect(month, qOverload<int>(&QSpinBox::valueChanged), this,
            &CalendarPopupDlg::on_spinBox_month_valueChanged);
    connect(day, qOverload<int>(&QSpinBox::valueChanged), this,
            &CalendarPopupDlg::on_spinBox_day_valueChanged);
}

void CalendarPopupDlg::BuildForm() {
    setObjectName(QStringLiteral("CalendarPopupDlg"));
    setWindowTitle(QStringLiteral("CalendarPopup"));
    resize(474, 292);

    calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calendarWidget"));
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateEditEnabled(false);
    calendar->setToolTip(QStringLiteral("Pick a date"));

    auto* clearTime = new QPushButton(QStringLiteral("Clear Time"), this);
    clearTime->setObjectName(QStringLiteral("pushButton_clearTime"));
    clearTime->setToolTip(QStringLiteral("Set the time to 00:00:00"));
    const QString hourTip = QStringLiteral("Specify an hour (0-23)");
    const QString minuteTip = QStringLiteral("Specify a minute (0 - 59)");
    const QString secondTip = QStringLiteral("Specify a second (0 - 59)");
    hour = MakeSpin(this, "spinBox_hour", 0, 23, hourTip);
    minute = MakeSpin(this, "spinBox_minute", 0, 59, minuteTip);
    second = MakeSpin(this, "spinBox_second", 0, 59, secondTip);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(clearTime);
    timeRow->addWidget(MakeLabel(this, QStringLiteral("    Hour:"), hourTip));
    timeRow->addWidget(hour);
    timeRow->addWidget(MakeLabel(this, QStringLiteral("   Minute:"), minuteTip));
    timeRow->addWidget(minute);
    timeRow->addWidget(MakeLabel(this, QStringLiteral("   Second:"), secondTip));
    timeRow->addWidget(second);
    timeRow->addStretch();

    const QString yearTip = QStringLiteral("Specify a year");
    const QString monthTip = QStringLiteral("Specify a month (1-12)");
    const QString dayTip = QStringLiteral("Specify a day (1-31)");
    year = new QLineEdit(this);
    year->setObjectName(QStringLiteral("lineEdit_year"));
    year->setToolTip(yearTip);
    month = MakeSpin(this, "spinBox_month", 1, 12, monthTip);
    // The range stays at 31 whatever the month; days that a month lacks are caught in
    // SelectFieldDate().
    day = MakeSpin(this, "spinBox_day", 1, 31, dayTip);
    auto* resetDate = new QPushButton(QStringLiteral("Reset to Jan 1"), this);
    resetDate->setObjectName(QStringLiteral("pushButton_resetDate"));
    resetDate->setMaximumWidth(100);
    auto* dateColumn = new QGridLayout;
    dateColumn->addWidget(MakeLabel(this, QStringLiteral("Year:"), yearTip), 0, 0);
    dateColumn->addWidget(year, 0, 1);
    dateColumn->addWidget(MakeLabel(this, QStringLiteral("Month:"), monthTip), 1, 0);
    dateColumn->addWidget(month, 1, 1);
    dateColumn->addWidget(MakeLabel(this, QStringLiteral("Day"), dayTip), 2, 0);
    dateColumn->addWidget(day, 2, 1);
    dateColumn->addWidget(resetDate, 3, 0, 1, 2);
    dateColumn->setRowStretch(4, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(calendar, 1);
    top->addLayout(dateColumn);

    QHBoxLayout* buttons = MakeOkCancelRow(this, true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(timeRow);
    layout->addLayout(buttons);

    connect(clearTime, &QPushButton::clicked, this,
            &CalendarPopupDlg::on_pushButton_clearTime_clicked);
    connect(resetDate, &QPushButton::clicked, this,
            &CalendarPopupDlg::on_pushButton_resetDate_clicked);
}

void CalendarPopupDlg::on_calendarWidget_clicked(const QDate& date) {
    // The calendar already shows the clicked date; the fields only follow it.
    const QSignalBlocker blockMonth(month);
    // Month and day are set one after the other, and each change would call SelectFieldDate().
    // Going from 31 January to 15 March, the calendar would jump to 31 March before the day is
    // set. The blockers end with the method, so later edits are heard again.
    const QSignalBlocker blockDay(day);
    year->setText(QString::number(date.year()));
    month->setValue(date.month());
    day->setValue(date.day());
}

void CalendarPopupDlg::on_lineEdit_year_textEdited(const QString&) {
    SelectFieldDate();
}

void CalendarPopupDlg::on_spinBox_month_valueChanged(int) {
    SelectFieldDate();
}

void CalendarPopupDlg::on_spinBox_day_valueChanged(int) {
    SelectFieldDate();
}

// Runs on each edit of the year text and each change of month or day, and so often meets a date
// that is still being entered.
void CalendarPopupDlg::SelectFieldDate() {
    bool ok = false;
    int fieldYear = year->text().toInt(&ok, 10);
    // QDate has no year 0, so an empty or non-numeric year makes the date invalid and the calendar
    // keeps its selection.
    if (!ok) fieldYear = 0;
    const QDate date(fieldYear, month->value(), day->value());
    // With 31 January selected, changing the month to 2 gives 31 February, which is no date, so 31
    // January stays selected; lowering the day to 28 then selects 28 February.
    if (date.isValid()) calendar->setSelectedDate(date);
}

// The time fields have no slots of their own; their values are read only in accept().
void CalendarPopupDlg::on_pushButton_clearTime_clicked() {
    hour->setValue(0);
    minute->setValue(0);
    second->setValue(0);
}

void CalendarPopupDlg::on_pushButton_resetDate_clicked() {
    // Each change moves the calendar through the connected slots, and the year is kept. From 31
    // October the month change selects 31 January, then the day change selects 1 January; as
    // January has 31 days, the step in between is a real date for any day.
    month->setValue(1);
    day->setValue(1);
}

void CalendarPopupDlg::accept() {
    // The fields are taken as local time with 0 milliseconds, so the result falls on a whole
    // second. In a zone equal to UTC, 00:00:01 on 1 January 1970 gives 1000; earlier moments give
    // negative numbers.
    const QDateTime when(calendar->selectedDate(),
                         QTime(hour->value(), minute->value(), second->value(), 0), Qt::LocalTime);
    // Stored before the base call, so the value is ready for whatever runs on acceptance.
    chosen = when.toMSecsSinceEpoch();
    QDialog::accept();
}
