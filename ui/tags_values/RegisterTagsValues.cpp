/*
 * Fills the shell's hooks with the tags, indexes and value screens, so that the shell can reach
 * them through ShellHooks alone. The dictionaries tab registers itself through its own function.
 * Hooks that make a tab part return a new object, while hooks that run a dialog build it on the
 * stack, wait in exec() and hand the outcome over before the dialog goes away. The lambdas capture
 * nothing and work from their arguments.
 */
#include "ui/tags_values/RegisterTagsValues.h"

#include <QAbstractItemDelegate>

#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "ui/tags_values/dictionaries/DictionariesTab.h"
#include "ui/tags_values/indexes/CreateIndexThread.h"
#include "ui/tags_values/indexes/IndexesTab.h"
#include "ui/tags_values/tags/AddTagDlg.h"
#include "ui/tags_values/tags/AttachTagsGroupBox.h"
#include "ui/tags_values/tags/TagDelegate.h"
#include "ui/tags_values/tags/TagsModel.h"
#include "ui/tags_values/tags/TagsTab.h"
#include "ui/tags_values/values/ValuesDlg.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

void RegisterTagsValues(ShellHooks& hooks) {
    RegisterDictionariesTab(hooks);
    hooks.subTabs[TagsTab::kTabId] = SubTabOf<TagsTab>();
    hooks.subTabs[IndexesTab::kTabId] = SubTabOf<IndexesTab>();
    hooks.createIndexForSelection = &CreateIndexForSelection;
    hooks.makeTagsModel = [](QObject* parent) -> QAbstractItemModel* {
        return new TagsModel({QStringLiteral("Tag Name"), QStringLiteral("Tag Value")}, parent);
    };
    hooks.makeAttachTagsPane = [](QWidget* parent) -> AttachTagsPane* { return new AttachTagsGroupBox(parent); };
    hooks.makeTagDelegate = [](QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table) {
        return std::unique_ptr<QAbstractItemDelegate>(new TagDelegate(owner, pod, valueColumn, table));
    };
    // Appends to *added behind what it already holds and passes the ownership on. The dialog's
    // result is not looked at: tags in addedTags count however it was closed.
    hooks.addTags = [](Pod* pod, std::vector<std::unique_ptr<ValueList>>* added) {
        AddTagDlg dialog(pod, nullptr);
        dialog.exec();
        const bool any = !dialog.addedTags.empty();
        for (auto& entry : dialog.addedTags) added->push_back(std::move(entry));
        return any;
    };
    hooks.viewValues = [](Domain** domainSlot, VorletID valuesId, VorletID linksId, bool showFormats, bool withKeys,
                          const QString& name, QWidget* parent) {
        ViewValuesDlg dialog(domainSlot, valuesId, linksId, showFormats, withKeys, parent);
        dialog.SetNameText(name);
        return dialog.exec() == QDialog::Accepted;
    };
    // *chosen is written only after Accepted; a cancelled picker returns false and leaves it as it
    // was.
    hooks.pickValue = [](const std::vector<Value*>& values, int maxItems, const QString& dateTimeFormat,
                         QString* chosen) {
        ValuesDlg picker(values, maxItems, dateTimeFormat, nullptr);
        if (picker.exec() != QDialog::Accepted) return false;
        *chosen = picker.GetSelectedValue();
        return true;
    };
}
