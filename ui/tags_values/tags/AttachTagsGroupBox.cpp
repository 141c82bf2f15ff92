/*
 * Lets the user attach tag values from a chosen list to objects shown in a results or image view.
 * A view setter stores the domain and view, then LoadTagLists fills the combo box, whose index
 * signal runs OnTagListIndexChanged and so shows the list in the tree. Attach gathers the target
 * records from the view, and AttachSelectedTags turns the selected tree rows into value lists,
 * asks for consent and passes them to the pod. shownList holds the ID of the list in the tree, so
 * signals fired while the combo box is refilled do not load the same list twice.
 */
#include "ui/tags_values/tags/AttachTagsGroupBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/common/FormRows.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadTagsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/Domain.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Status.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/ImageListView.h"
#include "ui/queries/results/ResultsListTreeView.h"
#include "ui/tags_values/tags/AddTagDlg.h"
#include "ui/tags_values/tags/TagsModel.h"
#include "ui/tags_values/tags/TagsTreeView.h"

namespace {

const QString kAttachTitle = QStringLiteral("Attach Tags");

}  // namespace

AttachTagsGroupBox::AttachTagsGroupBox(QWidget* parent) : AttachTagsPane(parent) { BuildForm(); }

void AttachTagsGroupBox::BuildForm() {
    setObjectName(QStringLiteral("AttachTagsGroupBox"));
    setWindowTitle(QStringLiteral("AttachTagsGroupBox"));
    resize(332, 529);
    auto* layout = new QVBoxLayout(this);

    auto* listRow = new QHBoxLayout();
    comboBox_TagLists = Named(new QComboBox(this), "comboBox_TagLists", QStringLiteral("Current list of tags displayed"));
    label_4 = AddFormRow(listRow, "label_4", QStringLiteral("Tag List:"), comboBox_TagLists,
                         QStringLiteral("Pick a list of tags that can be attached"));
    comboBox_TagLists->setToolTip(QStringLiteral("Current list of tags displayed"));
    pushButton_Create = Named(new QPushButton(QStringLiteral("+"), this), "pushButton_Create",
                              QStringLiteral("Create a new list of tags"));
    pushButton_Create->setFixedWidth(30);
    listRow->addWidget(pushButton_Create);
    layout->addLayout(listRow);

    treeView_Tags = Named(new TagsTreeView(this), "treeView_Tags", QStringLiteral("Values in the current list of tags"));
    layout->addWidget(treeView_Tags);

    auto* moreRow = new QHBoxLayout();
    moreRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_MoreTags = Named(new QPushButton(QStringLiteral("More Tags..."), this), "pushButton_MoreTags",
                                QStringLiteral("Find available tags to add to the list"));
    moreRow->addWidget(pushButton_MoreTags);
    layout->addLayout(moreRow);

    groupBox_ApplySelectedTags = Named(new QGroupBox(QStringLiteral("Attach Selected Tags To:"), this), "groupBox_ApplySelectedTags");
    auto* applyLayout = new QVBoxLayout(groupBox_ApplySelectedTags);
    radioButton_SelectedItems =
        Named(new QRadioButton(QStringLiteral("Selected items only"), groupBox_ApplySelectedTags), "radioButton_SelectedItems",
              QStringLiteral("Only attach the selected tags to the Vorlets that have been selected"));
    // Both radio buttons share the group box as parent, so Qt keeps them exclusive; the Attach
    // handler can therefore read radioButton_AllPages alone.
    radioButton_SelectedItems->setChecked(true);
    radioButton_AllPages = Named(new QRadioButton(QStringLiteral("All items"), groupBox_ApplySelectedTags), "radioButton_AllPages",
                                 QStringLiteral("Attach the selected tags to all the Vorlets in the list"));
    applyLayout->addWidget(radioButton_SelectedItems);
    applyLayout->addWidget(radioButton_AllPages);
    auto* attachRow = new QHBoxLayout();
    pushButton_AttachTags = Named(new QPushButton(QStringLiteral("Attach"), groupBox_ApplySelectedTags), "pushButton_AttachTags",
                                  QStringLiteral("Attach the selected tags to some Vorlets"));
    pushButton_AttachTags->setMinimumWidth(65);
    attachRow->addWidget(pushButton_AttachTags);
    attachRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyLayout->addLayout(attachRow);
    layout->addWidget(groupBox_ApplySelectedTags);

    // These explicit connects are what make the slots run. A later call to
    // QMetaObject::connectSlotsByName could connect the on_ slots a second time, and one click
    // would then act twice.
    connect(comboBox_TagLists, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AttachTagsGroupBox::OnTagListIndexChanged);
    connect(pushButton_Create, &QPushButton::clicked, this, &AttachTagsGroupBox::on_pushButton_Create_clicked);
    connect(pushButton_MoreTags, &QPushButton::clicked, this, &AttachTagsGroupBox::on_pushButton_MoreTags_clicked);
    connect(pushButton_AttachTags, &QPushButton::clicked, this, &AttachTagsGroupBox::on_pushButton_AttachTags_clicked);
}

