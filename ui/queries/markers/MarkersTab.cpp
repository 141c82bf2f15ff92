/*
 * A tab that shows the current pod's markers for the checked event types, with the time between
 * them, and creates or deletes markers. The checked types live as bits in eventMask, which
 * OnItemChanged keeps in step with the list; ListMarkers and the delete button both query the pod
 * with that mask. ListMarkers rebuilds the rows together with rowRecords, the copies that the rows
 * point to and that the selection handler reads for its time differences. Loading the types must
 * come before check changes relist, because listingSuspended starts out set and LoadMarkerTypes
 * clears it.
 */
#include "ui/queries/markers/MarkersTab.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "app/common/MessageBox.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/markers/MarkerDlg.h"

namespace {

// Upper time bound for listing and for deleting alike, so both queries cover the same span of
// markers.
constexpr uint64_t kMarkerTimeLimit = 0xFFFFFFFFFFFFULL;
// Column positions in the order of the header labels set in BuildForm; moving a label there means
// changing these and the literal column numbers in ListMarkers.
constexpr int kTimeDeltaFromPrevious = 6;
constexpr int kTimeDeltaFromSelected = 7;

// Removes the markers with their tags; answers how many went.
uint64_t DeleteMarkers(Pod& pod, const std::set<MarkerRecord>& markers) {
    std::vector<VorletID> ids;
    ids.reserve(markers.size());
    for (const MarkerRecord& marker : markers) ids.push_back(marker.id);
    return pod.DeleteVorlets(ids, false);
}

}  // namespace

// Picks the largest unit that fits and shows it with the next smaller one, cutting off the rest:
// 3723000 ms gives "1 hours 2 mins" and drops the 3 seconds, 90000000 ms gives "1 days 1 hours". A
// limit itself belongs to the larger unit, so 60000 ms is "1 min 0 secs".
QString FormatDuration(uint64_t ms) {
    constexpr uint64_t kMinute = 60000, kHour = 3600000, kDay = 86400000;
    // Three decimals in a field at least five wide: 59999 ms becomes "59.999 seconds" and 0
    // becomes "0.000 seconds".
    if (ms < kMinute) return QStringLiteral("%1 seconds").arg(static_cast<double>(ms) / 1000.0, 5, 'f', 3);
    if (ms < kHour) return QStringLiteral("%1 min %2 secs").arg(ms / kMinute).arg(ms % kMinute / 1000);
    if (ms < kDay) return QStringLiteral("%1 hours %2 mins").arg(ms / kHour).arg(ms % kHour / kMinute);
    return QStringLiteral("%1 days %2 hours").arg(ms / kDay).arg(ms % kDay / kHour);
}

MarkersTab::MarkersTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                       DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    RegisterMarkerRecordType();
    // The form comes first, since the actions and widgets used by the lines below are created in
    // it.
    BuildForm();
    listWidget_MarkerEvents->addAction(actionCheckAll);
    listWidget_MarkerEvents->addAction(actionUncheckAll);
    listWidget_MarkerEvents->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(treeWidget_MarkerList, &QTreeWidget::itemSelectionChanged, this,
            &MarkersTab::OnMarkerListItemSelectionChanged);
    connect(listWidget_MarkerEvents, &QListWidget::itemChanged, this, &MarkersTab::OnItemChanged);
    connect(actionCheckAll, &QAction::triggered, this, &MarkersTab::on_actionCheckAll_triggered);
    connect(actionUncheckAll, &QAction::triggered, this, &MarkersTab::on_actionUncheckAll_triggered);
    connect(pushButton_Create, &QPushButton::clicked, this, &MarkersTab::on_pushButton_Create_clicked);
    connect(pushButton_Delete, &QPushButton::clicked, this, &MarkersTab::on_pushButton_Delete_clicked);
    treeWidget_MarkerList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeWidget_MarkerList->header()->setResizeContentsPrecision(100);
    treeWidget_MarkerList->header()->setStretchLastSection(false);
}

MarkersTab::~MarkersTab() = default;

