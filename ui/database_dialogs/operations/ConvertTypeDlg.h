#pragma once
// The new data type of a column that a conversion turns into another type. GUI thread only.

#include <QDialog>

#include "engine/values/Value.h"

class QRadioButton;

class ConvertTypeDlg : public QDialog {
    Q_OBJECT
public:
    // The current type's choice is disabled; nothing is checked at start.
    ConvertTypeDlg(const QString& title, DataType currentType, QWidget* parent = nullptr);

    void done(int result) override;

    // Read after an accepted run: STRING when nothing was checked.
    DataType GetNewType() const { return newType; }

private:
    struct Choice {
        QRadioButton* button;
        DataType type;
    };
    std::vector<Choice> choices;
    DataType newType = DataType::STRING;
};
