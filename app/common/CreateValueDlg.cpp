/*
 * Turns typed, picked or calendar-chosen input into one typed value. For most types the text is
 * parsed only when the dialog is accepted: done() hands it to TakeText, which either replaces the
 * entered value or refuses and keeps the dialog open. DATETIME works differently, because the
 * entered value follows the line edit as the user types, and the calendar and the toggle work on
 * that value. The flag msMode says how the text is to be read, so code that changes the form of
 * the text must change the flag with it.
 */
#include "app/common/CreateValueDlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "app/shell/ShellHooks.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/SafeNumbers.h"

namespace {

// The operator given to each value this dialog builds, whichever way the value was entered.
constexpr CompareOp kOp = CompareOp::EqualsCaseSensitive;

const char kNumberNeeded[] = "A number must be specified.";

// The whole text as a finite double, in the C locale whatever the user's.
bool ReadFiniteDouble(const QString& text, double* out) {
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok || !std::isfinite(x)) return false;
    *out = x;
    return true;
}

}  // namespace

CreateValueDlg::CreateValueDlg(const std::vector<Value*>* values, DataType type,
                               const QString& title, const QString& columnName, QWidget* parent)
    : QDialog(parent), values(values), type(type) {
    // The toggle and the check on OK read the entered value even before the first edit, so a
    // DATETIME dialog starts with a typed 0.
    if (type == DataType::DATETIME) entered = Value::FromInt64(0, DataType::DATETIME, kOp);
    BuildForm();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Create Value") : title);
    label->setText(columnName.isEmpty() ? QStringLiteral("Value:")
                                        : columnName + QLatin1Char(':'));
    const bool dateTime = type == DataType::DATETIME;
    calendarButton->setEnabled(dateTime);
    toggleButton->setEnabled(dateTime);
    // The search button needs both something to offer and a picker to show it; the null test must
    // come first.
    searchButton->setEnabled(values && !values->empty() && Hooks().pickValue);
}

void CreateValueDlg::BuildForm() {
    setObjectName(QStringLiteral("CreateValueDlg"));
    resize(436, 99);
    const QString valueTip = QStringLiteral("Specify a value that matches the value data type");
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label_value"));
    label->setToolTip(valueTip);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit_value"));
    lineEdit->setToolTip(valueTip);
    searchButton = new QPushButton(this);
    searchButton->setObjectName(QStringLiteral("pushButton_search"));
    searchButton->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/query.png")));
    searchButton->setToolTip(QStringLiteral("Get a list of values from the column"));
    calendarButton = new QPushButton(this);
    calendarButton->setObjectName(QStringLiteral("pushButton_calendar"));
    calendarButton->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")));
    calendarButton->setToolTip(
        QStringLiteral("For DATETIME values, use a calendar to select a value"));
    toggleButton = new QPushButton(QStringLiteral("DT/ms"), this);
    toggleButton->setObjectName(QStringLiteral("pushButton_toggleDateTime"));
    toggleButton->setMaximumWidth(60);
    toggleButton->setToolTip(QStringLiteral(
        "Switch the DATETIME value back and forth between a string and ms since EPOCH"));

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(lineEdit, 1);
    row->addWidget(searchButton);
    row->addWidget(calendarButton);
    row->addWidget(toggleButton);

    QHBoxLayout* buttons = MakeOkCancelRow(this, true);

    auto* layout = new QVBoxLayout(this);
    // An empty label serves as a blank line above the input row.
    layout->addWidget(new QLabel(this));
    layout->addLayout(row);
    layout->addLayout(buttons);

    // textEdited fires only for the user's own edits, not for setText. Code that sets the text
    // must therefore call OnValueTextEdited or set the entered value itself.
    connect(lineEdit, &QLineEdit::textEdited, this, &CreateValueDlg::OnValueTextEdited);
    // These slots are wired by hand although their names follow Qt's on_object_signal pattern.
    // Adding a connectSlotsByName call would connect them a second time, and each click on the
    // toggle would then switch the form twice.
    connect(searchButton, &QPushButton::clicked, this,
            &CreateValueDlg::on_pushButton_search_clicked);
    connect(calendarButton, &QPushButton::clicked, this,
            &CreateValueDlg::on_pushButton_calendar_clicked);
    connect(toggleButton, &QPushButton::clicked, this,
            &CreateValueDlg::on_pushButton_toggleDateTime_clicked);
}

void CreateValueDlg::SetLabelText(const QString& text) {
    label->setText(text);
}

void CreateValueDlg::SetValueText(const QString& text) {
    lineEdit->setText(text);
    // setText does not emit textEdited, so without this call the entered value of a DATETIME
    // dialog would lag behind the shown text.
    OnValueTextEdited(text);
}

// Keeps the entered value in step with the text of a DATETIME dialog; other types return at once,
// as TakeText parses their text on OK. The value is replaced at each edit, including half-typed
// text.
void CreateValueDlg::OnValueTextEdited(const QString& text) {
    if (type != DataType::DATETIME) return;
    int64_t ms = 0;
    if (msMode) {
        bool ok = false;
        ms = text.toLongLong(&ok, 10);
        // Text that is no whole number, such as "12a", resets the value to 0, which TakeText
        // treats as nothing entered, so an earlier value cannot slip through.
        if (!ok) ms = 0;
    } else {
        ms = TextToDateTime(text.toStdString(), dateTimeFormat);
    }
    entered = Value::FromInt64(ms, DataType::DATETIME, kOp);
}

