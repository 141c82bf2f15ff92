/*
 * Offers preset formats as radio buttons that write into one editable field, and returns what that
 * field holds. The field is the single source of the result: the radio buttons are not read back,
 * and none is checked to match the format passed in. The text is copied when the dialog is
 * accepted, whereas the check box is read directly whenever it is asked for.
 */
#include "app/common/DateTimeFormatDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One radio button: its object name, its visible text, its tool tip and the format it puts in the
// field. The strings are converted with QLatin1String, so they must stay within Latin-1.
struct Preset {
    const char* name;
    const char* text;
    const char* tip;
    const char* format;
};

// The buttons appear in this order. A new preset needs only a new row, because the constructor
// builds one button per entry and nothing refers to an entry by its index.
const Preset kPresets[] = {
    {"radioButton_msSinceEpoch", "Native (milliseconds since EPOCH)",
     "Display the number of milliseconds since January 1, 1970 12:00:00 am GMT",
     "MS_SINCE_EPOCH"},
    {"radioButton_ISO_8601_dateTime", "ISO_8601 (Date and Time formatted string)",
     "Use the ISO_8601 format", "yyyy-MM-ddThh:mm:ss"},
    {"radioButton_ISO_8601_date", "ISO_8601 (Date only)", "Use the ISO_8601 format",
     "yyyy-MM-dd"},
    {"radioButton_US_dateTime", "US (Date and Time formatted string)",
     "Use the US standard with month before the day (e.g.  12/25/2020 12:15:01)",
     "MM/dd/yyyy hh:mm:ss"},
    {"radioButton_US_date", "US (Date only)",
     "Use the US standard with month before the day  (e.g.  12/25/2020)", "MM/dd/yyyy"},
    {"radioButton_other_dateTime", "Other (Date and Time formatted string)",
     "Place the day before the month (e.g.  25/12/2020 12:15:01)", "dd/MM/yyyy hh:mm:ss"},
    {"radioButton_other_date", "Other (Date only)",
     "Place the day before the month (e.g.  25/12/2020)", "dd/MM/yyyy"},
};

}  // namespace

DateTimeFormatDlg::DateTimeFormatDlg(const QString& title, const QString& currentFormat,
                                     bool applyToAllChecked, bool applyToAllEnabled,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DateTimeFormatDlg"));
    resize(471, 265);
    setWindowTitle(title);

    format = new QLineEdit(currentFormat, this);
    format->setObjectName(QStringLiteral("lineEdit_format"));
    format->setToolTip(
        QStringLiteral("Specify a DateTime format : \n yyyy = year\n MM = month\n dd = day\n hh = "
                       "hour\n mm = minute\n ss = second\n zzz = millisecond\nAP = AM/PM"));

    auto* group = new QGroupBox(QStringLiteral("Date and Time"), this);
    group->setObjectName(QStringLiteral("groupBox_dateTime"));
    group->setToolTip(QStringLiteral("Fill in the Format: field with the selected format"));
    auto* groupLayout = new QVBoxLayout(group);
    for (const Preset& preset : kPresets) {
        // Radio buttons with the same parent exclude one another, so making the group box the
        // parent is enough to keep one choice at a time.
        auto* radio = new QRadioButton(QLatin1String(preset.text), group);
        radio->setObjectName(QLatin1String(preset.name));
        radio->setToolTip(QLatin1String(preset.tip));
        groupLayout->addWidget(radio);
        // The lambda below holds its own copy of this string, so it does not depend on the loop
        // variable after the constructor has ended.
        const QString text = QLatin1String(preset.format);
        // The clicked signal comes also when the chosen button is pressed again, so a preset can
        // be restored after the field was edited by hand. An edit in turn does not clear the
        // button, which may then no longer match the field.
        connect(radio, &QRadioButton::clicked, this, [this, text] { format->setText(text); });
    }

    auto* formatLabel = new QLabel(QStringLiteral("Format:"), this);
    formatLabel->setToolTip(
        QStringLiteral("Specify a DateTime format:\n%Y = year\n%m = month\n%d = day\n%H = "
                       "hour\n%M = minute\n%S = second"));
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(format);

    applyToAll = new QCheckBox(QStringLiteral("Apply format to all DATETIME columns"), this);
    applyToAll->setObjectName(QStringLiteral("checkBox_applyToAllColumns"));
    applyToAll->setToolTip(QStringLiteral("When assigning this format to a DB table, use this "
                                          "format for every DATETIME column in the table"));
    applyToAll->setChecked(applyToAllChecked);
    // Enabled and checked are set independently: a disabled box can still be checked, and
    // GetApplyToAll then returns true.
    applyToAll->setEnabled(applyToAllEnabled);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(applyToAll);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(formatRow);
    layout->addLayout(bottom);

    // accept is virtual, so this connection reaches the override below, which stores the text
    // before closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the live check box, so unlike GetFormat it gives an answer before the dialog is accepted
// and after a cancel as well.
bool DateTimeFormatDlg::GetApplyToAll() const {
    return applyToAll->isChecked();
}

// Stores the text before the base class closes the dialog, so it is ready when exec() returns. A
// cancel does not pass through here and leaves the chosen format empty.
void DateTimeFormatDlg::accept() {
    chosen = format->text();
    QDialog::accept();
}
