/*
 * Shows the members of a set and runs actions on the selected ones. SetRows takes the rows over
 * and puts a fresh SetMemberModel on top of them; the model reads rows and texts back from this
 * view. Sorting reorders the view's own rows and then passes through SetRows again, without new
 * rows, to rebuild the model. The action slots work from SelectedRows, whose numbers index
 * directly into the rows, so they hold only until the next sort or refill.
 */
#include "ui/queries/sets/SetMemberTreeView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <algorithm>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/VorletPropertiesDlg.h"
#include "ui/queries/sets/SetsTab.h"

namespace {

// The subtype must equal one of these values exactly; a combination such as 96 (32 + 64) does not
// qualify.
bool IsValuesObject(const VorletRecord& r) {
    return r.type == VorletTypes::Tag &&
           (r.subtype == 32 || r.subtype == 64 || r.subtype == 128 || r.subtype == 256 || r.subtype == 512);
}

}  // namespace

SetMemberTreeView::SetMemberTreeView(QWidget* parent) : QTreeView(parent) {
    actionSelect_All = MakeAction("actionSelect_All", "Select All", nullptr);
    actionRemove = MakeAction("actionRemove", "Remove...", "Remove the selected items from the current list.");
    actionProperties = MakeAction("actionProperties", "Properties...", nullptr);
    actionView_Selected = MakeAction("actionView_Selected", "View Selected...", nullptr);
    actionSave_to_List = MakeAction("actionSave_to_List", "Save to List...", "Save the selected items to another list.");
    actionCheck_Integrity = MakeAction("actionCheck_Integrity", "Check Integrity", nullptr);
    // Pairs each on_<object name>_triggered slot with the child action of that name, so the
    // actions must already exist and be named here. onActivated and onColumnClicked do not follow
    // the pattern and are connected by hand in SetRows.
    QMetaObject::connectSlotsByName(this);
}

SetMemberTreeView::~SetMemberTreeView() {
    // Members are destroyed before the QTreeView base, so the base lets go of the model while it
    // still exists.
    setModel(nullptr);
}

QAction* SetMemberTreeView::MakeAction(const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(QString::fromUtf8(name));
    if (toolTip) action->setToolTip(QString::fromUtf8(toolTip));
    return action;
}

void SetMemberTreeView::SetRows(Domain* newDomain, DomainTab* newOwner, SetsTab* newTab,
                                std::vector<SetMemberRow>* newRows) {
    domain = newDomain;
    if (domain && newRows) {
        pod = domain->GetPod();
        rows.clear();
        // Without a pod the view ends up empty, and the names stay with the caller's rows.
        if (pod) {
            rows.reserve(newRows->size());
            for (SetMemberRow& row : *newRows) rows.push_back({row.record, std::move(row.name)});
        }
    }
    owner = newOwner;
    tab = newTab;
    // SetRows runs for each refill and each sort; a second pass through this block would double
    // the menu entries and call the slots twice per signal.
    if (!menuInstalled) {
        auto separator = [this] {
            auto* s = new QAction(this);
            s->setSeparator(true);
            return s;
        };
        addActions({actionSelect_All, separator(), actionView_Selected, actionProperties, actionCheck_Integrity,
                    separator(), actionRemove, actionSave_to_List});
        setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(this, &QTreeView::activated, this, &SetMemberTreeView::onActivated);
        connect(header(), &QHeaderView::sortIndicatorChanged, this, &SetMemberTreeView::onColumnClicked);
        menuInstalled = true;
    }
    auto fresh = std::make_unique<SetMemberModel>(this);
    // The view switches to the new model first; only the next assignment destroys the old one, so
    // the view does not point at a deleted model in between.
    setModel(fresh.get());
    memberModel = std::move(fresh);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Limits how many rows are measured for the column widths, so that a long list does not make
    // each resize slow.
    header()->setResizeContentsPrecision(100);
    header()->setStretchLastSection(false);
}

QString SetMemberTreeView::TypeText(uint16_t type) {
    auto it = typeNames.find(type);
    if (it != typeNames.end()) return it->second;
    // The placeholder is not cached, so the real name is looked up once there is a pod.
    if (!pod) return QStringLiteral("???");
    return typeNames[type] = QString::fromStdString(pod->Names().TypeName(type));
}

QString SetMemberTreeView::SubtypeText(uint16_t type, uint16_t subtype) {
    // The mask keeps the index within the 16 caches, one per type index, since the same subtype
    // code can have a different name under another type.
    auto& cache = subtypeNames[TypeFlagToIndex(type) & 15];
    auto it = cache.find(subtype);
    if (it != cache.end()) return it->second;
    if (!pod) return QString();
    return cache[subtype] = QString::fromStdString(pod->Names().SubtypeName(type, subtype));
}