// Asked anew at each use and not stored, so a change of the domain's pod is picked up. Null
// without a domain or without a pod; callers must test for it.
Pod* AttachTagsGroupBox::CurrentPod() const { return domain ? domain->GetPod() : nullptr; }

// The domain must be set before LoadTagLists, because both the listing and the index signal it
// fires go through CurrentPod. Selecting index 0 of an empty combo box does nothing.
void AttachTagsGroupBox::SetResultsView(Domain* newDomain, ResultsListTreeView* view) {
    domain = newDomain;
    resultsView = view;
    LoadTagLists();
    comboBox_TagLists->setCurrentIndex(0);
}

void AttachTagsGroupBox::SetImageListView(Domain* newDomain, ImageListView* view) {
    domain = newDomain;
    imageView = view;
    LoadTagLists();
    comboBox_TagLists->setCurrentIndex(0);
}

// Runs OnTagListIndexChanged synchronously through the combo box signals. With a pod present,
// clear() reports index -1, which empties the tree and sets shownList to 0, so a list with the
// same ID is loaded again afterwards. Clearing comes before the pod test, so without a pod no
// stale entries remain.
void AttachTagsGroupBox::LoadTagLists() {
    comboBox_TagLists->clear();
    Pod* pod = CurrentPod();
    if (!pod) return;
    std::vector<VorletRecord> lists;
    pod->ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagList, lists);
    for (const VorletRecord& list : lists) {
        // Inserting at the top reverses the order: lists A, B, C end up as C, B, A. The first
        // insertion makes A current and later ones only push it down, so callers set index 0
        // afterwards to show C. The ID is stored as qulonglong because readers take it back with
        // toULongLong.
        comboBox_TagLists->insertItem(0, QString::fromStdString(pod->GetVorletName(list.id)),
                                      QVariant::fromValue<qulonglong>(list.id));
    }
}

void AttachTagsGroupBox::OnTagListIndexChanged(int) {
    const VorletID id = comboBox_TagLists->currentIndex() >= 0 ? comboBox_TagLists->currentData().toULongLong() : 0;
    // The current index also changes when rows are inserted above the current entry. The ID is
    // then still the same, and this test spares the reload.
    if (id == shownList) return;
    if (Pod* pod = CurrentPod()) {
        // The object lives only to the end of this block, so ShowTagList must not keep the
        // pointer. ID 0, meaning no current entry, passes null.
        std::unique_ptr<Vorlet::Vorlet> list = id ? pod->GetVorlet(id) : nullptr;
        treeView_Tags->ShowTagList(domain, list.get());
    }
    shownList = id;
}

void AttachTagsGroupBox::on_pushButton_Create_clicked() {
    if (Pod* pod = CurrentPod()) {
        GetStringDlg prompt(QStringLiteral("Create Tag List"), QStringLiteral("Tag List Name:"), QString(), nullptr);
        if (prompt.exec() == QDialog::Accepted) {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::System;
            spec.type = VorletTypes::Tag;
            spec.subtype = TagSubtypes::TagList;
            spec.name = prompt.GetString().toStdString();
            pod->CreateVorlet(spec);
        }
    }
    // Runs after Cancel too, so the selection goes back to the first entry either way.
    LoadTagLists();
    comboBox_TagLists->setCurrentIndex(0);
}

// Works on a freshly fetched copy of the current list: the dialog only collects entries, they are
// added here one by one, and the list is saved once at the end. An empty combo box yields ID 0 and
// ends the method before the dialog opens.
void AttachTagsGroupBox::on_pushButton_MoreTags_clicked() {
    Pod* pod = CurrentPod();
    if (!pod) return;
    const VorletID id = comboBox_TagLists->currentData().toULongLong();
    std::unique_ptr<Vorlet::Vorlet> list = id ? pod->GetVorlet(id) : nullptr;
    if (!list) return;
    AddTagDlg dialog(pod, nullptr);
    dialog.exec();
    // A value the list already holds is refused by the list.
    Platform::Status why;
    for (const auto& entry : dialog.addedTags) {
        list->AddTag(entry.get(), true, &why);
        // The first failure ends the loop and also keeps SaveTags from being called. If the second
        // of three entries fails, the third is never tried.
        if (!why.IsOk()) break;
    }
    if (why.IsOk()) list->SaveTags(&why);
    Ui::RefuseUnreadTags(this, QStringLiteral("More Tags"), why);
    // Shown directly, because the ID has not changed and OnTagListIndexChanged would return early.
    // shownList is set to match what the tree now holds.
    treeView_Tags->ShowTagList(domain, list.get());
    shownList = id;
}

