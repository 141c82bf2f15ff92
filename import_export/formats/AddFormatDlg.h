#pragma once
// Asks for the label and the comma-separated extensions of a local file format. OK checks
// both and stays open with an information box titled "Add Local Format" until they pass.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;

class AddFormatDlg : public QDialog {
    Q_OBJECT
public:
    AddFormatDlg(const QString& title, const QString& label, const QString& extensions,
                 QWidget* parent = nullptr);

    // Checks the fields on Accepted; a refusal keeps the dialog open with the fields as typed.
    void done(int result) override;

    // Read after Accepted.
    QString GetLabel() const;
    // Trimmed, in the order typed, empty pieces dropped; each fits a format record and can
    // match a file name's suffix.
    const QStringList& GetExtensions() const { return extensions; }

private:
    // The refusal text, empty when the fields pass; fills extensions as it goes.
    QString CheckFields();

    QLineEdit* lineEdit_FormatLabel = nullptr;
    QLineEdit* lineEdit_Extensions = nullptr;
    QStringList extensions;
};
