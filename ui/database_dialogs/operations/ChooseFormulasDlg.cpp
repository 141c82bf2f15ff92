/*
 * Shows four check boxes and hands back their state as a FormulaChoice; the state is read live
 * from the boxes, so the caller calls GetFormulas after the run while the dialog object still
 * exists.
 */
#include "ui/database_dialogs/operations/ChooseFormulasDlg.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

ChooseFormulasDlg::ChooseFormulasDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseFormulasDlg"));
    setWindowTitle(QStringLiteral("Choose Formulas"));
    auto* layout = new QVBoxLayout(this);
    // Makes one box, appends it to the layout and returns it for its field, so the boxes appear in
    // the order of the calls below.
    auto add = [&](const char* name, const QString& text, const QString& tip) {
        auto* box = Named(new QCheckBox(text, this), name, tip);
        layout->addWidget(box);
        return box;
    };
    checkBox_sum = add("checkBox_sum", QStringLiteral("SUM"),
                       QStringLiteral("Calculate the sum of all values in the number column"));
    checkBox_avg = add("checkBox_avg", QStringLiteral("AVG"),
                       QStringLiteral("Calculate the average of all values in the number column"));
    checkBox_min =
        add("checkBox_min", QStringLiteral("MIN"), QStringLiteral("Show the minimum value in the number column"));
    checkBox_max =
        add("checkBox_max", QStringLiteral("MAX"), QStringLiteral("Show the maximum value in the number column"));
    // SUM starts ticked, so accepting without a change gives sum true and avg, min and max false.
    checkBox_sum->setChecked(true);
    layout->addLayout(MakeOkCancelRow(this, true));
}

FormulaChoice ChooseFormulasDlg::GetFormulas() const {
    FormulaChoice choice;
    choice.sum = checkBox_sum->isChecked();
    choice.avg = checkBox_avg->isChecked();
    choice.min = checkBox_min->isChecked();
    choice.max = checkBox_max->isChecked();
    return choice;
}
