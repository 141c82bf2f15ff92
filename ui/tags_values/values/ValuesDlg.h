#pragma once
// The value picker: the texts of a list of values, one to pick. The values stay the
// caller's. There is no Cancel button: closing the window rejects. GUI thread only.

#include <QDialog>
#include <QString>
#include <vector>

class QListWidget;
class QPushButton;
class Value;

class ValuesDlg : public QDialog {
    Q_OBJECT
public:
    // Lists at most maxItems texts, in the given order: a DATETIME in dateTimeFormat (the
    // default form when empty), any other value in its plain text.
    ValuesDlg(const std::vector<Value*>& values, int maxItems, const QString& dateTimeFormat,
              QWidget* parent = nullptr);

    // The first selected item's text; empty when none is selected.
    QString GetSelectedValue() const;

private:
    void BuildForm();

    QListWidget* listWidget_values = nullptr;
    QPushButton* okButton = nullptr;
};
