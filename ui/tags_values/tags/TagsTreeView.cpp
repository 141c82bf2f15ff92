/*
 * Fills the domain's shared tag model with the tags of one list and shows it as a flat, sortable
 * table with a context menu. The constructor sets up the look and the two menu actions; rows
 * appear once ShowTagList has picked the model, refilled it if there are tags, and attached it to
 * the view. Because the model is shared, a refill also changes what other views of it show.
 */
#include "ui/tags_values/tags/TagsTreeView.h"

#include <QAction>
#include <QHeaderView>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Domain.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ValueList.h"
#include "ui/tags_values/tags/TagsModel.h"

namespace {

constexpr uint32_t kNameTagNumber = 0x60001;

}  // namespace

TagsTreeView::TagsTreeView(QWidget* parent) : QTreeView(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("TagsTreeView"));
    resize(624, 353);
    setWindowTitle(QStringLiteral("TagsTreeView"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSortingEnabled(true);
    header()->setSortIndicatorShown(true);
    actionClear_All_Tags = new QAction(QStringLiteral("Clear All Tags"), this);
    actionClear_All_Tags->setObjectName(QStringLiteral("actionClear_All_Tags"));
    actionClear_All_Tags->setToolTip(QStringLiteral("Clear All Tags"));
    actionRemove_Tags = new QAction(QStringLiteral("Remove Tags"), this);
    actionRemove_Tags->setObjectName(QStringLiteral("actionRemove_Tags"));
    actionRemove_Tags->setToolTip(QStringLiteral("Remove Tags"));
    connect(actionClear_All_Tags, &QAction::triggered, this, &TagsTreeView::on_actionClear_All_Tags_triggered);
    connect(actionRemove_Tags, &QAction::triggered, this, &TagsTreeView::on_actionRemove_Tags_triggered);
}

void TagsTreeView::ShowTagList(Domain* domain, Vorlet::Vorlet* list) {
    // The actions are added on the first call only, so showing another list does not repeat the
    // menu entries.
    if (actions().isEmpty()) {
        addAction(actionRemove_Tags);
        addAction(actionClear_All_Tags);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    tagsModel = domain ? qobject_cast<TagsModel*>(domain->TagsModel()) : nullptr;
    Pod* pod = domain ? domain->GetPod() : nullptr;
    std::vector<std::unique_ptr<ValueList>> tags;
    if (list) list->GetTags(tags, nullptr);
    if (tagsModel && !tags.empty()) {
        // EndReset must follow on every path from here; the loop skips tags and values but never
        // leaves the function.
        tagsModel->BeginReset();
        tagsModel->Clear();
        std::string name;
        uint64_t previousKey = 0;
        for (const auto& tag : tags) {
            // Only the low 32 bits of the id are compared, so higher bits in it make no
            // difference.
            if (!tag || static_cast<uint32_t>(tag->id) == kNameTagNumber) continue;
            // Neighbouring tags with one id share a lookup: for ids 5, 5, 7 the name is fetched at
            // the first 5 and at the 7. Without a pod the names stay empty.
            if (tag->id != previousKey && pod) {
                // A key the pod has no definition for keeps the previous row name.
                if (std::unique_ptr<char[]> defined = pod->CopyTagName(tag->id)) name = defined.get();
            }
            previousKey = tag->id;
            for (const auto& value : tag->values) {
                if (value) tagsModel->AddRow(name, tag->id, std::make_unique<Value>(*value));
            }
        }
        tagsModel->EndReset();
    }
    // With no domain, or a model of another type, tagsModel is null here and the view goes empty.
    setModel(tagsModel);
    header()->setResizeContentsPrecision(100);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

// Offered for the menu; the shared rows and the stored list stay as they are.
void TagsTreeView::on_actionRemove_Tags_triggered() {}

void TagsTreeView::on_actionClear_All_Tags_triggered() {}
