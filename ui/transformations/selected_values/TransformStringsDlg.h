#pragma once
// The dialog in which the user builds a chain of up to five regular-expression transforms
// for STRING values, from presets read from "Config/Transformations/Transform.json" or typed
// by hand, and tries it on the selected values. It changes nothing and hands back nothing but
// exec()'s answer. GUI thread only.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/config/ConfigTransformations.h"
#include "engine/values/Value.h"
#include "ui/transformations/selected_values/RegexRow.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;

class TransformStringsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRows = 5;
    static constexpr int kChoices = 41;

    // values: the selected values, borrowed; the caller keeps them alive until the dialog is
    // destroyed. A Transform.json that cannot be read is told in a box, and the dialog opens
    // without presets.
    TransformStringsDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent = nullptr);
    ~TransformStringsDlg() override;

    // The text after rows 1 to the selected row, each on the output of the one before.
    QString RunRows(const QString& text) const;

private Q_SLOTS:
    void on_pushButton_loadFirst_clicked();
    void on_pushButton_loadNext_clicked();
    void on_pushButton_test_clicked();
    void on_pushButton_engine_clicked();

private:
    struct Row {
        QRadioButton* button = nullptr;
        QLineEdit* match = nullptr;
        QLineEdit* replace = nullptr;
    };

    void BuildForm();
    QWidget* BuildChoices();
    QWidget* BuildRows();
    void LoadPresets();
    void SelectRow(int row);  // 1..kRows
    void Choose(StringTransformCode code);

    const std::vector<Value*>& values_;
    uint32_t loadIndex_ = 0;
    bool qtEngine_ = true;
    int selectedRow_ = 0;
    std::unique_ptr<QButtonGroup> choices_;
    std::vector<RegexRow> compiled_;
    std::vector<CustomTransformation> presets_;
    Row rows_[kRows];
    QRadioButton* choiceButtons_[kChoices + 1] = {};  // by code, 1..kChoices
    QLineEdit* beforeEdit_ = nullptr;
    QLineEdit* afterEdit_ = nullptr;
    QLineEdit* engineEdit_ = nullptr;
};
