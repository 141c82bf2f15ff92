#pragma once
// The dialog that chooses how to round and move the selected DATETIME values, tries it on
// them one at a time, and after OK transforms each value the caller passes to
// TransformValue. It changes no stored data itself. GUI thread only.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/values/Value.h"
#include "ui/transformations/selected_values/DateTimeShift.h"

class QLineEdit;
class QRadioButton;
class QSpinBox;

class TransformDateTimeDlg : public QDialog {
    Q_OBJECT

public:
    // values: the selected values, borrowed; the caller keeps them alive until the dialog is
    // destroyed. The pointer form takes the same list (null: none).
    TransformDateTimeDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent = nullptr);
    TransformDateTimeDlg(const QString& title, const std::vector<Value*>* values, QWidget* parent = nullptr);
    ~TransformDateTimeDlg() override;

    // out becomes a DATETIME value (default operator) of in rounded and moved as the widgets
    // say now; a null value when in is null, the years text is no whole number from -9999 to
    // 9999, or the result is no date in those years. Returns out.
    Value& TransformValue(Value& out, const Value& in);
    // The widgets' choice; false when the years text does not read.
    bool ReadShift(DateTimeShift* shift) const;

    void done(int result) override;

private Q_SLOTS:
    void on_pushButton_loadFirst_clicked();
    void on_pushButton_loadNext_clicked();
    void on_pushButton_test_clicked();

private:
    void BuildForm();
    bool YearsReadOrSaid();

    const std::vector<Value*>* values_;
    int loadIndex_ = 0;
    LocalClock clock_;
    QRadioButton* round_[7] = {};   // in DateTimeShift::Round order
    QRadioButton* adjust_[3] = {};  // in DateTimeShift::Adjust order
    QSpinBox* hours_ = nullptr;
    QSpinBox* days_ = nullptr;
    QSpinBox* months_ = nullptr;
    QLineEdit* years_ = nullptr;
    QLineEdit* beforeEdit_ = nullptr;
    QLineEdit* afterEdit_ = nullptr;
};
