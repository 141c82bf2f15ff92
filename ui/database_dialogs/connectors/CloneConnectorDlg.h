#pragma once
// Asks for the name of a copy of a connector. The copy never carries a saved password.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

class CloneConnectorDlg : public QDialog {
    Q_OBJECT
public:
    CloneConnectorDlg(const QString& connectorName, QWidget* parent = nullptr);

    QString GetCloneName() const;
    // "Also clone views".
    bool GetCloneViews() const;

private:
    QLineEdit* cloneNameLineEdit = nullptr;
    QCheckBox* checkBoxCloneViews = nullptr;
};
