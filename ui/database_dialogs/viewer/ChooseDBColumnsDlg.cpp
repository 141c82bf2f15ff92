/*
 * Lets the user tick columns from a map, optionally narrowed to empty columns or to those with
 * values. Each radio button rebuilds the list through Fill(), and the context menu ticks or
 * unticks the rows now listed. On OK, done() gathers the map keys of the ticked rows into chosen
 * and closes only if their number is allowed.
 */
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

// The map is borrowed, not copied: it must outlive the dialog's use, since each radio click reads
// it again.
ChooseDBColumnsDlg::ChooseDBColumnsDlg(const QString& title, const std::map<int, ColumnChoice>* columns,
                                       bool showEmptinessChoices, bool allowMultiple, QWidget* parent)
    : QDialog(parent), columns(columns), allowMultiple(allowMultiple) {
    setObjectName(QStringLiteral("ChooseDBColumnsDlg"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout();
    radioButton_showAll = Named(new QRadioButton(QStringLiteral("Show all columns"), this), "radioButton_showAll");
    radioButton_showEmpty =
        Named(new QRadioButton(QStringLiteral("Show only empty columns"), this), "radioButton_showEmpty");
    radioButton_showNotEmpty =
        Named(new QRadioButton(QStringLiteral("Show only columns with values"), this), "radioButton_showNotEmpty");
    radioButton_showAll->setChecked(true);
    // With these two disabled the list stays on all columns, which suits a caller whose flags
    // don't tell whether a column has values.
    radioButton_showEmpty->setEnabled(showEmptinessChoices);
    radioButton_showNotEmpty->setEnabled(showEmptinessChoices);
    choices->addWidget(radioButton_showAll);
    choices->addWidget(radioButton_showEmpty);
    choices->addWidget(radioButton_showNotEmpty);
    layout->addLayout(choices);

    listWidget_columns =
        Named(new QListWidget(this), "listWidget_columns", QStringLiteral("Available columns to choose from"));
    actionCheckAll = Named(new QAction(QStringLiteral("Check All"), this), "actionCheckAll",
                           QStringLiteral("Check all the columns"));
    actionUncheckAll = Named(new QAction(QStringLiteral("Uncheck All"), this), "actionUncheckAll",
                             QStringLiteral("Uncheck all the columns"));
    listWidget_columns->setContextMenuPolicy(Qt::ActionsContextMenu);
    listWidget_columns->addAction(actionCheckAll);
    listWidget_columns->addAction(actionUncheckAll);
    layout->addWidget(listWidget_columns, 1);
    layout->addLayout(MakeOkCancelRow(this, true));

    connect(actionCheckAll, &QAction::triggered, this, &ChooseDBColumnsDlg::on_actionCheckAll_triggered);
    connect(actionUncheckAll, &QAction::triggered, this, &ChooseDBColumnsDlg::on_actionUncheckAll_triggered);
    connect(radioButton_showAll, &QRadioButton::clicked, this, &ChooseDBColumnsDlg::on_radioButton_showAll_clicked);
    connect(radioButton_showEmpty, &QRadioButton::clicked, this, &ChooseDBColumnsDlg::on_radioButton_showEmpty_clicked);
    connect(radioButton_showNotEmpty, &QRadioButton::clicked, this,
            &ChooseDBColumnsDlg::on_radioButton_showNotEmpty_clicked);
    // The radio buttons react to clicked, which setChecked() does not emit, so the first fill is
    // made here.
    Fill(Shown::All);
}

// Rebuilds the rows from scratch, all unchecked, so ticks are lost whenever a radio button is
// clicked, even the one already chosen. With a null map the list stays empty and OK is refused by
// done().
void ChooseDBColumnsDlg::Fill(Shown which) {
    listWidget_columns->clear();
    if (!columns) return;
    for (const auto& entry : *columns) {
        const bool hasValues = entry.second.flag != 0;
        // A column with flag 0 is left out under WithValues, one with flag 1 under Empty; All
        // drops neither.
        if ((which == Shown::Empty && hasValues) || (which == Shown::WithValues && !hasValues)) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(entry.second.record.Name()), listWidget_columns);
        // The map key travels with the item because row numbers shift under a filter: if only keys
        // 2 and 5 pass, row 1 stands for key 5.
        item->setData(Qt::UserRole, static_cast<uint>(entry.first));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void ChooseDBColumnsDlg::SetAllChecks(Qt::CheckState state) {
    for (int i = 0; i < listWidget_columns->count(); ++i) listWidget_columns->item(i)->setCheckState(state);
}

void ChooseDBColumnsDlg::on_actionCheckAll_triggered() { SetAllChecks(Qt::Checked); }

void ChooseDBColumnsDlg::on_actionUncheckAll_triggered() { SetAllChecks(Qt::Unchecked); }

void ChooseDBColumnsDlg::on_radioButton_showAll_clicked() { Fill(Shown::All); }

void ChooseDBColumnsDlg::on_radioButton_showEmpty_clicked() { Fill(Shown::Empty); }

void ChooseDBColumnsDlg::on_radioButton_showNotEmpty_clicked() { Fill(Shown::WithValues); }

// Only rows now in the list count. Cancel passes straight through and leaves chosen untouched.
void ChooseDBColumnsDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    for (int i = 0; i < listWidget_columns->count(); ++i) {
        const QListWidgetItem* item = listWidget_columns->item(i);
        if (item->checkState() == Qt::Checked) chosen.push_back(static_cast<int>(item->data(Qt::UserRole).toUInt()));
    }
    if (chosen.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Columns"), QStringLiteral("At least one column must be selected"),
                           QMessageBox::Warning);
        return;
    }
    // With allowMultiple false, one tick closes the dialog, while two fall through to the warning
    // and leave it open.
    if (chosen.size() == 1 || allowMultiple) {
        QDialog::done(result);
        return;
    }
    Ui::ShowMessageBox(this, QStringLiteral("Columns"), QStringLiteral("Only one column can be selected"),
                       QMessageBox::Warning);
    // Must be emptied before the next OK, which appends again: ticks on 2 and 5, then on 5 alone,
    // would otherwise give 2, 5, 5 and be refused.
    chosen.clear();
}
