/*
 * Lets the user choose between a regular table and a test table, and takes the test table's
 * parameters in a group that is enabled only for the second choice. Numbers with small ranges use
 * spin boxes, which limit themselves; row count and key values are typed as text, turned into
 * numbers by DecimalOf and range-checked in done(). Those checks run for a test table alone, so
 * the caller must ask IsTestTable() before relying on the other getters.
 */
#include "ui/database_dialogs/definitions/CreateTestDBTableDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

namespace {

// The whole text as a decimal number (blanks around it allowed), else 0.
int64_t DecimalOf(const QLineEdit* edit) {
    bool ok = false;
    // "250" gives 250, while "1e6", "12 rows", an empty field or a number too large for 64 bits
    // gives 0. A typed 0 looks the same as unreadable text, which works because the ranges checked
    // in done() start at 1.
    const qlonglong n = edit->text().toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Makes a spin box that starts at its minimum, so the minimum passed in is also the default the
// user sees.
QSpinBox* SpinBox(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* box = Named(new QSpinBox(parent), name);
    box->setRange(minimum, maximum);
    box->setValue(minimum);
    return box;
}

}  // namespace

CreateTestDBTableDlg::CreateTestDBTableDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Create Table"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    auto* radios = new QVBoxLayout;
    radioButton_regularTable =
        Named(new QRadioButton(QStringLiteral("Create a regular table"), this), "radioButton_regularTable",
              QStringLiteral("Create a regular table and optionally import data"));
    radioButton_testTable =
        Named(new QRadioButton(QStringLiteral("Create a test table with random values"), this),
              "radioButton_testTable", QStringLiteral("Create a test table"));
    radioButton_regularTable->setChecked(true);
    radios->addWidget(radioButton_regularTable);
    radios->addWidget(radioButton_testTable);
    choice->addLayout(radios);
    // The empty label takes the spare width through its stretch of 1, which keeps the radio
    // buttons at the left.
    choice->addWidget(Named(new QLabel(this), "label_spacer"), 1);
    layout->addLayout(choice);
    // Has to come before the next line, because it creates the group box that is added there.
    BuildTestGroup();
    layout->addWidget(groupBox_test);
    layout->addLayout(MakeOkCancelRow(this, false));
    // One connection covers both directions: the two radio buttons are exclusive, so choosing the
    // regular table unchecks this one and sends toggled(false).
    connect(radioButton_testTable, &QRadioButton::toggled, this, &CreateTestDBTableDlg::on_radioButton_testTable_toggled);
}

void CreateTestDBTableDlg::BuildTestGroup() {
    groupBox_test = Named(new QGroupBox(QStringLiteral("Test Table"), this), "groupBox_test",
                          QStringLiteral("Specify parameters for the test table"));
    auto* g = new QVBoxLayout(groupBox_test);
    lineEdit_tableName = Named(new QLineEdit(groupBox_test), "lineEdit_tableName");
    AddFormRow(g, "label_name", QStringLiteral("Table Name:"), lineEdit_tableName,
               QStringLiteral("Specify a name for the table"));
    // Starts empty, unlike the key fields, so a test table is refused until a row count is typed.
    lineEdit_rowCount = Named(new QLineEdit(groupBox_test), "lineEdit_rowCount");
    AddFormRow(g, "label_rows", QStringLiteral("Rows:"), lineEdit_rowCount,
               QStringLiteral("Specify the number of rows to generate"));
    spinBox_threadCount = SpinBox(groupBox_test, "spinBox_threadCount", 1, 50);
    AddFormRow(g, "label_threads", QStringLiteral("Threads: "), spinBox_threadCount,
               QStringLiteral("Specify how many threads are used to insert rows"));
    lineEdit_keyStart = Named(new QLineEdit(QStringLiteral("1"), groupBox_test), "lineEdit_keyStart");
    AddFormRow(g, "label_keyStart", QStringLiteral("Key Start: "), lineEdit_keyStart,
               QStringLiteral("Specify the value of the first row key"));
    lineEdit_keyIncrement = Named(new QLineEdit(QStringLiteral("1"), groupBox_test), "lineEdit_keyIncrement");
    AddFormRow(g, "label_keyIncrement", QStringLiteral("Key Increment:"), lineEdit_keyIncrement,
               QStringLiteral("Specify how each row key differs from the previous one"));

    checkBox_randomNulls = Named(new QCheckBox(QStringLiteral("Random Nulls"), groupBox_test), "checkBox_randomNulls",
                                 QStringLiteral("Leave Null values in the table"));
    g->addWidget(checkBox_randomNulls);
    spinBox_nullRows = SpinBox(groupBox_test, "spinBox_nullRows", 1, 100);
    AddFormRow(g, "label_nullRows", QStringLiteral("Rows:"), spinBox_nullRows,
               QStringLiteral("Average number of rows between Null values"));
    checkBox_randomLevels =
        Named(new QCheckBox(QStringLiteral("Random Levels"), groupBox_test), "checkBox_randomLevels",
              QStringLiteral("Create 3D cells in the table at random points"));
    g->addWidget(checkBox_randomLevels);
    spinBox_levelRows = SpinBox(groupBox_test, "spinBox_levelRows", 1, 100);
    AddFormRow(g, "label_levelRows", QStringLiteral("Rows:"), spinBox_levelRows,
               QStringLiteral("Average number of rows between multiple values"));
    // A depth starts at 2, so MaxLevelDepth() returns either 0 or 2 to 10, never 1.
    spinBox_levelDepth = SpinBox(groupBox_test, "spinBox_levelDepth", 2, 10);
    AddFormRow(g, "label_levelDepth", QStringLiteral("Max Depth:"), spinBox_levelDepth,
               QStringLiteral("Specify the maximum number of levels to generate"));
    // Matches the unchecked test button at the start. Disabling the group box disables the fields
    // in it but keeps their contents, so switching to the regular table and back loses no entries.
    groupBox_test->setEnabled(false);
}

