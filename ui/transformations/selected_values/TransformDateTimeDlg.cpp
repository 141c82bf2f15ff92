/*
 * Builds the form for rounding and moving date values, and turns its widgets into a DateTimeShift
 * on demand. ReadShift is the one place that reads the choice. TransformValue calls it afresh for
 * each value, so the widgets themselves are the stored state and must still hold the choice when
 * the caller transforms values after OK. The Test button goes through the same TransformValue, so
 * the preview and the real run agree. done() keeps the dialog open while the choice is empty or
 * the years text does not read.
 */
#include "ui/transformations/selected_values/TransformDateTimeDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/values/DateTimeText.h"

namespace {

const char kTitle[] = "Transform";
// Used both to fill the Before box and to parse it, so a loaded value reads back from its own
// text. It includes milliseconds, which makes rounding to the second visible.
const char kDisplayFormat[] = "yyyy-MM-ddThh:mm:ss.zzz";
const char kNothingChosen[] = "No transformations selected. Use the cancel button to cancel.";
const char kYearsRefused[] = "The 'Years:' box must hold a whole number from -9999 to 9999.";

// Stands in for a null list, so values_ is never null and the load slots need no check for it.
const std::vector<Value*> kNoValues;

// Adding the button to a group box's layout makes it a child of that box. Radio buttons exclude
// one another among siblings, so Round and Adjust keep separate choices.
QRadioButton* Radio(QVBoxLayout* layout, const char* name, const char* text, const char* tip) {
    auto* button = Named(new QRadioButton(QString::fromLatin1(text)), name, QString::fromLatin1(tip));
    layout->addWidget(button);
    return button;
}

// Amounts start at 0 because the direction comes from the Add and Subtract buttons, not from a
// sign.
QSpinBox* Spin(const char* name, int maximum) {
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(0, maximum);
    return spin;
}

}  // namespace

// Passes on the address of the caller's vector, not a copy, so a temporary list would leave
// values_ dangling once the constructor returns.
TransformDateTimeDlg::TransformDateTimeDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent)
    : TransformDateTimeDlg(title, &values, parent) {}

TransformDateTimeDlg::TransformDateTimeDlg(const QString& title, const std::vector<Value*>* values, QWidget* parent)
    : QDialog(parent), values_(values ? values : &kNoValues) {
    // connectSlotsByName pairs slots such as on_pushButton_test_clicked with child widgets by
    // object name. BuildForm therefore has to run before it, and renaming a widget or a slot alone
    // silently breaks the connection.
    setObjectName(QStringLiteral("TransformDateTimeDialog"));
    BuildForm();
    setWindowTitle(title);
    QMetaObject::connectSlotsByName(this);
}

TransformDateTimeDlg::~TransformDateTimeDlg() = default;

