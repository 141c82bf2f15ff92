/*
 * Lets the user choose which unique values become pivot columns and how many, then cuts the
 * caller's list down to them. The constructor lowers the default count and sets the limits of the
 * count boxes, the toggled slots enable the box of the checked choice, and done stores the choice
 * in mode and count. GetPivotValues must run after done, since it sorts and cuts by these two
 * fields. Until then the values stay owned by the caller's list, and the dialog holds plain
 * pointers to them.
 */
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/values/ValueList.h"
#include "engine/values/Value.h"

ChoosePivotValuesDlg::ChoosePivotValuesDlg(const QString& columnName,
                                           const std::vector<std::unique_ptr<Value>>& given, int defaultCount,
                                           QWidget* parent)
    : QDialog(parent) {
    values.reserve(given.size());
    for (const auto& v : given) values.push_back(v.get());
    const int n = static_cast<int>(values.size());
    QString firstText;
    // With 500 values and a defaultCount of 100 the first choice offers 100; with 30 values it
    // offers all 30 and defaultCount drops to 30.
    if (defaultCount < n) {
        firstText = QStringLiteral("Pivot the maximum (%L1 values)").arg(defaultCount);
    } else {
        firstText = QStringLiteral("Pivot all %L1 values").arg(n);
        defaultCount = n;
    }
    this->defaultCount = defaultCount;
    BuildForm(firstText);
    setWindowTitle(QStringLiteral("Column %1 has %L2 unique values").arg(columnName).arg(n));
    radioButton_allValues->setChecked(true);
    // Set here because BuildForm must have made the boxes and defaultCount must have its final
    // value. A negative count gives a maximum of 0.
    for (QSpinBox* box : {spinBox_firstValues, spinBox_lastValues, spinBox_mostValues, spinBox_leastValues})
        box->setMaximum(std::max(0, defaultCount));
}