void CreateTestDBTableDlg::on_radioButton_testTable_toggled(bool checked) { groupBox_test->setEnabled(checked); }

// Returns false in every case so that it can stand as the right side of an || in done(): show the
// message and fail the check in one expression.
bool CreateTestDBTableDlg::Refuse(const QString& title, const QString& text) {
    Ui::ShowMessageBox(this, title, text, QMessageBox::Information);
    return false;
}

void CreateTestDBTableDlg::done(int result) {
    if (result == QDialog::Accepted && IsTestTable()) {
        const int64_t rows = RowCount(), start = KeyStart(), increment = KeyIncrement();
        // Each || calls Refuse only when its condition fails, and the && chain stops at the first
        // false, so one OK shows at most one message. With a name, 0 rows and increment 0, only
        // the row count is reported. Reordering the terms changes which message comes first.
        const bool ok =
            (!TableName().isEmpty() ||
             Refuse(QStringLiteral("Missing name"), QStringLiteral("Please specify a name for the table."))) &&
            ((rows >= 1 && rows <= 100000000) ||
             Refuse(QStringLiteral("Invalid row count"),
                    QStringLiteral("Row count must be a number between 1 and 100 million."))) &&
            ((start >= 1 && start <= 1000000) ||
             Refuse(QStringLiteral("Invalid key start"),
                    QStringLiteral("Key start must be a number between 1 and 1 million."))) &&
            ((increment >= 1 && increment <= 1000000) ||
             Refuse(QStringLiteral("Invalid key increment"),
                    QStringLiteral("Key increment must be a number between 1 and 1 million.")));
        if (!ok) return;
    }
    QDialog::done(result);
}

bool CreateTestDBTableDlg::IsTestTable() const { return radioButton_testTable->isChecked(); }
QString CreateTestDBTableDlg::TableName() const { return lineEdit_tableName->text(); }
int64_t CreateTestDBTableDlg::RowCount() const { return DecimalOf(lineEdit_rowCount); }
int CreateTestDBTableDlg::ThreadCount() const { return spinBox_threadCount->value(); }
int64_t CreateTestDBTableDlg::KeyStart() const { return DecimalOf(lineEdit_keyStart); }
int64_t CreateTestDBTableDlg::KeyIncrement() const { return DecimalOf(lineEdit_keyIncrement); }
// The spin box starts at 1, so 0 can only mean that the option is off. The number left in the box
// is ignored while the option is unchecked.
int CreateTestDBTableDlg::RowsBetweenNulls() const {
    return checkBox_randomNulls->isChecked() ? spinBox_nullRows->value() : 0;
}
int CreateTestDBTableDlg::RowsBetweenLevels() const {
    return checkBox_randomLevels->isChecked() ? spinBox_levelRows->value() : 0;
}
// Depends on the same check box as RowsBetweenLevels(), so the two are either both 0 or both set.
int CreateTestDBTableDlg::MaxLevelDepth() const {
    return checkBox_randomLevels->isChecked() ? spinBox_levelDepth->value() : 0;
}
