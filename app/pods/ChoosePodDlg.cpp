/*
 * Lets the user choose a destination in three linked steps: domain, pod and, if shown, a list in
 * that pod. Each step's change signal fills the next: a domain fills the pod list, a pod sets
 * chosenPod and fills the list box, and a list entry sets chosenList. Emptying a step resets the
 * choices below it, so a pod and a list of different origin are never combined. accept() creates
 * the default database when the chosen pod was offered one.
 */
#include "app/pods/ChoosePodDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "app/pods/PodList.h"
#include "app/pods/PodListWidget.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/NameTables.h"

namespace {

// Parallel to kListKinds: listKind 0 to 2 indexes both, so the two must keep the same order and
// length.
const char* const kListLabels[] = {"Databases:", "Query Lists:", "Drop Zone Lists:"};
const VorletListKind kListKinds[] = {VorletListKinds::Database, VorletListKinds::QueryList,
                                     VorletListKinds::DropZoneList};
const char* const kDefaultDatabase = "Default Database";

}  // namespace

ChoosePodDlg::ChoosePodDlg(VorletBrowser* mainWindow, int listKind, Pod* excludedPod,
                           bool showLists, QWidget* parent)
    : QDialog(parent), mainWindow(mainWindow), listKind(listKind), excludedPod(excludedPod),
      showLists(showLists) {
    // The order matters: the form must exist before the connections, and these must be made before
    // the first domain is added. Adding to an empty combo box makes entry 0 current, and that
    // signal already fills the pods and lists.
    BuildForm();
    connect(comboBox_Domain, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ChoosePodDlg::on_actionDomainIndexChanged);
    connect(listWidget_PodList, &QListWidget::currentItemChanged, this,
            &ChoosePodDlg::listPodSelectionChanged);
    connect(comboBox_Lists, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ChoosePodDlg::on_actionListIndexChanged);

    if (mainWindow && mainWindow->Pods()) {
        for (const auto& domain : mainWindow->Pods()->Domains())
            comboBox_Domain->addItem(domain->domainName);
    }
    DomainTab* tab = mainWindow ? mainWindow->CurrentDomainTab() : nullptr;
    Domain* current = tab ? tab->CurrentDomain() : nullptr;
    // Starts on the domain the user is working in. If its name is not among the entries, the first
    // domain stays chosen.
    if (current && current->GetPod() && current->GetPod()->Header()) {
        const QString name = QString::fromLatin1(current->GetPod()->Header()->DomainName().c_str());
        const int index =
            comboBox_Domain->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) comboBox_Domain->setCurrentIndex(index);
    }
    // For a kind outside 0 to 2 the label keeps the text "Database:" from BuildForm, in line with
    // the fallback in OfferedListKind.
    if (listKind >= 0 && listKind <= 2)
        label_lists->setText(QString::fromLatin1(kListLabels[listKind]));
    label_lists->setVisible(showLists);
    comboBox_Lists->setVisible(showLists);
    if (comboBox_Lists->count() > 0) comboBox_Lists->setCurrentIndex(0);
}

void ChoosePodDlg::BuildForm() {
    setObjectName(QStringLiteral("ChoosePodDlg"));
    resize(410, 587);
    setWindowTitle(QStringLiteral("Choose Pod"));
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Choose a destination:"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Domain: "), group), 0, 0);
    comboBox_Domain = new QComboBox(group);
    comboBox_Domain->setObjectName(QStringLiteral("comboBox_Domain"));
    comboBox_Domain->setMinimumWidth(220);
    comboBox_Domain->setIconSize(QSize(16, 18));
    comboBox_Domain->setToolTip(
        QStringLiteral("If more than one domain, pick the one with the destination Pod in it."));
    grid->addWidget(comboBox_Domain, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pod:"), group), 1, 0);
    listWidget_PodList = new PodListWidget(group);
    listWidget_PodList->setObjectName(QStringLiteral("listWidget_PodList"));
    listWidget_PodList->setSelectionMode(QAbstractItemView::SingleSelection);
    listWidget_PodList->setViewMode(QListView::ListMode);
    listWidget_PodList->setIconSize(QSize(110, 90));
    listWidget_PodList->setSpacing(4);
    listWidget_PodList->setToolTip(QStringLiteral(
        "Choose a destination Pod. Note: Copy operations can only choose a different Pod. Use "
        "'Clone' operation to make a copy within the same Pod."));
    grid->addWidget(listWidget_PodList, 1, 1);
    label_lists = new QLabel(QStringLiteral("Database:"), group);
    label_lists->setObjectName(QStringLiteral("label_lists"));
    grid->addWidget(label_lists, 2, 0);
    comboBox_Lists = new QComboBox(group);
    comboBox_Lists->setObjectName(QStringLiteral("comboBox_Lists"));
    comboBox_Lists->setMinimumWidth(220);
    comboBox_Lists->setToolTip(QStringLiteral("Pick the destination list within the selected Pod"));
    grid->addWidget(comboBox_Lists, 2, 1);
    column->addWidget(group);
    column->addLayout(MakeOkCancelRow(this, true));
}

