#pragma once
// Asks for the new value of one value of a column: typed in, picked from the column's
// values, picked on a calendar (DATETIME) or null. The dialog changes nothing in the
// column; its caller replaces the values. OK reads the text strictly as the data type: a
// text that does not read is refused with a box and the dialog stays open, so a typo never
// becomes 0 or 1970. An empty text is a null value. GUI thread only.

#include <QDialog>
#include <QString>

#include "engine/values/Value.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TagColumn;

class UpdateValuesDlg : public QDialog {
    Q_OBJECT
public:
    // column and oldValue may be null (an empty cell); both are borrowed. updateAllFixed
    // checks "Update All" and disables it. dateTimeFormat shows and reads DATETIME texts
    // (the default form when empty).
    UpdateValuesDlg(TagColumn* column, Value* oldValue, unsigned references, bool updateAllFixed,
                    const QString& dateTimeFormat, QWidget* parent = nullptr);

    // The value accepted with OK (operator "Equals (case sensitive)"); a null value for an
    // empty text or before OK.
    Value GetNewValue() const;
    bool UseForAllUpdates() const;
    bool UpdateAll() const;
    DataType ValueType() const { return dataType; }

    // Accepted only once the text reads as the data type (or is empty).
    void done(int code) override;

public Q_SLOTS:
    void OnSetValueToNullChanged(int state);
    void on_pushButton_search_clicked();
    void on_pushButton_calendar_clicked();

private:
    void BuildForm();
    // The new-value field read strictly; false with *refusal set when it does not read.
    bool ReadNewValue(Value* out, QString* refusal) const;

    TagColumn* column = nullptr;
    DataType dataType = DataType::STRING;
    std::string dateTimeFormat;
    Value accepted;

    QLabel* label_column2 = nullptr;
    QLabel* label_type2 = nullptr;
    QLineEdit* lineEdit_oldValue = nullptr;
    QLineEdit* lineEdit_referenceCount = nullptr;
    QCheckBox* checkBox_updateAll = nullptr;
    QLineEdit* lineEdit_newValue = nullptr;
    QPushButton* pushButton_search = nullptr;
    QPushButton* pushButton_calendar = nullptr;
    QCheckBox* checkBox_setToNull = nullptr;
    QCheckBox* checkBox_applyToAll = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
