/*
 * Asks for the left side of a join and checks the answer before the dialog may close. The
 * constructor lists the candidates and makes the first row of column boxes; picking a candidate
 * sets leftResultSet and refills the left box of each row. The + and - buttons grow and shrink the
 * rows, and done copies the chosen box indexes into the public position arrays. The boxes are
 * filled in the order of the column records, so an index in a box is also a position in those
 * records.
 */
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"

// The order of steps matters: BuildForm creates the list and grid that the later steps fill, and
// rightColumns must be read before AddColumnRow, which copies the names into the right box. A null
// right set leaves that box empty.
ChooseJoinColumnsDlg::ChooseJoinColumnsDlg(QWidget* parent, Database::DBResultSet* rightResultSet,
                                           const std::vector<JoinCandidate>& candidates)
    : QDialog(parent), rightResultSet(rightResultSet), candidates(candidates) {
    BuildForm();
    for (const JoinCandidate& c : candidates) {
        // An entry without a result set gets no line in the list, so it can't be picked.
        if (!c.resultSet) continue;
        auto* item = new QListWidgetItem(QStringLiteral("%1  (%2 columns,  %L3 rows)")
                                             .arg(QString::fromStdString(c.resultSet->Name()))
                                             .arg(c.resultSet->ColumnCount())
                                             .arg(c.resultSet->RowCount()),
                                         listView_Join_Candidates);
        // The item carries the candidate's listNumber, not its row, because skipped entries make
        // the row differ from the index in candidates: with the second of three skipped, the third
        // sits in row 1 but has index 2.
        item->setData(Qt::UserRole, c.listNumber);
    }
    if (rightResultSet) rightResultSet->GetColumnRecords(&rightColumns);
    AddColumnRow();
    connect(listView_Join_Candidates, &QListWidget::itemSelectionChanged, this,
            &ChooseJoinColumnsDlg::onCandidateSelectionChanged);
}