void TransformDateTimeDlg::BuildForm() {
    setToolTip(QStringLiteral("Perform transformations against DATETIME values"));
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout;

    auto* round = Named(new QGroupBox(QStringLiteral("Round")), "groupBox_round",
                        QStringLiteral("Round each DateTime value"));
    auto* roundLayout = new QVBoxLayout(round);
    // The buttons are stored at their enum value, so ReadShift can turn the index of the checked
    // one back into a Round. New enum values need a slot in the array and must fit the loop there.
    round_[DateTimeShift::Second] = Radio(roundLayout, "radioButton_roundSecond", "Second (set milliseconds to zero)",
                                          "Round to the start of the second");
    round_[DateTimeShift::Minute] = Radio(roundLayout, "radioButton_roundMinute", "Minute (set time to hh:mm:00.000)",
                                          "Round to the start of the minute");
    round_[DateTimeShift::Hour] = Radio(roundLayout, "radioButton_roundHour", "Hour (set time to hh:00:00.000)",
                                        "Round to the start of the hour");
    round_[DateTimeShift::Day] =
        Radio(roundLayout, "radioButton_roundDay", "Day (set time to zero)", "Round to the start of the day");
    round_[DateTimeShift::Month] = Radio(roundLayout, "radioButton_roundMonth", "Month (set to day 1 time = zero)",
                                         "Round to the start of the month");
    round_[DateTimeShift::Year] = Radio(roundLayout, "radioButton_roundYear", "Year (set to Jan 1, time = zero)",
                                        "Round to the start of the year");
    round_[DateTimeShift::NoRounding] = Radio(roundLayout, "radioButton_noRounding", "No rounding",
                                              "Do not apply any rounding transformation");
    // Together with No adjustment below, this is the starting state, and done() refuses OK until
    // one of the two is changed.
    round_[DateTimeShift::NoRounding]->setChecked(true);
    boxes->addWidget(round);

    auto* adjust = Named(new QGroupBox(QStringLiteral("Adjust")), "groupBox",
                         QStringLiteral("Add to or subtract from each DATETIME value"));
    auto* adjustLayout = new QVBoxLayout(adjust);
    hours_ = Spin("spinBox_hours", 23);
    days_ = Spin("spinBox_days", 365);
    months_ = Spin("spinBox_months", 12);
    // Unlike the spin boxes, this field can hold text that is not a number, which is why ReadShift
    // can fail.
    years_ = Named(new QLineEdit, "lineEdit_years");
    const struct {
        const char* label;
        const char* text;
        QWidget* field;
        const char* tip;
    } rows[] = {
        {"label_hours", "Hours:", hours_, "Add or subtract the specified number of hours"},
        {"label_days", "Days:", days_, "Add or subtract the specified number of days"},
        {"label_months", "Months:", months_, "Add or subtract the specified number of months"},
        {"label_years", "Years:", years_, "Add or subtract the specified number of years"},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        AddFormRow(line, row.label, QString::fromLatin1(row.text), row.field, QString::fromLatin1(row.tip));
        adjustLayout->addLayout(line);
    }
    adjust_[DateTimeShift::Add] = Radio(adjustLayout, "radioButton_add", "Add (go forward in time)",
                                        "Add the specified amount to the value");
    adjust_[DateTimeShift::Subtract] = Radio(adjustLayout, "radioButton_subtract", "Subtract (go back in time)",
                                             "Subtract the specified amount from the value");
    adjust_[DateTimeShift::NoAdjustment] =
        Radio(adjustLayout, "radioButton_noAdjustment", "No adjustment", "Do not apply any adjustment");
    adjust_[DateTimeShift::NoAdjustment]->setChecked(true);
    boxes->addWidget(adjust);
    layout->addLayout(boxes);

    auto* testRow = new QHBoxLayout;
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load First")), "pushButton_loadFirst",
                             QStringLiteral("Load the first value into the 'Before:' box")));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load Next")), "pushButton_loadNext"));
    beforeEdit_ = Named(new QLineEdit, "lineEdit_beforeValue");
    AddFormRow(testRow, "label_testBefore", QStringLiteral("Before:"), beforeEdit_,
               QStringLiteral("The value as it exists before the transformation"));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Test")), "pushButton_test",
                             QStringLiteral("Test the transformation against the value in the 'Before:' box and put "
                                            "the result in the 'After:' box")));
    afterEdit_ = Named(new QLineEdit, "lineEdit_afterValue");
    AddFormRow(testRow, "label_testAfter", QStringLiteral("After:"), afterEdit_,
               QStringLiteral("The value as it would exist after the transformation"));
    layout->addLayout(testRow);
    layout->addLayout(MakeOkCancelRow(this, false));
}

