#pragma once
// What the shell opens of the folders above it. The program's main registers the real
// ones; until a hook is registered its action is disabled or its sub-tab shows an "Under
// Construction" page. Tests register their own. GUI thread only.

#include <QGroupBox>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class BrowserTab;
class Domain;
class DomainTab;
class ImageListView;
class Pod;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QObject;
class QTableWidget;
class QWidget;
class ResultsListTreeView;
class TagColumn;
class Value;
class FilterCondition;
class ValueList;
class VorletBrowser;
struct ColumnRecord;
struct NumberFormat;
struct ProgressControls;
namespace Database {
class DBResultSet;
}

// The fields of the create-pod dialog.
struct NewPodRequest {
    QString name;
    QString path;
    int32_t type = 1;
    int32_t sizeInGB = 10;
    bool loadConfig = true;
};

// The pane that attaches tags to the objects of a results list or an image list. The host
// points it at its list (both borrowed; the pane must not outlive them) and shows it.
class AttachTagsPane : public QGroupBox {
    Q_OBJECT
public:
    explicit AttachTagsPane(QWidget* parent = nullptr) : QGroupBox(parent) {}
    virtual void SetResultsView(Domain* domain, ResultsListTreeView* view) = 0;
    virtual void SetImageListView(Domain* domain, ImageListView* view) = 0;
};

struct ShellHooks {
    // One sub-tab kind by its tab ID (101..119).
    using SubTabFactory = std::function<BrowserTab*(Domain** currentDomainSlot, VorletBrowser*,
                                                    ProgressControls*, DomainTab*)>;
    std::map<int, SubTabFactory> subTabs;

    // Told when a domain tab has opened a pod (the sub-tabs that prepare themselves for it).
    std::vector<std::function<void(DomainTab&, Pod&)>> podOpened;

    // The Monitor Performance switch of the current pod was set or read (the markers tab
    // enables its Create Time Marker button by it).
    std::vector<std::function<void(DomainTab&, bool)>> monitorPerformanceShown;

    // The tags model a domain tab hands to each Domain ("Tag Name", "Tag Value").
    std::function<QAbstractItemModel*(QObject* parent)> makeTagsModel;

    // The attach-tags pane of a results or image list, a child of parent. Unset: use
    // MakeAttachTagsPane, which gives an empty group box.
    std::function<AttachTagsPane*(QWidget* parent)> makeAttachTagsPane;

    // The item delegate of the value column of a tags table (column 0 of each row holds the
    // tag key under Qt::UserRole): an editor offering the tag's stored values. The owner
    // installs it on table and keeps it until the table drops it. Unset: plain editing.
    std::function<std::unique_ptr<QAbstractItemDelegate>(QWidget* owner, Pod* pod, int valueColumn,
                                                         QTableWidget* table)>
        makeTagDelegate;

    // The add-tag dialog, modal: appends one list per tag value the user added (tag key in
    // id, the tag's name, one value read strictly as the tag's type) to *added, which the
    // caller then owns. True when at least one was added. Unset: the Add Tags buttons are off.
    std::function<bool(Pod* pod, std::vector<std::unique_ptr<ValueList>>* added)> addTags;

    // The results list of the given records, modal.
    std::function<void(QWidget* owner, Domain* domain, const std::vector<VorletRecord>& records,
                       const QString& title)>
        showResultsList;

    // Dialogs: each answers true on OK with its result filled in.
    std::function<bool(QWidget* parent, QString* domainName)> createDomainDialog;
    std::function<bool(QWidget* parent, NewPodRequest* request)> createPodDialog;
    std::function<bool(QWidget* parent, NumberFormat* format)> numberFormatDialog;
    // The filter-condition editor over columns (tag definitions described as column
    // records), modal; pod (may be null) serves its dictionary lookup, dateFormat its
    // DATETIME texts. On OK *condition is replaced and the answer is true; otherwise it is
    // left as it was. Unset: the drop-zone dialog's filter button is disabled.
    std::function<bool(QWidget* parent, FilterCondition* condition, Pod* pod,
                       const std::vector<ColumnRecord>& columns, const QString& dateFormat)>
        editFilter;