// The range check guards the table access; a listKind such as 3 or -1 is treated as Database.
uint16_t ChoosePodDlg::OfferedListKind() const {
    return listKind >= 0 && listKind <= 2 ? kListKinds[listKind] : VorletListKinds::Database;
}

void ChoosePodDlg::on_actionDomainIndexChanged(int index) {
    if (index == -1) return;
    listWidget_PodList->clear();
    // If no open tab has this domain name, source is null, the loop does not run and no pod is
    // offered.
    DomainTab* tab = mainWindow ? mainWindow->FindDomainTab(comboBox_Domain->currentText()) : nullptr;
    QListWidget* source = tab ? tab->PodListWidget() : nullptr;
    // The tab's own handles: their pods are open already, and the tab keeps owning them.
    for (int row = 0; source && row < source->count(); ++row) {
        QListWidgetItem* item = source->item(row);
        auto* domain = item->data(Qt::UserRole).value<Domain*>();
        // Skipped rows make the numbering differ from the tab's list: with the second of three
        // pods excluded, the third becomes row 1 here. That is why each copy carries its Domain
        // pointer instead of a row number.
        if (!domain || !domain->GetPod() || domain->GetPod() == excludedPod) continue;
        // Passing the list widget to the constructor adds the item and hands over its ownership.
        auto* copy = new QListWidgetItem(item->icon(), item->text(), listWidget_PodList);
        copy->setToolTip(item->toolTip());
        copy->setData(Qt::UserRole, QVariant::fromValue(domain));
    }
    // Going through no row at all makes row 0 a change of the current item, and this change is
    // what runs listPodSelectionChanged. In an empty list, row 0 selects nothing.
    listWidget_PodList->setCurrentRow(-1);
    listWidget_PodList->setCurrentRow(0);
}

void ChoosePodDlg::listPodSelectionChanged(QListWidgetItem* current, QListWidgetItem*) {
    if (!current) {
        // The list emptied (another domain): no pod of the earlier one stays chosen.
        chosenPod = nullptr;
        defaultPending = false;
        comboBox_Lists->clear();
        return;
    }
    auto* domain = current->data(Qt::UserRole).value<Domain*>();
    chosenPod = domain ? domain->GetPod() : nullptr;
    defaultPending = false;
    // Emptying a filled box signals index -1, which sets chosenList to 0 before entries of the new
    // pod are added.
    comboBox_Lists->clear();
    if (!chosenPod) return;
    std::vector<VorletRecord> lists;
    chosenPod->ListVorlets(VorletClasses::Public, VorletTypes::Set, SetSubtypes::RecordList, lists);
    chosenPod->ListVorlets(VorletClasses::Private, VorletTypes::Set, SetSubtypes::RecordList, lists);
    const uint16_t wanted = OfferedListKind();
    if (listKind == 0 && lists.empty()) {
        // Made on OK only: a pod merely looked at stays as it was.
        defaultPending = true;
        // The id 0 marks an entry without a list behind it; chosenList stays 0 until accept() has
        // made the list.
        comboBox_Lists->addItem(QString::fromLatin1(kDefaultDatabase), QVariant(qulonglong(0)));
        return;
    }
    for (const VorletRecord& record : lists) {
        if (record.ListKind() != wanted) continue;
        // The id is kept as item data because the name shown need not be unique.
        // on_actionListIndexChanged reads it back, and the first entry added becomes the choice at
        // once.
        comboBox_Lists->addItem(QString::fromStdString(chosenPod->GetVorletName(record.id)),
                                QVariant(qulonglong(record.id)));
    }
}

void ChoosePodDlg::on_actionListIndexChanged(int index) {
    if (index == -1) {
        // An emptied box would otherwise leave a list of another pod chosen.
        chosenList = 0;
        return;
    }
    bool ok = false;
    const qulonglong id = comboBox_Lists->itemData(index).toULongLong(&ok);
    // Data that does not convert to a number counts as no list.
    chosenList = ok ? id : 0;
}

// Creates the pending default database first and closes only if that worked. Nothing is created
// when the list box is hidden or when the pod already offered its own lists.
void ChoosePodDlg::accept() {
    if (showLists && defaultPending && chosenPod && comboBox_Lists->currentIndex() == 0) {
        const VorletID id = chosenPod->CreateList(VorletListKinds::Database, kDefaultDatabase);
        VorletRecord record;
        // The new record is read back and its kind compared, so an id alone is not taken as
        // success. On failure the return leaves defaultPending set, and a further OK tries again.
        if (id == 0 || !chosenPod->GetVorletRecord(id, record) ||
            record.ListKind() != VorletListKinds::Database) {
            Ui::ShowMessageBox(this, QStringLiteral("Choose Pod"),
                               QStringLiteral("The list \"%1\" could not be created in this pod.")
                                   .arg(QString::fromLatin1(kDefaultDatabase)),
                               QMessageBox::Warning);
            return;
        }
        // Cleared so that another accept() would not create a second list. Changing the item's
        // data does not change the current index, so no slot runs and chosenList has to be set by
        // hand.
        defaultPending = false;
        comboBox_Lists->setItemData(0, QVariant(qulonglong(id)));
        chosenList = id;
    }
    QDialog::accept();
}
