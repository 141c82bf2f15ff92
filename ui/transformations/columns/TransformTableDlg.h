#pragma once
// The dialog that chooses one value transformation and the columns of one stored table it
// works on (up to ten sources, their operands, a letter count, up to ten result names and
// whether the sources stay). It fills a TransformationSpec for its caller, which hands it to
// DBTable::TransformColumns; it changes no stored data itself. GUI thread only.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

#include "engine/platform/Status.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/VorletId.h"

class Pod;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TransformTableDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRows = 10;

    // pod is borrowed for the constructor only: the table's columns fill the ten source
    // pickers and the table handle is released before it returns. Without a pod, a table or
    // a table that opens, the pickers stay empty.
    TransformTableDlg(Pod* pod, VorletID table, QWidget* parent = nullptr);
    ~TransformTableDlg() override;

    // Why the table did not open, when a read of it failed: the pickers are empty, and the
    // caller says why instead of showing the dialog. Ok otherwise.
    const Platform::Status& ReadFailure() const { return readFailure_; }

    // After exec() returned Accepted: the whole record. Not meaningful after Rejected.
    const TransformationSpec& Spec() const { return spec_; }

    // On Accepted, checks the choice (a selection, the names, texts that fit their fields)
    // and fills the record; a refusal shows a box and keeps the dialog open.
    void done(int result) override;

private Q_SLOTS:
    void OnListSelectionChanged();
    void OnAddColumn();
    void OnSubtractColumn();
    void OnAddColName();
    void OnSubtractColName();
    void OnFind();

private:
    void BuildForm();
    void FillColumns(Pod* pod, VorletID table);
    void ResetInputs();
    // Shows separator row (1-based) with its label set to text.
    void ShowSeparator(int row, const QString& text);
    void ShowLetterCount();
    // How many result names the chosen transformation turns into columns.
    int ResultColumnsMade() const;
    // A box naming the first field that does not fit or that the table would refuse;
    // false when one was shown.
    bool CheckTexts();
    bool CheckResultNames();
    void Refuse(const QString& text);
    void FillSpec();

    int code_ = -1;
    TransformationList transformations_;
    TransformationSpec spec_;
    QStringList tableColumnNames_;
    Platform::Status readFailure_;

    QListWidget* listWidget_transformations = nullptr;
    QCheckBox* checkBox_keepOldColumns = nullptr;
    QLabel* label_columnsToTransform = nullptr;
    QPushButton* pushButton_addColumn = nullptr;
    QPushButton* pushButton_subtractColumn = nullptr;
    QLabel* label_letterCount = nullptr;
    QSpinBox* spinBox_letterCount = nullptr;
    std::array<QComboBox*, kRows> comboBox_Col{};
    std::array<QLabel*, kRows> label_Sep{};
    std::array<QLineEdit*, kRows> lineEdit_Sep{};
    QPushButton* pushButton_find = nullptr;
    QPushButton* pushButton_addColName = nullptr;
    QPushButton* pushButton_subtractColName = nullptr;
    std::array<QLineEdit*, kRows> lineEdit_resultColName{};
};
