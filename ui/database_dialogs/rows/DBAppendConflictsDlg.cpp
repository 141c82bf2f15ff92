/*
 * Asks what an insert should do when a row's primary key is already in the table, and which column
 * to count in. The four radio buttons share one parent, so checking one unchecks the others, and a
 * button's index is the policy code. The column choice is copied to its public member as soon as
 * it changes, while the policy is copied when the dialog is accepted. The caller reads both
 * members after exec().
 */
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

namespace {

struct PolicyRow {
    const char* name;
    const char* text;
    const char* tip;
};

// In code order: the index is the policy.
const PolicyRow kPolicies[4] = {
    {"radioButton_rejectDuplicates", "Reject any new lines with duplicate keys",
     "Simply disregard any rows that match the primary key"},
    {"radioButton_updateNulls", "Only add values in NULL fields",
     "If a new row matches a primary key, fill in any blank columns only"},
    {"radioButton_incrementCounter", "Increment value in column: ",
     "Keep track of how many rows had the primary key by incrementing a 'counter' column"},
    {"radioButton_addValues", "Create new levels for other columns",
     "Add any different values in columns to create a three-dimensional table"},
};

}  // namespace

DBAppendConflictsDlg::DBAppendConflictsDlg(const std::vector<std::pair<int32_t, QString>>& columns, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DBAppendConflictsDlg"));
    setWindowTitle(QStringLiteral("Duplicate Keys"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("The database table has a primary key.\nSelect what action to "
                                                      "take when a conflict occurs while inserting rows."),
                                       this),
                            "label_explanation"));
    columnsBox = Named(new QComboBox(this), "comboBox_columns");
    // The column number travels as item data, so the slot can read it back without relying on the
    // list position.
    for (const auto& column : columns) columnsBox->addItem(column.second, column.first);
    // The combo box picks its first entry while it is being filled, before the signal is connected
    // below. The slot therefore misses that choice and the member is set here.
    if (!columns.empty()) counterColumn = columns.front().first;
    for (int code = 0; code < 4; ++code) {
        policies[code] = Named(new QRadioButton(QLatin1String(kPolicies[code].text), this), kPolicies[code].name,
                               QLatin1String(kPolicies[code].tip));
        if (code == 2) {
            auto* row = new QHBoxLayout();
            row->addWidget(policies[code]);
            row->addWidget(columnsBox, 1);
            layout->addLayout(row);
        } else {
            layout->addWidget(policies[code]);
        }
    }
    policies[0]->setChecked(true);
    layout->addLayout(MakeOkCancelRow(this, true));
    connect(columnsBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DBAppendConflictsDlg::on_actionCurrentIndexChanged);
}

void DBAppendConflictsDlg::on_actionCurrentIndexChanged(int index) {
    // An index of -1 means that no entry is selected; the last column number is kept then.
    if (index == -1) return;
    bool isNumber = false;
    const int number = columnsBox->itemData(index).toInt(&isNumber);
    counterColumn = isNumber ? number : 0;
}

void DBAppendConflictsDlg::done(int result) {
    // Rejecting leaves conflictPolicy at its initial 0, whichever button was checked.
    if (result == QDialog::Accepted) {
        for (int code = 0; code < 4; ++code) {
            if (policies[code]->isChecked()) {
                conflictPolicy = code;
                break;
            }
        }
    }
    QDialog::done(result);
}