void MarkersTab::BuildForm() {
    setObjectName(QStringLiteral("MarkersTab"));
    setWindowTitle(QStringLiteral("MarkerTab"));
    setToolTip(QStringLiteral("Display 'Marker Vorlets' for the currently selected Pod."));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    listWidget_MarkerEvents = new QListWidget(this);
    listWidget_MarkerEvents->setObjectName(QStringLiteral("listWidget_MarkerEvents"));
    listWidget_MarkerEvents->setToolTip(
        QStringLiteral("Limit types of markers displayed to the selected categories."));
    left->addWidget(listWidget_MarkerEvents);
    pushButton_Delete = new QPushButton(QStringLiteral("Delete checked items"), this);
    pushButton_Delete->setObjectName(QStringLiteral("pushButton_Delete"));
    pushButton_Delete->setToolTip(QStringLiteral("Delete all markers in the pod that match the checked types."));
    left->addWidget(pushButton_Delete);
    pushButton_Create = new QPushButton(QStringLiteral("Create Time Marker"), this);
    pushButton_Create->setObjectName(QStringLiteral("pushButton_Create"));
    pushButton_Create->setToolTip(QStringLiteral("If performance monitoring is enabled, create a Time Marker"));
    left->addWidget(pushButton_Create);
    label = new QLabel(QStringLiteral("Total markers found: "), this);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(QStringLiteral("Total markers displayed that meet the search criteria."));
    left->addWidget(label);
    lineEdit_MarkersFound = new QLineEdit(this);
    lineEdit_MarkersFound->setObjectName(QStringLiteral("lineEdit_MarkersFound"));
    lineEdit_MarkersFound->setToolTip(QStringLiteral("Total markers displayed that meet the search criteria."));
    lineEdit_MarkersFound->setReadOnly(true);
    left->addWidget(lineEdit_MarkersFound);
    layout->addLayout(left, 1);

    treeWidget_MarkerList = new QTreeWidget(this);
    treeWidget_MarkerList->setObjectName(QStringLiteral("treeWidget_MarkerList"));
    treeWidget_MarkerList->setToolTip(QStringLiteral(
        "Information on each marker found.\nSelect one to calculate time elapsed between it and all other "
        "markers in the list"));
    treeWidget_MarkerList->setHeaderLabels(
        {QStringLiteral("Marker ID"), QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Reference"),
         QStringLiteral("Creation DateTime"), QStringLiteral("EventCounter"),
         QStringLiteral("Time Delta from Previous"), QStringLiteral("Time Delta from Selected")});
    QFont font = treeWidget_MarkerList->font();
    font.setFamily(QStringLiteral("Courier New"));
    treeWidget_MarkerList->setFont(font);
    treeWidget_MarkerList->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget_MarkerList->setRootIsDecorated(false);
    layout->addWidget(treeWidget_MarkerList, 4);

    actionCheckAll = new QAction(QStringLiteral("Check All"), this);
    actionCheckAll->setObjectName(QStringLiteral("actionCheckAll"));
    actionCheckAll->setToolTip(QStringLiteral("Check All"));
    actionUncheckAll = new QAction(QStringLiteral("Uncheck All"), this);
    actionUncheckAll->setObjectName(QStringLiteral("actionUncheckAll"));
    actionUncheckAll->setToolTip(QStringLiteral("Uncheck All"));
}

void MarkersTab::OnTabActivated(int index) {
    // The call carries the index of the tab being activated, so other tabs' activations are
    // ignored here, as is a call without a current domain.
    if (!CurrentDomain() || index != TabIndex()) return;
    Pod* pod = GetCurrentPod();
    // The flag is read again at each activation, so the button follows a change of monitoring made
    // while another tab was in front; EnableCreateButton covers changes in between.
    pushButton_Create->setEnabled(pod && pod->monitorPerformance.load());
    ListMarkers();
}

void MarkersTab::LoadMarkerTypes(Pod* pod) {
    if (typesLoaded) return;
    listWidget_MarkerEvents->clear();
    if (pod) {
        NameList events;
        pod->Names().ListEvents(events);
        for (const NameEntry& event : events) {
            auto* item = new QListWidgetItem(QString::fromStdString(event.name), listWidget_MarkerEvents);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The order matters because itemChanged reaches OnItemChanged for each of these calls.
            // At setFlags the code is still 0 and is ignored; setData brings the code with the
            // item unchecked and clears its bit; setCheckState then sets the bit again. Checking
            // before the code is stored would leave the bit cleared.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<ushort>(event.code)));
            item->setCheckState(Qt::Checked);
        }
        // From here on a click on a type relists at once. Until now the flag held back a listing
        // per inserted item.
        listingSuspended = false;
        ListMarkers();
    }
    typesLoaded = true;
}

void MarkersTab::EnableCreateButton(bool enable) {
    pushButton_Create->setEnabled(enable);
}

void MarkersTab::ListMarkers() {
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    treeWidget_MarkerList->clear();
    rowRecords.clear();
    uint64_t count = 0;
    if (eventMask != 0) {
        std::set<MarkerRecord> markers;
        pod->GetMarkers(markers, eventMask, 0, 0, kMarkerTimeLimit);
        const QIcon icon = VorletTypeIcon(VorletTypes::Marker, 0, 0);
        // Points into the set, whose elements keep their addresses, so it stays valid from one
        // turn of the loop to the next.
        const MarkerRecord* previous = nullptr;
        for (const MarkerRecord& marker : markers) {
            auto* item = new QTreeWidgetItem(treeWidget_MarkerList);
            item->setIcon(0, icon);
            item->setText(0, QString::fromStdString(VorletIdToText(marker.id)));
            item->setText(1, QString::fromStdString(pod->Names().EventName(marker.eventCode)));
            item->setText(2, QString::fromUtf8(marker.name));
            item->setText(3, QString::number(marker.markerTag));
            item->setText(4, MarkerTimeText(marker.time));
            item->setText(5, QStringLiteral("%L1").arg(static_cast<qulonglong>(marker.created)));
            // The strict comparison keeps the unsigned subtraction from wrapping and leaves the
            // cell blank for equal times. Markers at 5000 and 8500 ms give "3.500 seconds" on the
            // second row; the first row has no predecessor and stays blank.
            if (previous && previous->time < marker.time)
                item->setText(kTimeDeltaFromPrevious, FormatDuration(marker.time - previous->time));
            // Rows outlive the local set, so they point to heap copies, whose addresses do not
            // move when the vector grows.
            rowRecords.push_back(std::make_unique<MarkerRecord>(marker));
            item->setData(0, Qt::UserRole, QVariant::fromValue(rowRecords.back().get()));
            previous = &marker;
            ++count;
        }
    }
    lineEdit_MarkersFound->setText(QString::number(count));
}

