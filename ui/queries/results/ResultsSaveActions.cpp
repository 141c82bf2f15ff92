// The results view's "Save to Collection...", "Save to List..." and "Save to Menu...": the
// chosen rows kept in a private set of the given name, appended to an existing one when the
// user agrees. The boxes say what was really saved.

#include <memory>
#include <string>
#include <vector>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/MenuLabels.h"
#include "ui/queries/results/ResultsListTreeView.h"
#include "ui/queries/results/SaveToSetDlg.h"

namespace {

// The exact-name check runs on what the query returns, so a low limit could cut off the wanted set
// behind others whose names differ only in case.
constexpr uint32_t kSetSearchLimit = 10000000;

// One row per save action. The subtype picks the dialog and the set that is looked up or created,
// title heads the message boxes, and noun stays in lower case because the append question
// capitalises its own copy.
struct SetKind {
    uint16_t subtype;
    const char* title;
    const char* noun;  // as the append question and the failure box name it
};

constexpr SetKind kCollection{SetSubtypes::Collection, "Save to Collection", "collection"};
constexpr SetKind kList{SetSubtypes::RecordList, "Save to List", "list"};
constexpr SetKind kMenu{SetSubtypes::Menu, "Save to Menu", "menu"};

}  // namespace

// Finds the sets in two passes: the pod's query narrows by class, type, subtype and name, then the
// name of each hit is compared exactly. A search for "Photos" may bring back "photos" as well,
// which the second pass drops. An empty result means there is no such set.
std::vector<VorletRecord> ResultsListTreeView::FindPrivateSets(Pod& pod, uint16_t subtype, const std::string& name) {
    QueryCursor cursor;
    cursor.limit = kSetSearchLimit;
    cursor.vorletClass = VorletClasses::Private;
    VorletQuery query;
    TypeInfo kind;
    kind.type = VorletTypes::Set;
    kind.subtype = subtype;
    query.AddTypeFilter(kind, true, true);
    const uint64_t nameTag = pod.GetTagDefinition(Vorlet::kNameTagNumber);
    ValueList filter(&nameTag);
    filter.values.push_back(
        std::make_unique<Value>(Value::FromText(name, DataType::STRING, CompareOp::EqualsCaseSensitive)));
    // The list holds a raw pointer to the local filter, so filter has to outlive the query call.
    const std::vector<ValueList*> filters{&filter};
    std::vector<VorletRecord> found;
    pod.QueryVorletRecords(&cursor, found, &query, &filters);
    // The tag columns match names without regard to case; the set's own name decides.
    std::vector<VorletRecord> exact;
    for (const VorletRecord& r : found)
        if (pod.GetVorletName(r.id) == name) exact.push_back(r);
    return exact;
}

