#pragma once
// Chooses the user profile and, for "End User", the sub-tabs it shows. Works on the
// "TabLists" settings that a domain tab reads when it is built, so a choice shows after a
// restart.

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class VorletBrowser;

class ChooseProfileDlg : public QDialog {
    Q_OBJECT
public:
    // mainWindow (borrowed) gives the current domain tab and its TabInfo records.
    ChooseProfileDlg(VorletBrowser* mainWindow, QWidget* parent = nullptr);

    // 1 (OK) saves and tells the user to restart; "End User" with no tab ticked is refused
    // and the dialog stays open. Any other result closes without saving.
    void done(int result) override;

public Q_SLOTS:
    void OnApply();
    void on_profileTypeComboboxTextChanged(const QString& value);
    void OnCreateNewProfileBtnClicked();

private:
    void BuildForm();
    void FillList(const QString& profile);
    // False when "End User" has no tab ticked (told to the user; nothing written).
    bool Save();
    void TellRestart();

    VorletBrowser* mainWindow;
    QComboBox* comboBox_profileType = nullptr;
    QPushButton* createNewProfileBtn = nullptr;
    QGroupBox* groupBox = nullptr;
    QListWidget* listWidget_Profiles = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
