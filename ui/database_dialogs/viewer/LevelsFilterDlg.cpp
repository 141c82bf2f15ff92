/*
 * Asks for a lower and an upper bound on the number of levels, each in a labelled spin box built
 * by one shared helper. The boxes hold the only state: the getters read them live, and done()
 * compares them before it lets the dialog close.
 */
#include "ui/database_dialogs/viewer/LevelsFilterDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

namespace {

// A labelled spin box row; the label carries its own tip, the box another.
QSpinBox* AddLevelsRow(QWidget* parent, QVBoxLayout* layout, const char* labelName, const QString& labelText,
                       const QString& labelTip, const char* boxName, const QString& boxTip, int maximum, int start) {
    auto* row = new QHBoxLayout();
    auto* label = Named(new QLabel(labelText, parent), labelName, labelTip);
    auto* box = Named(new QSpinBox(parent), boxName, boxTip);
    // The range has to be set before the value, because setValue clamps to the current range and a
    // new spin box stops at 99.
    box->setRange(1, maximum);
    box->setValue(start);
    row->addWidget(label);
    row->addWidget(box, 1);
    layout->addLayout(row);
    return box;
}

}  // namespace

LevelsFilterDlg::LevelsFilterDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LevelsFilterDlg"));
    setWindowTitle(QStringLiteral("Apply Filter based on levels"));
    auto* layout = new QVBoxLayout(this);
    spinBox_minLevels =
        AddLevelsRow(this, layout, "label_minLevels", QStringLiteral("Min Levels:"),
                     QStringLiteral("Only show rows where the selected column has at least this many levels"),
                     "spinBox_minLevels", QStringLiteral("Minimum number of levels"), 100, 2);
    spinBox_maxLevels =
        AddLevelsRow(this, layout, "label_maxLevels", QStringLiteral("Max Levels:"),
                     QStringLiteral("Only show rows where the selected column has at most this many levels"),
                     "spinBox_maxLevels", QStringLiteral("Maximum number of levels"), 999, 10);
    layout->addLayout(MakeOkCancelRow(this, true));
}

int LevelsFilterDlg::GetMinLevels() const { return spinBox_minLevels->value(); }

int LevelsFilterDlg::GetMaxLevels() const { return spinBox_maxLevels->value(); }

void LevelsFilterDlg::done(int result) {
    // accept() and reject() both end in done(), and the test comes before result is looked at, so
    // it holds for either. Equal bounds pass, as 5 and 5 select exactly five levels; 11 against
    // the starting maximum of 10 is refused, and returning early keeps the dialog open.
    if (GetMaxLevels() < GetMinLevels()) {
        Ui::ShowMessageBox(this, QStringLiteral("Error"), QStringLiteral("Min Levels cannot be greater than Max Levels"),
                           QMessageBox::Information);
        return;
    }
    QDialog::done(result);
}
