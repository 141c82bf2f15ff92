#pragma once
// The Dictionaries sub-tab: the public and private dictionaries of the current pod with their
// value counts, the values of the selected one (filtered, DATETIME values in a chosen format),
// and the making, deleting and cloning of dictionaries and the adding, deleting and
// transforming of their values. At most one dictionary is open at a time; its handle goes
// whenever another is selected, the tab is activated again, or the dictionary is deleted
// (before the deletion, so nothing of it is written after). GUI thread only.

#include <QString>
#include <memory>

#include "app/shell/BrowserTab.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class DomainTab;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class ValuesFilter;
class ValuesTreeView;
struct ShellHooks;
namespace Vorlet {
class ValuesVorlet;
}

class DictionariesTab : public BrowserTab {
    Q_OBJECT
public:
    DictionariesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                    ProgressControls* progress, DomainTab* parent);
    ~DictionariesTab() override;

    void OnTabActivated(int index) override;
    // Turns on the values view's Delete and Update, and Transform when the transform
    // dialogs are registered.
    void EnableDictionaryActions();

    void LoadPublicDictionaries();
    void LoadPrivateDictionaries();
    void ShowDictionaryValues();

    ValuesTreeView* ValuesView() const { return treeView_values; }
    // The dictionary shown, or none.
    Vorlet::ValuesVorlet* ShownDictionary() const { return dictionary.get(); }
    const QString& DateTimeFormat() const { return dateTimeFormat; }

public Q_SLOTS:
    void OnPublicDictionariesItemSelectionChanged();
    void OnPrivateDictionariesItemSelectionChanged();
    void on_actionCreateDictionary_triggered();
    void on_actionDeleteDictionary_triggered();
    void on_actionAddValues_triggered();
    void on_actionClonePublicDictionary_triggered();
    void on_actionClonePrivateDictionary_triggered();
    void on_actionClonePublicDictionaryTo_triggered();
    void on_actionClonePrivateDictionaryTo_triggered();
    void OnFilterChecked(int state);
    void OnNotFilterChecked(int state);
    void on_actionTextChanged(const QString& text);
    void on_actionCurrentIndexChanged(int index);
    void UpdateSelectedCount();
    void on_actionDelete_Values_triggered();
    void on_actionUpdate_Values_triggered();
    void on_actionTransform_Values_triggered();

private:
    void BuildForm();
    void BuildMenus();
    void ConnectValuesView();
    QAction* MakeAction(const char* objectName, const QString& text, const QString& toolTip);

    void LoadDictionaries(QTreeWidget* tree, VorletClass storeClass);
    void OnDictionarySelected(QTreeWidget* tree);
    void ReleaseDictionary();
    // The filter of the form over the shown dictionary's type; false, with the reason, when
    // the text does not read as that type.
    bool BuildFilter(ValuesFilter& filter, QString* reason) const;
    // In the status bar; an empty reason takes back the one shown.
    void ShowFilterRefusal(const QString& reason);
    void AskDateTimeFormat();
    // The tree item of the shown dictionary (after a reload, found again by its ID), or none.
    QTreeWidgetItem* ShownItem() const;
    // The shown dictionary's count in its tree item, its values again, its blocks written.
    void AfterValuesChanged(bool countChanged);
    void CloneDictionaries(QTreeWidget* tree, const QString& title);
    void CloneTo(QTreeWidget* tree);
    void ImportInto(Vorlet::ValuesVorlet& made, int mode, const QString& name);

    Pod* pod = nullptr;
    std::unique_ptr<Vorlet::ValuesVorlet> dictionary;
    VorletID shownId = 0;
    QTreeWidget* shownTree = nullptr;
    CompareOp filterOperator = CompareOp::MatchAny;
    bool filterOn = false;
    bool filterRefusalShown = false;
    QString dateTimeFormat;

    QSplitter* splitter_vertical = nullptr;
    QSplitter* splitter_horizontal = nullptr;
    QTreeWidget* treeWidget_publicDictionaries = nullptr;
    QTreeWidget* treeWidget_privateDictionaries = nullptr;
    QLineEdit* lineEdit_valueType = nullptr;
    QLineEdit* lineEdit_valueCount = nullptr;
    QLineEdit* lineEdit_selectedCount = nullptr;
    ValuesTreeView* treeView_values = nullptr;
    QCheckBox* checkBox_filter = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_WhereComparison = nullptr;
    QLineEdit* lineEdit_WhereValue = nullptr;

    QAction* actionClonePublicDictionary = nullptr;
    QAction* actionClonePublicDictionaryTo = nullptr;
    QAction* actionCreateDictionary = nullptr;
    QAction* actionDeleteDictionary = nullptr;
    QAction* actionAddValues = nullptr;
    QAction* actionClonePrivateDictionary = nullptr;
    QAction* actionClonePrivateDictionaryTo = nullptr;
};

// Makes sub-tab 119 a DictionariesTab and turns on its values actions whenever a pod is opened.
void RegisterDictionariesTab(ShellHooks& hooks);
