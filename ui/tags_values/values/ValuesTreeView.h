#pragma once
// The list of distinct values with their reference counts, shown wherever the user looks at
// values (tags, dictionaries, indexes, the values viewer). The view keeps its own order of
// the value pointers and one selection bit per value, so Select All covers rows never
// fetched and the commands need no walk over model indexes. Its context menu works on all
// or on the selected values. GUI thread only.

#include <QString>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ValueLocator.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class BrowserTab;
class Domain;
class Pod;
class QAction;
class QHBoxLayout;
class TagColumn;
class TagValuesListModel;
namespace Database {
class DBResultSet;
}
namespace Platform {
class Env;
class Status;
}

// What Display with ANY/ALL Selected shows.
enum ValuesViewMode : int32_t { Objects = 0, ResultRows = 1, IndexHits = 2 };

class ValuesTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ValuesTreeView(QWidget* parent = nullptr);
    // Drops the list (deleting the values when it owns them).
    ~ValuesTreeView() override;

    // Replaces the list: the pointers are copied and ordered by reference count, largest
    // first; with ownsValues the view deletes the values when it drops them. owner and
    // domain are taken on the first call only (later: BindDomain). Emits
    // updateSelectedCountSignal.
    void SetValues(QWidget* owner, Domain* domain, const QString& title, const std::vector<Value*>& values,
                   bool ownsValues, const NumberFormat& numberFormat, const QString& dateTimeFormat);
    // Drops the list (deleting the values when it owns them) and starts the model's reset
    // that the next SetValues ends, so the two make one reset. For an owner that frees the
    // values it lent and then gives the next list, handling no event in between.
    void ReleaseValues();
    // The pod of the handle (or none); nothing is reloaded.
    void BindDomain(Domain* domain);
    // Enables Delete, Update and Transform together (their handlers are the owner's).
    void SetDictionaryActionsEnabled(bool enabled);

    // The selected values in display order; the view keeps them.
    void GetSelectedValues(std::vector<Value*>& out) const;
    unsigned SelectedCount() const;
    // Documents (file keys, key >> 40) holding any selected word, and all of them.
    // distance is accepted and plays no part. unread (may be null) gets the read failure
    // when the links did not read: the count then stands for nothing.
    unsigned CountDocuments(Platform::Status* unread = nullptr);
    unsigned CountCommonDocuments(int distance, Platform::Status* unread = nullptr);

    // The listed values in display order, and the text column 1 shows for one of them.
    const std::vector<Value*>& Values() const { return values; }
    QString CellText(const Value& value) const;
    const QString& Title() const { return title; }
    TagValuesListModel* Model() const { return valuesModel; }
    // The file system exports go through (tests inject faults); null: the process's own.
    // It must outlive the view's exports.
    void SetEnv(Platform::Env* env) { this->env = env; }

    // Set by the owners.
    TagColumn* column = nullptr;
    Database::DBResultSet* resultSet = nullptr;
    BrowserTab* viewerTab = nullptr;
    BrowserTab* ownerTab = nullptr;
    ValuesViewMode mode = Objects;
    VorletID indexMapId = 0;

    // The commands behind the actions.
    void DisplaySelected(bool all);
    void DisplayObjects(const std::vector<Value*>& selection, bool all);
    void DisplayIndexHits(const std::vector<Value*>& selection, bool all);
    void CopyToClipboard(const std::vector<Value*>& list);
    void ExportToFile(const std::vector<Value*>& list);
    // "City = "a", "b" + 2 more...": the title and the first ten values.
    QString DisplayTitle(const std::vector<Value*>& selection) const;

Q_SIGNALS:
    void updateSelectedCountSignal();
    void updateDictionariesSignal();
    void commonVorletCountSignal(int number);
    void uniqueVorletCountSignal(int number);

public Q_SLOTS:
    void on_actionSelect_All_triggered();
    void on_actionDisplayAnySelected_triggered();
    void on_actionDisplayAllSelected_triggered();
    void on_actionView_Selected_as_Chart_triggered();
    void on_actionExport_Selected_to_File_triggered();
    void on_actionExport_All_to_File_triggered();
    void on_actionCopy_Selected_to_Clipboard_triggered();
    void on_actionCopy_All_to_Clipboard_triggered();
    void on_actionCreate_DB_table_triggered();
    void on_actionCreate_Dictionary_triggered();
    void on_actionAdd_Selected_to_Dictionary_triggered();
    void onActivated();
    void onColumnClicked(int logicalIndex, Qt::SortOrder order);

protected Q_SLOTS:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // Marks the rows of one height before the view lays out the new rows.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void BuildForm();
    QAction* MakeAction(const char* objectName, const QString& text, const QString& toolTip = QString());
    void CreateModel();
    void ResetModel();
    void ClearValues();
    void ResetSelection();
    // Actions that open dialogs of higher folders follow their hooks; unset: disabled.
    void RefreshHookedActions();
    // Fills the key lists of the values that have none from column's links; the read
    // failure (their key lists left empty) when the links did not read.
    Platform::Status LoadKeys(const std::vector<Value*>& list);
    // The selection, or an information box titled title with "Nothing Selected." (empty).
    bool TakeSelection(const QString& title, std::vector<Value*>& selection) const;
    // True when every row from first to last is drawn on one line in characters of the
    // printable ASCII range, as is its reference count: such rows all have the height of
    // the first, and the view need not ask each row for it.
    bool RowsOfOneLine(int first, int last) const;
    // The selected values' locators with their link counts (the fewer, the sooner asked).
    std::vector<Vorlet::LocatorCount> SelectedLocators() const;
    // A document is the file key of a word position: the bits above its 40-bit offset.
    static constexpr unsigned kDocumentShift = 40;

    QHBoxLayout* horizontalLayout = nullptr;
    QAction* actionSelect_All = nullptr;
    QAction* actionDisplayAnySelected = nullptr;
    QAction* actionDisplayAllSelected = nullptr;
    QAction* actionView_Selected_as_Chart = nullptr;
    QAction* actionExport_Selected_to_File = nullptr;
    QAction* actionExport_All_to_File = nullptr;
    QAction* actionCopy_Selected_to_Clipboard = nullptr;
    QAction* actionCopy_All_to_Clipboard = nullptr;
    QAction* actionDelete_Values = nullptr;
    QAction* actionUpdate_Values = nullptr;
    QAction* actionTransform_Values = nullptr;
    QAction* actionCreate_DB_table = nullptr;
    QAction* actionCreate_Dictionary = nullptr;
    QAction* actionAdd_Selected_to_Dictionary = nullptr;

    Domain* domain = nullptr;
    Pod* pod = nullptr;
    QWidget* owner = nullptr;
    TagValuesListModel* valuesModel = nullptr;
    bool setUp = false;
    // ReleaseValues began a model reset that SetValues has not ended yet.
    bool released = false;
    QString title;
    std::vector<Value*> values;
    std::vector<bool> selected;
    bool ownsValues = false;
    bool valueEditingEnabled = false;
    std::string dateTimeFormat;
    NumberFormat numberFormat;
    DataType valueType = DataType::UNKNOWN;
    Platform::Env* env = nullptr;
};
