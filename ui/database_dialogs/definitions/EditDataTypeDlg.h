#pragma once
// Asks for one data type, by name, from the caller's list (the definition editor changes the
// type of all selected columns with it). GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;

class EditDataTypeDlg : public QDialog {
    Q_OBJECT
public:
    // The names fill the list in the caller's order; the first is current.
    explicit EditDataTypeDlg(const QStringList& dataTypeNames, QWidget* parent = nullptr);

    // The current entry's text. Read after Accepted.
    QString ChosenTypeName() const;

private:
    QComboBox* comboBox_dataTypes = nullptr;
};