// QDialog's accept() and reject() both end here, so this one check covers each way of accepting.
// Returning without calling the base leaves the dialog open; a rejection skips the check and
// closes with whatever is in the field.
void CreateValueDlg::done(int code) {
    if (code == QDialog::Accepted && !TakeText(lineEdit->text())) return;
    QDialog::done(code);
}

void CreateValueDlg::Refuse(const QString& text) {
    Ui::ShowMessageBox(this, QStringLiteral("Create Value"), text, QMessageBox::Information);
}

// Parses the text by the dialog's type and stores the result in the entered value. Each refusal
// returns before the assignment, so a failed attempt leaves the previous value as it was.
bool CreateValueDlg::TakeText(const QString& text) {
    if (text.isEmpty()) {
        Refuse(QStringLiteral("Must specify a value."));
        return false;
    }
    switch (type) {
        case DataType::STRING: {
            // The stored limit is in bytes: cutting a longer text would lose what was typed.
            const QByteArray utf8 = text.toUtf8();
            // Compares bytes, not characters: "é" is one character but two bytes in UTF-8, so a
            // character count would let too long a text pass.
            if (static_cast<size_t>(utf8.size()) > Value::kMaxTextBytes) {
                Refuse(QStringLiteral("New value is longer than maximum length."));
                return false;
            }
            entered = Value::FromText(utf8.toStdString(), DataType::STRING, kOp);
            return true;
        }
        case DataType::INTEGER: {
            bool ok = false;
            // Base 10 over the whole text: "1.5", "0x10" and numbers beyond 64 bits are all
            // refused.
            const qlonglong n = text.toLongLong(&ok, 10);
            if (!ok) {
                Refuse(QLatin1String(kNumberNeeded));
                return false;
            }
            entered = Value::FromInt64(n, DataType::INTEGER, kOp);
            return true;
        }
        case DataType::CURRENCY: {
            // Hundredths, halves away from zero; hundredths beyond 64 bits are refused.
            double units = 0;
            // The range is tested on the rounded hundredths before the conversion to an integer.
            // For example, 0.125 gives 12.5, which rounds to 13 hundredths, and -0.125 gives -13.
            if (!ReadFiniteDouble(text, &units) || !FitsInt64(std::round(units * 100))) {
                Refuse(QLatin1String(kNumberNeeded));
                return false;
            }
            entered = Value::FromInt64(RoundToInt64(units * 100), DataType::CURRENCY, kOp);
            return true;
        }
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            double x = 0;
            if (!ReadFiniteDouble(text, &x)) {
                Refuse(QLatin1String(kNumberNeeded));
                return false;
            }
            // The value takes the dialog's own type, so these four types share the parsing; no
            // range is checked for latitude or longitude.
            entered = Value::FromDouble(x, type, kOp);
            return true;
        }
        case DataType::DATETIME: {
            bool ok = false;
            const qlonglong ms = text.toLongLong(&ok, 10);
            // A whole number is taken as milliseconds whichever form the field is in, so "1500"
            // gives 1500 even in date text mode.
            if (ok) {
                entered = Value::FromInt64(ms, DataType::DATETIME, kOp);
                return true;
            }
            // Any other text was already read by OnValueTextEdited while it was typed or set, so
            // only the result is checked here. Zero counts as no date; a typed "0" has already
            // been accepted by the number branch above.
            if (entered.ToInt64() == 0) {
                Refuse(QStringLiteral("A number (in ms since EPOCH) must be specified."));
                return false;
            }
            return true;
        }
        default:
            Refuse(QStringLiteral("Value type not yet implemented."));
            return false;
    }
}

void CreateValueDlg::on_pushButton_search_clicked() {
    // Repeats the conditions behind the enabled state, since the slot is public and can be called
    // without the button.
    if (!values || !Hooks().pickValue) return;
    QString chosen;
    if (!Hooks().pickValue(*values, 10000, QString::fromStdString(dateTimeFormat), &chosen))
        return;
    lineEdit->setText(chosen);
    // Needed because setText sends no edit signal; for types other than DATETIME the call does
    // nothing.
    OnValueTextEdited(chosen);
}

void CreateValueDlg::on_pushButton_calendar_clicked() {
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    // The value comes straight from the calendar rather than from parsing the text, so parts the
    // format does not show are kept.
    entered = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME, kOp);
    lineEdit->setText(QString::fromStdString(entered.ToDateText(dateTimeFormat)));
    // The field now holds a date text, so the next edit must be read as one even if milliseconds
    // were shown before.
    msMode = false;
}

// Changes only the shown form, never the entered value. With 1500 entered and a format that ends
// at seconds, the date text cannot show the half second, yet toggling back gives 1500 again.
void CreateValueDlg::on_pushButton_toggleDateTime_clicked() {
    if (!msMode) {
        lineEdit->setText(QString::number(entered.ToInt64()));
        msMode = true;
    } else {
        lineEdit->setText(QString::fromStdString(entered.ToDateText(dateTimeFormat)));
        msMode = false;
    }
}
