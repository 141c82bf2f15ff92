/*
 * A modal dialog that lists the markers of one pod, filtered by event type, and hands back a copy
 * of the marker the user picks. The constructor builds the widgets, takes the pod from the current
 * domain and fills the type list. A change of check state leads to ListMarkers, which turns the
 * checked types into a bit mask, queries the pod and rebuilds the rows. The rows carry raw
 * pointers into rowRecords, so the tree and that vector are refilled together. Accepting goes
 * through done, which refuses to close until a row is current and then stores the choice and its
 * event counter.
 */
#include "ui/queries/markers/MarkerDlg.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaType>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "app/common/MessageBox.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellIcons.h"
#include "engine/objects/Pod.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"

namespace {
// Markers stamped up to here: far beyond any clock reading, below the 48-bit stored field.
constexpr uint64_t kMarkerTimeLimit = 0xFFFFFFFFFFFFULL;
}  // namespace

// The static local makes registration run on the first call alone; later calls find it
// initialised, so both this dialog and the markers tab can call it from their constructors.
void RegisterMarkerRecordType() {
    static const int id = qRegisterMetaType<MarkerRecord*>("Marker::MarkerRecord*");
    (void)id;
}

QString MarkerTimeText(uint64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// BuildForm has to run before LoadEventTypes, which fills the list widget created there. A null
// slot or a slot without a domain leaves the pod null, and both lists then stay empty.
MarkerDlg::MarkerDlg(Domain** currentDomainSlot, const QString& fieldLabel, QWidget* parent)
    : QDialog(parent) {
    RegisterMarkerRecordType();
    BuildForm();
    setWindowTitle(QStringLiteral("Choose Marker date/time  --  for the \"%1\" field").arg(fieldLabel));
    Domain* domain = currentDomainSlot ? *currentDomainSlot : nullptr;
    pod = domain ? domain->GetPod() : nullptr;
    LoadEventTypes();
}

MarkerDlg::~MarkerDlg() = default;

void MarkerDlg::BuildForm() {
    setObjectName(QStringLiteral("MarkerDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* panes = new QHBoxLayout();
    layout->addLayout(panes);

    groupBox_2 = new QGroupBox(this);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* left = new QVBoxLayout(groupBox_2);
    listWidget_MarkerEvents = new QListWidget(groupBox_2);
    listWidget_MarkerEvents->setObjectName(QStringLiteral("listWidget_MarkerEvents"));
    listWidget_MarkerEvents->setToolTip(QStringLiteral("Types of Marker Vorlets to display"));
    left->addWidget(listWidget_MarkerEvents);
    pushButton_Create = new QPushButton(QStringLiteral("Create Time Marker"), groupBox_2);
    pushButton_Create->setObjectName(QStringLiteral("pushButton_Create"));
    pushButton_Create->setToolTip(QStringLiteral("Create a new 'Time Marker Vorlet' in the pod"));
    left->addWidget(pushButton_Create);
    label = new QLabel(QStringLiteral("Total markers found: "), groupBox_2);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(QStringLiteral("Number of markers currently displayed"));
    left->addWidget(label);
    lineEdit_MarkersFound = new QLineEdit(groupBox_2);
    lineEdit_MarkersFound->setObjectName(QStringLiteral("lineEdit_MarkersFound"));
    lineEdit_MarkersFound->setToolTip(QStringLiteral("Number of markers currently displayed"));
    lineEdit_MarkersFound->setReadOnly(true);
    left->addWidget(lineEdit_MarkersFound);
    panes->addWidget(groupBox_2, 1);

    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* right = new QVBoxLayout(groupBox);
    treeWidget_markers = new QTreeWidget(groupBox);
    treeWidget_markers->setObjectName(QStringLiteral("treeWidget_markers"));
    treeWidget_markers->setToolTip(QStringLiteral("Markers found that meet the search criteria"));
    treeWidget_markers->setHeaderLabels({QStringLiteral("Marker ID"), QStringLiteral("Type"),
                                         QStringLiteral("Reference"), QStringLiteral("Creation DateTime"),
                                         QStringLiteral("EventCounter Value")});
    QFont font = treeWidget_markers->font();
    font.setFamily(QStringLiteral("Courier New"));
    treeWidget_markers->setFont(font);
    treeWidget_markers->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget_markers->setRootIsDecorated(false);
    treeWidget_markers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeWidget_markers->header()->setResizeContentsPrecision(100);
    treeWidget_markers->header()->setStretchLastSection(false);
    right->addWidget(treeWidget_markers);
    panes->addWidget(groupBox, 3);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    buttons->addWidget(okButton);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(pushButton_Create, &QPushButton::clicked, this, &MarkerDlg::on_pushButton_Create_clicked);
    connect(listWidget_MarkerEvents, &QListWidget::itemChanged, this,
            &MarkerDlg::on_listWidget_MarkerEvents_itemChanged);
}

void MarkerDlg::LoadEventTypes() {
    // Items are created straight into the list, so setting their flags, check state and data each
    // emits itemChanged. The flag keeps those signals from relisting the markers; one listing
    // follows once the types are complete.
    loading = true;
    listWidget_MarkerEvents->clear();
    if (pod) {
        NameList events;
        pod->Names().ListEvents(events);
        for (const NameEntry& event : events) {
            auto* item = new QListWidgetItem(QString::fromStdString(event.name), listWidget_MarkerEvents);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<ushort>(event.code)));
        }
    }
    loading = false;
    if (pod) ListMarkers();
}

void MarkerDlg::ListMarkers() {
    uint16_t mask = 0;
    for (int i = 0; i < listWidget_MarkerEvents->count(); ++i) {
        QListWidgetItem* item = listWidget_MarkerEvents->item(i);
        // An event code is used as bits of the mask: checked codes 0x0001 and 0x0004 give 0x0005.
        // With nothing checked the mask stays 0, the pod is not queried and the count shows 0.
        if (item->checkState() == Qt::Checked) mask |= static_cast<uint16_t>(item->data(Qt::UserRole).toUInt());
    }
    treeWidget_markers->clear();
    // The tree is emptied first, because its items hold raw pointers to these records and must not
    // outlive them.
    rowRecords.clear();
    uint64_t count = 0;
    if (mask != 0 && pod) {
        std::set<MarkerRecord> markers;
        pod->GetMarkers(markers, mask, 0, 0, kMarkerTimeLimit);
        const QIcon icon = VorletTypeIcon(VorletTypes::Marker, 0, 0);
        for (const MarkerRecord& marker : markers) {
            auto* item = new QTreeWidgetItem(treeWidget_markers);
            item->setIcon(0, icon);
            item->setText(0, QString::fromStdString(VorletIdToText(marker.id)));
            item->setText(1, QString::fromStdString(pod->Names().EventName(marker.eventCode)));
            item->setText(2, QString::number(marker.markerTag));
            item->setText(3, MarkerTimeText(marker.time));
            item->setText(4, QStringLiteral("%L1").arg(static_cast<qulonglong>(marker.created)));
            // The set dies at the end of this block, so a row needs a copy that lasts. Holding the
            // copies by unique_ptr keeps their addresses fixed while the vector grows, which the
            // pointer stored in the item relies on.
            rowRecords.push_back(std::make_unique<MarkerRecord>(marker));
            item->setData(0, Qt::UserRole, QVariant::fromValue(rowRecords.back().get()));
            ++count;
        }
    }
    lineEdit_MarkersFound->setText(QStringLiteral("%L1").arg(static_cast<qulonglong>(count)));
}

void MarkerDlg::SetAllChecked(bool checked) {
    // Without the flag a change of ten items would query the pod ten times; with it the explicit
    // ListMarkers below queries once.
    loading = true;
    for (int i = 0; i < listWidget_MarkerEvents->count(); ++i)
        listWidget_MarkerEvents->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    loading = false;
    ListMarkers();
}

void MarkerDlg::on_actionCheckAll_triggered() {
    SetAllChecked(true);
}

void MarkerDlg::on_actionUncheckAll_triggered() {
    SetAllChecked(false);
}

void MarkerDlg::on_listWidget_MarkerEvents_itemChanged(QListWidgetItem*) {
    if (!loading) ListMarkers();
}

void MarkerDlg::on_pushButton_Create_clicked() {
    Pod::LogMarker(pod, std::string(), 0, MarkerEvents::Time);
    // Relisting rebuilds the rows, so an earlier choice in the tree is lost. The new marker falls
    // under the same mask as the others and shows when the Time type is checked.
    ListMarkers();
}

// Both buttons end here through accept and reject. Returning without calling QDialog::done keeps
// the dialog open, which is how an acceptance without a current row is turned down; a cancel
// passes straight through and leaves chosen as it was.
void MarkerDlg::done(int result) {
    if (result == QDialog::Accepted) {
        QTreeWidgetItem* current = treeWidget_markers->currentItem();
        auto* record = current ? current->data(0, Qt::UserRole).value<MarkerRecord*>() : nullptr;
        if (!record) {
            Ui::ShowMessageBox(this, QStringLiteral("Choose Marker"),
                               QStringLiteral("No marker was chosen in the list."), QMessageBox::Information);
            treeWidget_markers->setFocus();
            return;
        }
        // A copy, since the row's record belongs to rowRecords and goes with the next listing,
        // while the caller reads the choice after the dialog has closed.
        chosen = std::make_unique<MarkerRecord>(*record);
        chosenEventCounter = chosen->created;
    }
    QDialog::done(result);
}