void ChoosePivotValuesDlg::BuildForm(const QString& firstText) {
    setObjectName(QStringLiteral("ChoosePivotValuesDlg"));
    setWindowTitle(QStringLiteral("Choose Pivot Values"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    // Shared by the two lambdas: addChoice puts a button in the current row, addCount puts its box
    // beside it and moves on to the next row.
    int row = 0;
    auto addChoice = [&](const char* name, const QString& text, const QString& tip) {
        auto* radio = Named(new QRadioButton(text, this), name, tip);
        grid->addWidget(radio, row, 0);
        return radio;
    };
    auto addCount = [&](const char* name) {
        auto* box = Named(new QSpinBox(this), name, QStringLiteral("Choose number of values"));
        box->setRange(0, 0);
        box->setValue(0);
        box->setEnabled(false);
        grid->addWidget(box, row++, 1);
        return box;
    };
    radioButton_allValues = addChoice("radioButton_allValues", firstText,
                                      QStringLiteral("Create a column for each unique value in the pivoted column"));
    // The first choice has no count box, so the row is advanced by hand; otherwise the next button
    // would land in the same cell.
    ++row;
    radioButton_firstValues = addChoice(
        "radioButton_firstValues", QStringLiteral("First values"),
        QStringLiteral("Create a column for only some values (sorted alphabetically in ascending order)"));
    spinBox_firstValues = addCount("spinBox_firstValues");
    radioButton_lastValues = addChoice(
        "radioButton_lastValues", QStringLiteral("Last values"),
        QStringLiteral("Create a column for only some values (sorted alphabetically in descending order)"));
    spinBox_lastValues = addCount("spinBox_lastValues");
    radioButton_mostValues =
        addChoice("radioButton_mostValues", QStringLiteral("Most values"),
                  QStringLiteral("Create a column for values with the highest reference counts"));
    spinBox_mostValues = addCount("spinBox_mostValues");
    radioButton_leastValues =
        addChoice("radioButton_leastValues", QStringLiteral("Least values"),
                  QStringLiteral("Create a column for values with the lowest reference counts"));
    spinBox_leastValues = addCount("spinBox_leastValues");
    radioButton_custom = addChoice("radioButton_custom", QStringLiteral("Custom"), QString());
    auto* customEdit = Named(new QLineEdit(this), "lineEdit_customValues");
    customEdit->setEnabled(false);
    auto* customButton = Named(new QPushButton(QStringLiteral("..."), this), "pushButton_chooseCustom");
    customButton->setEnabled(false);
    grid->addWidget(customEdit, row, 1);
    grid->addWidget(customButton, row, 2);
    layout->addLayout(grid);
    layout->addLayout(MakeOkCancelRow(this, true));

    connect(radioButton_firstValues, &QRadioButton::toggled, this,
            &ChoosePivotValuesDlg::on_radioButton_firstValues_toggled);
    connect(radioButton_lastValues, &QRadioButton::toggled, this,
            &ChoosePivotValuesDlg::on_radioButton_lastValues_toggled);
    connect(radioButton_mostValues, &QRadioButton::toggled, this,
            &ChoosePivotValuesDlg::on_radioButton_mostValues_toggled);
    connect(radioButton_leastValues, &QRadioButton::toggled, this,
            &ChoosePivotValuesDlg::on_radioButton_leastValues_toggled);
    connect(radioButton_custom, &QRadioButton::toggled, this, &ChoosePivotValuesDlg::on_radioButton_custom_toggled);
    connect(customButton, &QPushButton::clicked, this, &ChoosePivotValuesDlg::CustomButtonClicked);
}

// Exclusive radio buttons send toggled both ways: the newly checked one enables its box, and the
// one it replaces disables its own but keeps the number in it.
void ChoosePivotValuesDlg::on_radioButton_firstValues_toggled(bool on) { spinBox_firstValues->setEnabled(on); }
void ChoosePivotValuesDlg::on_radioButton_lastValues_toggled(bool on) { spinBox_lastValues->setEnabled(on); }
void ChoosePivotValuesDlg::on_radioButton_mostValues_toggled(bool on) { spinBox_mostValues->setEnabled(on); }
void ChoosePivotValuesDlg::on_radioButton_leastValues_toggled(bool on) { spinBox_leastValues->setEnabled(on); }

void ChoosePivotValuesDlg::on_radioButton_custom_toggled(bool on) {
    if (!on) return;
    Ui::ShowMessageBox(this, QStringLiteral("Custom"), QStringLiteral("This feature has not been implemented."),
                       QMessageBox::Information);
}

void ChoosePivotValuesDlg::CustomButtonClicked() {}

// Cancel leaves mode and count as they were. A count box starts at 0, so a choice accepted with
// its box untouched gives count 0 and later an empty list.
void ChoosePivotValuesDlg::done(int result) {
    if (result == QDialog::Accepted) {
        const int n = static_cast<int>(values.size());
        if (radioButton_allValues->isChecked()) {
            mode = AllValues;
            count = std::min(defaultCount, n);
        } else if (radioButton_firstValues->isChecked()) {
            mode = FirstValues;
            count = spinBox_firstValues->value();
        } else if (radioButton_lastValues->isChecked()) {
            mode = LastValues;
            count = spinBox_lastValues->value();
        } else if (radioButton_mostValues->isChecked()) {
            mode = MostValues;
            count = spinBox_mostValues->value();
        } else if (radioButton_leastValues->isChecked()) {
            mode = LeastValues;
            count = spinBox_leastValues->value();
        } else if (radioButton_custom->isChecked()) {
            mode = Custom;
        }
    }
    QDialog::done(result);
}

// Takes the values over, orders them by mode and gives back the first count of them. Pointers in
// the member values to those left out dangle afterwards, so they must not be followed after this
// call.
void ChoosePivotValuesDlg::GetPivotValues(std::vector<std::unique_ptr<Value>>* list) {
    // The caller hands back the list it gave; what is not returned is freed with `ordered`.
    std::vector<std::unique_ptr<Value>> ordered = std::move(*list);
    list->clear();
    if (mode == Custom) return;
    switch (mode) {
        case AllValues:
        // AllValues shares the order of FirstValues, which decides what is kept when the default
        // count is the smaller number: with 500 values and count 100, the first 100 in that order.
        case FirstValues: SortValues(ordered, true, true); break;
        case LastValues: SortValues(ordered, false, true); break;
        case MostValues:
            // Orders by the number of keys, largest first: sizes 5, 2 and 9 with count 2 keep the
            // values with 9 and 5. std::sort isn't stable, so values with equal sizes come in no
            // fixed order, which can also decide which of them is cut.
            std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
                return a->Keys().size() > b->Keys().size();
            });
            break;
        case LeastValues:
            // The same in rising order: sizes 5, 2 and 9 with count 2 keep 2 and 5.
            std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
                return a->Keys().size() < b->Keys().size();
            });
            break;
        default: break;
    }
    // A negative count becomes 0 first, since the cast to size_t would make it huge and keep the
    // whole list. The bound by ordered.size() stops resize from adding null pointers.
    const size_t keep = count < 0 ? 0 : std::min(static_cast<size_t>(count), ordered.size());
    ordered.resize(keep);
    *list = std::move(ordered);
}
