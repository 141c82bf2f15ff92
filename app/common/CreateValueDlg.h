#pragma once
// Asks for one value of a given data type and hands it back typed. OK validates the text;
// a refusal shows a box titled "Create Value" and leaves the dialog open with the text as
// typed. A DATETIME dialog reads either a date text in its format or milliseconds since
// 1970, and offers a calendar and a toggle between the two forms.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "engine/values/Value.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CreateValueDlg : public QDialog {
    Q_OBJECT
public:
    // values: what the search button offers (may be null or empty; borrowed, must outlive
    // the dialog). An empty title gives "Create Value"; an empty column name the label
    // "Value:", else the name and ":". The search button needs a registered value picker.
    CreateValueDlg(const std::vector<Value*>* values, DataType type, const QString& title,
                   const QString& columnName, QWidget* parent = nullptr);

    // The format of DATETIME texts ("yyyy-MM-ddThh:mm:ss" until set); set before running.
    void SetDateTimeFormat(const std::string& format) { dateTimeFormat = format; }
    void SetLabelText(const QString& text);
    // Presets the line edit; a DATETIME dialog reads the text as an edit would.
    void SetValueText(const QString& text);

    // The entered value (operator "Equals (case sensitive)"); read after Accepted.
    const Value& GetValue() const { return entered; }

    // Closes the dialog; Accepted only once the text gives a value of the type.
    void done(int code) override;

    QLineEdit* LineEdit() const { return lineEdit; }

public Q_SLOTS:
    void on_pushButton_search_clicked();
    void on_pushButton_calendar_clicked();
    void on_pushButton_toggleDateTime_clicked();
    void OnValueTextEdited(const QString& text);

private:
    void BuildForm();
    // Refuses with a box; true when the text gave a value (the entered value replaced).
    bool TakeText(const QString& text);
    void Refuse(const QString& text);

    const std::vector<Value*>* values;
    DataType type;
    Value entered;
    bool msMode = false;  // the line edit shows milliseconds, not a date text
    std::string dateTimeFormat = "yyyy-MM-ddThh:mm:ss";

    QLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* calendarButton = nullptr;
    QPushButton* toggleButton = nullptr;
};
