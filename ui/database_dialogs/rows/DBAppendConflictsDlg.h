#pragma once
// What an insert does with a row whose primary-key value the table holds already (the
// conflict policy, InsertConflict codes 0-3) and, for the counter policy, which column counts.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QComboBox;
class QRadioButton;

class DBAppendConflictsDlg : public QDialog {
    Q_OBJECT
public:
    // columns: (number, name) of the target's numeric columns other than its key, in schema order.
    explicit DBAppendConflictsDlg(const std::vector<std::pair<int32_t, QString>>& columns, QWidget* parent = nullptr);

    void done(int result) override;

    // Read after an accepted run.
    int32_t conflictPolicy = 0;
    int32_t counterColumn = 0;  // the first offered column at start; 0 when none is offered

public Q_SLOTS:
    void on_actionCurrentIndexChanged(int index);

private:
    QRadioButton* policies[4] = {};
    QComboBox* columnsBox = nullptr;
};
