#pragma once
// Picks a local date on a calendar and a time of day; hands back that moment as
// milliseconds since 1970, the payload of a DATETIME value.

#include <QDate>
#include <QDialog>
#include <cstdint>

class QCalendarWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CalendarPopupDlg : public QDialog {
    Q_OBJECT
public:
    // Starts at today and the current hour, minute and second.
    explicit CalendarPopupDlg(QWidget* parent = nullptr);

    // The chosen moment; 0 until the dialog was accepted.
    int64_t GetDateTime() const { return chosen; }

    void accept() override;

    QCalendarWidget* Calendar() const { return calendar; }

public Q_SLOTS:
    void on_calendarWidget_clicked(const QDate& date);
    void on_lineEdit_year_textEdited(const QString& text);
    void on_spinBox_month_valueChanged(int month);
    void on_spinBox_day_valueChanged(int day);
    void on_pushButton_clearTime_clicked();
    void on_pushButton_resetDate_clicked();

private:
    void BuildForm();
    // Selects the date of the year, month and day fields; an impossible date selects nothing new.
    void SelectFieldDate();

    QCalendarWidget* calendar = nullptr;
    QSpinBox* hour = nullptr;
    QSpinBox* minute = nullptr;
    QSpinBox* second = nullptr;
    QLineEdit* year = nullptr;
    QSpinBox* month = nullptr;
    QSpinBox* day = nullptr;
    int64_t chosen = 0;
};