// Fills shift from the widgets. With No adjustment the years text is not needed, so "abc" there
// still returns true and rounding alone can go ahead; with Add or Subtract the same text returns
// false.
bool TransformDateTimeDlg::ReadShift(DateTimeShift* shift) const {
    shift->round = DateTimeShift::NoRounding;
    for (int r = DateTimeShift::Second; r <= DateTimeShift::Year; ++r) {
        if (round_[r]->isChecked()) shift->round = static_cast<DateTimeShift::Round>(r);
    }
    shift->adjust = adjust_[DateTimeShift::Add]->isChecked()        ? DateTimeShift::Add
                    : adjust_[DateTimeShift::Subtract]->isChecked() ? DateTimeShift::Subtract
                                                                    : DateTimeShift::NoAdjustment;
    shift->hours = hours_->value();
    shift->days = days_->value();
    shift->months = months_->value();
    shift->years = 0;
    // ReadYearsText stands first because it also stores the years; with the operands swapped, No
    // adjustment would skip the call. The temporary Latin-1 buffer lives until the whole
    // expression has been evaluated.
    return ReadYearsText(years_->text().toLatin1().constData(), &shift->years) ||
           shift->adjust == DateTimeShift::NoAdjustment;
}

Value& TransformDateTimeDlg::TransformValue(Value& out, const Value& in) {
    DateTimeShift shift;
    // No message here, since this runs once per value: a caller sees a null value. YearsReadOrSaid
    // is the variant that tells the user.
    if (!ReadShift(&shift)) {
        out.Assign(Value());
        return out;
    }
    out.Assign(shift.ApplyTo(in, clock_));
    return out;
}

bool TransformDateTimeDlg::YearsReadOrSaid() {
    DateTimeShift shift;
    if (ReadShift(&shift)) return true;
    Ui::ShowMessageBox(this, QString::fromLatin1(kTitle), QString::fromLatin1(kYearsRefused),
                       QMessageBox::Information);
    return false;
}

// QDialog's accept() ends in done(Accepted), so returning before the base call keeps the dialog
// open with its input intact. Cancel arrives with another result and skips the checks.
void TransformDateTimeDlg::done(int result) {
    if (result == QDialog::Accepted) {
        // Looks at the buttons, not the amounts: Add with amounts of 0 counts as a choice and is
        // accepted.
        if (round_[DateTimeShift::NoRounding]->isChecked() && adjust_[DateTimeShift::NoAdjustment]->isChecked()) {
            Ui::ShowMessageBox(this, QString::fromLatin1(kTitle), QString::fromLatin1(kNothingChosen),
                               QMessageBox::Information);
            return;
        }
        if (!YearsReadOrSaid()) return;
    }
    QDialog::done(result);
}

void TransformDateTimeDlg::on_pushButton_loadFirst_clicked() {
    loadIndex_ = 0;
    on_pushButton_loadNext_clicked();
}

void TransformDateTimeDlg::on_pushButton_loadNext_clicked() {
    // The sign is tested before the cast, which would turn a negative index into a huge one. Past
    // the end nothing happens: with three values, Load First and two Load Next show them, and a
    // further click leaves the third in place.
    if (loadIndex_ < 0 || static_cast<size_t>(loadIndex_) >= values_->size()) return;
    const Value* value = (*values_)[static_cast<size_t>(loadIndex_)];
    // A null entry clears the box and still counts as a step, so the next click moves past it.
    beforeEdit_->setText(value ? QString::fromStdString(value->ToDateText(kDisplayFormat)) : QString());
    ++loadIndex_;
}

void TransformDateTimeDlg::on_pushButton_test_clicked() {
    // Checked first so that unreadable years bring up the message; TransformValue alone would just
    // give a null value.
    if (!YearsReadOrSaid()) return;
    // Reads the box, not the list, so a date typed by hand can be tried as well as a loaded one.
    const int64_t ms = TextToDateTime(beforeEdit_->text().toStdString(), kDisplayFormat);
    Value after;
    TransformValue(after, Value::FromInt64(ms, DataType::DATETIME));
    afterEdit_->setText(QString::fromStdString(after.ToDateText(kDisplayFormat)));
}
