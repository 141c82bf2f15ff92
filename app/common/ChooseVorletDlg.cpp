/*
 * Fills a multi-selection list once, in the constructor, and turns the user's picks back into IDs.
 * Each list item shows a name and carries its ID under Qt::UserRole, so a selection is read from
 * the items alone, without asking the pod again.
 */
#include "app/common/ChooseVorletDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/DialogButtons.h"
#include "engine/objects/Pod.h"

ChooseVorletDlg::ChooseVorletDlg(Pod* pod, int type, int subtype, const QString& title,
                                 const std::vector<VorletID>& excluded, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseVorletDlg"));
    resize(308, 424);
    setWindowTitle(title);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("listWidget_Vorlets"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setToolTip(QStringLiteral("Available Vorlets to choose from"));
    QHBoxLayout* buttons = MakeOkCancelRow(this, true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);

    // The widgets are built before this return, so List() and GetSelectedIDs() also work in a
    // dialog without a pod.
    if (!pod) return;
    std::vector<VorletRecord> records;
    for (VorletClass store : {VorletClasses::Public, VorletClasses::Private}) {
        pod->ListVorlets(store, static_cast<uint16_t>(type), static_cast<uint16_t>(subtype),
                         records);
    }
    for (const VorletRecord& record : records) {
        if (std::find(excluded.begin(), excluded.end(), record.id) != excluded.end()) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(pod->GetVorletName(record.id)));
        // Stored as qulonglong because GetSelectedIDs reads it back with toULongLong; the two must
        // change together.
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(record.id));
        list->addItem(item);
    }
}

std::vector<VorletID> ChooseVorletDlg::GetSelectedIDs() const {
    std::vector<VorletID> ids;
    for (const QListWidgetItem* item : list->selectedItems()) {
        bool ok = false;
        const qulonglong id = item->data(Qt::UserRole).toULongLong(&ok);
        // Data that does not read as a number gives 0 instead of being skipped, so the result
        // keeps one entry per selected item.
        ids.push_back(ok ? id : 0);
    }
    return ids;
}