std::vector<int> SetMemberTreeView::SelectedRows() const {
    std::vector<int> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (index.row() >= 0 && static_cast<size_t>(index.row()) < rows.size()) out.push_back(index.row());
    }
    return out;
}

void SetMemberTreeView::onActivated(const QModelIndex&) {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    const VorletRecord& record = rows[static_cast<size_t>(selected.front())].record;
    // DisplaySetMembers takes the id by value, which matters because it replaces the rows that
    // record refers to.
    if (tab && record.type == VorletTypes::Set)
        tab->DisplaySetMembers(record.id);
    else
        on_actionProperties_triggered();
}

void SetMemberTreeView::on_actionSelect_All_triggered() {
    selectAll();
}

void SetMemberTreeView::on_actionView_Selected_triggered() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("View"), nothingSelected, QMessageBox::Information);
        return;
    }
    for (int row : selected) {
        const VorletRecord& record = rows[static_cast<size_t>(row)].record;
        // Selected rows of other kinds are passed over silently; a false return from the viewer
        // ends the whole run.
        if (!IsValuesObject(record) || !Hooks().viewValues) continue;
        const QString name = pod ? QString::fromStdString(pod->GetVorletName(record.id)) : QString();
        if (!Hooks().viewValues(&domain, record.id, 0, false, true, name, nullptr)) break;
    }
}

void SetMemberTreeView::on_actionProperties_triggered() {
    std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Results Properties"), nothingSelected, QMessageBox::Information);
        return;
    }
    if (selected.size() > static_cast<size_t>(kMaxPropertiesRows)) selected.resize(kMaxPropertiesRows);
    std::vector<VorletRecord> records;
    records.reserve(selected.size());
    for (int row : selected) records.push_back(rows[static_cast<size_t>(row)].record);
    idList.clear();
    // The dialog gets the ids of all rows in their displayed order, besides the records of the
    // selected ones.
    for (const SetMemberRow& row : rows) idList.push_back(row.record.id);
    VorletPropertiesDlg dialog(&domain, owner, &records, idList, this);
    dialog.exec();
}

void SetMemberTreeView::on_actionCheck_Integrity_triggered() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Check Integrity"), nothingSelected, QMessageBox::Information);
        return;
    }
    if (!pod) return;
    for (int row : selected) {
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(rows[static_cast<size_t>(row)].record.id, 0, 0);
        if (!v) continue;
        IntegrityReport report;
        report.limit = 65535;
        bool passed = false;
        {
            // The inner scope ends the wait cursor before the message box opens.
            WaitCursor wait;
            passed = v->CheckIntegrity(&report);
        }
        const QString name = QString::fromStdString(v->GetName());
        if (passed)
            Ui::ShowMessageBox(this, QStringLiteral("Check Integrity"), QStringLiteral("Vorlet '%1' Passed").arg(name),
                               QMessageBox::Information);
        else
            Ui::ShowMessageBox(this, QStringLiteral("Vorlet '%1' Failed Integrity Check").arg(name),
                               QString::fromStdString(report.Text()), QMessageBox::Information);
    }
}

void SetMemberTreeView::on_actionRemove_triggered() {
    Ui::ShowMessageBox(this, QStringLiteral("Remove"), QStringLiteral("Not yet implemented."), QMessageBox::Information);
}

void SetMemberTreeView::on_actionSave_to_List_triggered() {
    Ui::ShowMessageBox(this, QStringLiteral("Save"), QStringLiteral("Not yet implemented."), QMessageBox::Information);
}

void SetMemberTreeView::onColumnClicked(int column, Qt::SortOrder order) {
    if (column < 0 || column > 3) return;
    {
        WaitCursor wait;
        const bool ascending = order == Qt::AscendingOrder;
        // Types and subtypes are ordered by their numeric codes, not by the texts shown in the
        // cells.
        auto less = [column](const SetMemberRow& a, const SetMemberRow& b) {
            switch (column) {
            case 0: return a.record.id < b.record.id;
            case 1: return a.record.type < b.record.type;
            case 2: return a.record.subtype < b.record.subtype;
            default:
                // Unnamed rows after the named ones in ascending order.
                if (!a.name || !b.name) return a.name != nullptr && b.name == nullptr;
                return a.name->Less(*b.name);
            }
        };
        std::stable_sort(rows.begin(), rows.end(), less);
        // Descending is the ascending result turned round, so ties are turned round too: A and B
        // with equal keys come out as A, B ascending and B, A descending. Unnamed rows then come
        // first.
        if (!ascending) std::reverse(rows.begin(), rows.end());
    }
    // The rows have moved under the old model, so a new one is set. Paging starts again at the
    // first portion and the selection is dropped.
    SetRows(domain, owner, tab, nullptr);
}
