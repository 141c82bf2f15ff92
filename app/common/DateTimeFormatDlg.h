#pragma once
// Chooses the format in which DATETIME values are shown and read: a Qt date-time format or
// "MS_SINCE_EPOCH". Presets fill the field; the user may edit it freely, even empty it.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

class DateTimeFormatDlg : public QDialog {
    Q_OBJECT
public:
    // The check box "Apply format to all DATETIME columns" is checked and enabled as told.
    DateTimeFormatDlg(const QString& title, const QString& format, bool applyToAll,
                      bool applyToAllEnabled, QWidget* parent = nullptr);

    // The field's text as accepted (unchecked, possibly empty); empty before Accepted.
    QString GetFormat() const { return chosen; }
    bool GetApplyToAll() const;

    void accept() override;

private:
    QLineEdit* format = nullptr;
    QCheckBox* applyToAll = nullptr;
    QString chosen;
};
