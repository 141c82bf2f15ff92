#pragma once
// Asks for the name and data type of a new dictionary and where to fill it from. The caller
// creates the dictionary and imports its values; the dialog checks nothing (an empty name
// gives an unnamed dictionary).

#include <QDialog>
#include <QString>

#include "engine/values/Value.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class CreateDictionaryDlg : public QDialog {
    Q_OBJECT
public:
    enum class ImportMode { None, File, Clipboard };

    explicit CreateDictionaryDlg(QWidget* parent = nullptr);

    // Read after Accepted: the name as typed, the chosen type, where to import from.
    const QString& GetName() const { return name; }
    DataType GetDataType() const { return dataType; }
    ImportMode GetImportMode() const;

    void done(int result) override;

private:
    void BuildForm();

    QLineEdit* nameLineEdit = nullptr;
    QComboBox* typeComboBox = nullptr;
    QGroupBox* groupBox_import = nullptr;
    QRadioButton* radioButton_file = nullptr;
    QRadioButton* radioButton_clipboard = nullptr;
    QString name;
    DataType dataType = DataType::STRING;
};
