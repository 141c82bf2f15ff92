#pragma once
// The "&Tags" sub-tab: the public and private tag definitions of the current pod with their
// value counts, the values of the tag selected (optionally filtered by one comparison), and
// creating private definitions, defining tags from dropped JSON files and checking a tag's
// column. GUI thread only; the engine is called directly through the current pod.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/BrowserTab.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TagDefTreeWidget;
class ValuesFilter;
class ValuesTreeView;

class TagsTab : public BrowserTab {
    Q_OBJECT
public:
    static constexpr int kTabId = 111;

    TagsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls, QWidget* parent);
    ~TagsTab() override;

    void OnTabActivated(int index) override;

    // Shows the current tag's values (an empty list when there is none or no pod).
    void ShowTagValues();
    // The number of distinct values of the tag; 0 when it has no column.
    uint64_t TagValueCount(uint64_t tagKey);
    // Checks one tag's column and reports it in a box titled with the item's name.
    void CheckTagItem(QTreeWidgetItem* item);
    // Adds the definitions of each tag-definition file, in order, then says how many.
    void DefineTagsFromFiles(const QStringList& paths);

    // The key of the tag shown last; 0 before any was chosen.
    uint64_t CurrentTagKey() const { return currentTagKey; }
    // Why the last filter text was refused; empty when it was read.
    const QString& FilterRefusal() const { return filterRefusal; }

public Q_SLOTS:
    void on_pushButton_Refresh_clicked();
    void OnPublicTagNamesItemSelectionChanged();
    void OnPrivateTagNamesItemSelectionChanged();
    void OnFilterChecked();
    void on_actionTextChanged(const QString& text);
    void OnNotFilterChecked();
    void on_actionCurrentIndexChanged(int index);
    void OnCalendarBtnClicked();
    void OnDictionariesLookupBtnClicked();
    void on_pushButton_CreateTagDefinition_clicked();
    void on_actionCheck_Integrity_Public_triggered();
    void on_actionCheck_Integrity_Private_triggered();
    void UpdateSelectionCounts();

private:
    void BuildForm();
    void BuildListsSide();
    void BuildValuesSide();
    void ConnectSignals();
    void Reload();
    void FillList(QTreeWidget* list, Pod* pod, bool isPublic);
    void OnListSelectionChanged(QTreeWidget* list);
    void RefilterIfOn();
    // The filter of the current inputs for a tag of `type`; null with *refusal set when the
    // text does not read as the type. *nothing is set when an IN list ends up empty.
    std::unique_ptr<ValuesFilter> BuildFilter(Pod* pod, DataType type, QString* refusal, bool* nothing);
    // Whether a definition with the key is listed now.
    bool IsListed(uint64_t key) const;

    QString title;
    uint64_t currentTagKey = 0;
    CompareOp compareOperator = CompareOp::MatchAny;
    bool filtering = false;
    NumberFormat numberFormat;
    std::string dateTimeFormat = "yyyy-MM-ddThh:mm:ss";
    QString filterRefusal;

    QSplitter* splitter = nullptr;
    QGroupBox* groupBox_1 = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QSplitter* splitter_2 = nullptr;
    QTreeWidget* treeWidget_PublicTagNames = nullptr;
    TagDefTreeWidget* treeWidget_PrivateTagNames = nullptr;
    QPushButton* pushButton_Refresh = nullptr;
    QPushButton* pushButton_CreateTagDefinition = nullptr;
    QLineEdit* tagNameLineEdit = nullptr;
    QLineEdit* valueTypeLineEdit = nullptr;
    QLineEdit* valueCountLineEdit = nullptr;
    QLineEdit* referenceCountLineEdit = nullptr;
    QLineEdit* selectedCountLineEdit = nullptr;
    QLineEdit* selectedReferenceCountLineEdit = nullptr;
    ValuesTreeView* treeView_Values = nullptr;
    QCheckBox* checkBox_filter = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_WhereComparison = nullptr;
    QPushButton* pushButton_DictionariesLookup = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
    QPushButton* pushButton_Calendar = nullptr;
    QAction* actionCheck_Integrity_Public = nullptr;
    QAction* actionCheck_Integrity_Private = nullptr;
};
