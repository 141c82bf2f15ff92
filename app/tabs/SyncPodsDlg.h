#pragma once
// Confirms a one-way copy between the two pods of the sync tab.

#include <QDialog>
#include <QString>

class QGroupBox;
class QRadioButton;

class SyncPodsDlg : public QDialog {
    Q_OBJECT
public:
    SyncPodsDlg(const QString& title, const QString& groupTitle, const QString& selectedText,
                const QString& allText, QWidget* parent);

    QRadioButton* SelectedButton() const { return radioButton_SyncSelected; }
    QRadioButton* AllButton() const { return radioButton_SyncAll; }

private:
    QGroupBox* groupBox_Sync = nullptr;
    QRadioButton* radioButton_SyncSelected = nullptr;
    QRadioButton* radioButton_SyncAll = nullptr;
};
