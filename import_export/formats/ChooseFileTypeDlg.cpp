/*
 * Fills a check-box tree from the pod once, at construction, and answers from the tree alone after
 * that. Each item carries its packed type value, so GetSelectedFormat() only has to find the
 * checked item and read its data. done() enforces the single choice, which is what makes that
 * answer unambiguous once the dialog is accepted.
 */
#include "import_export/formats/ChooseFileTypeDlg.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <vector>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "engine/objects/Pod.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"

namespace {

QTreeWidgetItem* CheckItem(const QString& text, uint64_t data) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a box only for an item whose check state has been set.
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return item;
}

// One child per format id: the records of a format with several extensions stand together.
void AddFormatItems(QTreeWidgetItem* category, uint64_t categoryData,
                    const std::vector<FormatRecord>& records) {
    // Starting at 0 means a leading record with id 0 gets no item; 0 in the format bits stands for
    // the category itself.
    uint16_t previous = 0;
    for (const FormatRecord& record : records) {
        // Only neighbours are compared: ids 5, 5, 7 give two items, but 5, 7, 5 would give three.
        if (record.formatId == previous) continue;
        previous = record.formatId;
        // The id is widened before the shift, since shifting a 32-bit int by 32 is undefined.
        // Category 2 with format 5 gives 0x500020000 combined with the File type code.
        category->addChild(CheckItem(QString::fromStdString(record.Description()),
                                     categoryData | (uint64_t{record.formatId} << 32)));
    }
}

}  // namespace

ChooseFileTypeDlg::ChooseFileTypeDlg(Pod* pod, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseFileTypeDlg"));
    setWindowTitle(QStringLiteral("Classify files"));
    resize(298, 456);
    auto* layout = new QVBoxLayout(this);
    treeWidget_FileTypes = new QTreeWidget(this);
    treeWidget_FileTypes->setObjectName(QStringLiteral("treeWidget_FileTypes"));
    treeWidget_FileTypes->setHeaderLabel(QStringLiteral("Select a Defined Format:"));
    treeWidget_FileTypes->setToolTip(
        QStringLiteral("Choose one of the specified types to classify the selected files."));
    layout->addWidget(treeWidget_FileTypes);
    layout->addLayout(MakeOkCancelRow(this, true));
    // Without a pod no box exists, so OK is refused and only Cancel closes the dialog.
    if (pod) FillTree(*pod);
}

void ChooseFileTypeDlg::FillTree(Pod& pod) {
    NameList categories;
    pod.Names().ListSubtypes(VorletTypes::File, categories);
    for (const NameEntry& entry : categories) {
        if (entry.code == kAnySubtype) continue;
        const auto category = static_cast<uint16_t>(entry.code);
        const uint64_t data = uint64_t{VorletTypes::File} | (uint64_t{category} << 16);
        QTreeWidgetItem* item = CheckItem(QString::fromStdString(entry.name), data);
        treeWidget_FileTypes->addTopLevelItem(item);
        for (uint8_t formatClass : {VorletClasses::Public, VorletClasses::Private}) {
            std::vector<FormatRecord> records;
            pod.GetFormats(formatClass, category, records);
            AddFormatItems(item, data, records);
        }
    }
}

uint64_t ChooseFileTypeDlg::GetSelectedFormat() const {
    QTreeWidgetItemIterator first(treeWidget_FileTypes, QTreeWidgetItemIterator::Checked);
    return *first ? (*first)->data(0, Qt::UserRole).toULongLong() : 0;
}

void ChooseFileTypeDlg::done(int result) {
    if (result == Accepted) {
        int checked = 0;
        // Check marks count here, not the highlighted row.
        for (QTreeWidgetItemIterator it(treeWidget_FileTypes, QTreeWidgetItemIterator::Checked);
             *it; ++it)
            ++checked;
        if (checked != 1) {
            Ui::ShowMessageBox(this, QStringLiteral("Choose File Type"),
                               QStringLiteral("One (and only one) item must be selected."),
                               QMessageBox::Information);
            return;
        }
    }
    QDialog::done(result);
}
