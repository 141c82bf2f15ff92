#pragma once
// Asks for the password of a connector that keeps none, before a connection is made. It
// stores nothing; the caller uses the answer for one connection and lets it go.

#include <QDialog>
#include <QString>

class QLineEdit;

class DBPasswordDlg : public QDialog {
    Q_OBJECT
public:
    DBPasswordDlg(const QString& userName, QWidget* parent = nullptr);
    // Clears the field, so the typed text does not outlive the dialog in its widget.
    ~DBPasswordDlg() override;

    // The typed text; empty is a valid answer.
    QString GetPassword() const;

private:
    QLineEdit* lineEdit_Password = nullptr;
};
