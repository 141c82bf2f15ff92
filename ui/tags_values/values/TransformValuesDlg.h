#pragma once
// Chooses one string transformation and its parameters, shown by its help text with only
// the parameter fields it uses; fills a TransformationSpec for the caller, who applies it.
// The dialog changes no data. A shown parameter text longer than the record holds (19
// bytes of UTF-8) is refused on OK rather than cut. GUI thread only.

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/TransformationSpec.h"
#include "engine/values/VorletId.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TransformValuesDlg : public QDialog {
    Q_OBJECT
public:
    // basicOnly lists the 13 transformations without operands, else all 33; the tables are
    // offered to ReplaceList in the given order.
    TransformValuesDlg(bool basicOnly, const std::vector<std::pair<VorletID, std::string>>& substitutionTables,
                       QWidget* parent = nullptr);

    // Fills spec anew from the form; call after an accepted exec.
    void GetTransformation(TransformationSpec& spec) const;

    void done(int code) override;

public Q_SLOTS:
    void on_actionTransformIndexChanged(int index);

private:
    void BuildForm();
    void ShowGroups(bool count, const QString& info1, const QString& info2, bool tables);

    QComboBox* comboBox_transformations = nullptr;
    QLabel* label_Count = nullptr;
    QSpinBox* spinBox_Count = nullptr;
    QLabel* label_Info1 = nullptr;
    QLineEdit* lineEdit1 = nullptr;
    QLabel* label_Info2 = nullptr;
    QLineEdit* lineEdit2 = nullptr;
    QComboBox* comboBox_substitutionTables = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
