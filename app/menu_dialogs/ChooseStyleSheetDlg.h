#pragma once
// Picks one of the program's style sheets by name; the caller applies it after OK.

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

class ChooseStyleSheetDlg : public QDialog {
    Q_OBJECT
public:
    explicit ChooseStyleSheetDlg(QWidget* parent = nullptr);

    // The chosen name after an accepted run; empty otherwise.
    const QString& StyleName() const { return styleName; }

public Q_SLOTS:
    void onOK();

private:
    QString styleName;
    QComboBox* styleCombo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