void MarkersTab::OnMarkerListItemSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = treeWidget_MarkerList->selectedItems();
    // Clearing the list for a new listing can also report a selection change; with nothing
    // selected the old figures are simply left.
    if (selected.size() != 1) return;
    const auto* chosen = selected.front()->data(0, Qt::UserRole).value<MarkerRecord*>();
    if (!chosen) return;
    const uint64_t now = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    if (MainWindow()) {
        // A marker stamped later than this clock reads as zero time ago, instead of the huge
        // number an unsigned subtraction would give.
        MainWindow()->ShowStatusMessage(QStringLiteral("Selected Marker occurred %1 ago")
                                            .arg(FormatDuration(now > chosen->time ? now - chosen->time : 0)));
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < treeWidget_MarkerList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget_MarkerList->topLevelItem(i);
        const auto* row = item->data(0, Qt::UserRole).value<MarkerRecord*>();
        if (!row) continue;
        QString text;
        // The sign is put in front because the duration is unsigned and the smaller time is
        // subtracted from the larger. A row 2000 ms after the chosen one reads "+ 2.000 seconds";
        // equal times, the chosen row included, clear the cell.
        if (chosen->time < row->time) text = QStringLiteral("+ ") + FormatDuration(row->time - chosen->time);
        else if (row->time < chosen->time) text = QStringLiteral("- ") + FormatDuration(chosen->time - row->time);
        item->setText(kTimeDeltaFromSelected, text);
        // Tag 0 means no partner, otherwise the untagged markers would all match one another. The
        // chosen row matches itself and turns green too when it has a tag. Setting white on the
        // others removes the highlight of an earlier selection.
        const bool partner = row->markerTag != 0 && row->markerTag == chosen->markerTag;
        item->setBackground(kTimeDeltaFromSelected, QBrush(partner ? Qt::green : Qt::white));
    }
    QApplication::restoreOverrideCursor();
}

void MarkersTab::SetAllChecked(bool checked) {
    // OnItemChanged still updates eventMask for each item while this is set; it merely skips the
    // listing, so a single query follows with the finished mask.
    listingSuspended = true;
    for (int i = 0; i < listWidget_MarkerEvents->count(); ++i)
        listWidget_MarkerEvents->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    listingSuspended = false;
    ListMarkers();
}

void MarkersTab::on_actionCheckAll_triggered() {
    SetAllChecked(true);
}

void MarkersTab::on_actionUncheckAll_triggered() {
    SetAllChecked(false);
}

void MarkersTab::OnItemChanged(QListWidgetItem* item) {
    if (!item) return;
    const auto code = static_cast<uint16_t>(item->data(Qt::UserRole).toUInt());
    if (code == 0) return;
    // With a mask of 0xFFFF, unchecking code 0x0004 leaves 0xFFFB, and checking it again restores
    // 0xFFFF. Items without a code change nothing.
    if (item->checkState() == Qt::Checked) eventMask |= code;
    else eventMask &= static_cast<uint16_t>(~code);
    if (!listingSuspended) ListMarkers();
}

void MarkersTab::on_pushButton_Create_clicked() {
    Pod::LogMarker(GetCurrentPod(), std::string(), 0, MarkerEvents::Time);
    ListMarkers();
}

void MarkersTab::on_pushButton_Delete_clicked() {
    Pod* pod = GetCurrentPod();
    if (!pod || eventMask == 0) return;
    std::set<MarkerRecord> markers;
    // The pod is asked anew instead of reading the rows, so the number in the question and the
    // markers deleted come from the same fresh set.
    pod->GetMarkers(markers, eventMask, 0, 0, kMarkerTimeLimit);
    if (markers.empty()) return;
    const QMessageBox::StandardButton answer = Ui::ShowMessageBox(
        this, QStringLiteral("Delete"),
        QStringLiteral("Delete the %L1 markers that match the selected types?")
            .arg(static_cast<qulonglong>(markers.size())),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    // Whatever is not an explicit Yes leaves the pod untouched.
    if (answer != QMessageBox::Yes) return;
    DeleteMarkers(*pod, markers);
    ListMarkers();
}
