#pragma once
// Ticks one or more columns of a table or result set, showing all columns, only the empty
// ones or only those with values. OK refuses an empty choice and, when only one column is
// allowed, more than one. GUI thread only.

#include <QDialog>
#include <QString>
#include <map>
#include <vector>

#include "engine/values/ColumnRecord.h"

class QAction;
class QListWidget;
class QRadioButton;

class ChooseDBColumnsDlg : public QDialog {
    Q_OBJECT
public:
    // columns: column number -> choice, its flag set when the column holds values (borrowed;
    // must outlive the dialog). The empty / with-values choices are enabled only with
    // showEmptinessChoices.
    ChooseDBColumnsDlg(const QString& title, const std::map<int, ColumnChoice>* columns, bool showEmptinessChoices,
                       bool allowMultiple, QWidget* parent = nullptr);

    // After OK: the ticked column numbers, in list order (ascending).
    const std::vector<int>& Chosen() const { return chosen; }

public Q_SLOTS:
    void on_actionCheckAll_triggered();
    void on_actionUncheckAll_triggered();
    void on_radioButton_showAll_clicked();
    void on_radioButton_showEmpty_clicked();
    void on_radioButton_showNotEmpty_clicked();
    void done(int result) override;

private:
    enum class Shown { All, Empty, WithValues };
    void Fill(Shown which);
    void SetAllChecks(Qt::CheckState state);

    const std::map<int, ColumnChoice>* columns = nullptr;
    bool allowMultiple = true;
    std::vector<int> chosen;

    QRadioButton* radioButton_showAll = nullptr;
    QRadioButton* radioButton_showEmpty = nullptr;
    QRadioButton* radioButton_showNotEmpty = nullptr;
    QListWidget* listWidget_columns = nullptr;
    QAction* actionCheckAll = nullptr;
    QAction* actionUncheckAll = nullptr;
};