// Row numbers in the tree's model, or empty when the tree has no model yet and thus no selection
// model. selectedRows() reports a row only if it is selected across its columns.
std::vector<int> AttachTagsGroupBox::SelectedTagRows() const {
    std::vector<int> rows;
    if (!treeView_Tags->selectionModel()) return rows;
    for (const QModelIndex& index : treeView_Tags->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

// Checks the tag selection first, so the view is not asked for its records when there is nothing
// to attach.
void AttachTagsGroupBox::on_pushButton_AttachTags_clicked() {
    if (SelectedTagRows().empty()) {
        Ui::ShowMessageBox(this, kAttachTitle, QStringLiteral("Nothing selected."), QMessageBox::Information);
        return;
    }
    const bool all = radioButton_AllPages->isChecked();
    std::vector<VorletRecord> records;
    // The results view wins if both views have been set. With neither set, records stays empty and
    // the message below ends the method.
    if (resultsView) {
        resultsView->CollectRows(kAttachTitle, &records, all);
    } else if (imageView) {
        imageView->CollectRows(&records, all);
    }
    if (records.empty()) {
        Ui::ShowMessageBox(this, kAttachTitle, QStringLiteral("No Vorlets match the selection."), QMessageBox::Information);
        return;
    }
    // Zero covers a refused question as well as nothing attached, and the rows are then left as
    // they are.
    if (AttachSelectedTags(records) != 0 && resultsView) resultsView->RefreshRows(all);
}

// Works in two phases: the value lists are built from the model first, then the question is asked.
// The model is not touched after the modal box, so a change to the tree while the box is open
// cannot affect what is attached.
uint64_t AttachTagsGroupBox::AttachSelectedTags(std::vector<VorletRecord>& targets) {
    const std::vector<int> rows = SelectedTagRows();
    auto* model = qobject_cast<TagsModel*>(treeView_Tags->model());
    if (targets.empty() || rows.empty() || !model) return 0;
    // A row whose value prints empty has nothing to attach; it is left out and counted.
    std::vector<std::unique_ptr<ValueList>> lists;
    for (int row : rows) {
        const Value* shown = model->ValueAt(row);
        if (!shown || shown->ToText(nullptr).empty()) continue;
        const uint64_t key = model->TagKeyAt(row);
        auto list = std::make_unique<ValueList>(&key);
        // The stored value the row stands for, never its text read back.
        auto value = std::make_unique<Value>();
        value->Assign(*shown);
        // Set after Assign so that this operator is the one the value ends up with.
        value->SetOp(CompareOp::EqualsCaseSensitive);
        list->AddUnique(std::move(value));
        if (list->values.empty()) continue;
        lists.push_back(std::move(list));
    }
    // Each row left out above simply adds no list, so the difference is the count. With 5 rows
    // selected and 2 printing empty, 3 lists remain; the question names 5 tags and says 2 will be
    // skipped.
    const size_t skipped = rows.size() - lists.size();
    QString question = QStringLiteral("Attach the %1 selected tag(s) to the %2 vorlet(s)?").arg(rows.size()).arg(targets.size());
    if (skipped > 0)
        question += QStringLiteral("\n%1 selected tag(s) without a value will be skipped.").arg(skipped);
    if (Ui::ShowMessageBox(this, QStringLiteral("Add Tags"), question, QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return 0;
    // The lists can be empty even after a Yes, when no selected row had a value.
    Pod* pod = CurrentPod();
    if (!pod || lists.empty()) return 0;
    // Created after the question, so the wait cursor covers only the attaching.
    WaitCursor wait;
    ActivityScope scope(pod, "AddTags", 128);
    // Plain pointers for the call; lists keeps ownership and must outlive AttachTags.
    std::vector<ValueList*> borrowed;
    for (const auto& list : lists) borrowed.push_back(list.get());
    return pod->AttachTags(targets, borrowed);
}
