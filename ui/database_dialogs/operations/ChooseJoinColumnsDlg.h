#pragma once
// The left result set, join type and column pairs of a join. It accepts only what the engine
// joins: one pair of columns and a left outer join. GUI thread only.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "engine/values/ColumnRecord.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
namespace Database {
class DBResultSet;
}

// A result set the user may join with, under the number the databases tab lists it by.
struct JoinCandidate {
    int listNumber = 0;
    Database::DBResultSet* resultSet = nullptr;  // borrowed
};

class ChooseJoinColumnsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxJoinColumns = 5;

    // rightResultSet: the set the caller joins into; candidates: the other sets (borrowed,
    // they must outlive the dialog).
    ChooseJoinColumnsDlg(QWidget* parent, Database::DBResultSet* rightResultSet,
                         const std::vector<JoinCandidate>& candidates);

    // 0 Inner, 1 Left, 2 Right, 3 Full.
    int GetJoinType() const;

    void done(int result) override;

    // Read after an accepted run: the left set, and the first joinColumnCount positions (in
    // each set's column records) of the column pairs.
    Database::DBResultSet* leftResultSet = nullptr;
    int joinColumnCount = 0;
    uint16_t leftColumnPositions[kMaxJoinColumns] = {};
    uint16_t rightColumnPositions[kMaxJoinColumns] = {};

public Q_SLOTS:
    void onCandidateSelectionChanged();
    void on_moreButton_clicked();
    void on_lessButton_clicked();

private:
    struct ColumnRow {
        QLabel* leftLabel = nullptr;
        QComboBox* left = nullptr;
        QLabel* rightLabel = nullptr;
        QComboBox* right = nullptr;
    };
    void BuildForm();
    void AddColumnRow();
    void FillLeftList(QComboBox* list) const;
    bool Refuse(const QString& text);

    Database::DBResultSet* rightResultSet = nullptr;
    std::vector<ColumnRecord> rightColumns;
    std::vector<JoinCandidate> candidates;
    std::vector<ColumnRecord> leftColumns;
    std::vector<ColumnRow> rows;

    QListWidget* listView_Join_Candidates = nullptr;
    QRadioButton* radioButton_innerJoin = nullptr;
    QRadioButton* radioButton_leftJoin = nullptr;
    QRadioButton* radioButton_rightJoin = nullptr;
    QRadioButton* radioButton_fullJoin = nullptr;
    QGridLayout* gridLayout = nullptr;
};