void ChooseJoinColumnsDlg::BuildForm() {
    setObjectName(QStringLiteral("ChooseJoinColumnsDlg"));
    setWindowTitle(QStringLiteral("Choose Join Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("Choose Left Result Set to Join With:"), this), "label"));
    listView_Join_Candidates =
        Named(new QListWidget(this), "listView_Join_Candidates",
              QStringLiteral("Listed are the other result sets available to JOIN with. Pick one."));
    layout->addWidget(listView_Join_Candidates);

    auto* typeBox = Named(new QGroupBox(QStringLiteral("Join type:"), this), "groupBox_joinType");
    auto* typeLayout = new QHBoxLayout(typeBox);
    auto addType = [&](const char* name, const QString& text, const QString& tip) {
        // The group box is the parent, and Qt makes radio buttons with the same parent exclusive,
        // so just one join type is checked.
        auto* radio = Named(new QRadioButton(text, typeBox), name, tip);
        typeLayout->addWidget(radio);
        return radio;
    };
    radioButton_innerJoin = addType("radioButton_innerJoin", QStringLiteral("Inner Join"),
                                    QStringLiteral("Perform an INNER JOIN operation between result sets"));
    radioButton_leftJoin = addType("radioButton_leftJoin", QStringLiteral("Left (Outer) Join"),
                                   QStringLiteral("Perform a LEFT OUTER JOIN operation between result sets."));
    radioButton_rightJoin = addType("radioButton_rightJoin", QStringLiteral("Right (Outer) Join"),
                                    QStringLiteral("Perform a RIGHT OUTER JOIN operation between result sets."));
    radioButton_fullJoin = addType("radioButton_fullJoin", QStringLiteral("Full (Outer) Join"),
                                   QStringLiteral("Perform a FULL OUTER JOIN operation between result sets."));
    // Left join is preset because done accepts no other type.
    radioButton_leftJoin->setChecked(true);
    layout->addWidget(typeBox);

    auto* columnsBox = Named(new QGroupBox(this), "groupBox_joinColumns");
    gridLayout = new QGridLayout(columnsBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    layout->addWidget(columnsBox);

    auto* plusMinus = new QHBoxLayout();
    auto* moreButton = Named(new QPushButton(QStringLiteral("+"), this), "moreButton",
                             QStringLiteral("Add additional colums to JOIN on."));
    auto* lessButton = Named(new QPushButton(QStringLiteral("-"), this), "lessButton",
                             QStringLiteral("Remove the last column to JOIN on."));
    plusMinus->addWidget(moreButton);
    plusMinus->addWidget(lessButton);
    plusMinus->addStretch(1);
    layout->addLayout(plusMinus);
    layout->addLayout(MakeOkCancelRow(this, true));
    connect(moreButton, &QPushButton::clicked, this, &ChooseJoinColumnsDlg::on_moreButton_clicked);
    connect(lessButton, &QPushButton::clicked, this, &ChooseJoinColumnsDlg::on_lessButton_clicked);
}

void ChooseJoinColumnsDlg::FillLeftList(QComboBox* list) const {
    for (const ColumnRecord& record : leftColumns) list->addItem(QString::fromStdString(record.Name()));
}

// Appends one pair of boxes at grid row rows.size(). With one row present the new index is 1 and
// the boxes are named comboBox_leftColumn2 and comboBox_rightColumn2. Rows are removed from the
// end, so indexes and names stay without gaps.
void ChooseJoinColumnsDlg::AddColumnRow() {
    QWidget* box = gridLayout->parentWidget();
    const int index = static_cast<int>(rows.size());
    ColumnRow row;
    row.leftLabel = new QLabel(QStringLiteral("          Left Column:"), box);
    row.left = new QComboBox(box);
    row.left->setObjectName(QStringLiteral("comboBox_leftColumn%1").arg(index + 1));
    row.rightLabel = new QLabel(QStringLiteral("          Right Column:"), box);
    row.right = new QComboBox(box);
    row.right->setObjectName(QStringLiteral("comboBox_rightColumn%1").arg(index + 1));
    if (leftResultSet) FillLeftList(row.left);
    for (const ColumnRecord& record : rightColumns) row.right->addItem(QString::fromStdString(record.Name()));
    gridLayout->addWidget(row.leftLabel, index, 0);
    gridLayout->addWidget(row.left, index, 1);
    gridLayout->addWidget(row.rightLabel, index, 2);
    gridLayout->addWidget(row.right, index, 3);
    rows.push_back(row);
    joinColumnCount = static_cast<int>(rows.size());
}

// Finds the set by the number stored in the item; the first candidate with that number wins. The
// left boxes are emptied and refilled, so column choices made for the former set are lost and each
// box goes back to its first column.
void ChooseJoinColumnsDlg::onCandidateSelectionChanged() {
    QListWidgetItem* current = listView_Join_Candidates->currentItem();
    if (!current) return;
    leftResultSet = nullptr;
    const int number = current->data(Qt::UserRole).toInt();
    for (const JoinCandidate& c : candidates) {
        if (c.listNumber == number) {
            leftResultSet = c.resultSet;
            break;
        }
    }
    for (ColumnRow& row : rows) row.left->clear();
    if (!leftResultSet) return;
    // Emptied first so that no record of the former set stays and shifts the positions.
    leftColumns.clear();
    leftResultSet->GetColumnRecords(&leftColumns);
    for (ColumnRow& row : rows) FillLeftList(row.left);
}

void ChooseJoinColumnsDlg::on_moreButton_clicked() {
    // The position arrays hold kMaxJoinColumns entries, so at 5 rows a click adds nothing.
    if (static_cast<int>(rows.size()) < kMaxJoinColumns) AddColumnRow();
}

void ChooseJoinColumnsDlg::on_lessButton_clicked() {
    if (rows.size() <= 1) return;
    // Copied before pop_back, since a reference to the last element would dangle; the copy holds
    // the pointers needed to delete the four widgets.
    ColumnRow row = rows.back();
    rows.pop_back();
    for (QWidget* w : std::initializer_list<QWidget*>{row.leftLabel, row.left, row.rightLabel, row.right}) {
        gridLayout->removeWidget(w);
        delete w;
    }
    joinColumnCount = static_cast<int>(rows.size());
}

int ChooseJoinColumnsDlg::GetJoinType() const {
    if (radioButton_innerJoin->isChecked()) return 0;
    if (radioButton_leftJoin->isChecked()) return 1;
    if (radioButton_rightJoin->isChecked()) return 2;
    return 3;
}

// Shows why OK was turned down. The callers in done then return without QDialog::done, which keeps
// the dialog open for another try.
bool ChooseJoinColumnsDlg::Refuse(const QString& text) {
    Ui::ShowMessageBox(this, QStringLiteral("Join"), text, QMessageBox::Information);
    return false;
}

void ChooseJoinColumnsDlg::done(int result) {
    if (result != QDialog::Accepted) return QDialog::done(result);
    if (!leftResultSet) return (void)Refuse(QStringLiteral("A left result set must be selected from the list."));
    if (rows.size() > 1)
        return (void)Refuse(QStringLiteral("Currently only JOIN operations on a single column are supported."));
    for (size_t i = 0; i < rows.size(); ++i) {
        // An empty box has index -1; raising it to 0 keeps the cast to uint16_t from wrapping it
        // to 65535.
        leftColumnPositions[i] = static_cast<uint16_t>(std::max(0, rows[i].left->currentIndex()));
        rightColumnPositions[i] = static_cast<uint16_t>(std::max(0, rows[i].right->currentIndex()));
    }
    if (!radioButton_leftJoin->isChecked())
        return (void)Refuse(QStringLiteral("Currently only the Left (Outer) JOIN operation is supported."));
    QDialog::done(result);
}
