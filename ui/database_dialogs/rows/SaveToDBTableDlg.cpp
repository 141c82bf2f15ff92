/*
 * Asks whether rows go to a new table or onto an existing one, and hands back an ID and a name.
 * The constructor turns two lists of table handles into text and ID pairs, so the handles are
 * released before the dialog is shown. The check box swaps which list fills the widget, done()
 * holds back OK until the checked choice has its name or row, and Choose() wraps the whole run.
 */
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/objects/DBTableVorlets.h"

SaveToDBTableDlg::SaveToDBTableDlg(TableHandles sameColumns, TableHandles moreColumns, const QString& defaultName,
                                   QWidget* parent)
    : QDialog(parent), same(EntriesOf(std::move(sameColumns))), more(EntriesOf(std::move(moreColumns))) {
    setObjectName(QStringLiteral("SaveToDBTableDlg"));
    setWindowTitle(QStringLiteral("Save To Database Table"));
    auto* layout = new QVBoxLayout(this);
    newTable = Named(new QRadioButton(QStringLiteral("Save To New Table:"), this), "radioButton_newTable");
    newTable->setChecked(true);
    nameEdit = Named(new QLineEdit(defaultName, this), "tableNameLineEdit");
    existingTable = Named(new QRadioButton(QStringLiteral("Append to Table:"), this), "radioButton_existingTable");
    tables = Named(new QListWidget(this), "listWidget_tables");
    showMore = Named(new QCheckBox(QStringLiteral("Show tables with more columns"), this), "checkBox_showMore");
    layout->addWidget(newTable);
    layout->addWidget(nameEdit);
    layout->addWidget(existingTable);
    layout->addWidget(tables);
    layout->addWidget(showMore);
    layout->addLayout(MakeOkCancelRow(this, true));
    connect(showMore, &QCheckBox::stateChanged, this, &SaveToDBTableDlg::OnShowMoreChanged);
    ShowEntries(same);
}

// Null handles are skipped, so the result can be shorter than the input. A table "Orders" with a
// primary key becomes "Orders*"; the star is display text only, and the ID identifies the row.
std::vector<SaveToDBTableDlg::Entry> SaveToDBTableDlg::EntriesOf(TableHandles tables) {
    std::vector<Entry> entries;
    for (std::unique_ptr<Vorlet::DBTableVorlet>& table : tables) {
        if (!table) continue;
        std::string name;
        table->GetTableName(name);
        QString text = QString::fromStdString(name);
        // The key may be known from the header or only from its column's constraint.
        bool keyed = table->KeyColumn() != 0;
        for (const ColumnRecord& column : table->Columns()) keyed = keyed || column.IsPrimaryKey();
        if (keyed) text += QLatin1Char('*');
        entries.emplace_back(text, table->Id());
        table.reset();
    }
    return entries;
}

// clear() deletes the old items and the current row with them, so after a switch of lists a table
// must be picked again.
void SaveToDBTableDlg::ShowEntries(const std::vector<Entry>& entries) {
    tables->clear();
    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.first, tables);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(entry.second));
    }
}

void SaveToDBTableDlg::OnShowMoreChanged(int state) { ShowEntries(state == Qt::Checked ? more : same); }

// The radio button decides, not the list: a row highlighted while the new-table choice is checked
// still gives 0.
VorletID SaveToDBTableDlg::GetSelectedTable() const {
    if (!existingTable->isChecked() || !tables->currentItem()) return 0;
    return tables->currentItem()->data(Qt::UserRole).toULongLong();
}

QString SaveToDBTableDlg::GetNewTableName() const { return nameEdit->text(); }

// Both accept() and reject() end here. Returning without QDialog::done() keeps the dialog open, so
// exec() in Choose() goes on; a cancel skips the checks.
void SaveToDBTableDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (newTable->isChecked() && nameEdit->text().isEmpty()) {
            Ui::ShowMessageBox(this, QStringLiteral("Table Name"), QStringLiteral("Must specify a name."),
                               QMessageBox::Information);
            return;
        }
        if (existingTable->isChecked() && !tables->currentItem()) {
            Ui::ShowMessageBox(this, QStringLiteral("Existing Table"),
                               QStringLiteral("Must select a table to append."), QMessageBox::Information);
            return;
        }
    }
    QDialog::done(result);
}

// On cancel the outputs keep their old values, and either pointer may be null. *newName is filled
// even when an existing table was chosen, so test *table first.
bool SaveToDBTableDlg::Choose(QWidget* parent, TableHandles sameColumns, TableHandles moreColumns,
                              const QString& defaultName, VorletID* table, QString* newName) {
    SaveToDBTableDlg dialog(std::move(sameColumns), std::move(moreColumns), defaultName, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (table) *table = dialog.GetSelectedTable();
    if (newName) *newName = dialog.GetNewTableName();
    return true;
}