    // The value picker: a pick-one list of the values' texts (DATETIME ones in the format), at
    // most maxItems. True on OK, with the chosen text (empty when none was chosen).
    std::function<bool(const std::vector<Value*>& values, int maxItems,
                       const QString& dateTimeFormat, QString* chosen)>
        pickValue;

    // The values viewer of a stored values object (and its links object; 0: none), modal,
    // titled with name. True when it was accepted. Unset: a values object cannot be viewed.
    std::function<bool(Domain** domainSlot, VorletID valuesId, VorletID linksId, bool showFormats,
                       bool withKeys, const QString& name, QWidget* parent)>
        viewValues;

    // The delete dialog of one value of a column, modal: on OK the dialog itself removes the
    // link of rowKey to value, or (rowKey 0 offers only this) the value with all its links.
    // True when accepted. Unset: deleting values from the values viewer is disabled.
    std::function<bool(QWidget* parent, TagColumn* column, uint64_t rowKey, Value* value)> deleteValue;

    // The file-type chooser of the formats folder, modal: true on OK with the chosen key (File
    // category in bits 16-31, format id in bits 32-47).
    std::function<bool(Pod* pod, uint64_t* format)> chooseFileType;

    // The transform dialog of a kind of values, titled, over the selected values. True on OK;
    // `transform` then maps one value to its new one (a null value when it cannot be
    // transformed) and stays empty for the kind whose dialog changes nothing (strings).
    enum class TransformKind { Strings, DateTimes, Numbers };
    std::function<bool(QWidget* parent, TransformKind kind, const QString& title,
                       const std::vector<Value*>& values, std::function<Value(const Value&)>* transform)>
        transformValues;

    // The result-set viewer of the rows of resultSet holding any (matchAll: every) of the
    // values, whose keys are filled in; titled with title. Modal, without a parent; the
    // viewer reaches the current Domain through domainSlot and works for tab. Unset: a
    // values list in result-rows mode has its Display actions disabled.
    std::function<void(Domain** domainSlot, BrowserTab* tab, Database::DBResultSet* resultSet,
                       const std::vector<Value*>& values, bool onlyThisResult, const QString& title,
                       bool matchAll)>
        showValueRows;

    // The save-to-table dialog, offering the tables of sameColumns and moreColumns (of pod) to
    // append to and defaultName for a new table. True on OK, with *existingTable the table chosen to
    // append to, or 0 and *newTableName the name typed. Unset: "Create DB table from
    // selected" of a values list is disabled.
    std::function<bool(QWidget* parent, Pod* pod, const std::vector<VorletID>& sameColumns,
                       const std::vector<VorletID>& moreColumns, const QString& defaultName,
                       VorletID* existingTable, QString* newTableName)>
        saveToDBTable;

    // The create-index command of a results list over its selected rows (owner: the tab
    // the indexing worker reports to). Unset: the command does nothing.
    std::function<void(BrowserTab* owner, const std::vector<VorletRecord>& rows)> createIndexForSelection;

    // Fills a newly created pod from the configuration folder beside the program.
    std::function<void(Pod& pod, const QString& configFolder)> importConfig;
};

ShellHooks& Hooks();

// The registered attach-tags pane, or an empty group box (its setters do nothing).
AttachTagsPane* MakeAttachTagsPane(QWidget* parent);

// The factory of a sub-tab class built with BrowserTab's constructor arguments.
template <typename Tab>
ShellHooks::SubTabFactory SubTabOf() {
    return [](Domain** slot, VorletBrowser* window, ProgressControls* controls, DomainTab* parent) -> BrowserTab* {
        return new Tab(slot, window, controls, parent);
    };
}