// Runs one save from start to finish: check that something is chosen, ask, look for a set of that
// name, open or create it and fill it inside one block, then report. At a return before that block
// no set has been created or added to.
void ResultsListTreeView::SaveChosenToSet(int which) {
    const SetKind& kind = which == 0 ? kCollection : which == 1 ? kList : kMenu;
    const QString title = QString::fromLatin1(kind.title);
    std::vector<VorletRecord> unused;
    // Gathered here just to stop early with the "Nothing selected." box; the rows that are saved
    // come from the dialog, which reads the view again on OK.
    if (!CollectRows(title, &unused, false)) return;

    std::unique_ptr<SaveToSetDlg> dialog;
    SaveToMenuDlg* menuDialog = nullptr;
    if (kind.subtype == SetSubtypes::Collection) {
        dialog = std::make_unique<SaveToCollectionDlg>(this, nullptr);
    } else if (kind.subtype == SetSubtypes::RecordList) {
        dialog = std::make_unique<SaveToListDlg>(this, nullptr);
    } else {
        // Built under its own type so that menuDialog can reach the label pattern and the tags,
        // which the base class does not offer. Ownership then moves to dialog; menuDialog is valid
        // as long as dialog lives and stays null for the other two kinds.
        auto menu = std::make_unique<SaveToMenuDlg>(&domain, this, nullptr);
        menuDialog = menu.get();
        dialog = std::move(menu);
    }
    if (dialog->exec() != QDialog::Accepted) return;
    // Fetched after exec(), whose event loop can run other code meanwhile, so that no pod pointer
    // is held across it.
    Pod* pod = CurrentPod();
    if (!pod) return;
    // chosen and name refer to members of the dialog, so dialog must live until the last use of
    // them below.
    const std::vector<VorletRecord>& chosen = dialog->ChosenRows();
    const std::string& name = dialog->Name();
    const QString quotedName = QString::fromStdString(name);

    // 0 stands for "create a new set". Answering No to the question is no cancel: appendTo stays 0
    // and another set of the same name is created. When several sets match, the first one found is
    // used.
    VorletID appendTo = 0;
    const std::vector<VorletRecord> existing = FindPrivateSets(*pod, kind.subtype, name);
    if (!existing.empty()) {
        const QString noun = QString::fromLatin1(kind.noun);
        const QString question = QStringLiteral("%1 with that name already exists. Do you want to append these "
                                                "Vorlets to that %2?")
                                     .arg(noun.left(1).toUpper() + noun.mid(1), noun);
        if (Ui::ShowMessageBox(this, title, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes)
            appendTo = existing.front().id;
    }

    uint64_t added = 0;
    bool opened = false;
    {
        // The set is released at the end of this block, before a message box opens; added and
        // opened are declared outside to carry the outcome to the boxes.
        WaitCursor wait;
        std::vector<Vorlet::MenuItem> items;
        if (menuDialog) {
            const QString pattern = menuDialog->LabelPattern();
            const std::vector<uint64_t> tags = menuDialog->CheckedTagIds();
            for (const VorletRecord& r : chosen) {
                // The dialog's rows are copies, so an object may have left the pod since; it gets
                // no menu item.
                if (!pod->HasVorlet(r.id)) continue;
                items.push_back(MakeMenuItem(r, BuildMenuLabel(*pod, r.id, pattern, tags)));
            }
        }
        std::unique_ptr<Vorlet::Vorlet> set;
        if (appendTo != 0) {
            set = pod->GetVorlet(appendTo, VorletTypes::Set, kind.subtype);
        } else {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Private;
            spec.type = VorletTypes::Set;
            spec.subtype = kind.subtype;
            spec.name = name;
            spec.listKind = 0;
            set = pod->CreateVorlet(spec);
        }
        // A null set, when opening or creating gave nothing, fails all three casts and leaves
        // opened false, which leads to the failure box.
        if (auto* list = dynamic_cast<Vorlet::RecordListVorlet*>(set.get())) {
            opened = true;
            const uint32_t before = list->MemberCount();
            list->AddRecords(chosen, true);
            const uint32_t after = list->MemberCount();
            // Counts growth rather than rows passed in: 10 members before and 13 after give 3. The
            // comparison keeps the unsigned subtraction from wrapping to a huge number should the
            // count not have grown.
            added = after > before ? after - before : 0;
        } else if (auto* menu = dynamic_cast<Vorlet::MenuVorlet*>(set.get())) {
            opened = true;
            added = items.empty() ? 0 : menu->AddItems(items);
        } else if (dynamic_cast<Vorlet::CollectionVorlet*>(set.get())) {
            opened = true;
        }
    }
    if (!opened) {
        // The three texts go in through a single arg call, so a set name that itself contains "%3"
        // is shown as typed instead of being filled in.
        Ui::ShowMessageBox(this, title,
                           QStringLiteral("The %1 '%2' could not be %3. Nothing was saved.")
                               .arg(QString::fromLatin1(kind.noun), quotedName,
                                    appendTo != 0 ? QStringLiteral("opened") : QStringLiteral("created")),
                           QMessageBox::Warning);
        return;
    }
    if (kind.subtype == SetSubtypes::Collection) {
        Ui::ShowMessageBox(this, title,
                           QStringLiteral("The collection '%1' is saved, but a collection keeps no members: "
                                          "no Vorlets were added to it.")
                               .arg(quotedName),
                           QMessageBox::Information);
        return;
    }
    Ui::ShowMessageBox(this, title, QStringLiteral("Successfully saved ") + QString::number(added) +
                                        QStringLiteral(" Vorlets."),
                       QMessageBox::Information);
}

void ResultsListTreeView::on_actionSave_to_Collection_triggered() {
    SaveChosenToSet(0);
}

void ResultsListTreeView::on_actionSave_to_List_triggered() {
    SaveChosenToSet(1);
}

void ResultsListTreeView::on_actionSave_to_Menu_triggered() {
    SaveChosenToSet(2);
}
