#pragma once
// Where rows being saved go: a new table named by the user, or an existing table of the
// current database to append to (those with the same column count, or, on request, those
// with more columns). The caller builds the candidate lists and does the saving.

#include <QDialog>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "engine/values/VorletId.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
namespace Vorlet {
class DBTableVorlet;
}

class SaveToDBTableDlg : public QDialog {
    Q_OBJECT
public:
    using TableHandles = std::vector<std::unique_ptr<Vorlet::DBTableVorlet>>;

    // Reads each table's name, key column and ID into the lists, then releases the handles.
    SaveToDBTableDlg(TableHandles sameColumns, TableHandles moreColumns, const QString& defaultName,
                     QWidget* parent = nullptr);

    // The table chosen under "Append to Table:"; 0 when "Save To New Table:" is checked.
    VorletID GetSelectedTable() const;
    QString GetNewTableName() const;

    // Runs the dialog; true on OK with *table (0: a new table) and *newName filled.
    static bool Choose(QWidget* parent, TableHandles sameColumns, TableHandles moreColumns,
                       const QString& defaultName, VorletID* table, QString* newName);

    void done(int result) override;

public Q_SLOTS:
    void OnShowMoreChanged(int state);

private:
    using Entry = std::pair<QString, VorletID>;  // display text, table ID
    static std::vector<Entry> EntriesOf(TableHandles tables);
    void ShowEntries(const std::vector<Entry>& entries);

    std::vector<Entry> same;
    std::vector<Entry> more;
    QRadioButton* newTable = nullptr;
    QRadioButton* existingTable = nullptr;
    QLineEdit* nameEdit = nullptr;
    QListWidget* tables = nullptr;
    QCheckBox* showMore = nullptr;
};
