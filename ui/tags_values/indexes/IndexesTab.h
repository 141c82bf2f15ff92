#pragma once
// The Indexes sub-tab: the word indexes of the current pod, the words of the selected one
// with their reference counts (filtered on request), how many indexed objects hold any or
// all of the selected words, and the deleting of indexes and words. The tab holds the
// values and links objects of the last opened index until another is opened or the index
// is deleted (before the deletion, so nothing of it is written after). GUI thread only.

#include <QString>
#include <memory>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/values/VorletId.h"

class DomainTab;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TagColumn;
class Value;
class ValuesTreeView;
namespace Vorlet {
class LinksVorlet;
class ValuesVorlet;
}  // namespace Vorlet

class IndexesTab : public BrowserTab {
    Q_OBJECT
public:
    static constexpr int kTabId = 118;

    IndexesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress, DomainTab* parent);
    ~IndexesTab() override;

    void OnTabActivated(int index) override;
    void LoadIndexList();
    void LoadWords();
    void UpdateSelectionCounts();

    ValuesTreeView* ValuesView() const { return treeView_Values; }

public Q_SLOTS:
    void OnIndexListSelectionChanged();
    void on_checkBox_filter_clicked();
    void on_checkBox_not_clicked();
    void OnOperatorChanged(int index);
    void OnFilterValueChanged(const QString& text);
    void on_distanceChanged(int value);
    void OnSelectedValuesChanged();
    void on_actionDelete_Values_triggered();
    void on_actionDelete_Index_triggered();
    void on_actionCreate_Index_triggered();
    void on_actionAdd_to_Index_triggered();
    void on_actionClone_Index_triggered();
    void on_actionClone_Index_To_triggered();
    void on_actionProperties_triggered();
    void on_actionCheck_Integrity_triggered();

private:
    void BuildForm();
    void BuildMenu();
    QAction* MakeAction(const char* objectName, const QString& text, const QString& toolTip);
    void ReleaseIndex();
    // Shows the words (the view takes them over) with their reference total.
    void ShowWords(std::vector<Value*> words);
    // Information box titled title: "Nothing selected." without a selected index, else the
    // not-built message.
    void NotBuilt(const QString& title, bool needsSelection);

    std::unique_ptr<Vorlet::ValuesVorlet> valuesObject;
    std::unique_ptr<Vorlet::LinksVorlet> linksObject;
    std::unique_ptr<TagColumn> column;  // over the two objects above, not owning them
    VorletID openedListId = 0;
    std::vector<Value*> selectedValues;  // the view's
    int distance = 0;

    QListWidget* listWidget_indexes = nullptr;
    QListWidget* listWidget_results = nullptr;
    ValuesTreeView* treeView_Values = nullptr;
    QLineEdit* lineEdit_refCount = nullptr;
    QLineEdit* lineEdit_valueCount = nullptr;
    QCheckBox* checkBox_filter = nullptr;
    QCheckBox* checkBox_not = nullptr;
    QComboBox* comboBox_operator = nullptr;
    QLineEdit* lineEdit_filterValue = nullptr;
    QLineEdit* lineEdit_indexCount = nullptr;
    QLineEdit* lineEdit_unique = nullptr;
    QLineEdit* lineEdit_common = nullptr;
    QSpinBox* spinBox_distance = nullptr;
};
