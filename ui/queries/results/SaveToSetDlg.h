#pragma once
// The dialogs of "Save to Collection...", "Save to List..." and "Save to Menu...": which rows
// of the results view (the selected ones or all) and the set's name; the menu dialog also
// builds item labels from up to five tags. On OK each gathers the rows afresh from the view,
// asks before saving more than 1,000 and stays open on No. GUI thread only.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class Domain;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class ResultsListTreeView;

class SaveToSetDlg : public QDialog {
    Q_OBJECT
public:
    // Above this many rows OK asks first.
    static constexpr size_t kLargeSaveRows = 1000;

    void done(int result) override;

    // Read after exec() returned Accepted.
    const std::vector<VorletRecord>& ChosenRows() const { return chosenRows; }
    const std::string& Name() const { return name; }

    QRadioButton* SelectedItemsButton() const { return radioButton_SelectedItems; }
    QRadioButton* AllItemsButton() const { return radioButton_AllItems; }
    QLineEdit* NameEdit() const { return nameEdit; }

protected:
    // Builds the "What to save:" group and the name group (nameTitle, an edit named nameObject)
    // into the dialog's layout; the subclass adds its own parts, then FinishForm.
    SaveToSetDlg(ResultsListTreeView* source, const QString& boxTitle, const QString& nameTitle,
                 const char* nameObject, QWidget* parent);
    void FinishForm();
    class QVBoxLayout* FormLayout() const { return layout; }

private:
    ResultsListTreeView* source;
    QString boxTitle;
    std::vector<VorletRecord> chosenRows;
    std::string name;
    QVBoxLayout* layout = nullptr;
    QRadioButton* radioButton_SelectedItems = nullptr;
    QRadioButton* radioButton_AllItems = nullptr;
    QLineEdit* nameEdit = nullptr;
};

class SaveToCollectionDlg : public SaveToSetDlg {
    Q_OBJECT
public:
    SaveToCollectionDlg(ResultsListTreeView* source, QWidget* parent);
    void done(int result) override;
    bool Mandatory() const { return mandatory; }

private:
    QRadioButton* radioButton_Mandatory = nullptr;
    QRadioButton* radioButton_Optional = nullptr;
    bool mandatory = true;
};

class SaveToListDlg : public SaveToSetDlg {
    Q_OBJECT
public:
    SaveToListDlg(ResultsListTreeView* source, QWidget* parent);
};

class SaveToMenuDlg : public SaveToSetDlg {
    Q_OBJECT
public:
    static constexpr int kSlots = 5;

    SaveToMenuDlg(Domain** currentDomainSlot, ResultsListTreeView* source, QWidget* parent);

    // The label builder's text.
    QString LabelPattern() const;
    // The tag ids of the checked slots in slot order (0 for an empty item).
    std::vector<uint64_t> CheckedTagIds() const;

    QPlainTextEdit* LabelEdit() const { return plainTextEdit_LabelToBuild; }
    QCheckBox* SlotCheckBox(int slot) const { return checkBoxes[static_cast<size_t>(slot)]; }
    QComboBox* SlotComboBox(int slot) const { return comboBoxes[static_cast<size_t>(slot)]; }

public Q_SLOTS:
    void on_comboBox_1_activated() { ComboActivated(0); }
    void on_comboBox_2_activated() { ComboActivated(1); }
    void on_comboBox_3_activated() { ComboActivated(2); }
    void on_comboBox_4_activated() { ComboActivated(3); }
    void on_comboBox_5_activated() { ComboActivated(4); }
    void on_checkBox_1_stateChanged(int state) { CheckChanged(0, state); }
    void on_checkBox_2_stateChanged(int state) { CheckChanged(1, state); }
    void on_checkBox_3_stateChanged(int state) { CheckChanged(2, state); }
    void on_checkBox_4_stateChanged(int state) { CheckChanged(3, state); }
    void on_checkBox_5_stateChanged(int state) { CheckChanged(4, state); }

private:
    void FillTagChoices(QComboBox* box);
    void ComboActivated(int slot);
    void CheckChanged(int slot, int state);

    Domain** currentDomainSlot;
    QPlainTextEdit* plainTextEdit_LabelToBuild = nullptr;
    std::array<QCheckBox*, kSlots> checkBoxes{};
    std::array<QComboBox*, kSlots> comboBoxes{};
};
