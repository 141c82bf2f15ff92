/*
 * Shows the file formats of the current pod, by category, and lets the user add, edit, delete and
 * import them. Refresh() is the centre: it reads the pod anew, fills the global, local and
 * all-extensions trees, and sets currentCategory and highestLocalId. Adding, editing and deleting
 * take their category from the first member, and adding takes its next id from the second, so a
 * category must be selected before a format can be added. RegisterFormatsTab() hooks the tab and
 * the file type dialog into the shell.
 */
#include "import_export/formats/FormatsTab.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <vector>

#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"
#include "app/config/ConfigLists.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/Pod.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/AsciiText.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "import_export/formats/AddFormatDlg.h"
#include "import_export/formats/ChooseFileTypeDlg.h"

namespace {

constexpr int kFormatsTabID = 106;
constexpr int kIdColumn = 0, kLabelColumn = 1, kExtensionsColumn = 2;
constexpr int kMaxLabelLength = sizeof(FormatRecord::description) - 1;

struct Category {
    // Serves both as the shown text and as the key that Refresh() looks up in the pod's names, so
    // rewording an entry also changes which category it finds.
    const char* name;
    const char* colour;
};
// "Special" stands before "Structured Data" in this list.
constexpr Category kCategories[] = {
    {"Audio", "blue"},    {"Document", "gray"}, {"Image", "green"},
    {"Message", "red"},   {"Script", "orange"}, {"Software", "purple"},
    {"Special", "gray"},  {"Structured Data", "red"}, {"Text", "white"},
    {"Video", "yellow"}};

QTreeWidget* MakeFormatTree(QWidget* parent, const char* name, const char* toolTip) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setToolTip(QLatin1String(toolTip));
    tree->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Label"),
                           QStringLiteral("File Extensions")});
    tree->setRootIsDecorated(false);
    QHeaderView* header = tree->header();
    header->setDefaultSectionSize(150);
    header->setMinimumSectionSize(50);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setResizeContentsPrecision(100);
    header->setStretchLastSection(false);
    return tree;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, const char* toolTip) {
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QLatin1String(toolTip));
    return button;
}

QAction* MakeAction(QWidget* owner, const char* name, const char* text, const char* toolTip) {
    auto* action = new QAction(QLatin1String(text), owner);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(QLatin1String(toolTip));
    return action;
}

// One row per format id, its extensions joined by ", "; the shown id is the stored one less
// idOffset (modulo 65536), the stored one is the row's data.
void FillFormatTree(QTreeWidget* tree, const std::vector<FormatRecord>& records,
                    uint16_t idOffset) {
    // Rows are found by id through the map, so records of one format need not be neighbours: (7,
    // jpg), (9, png), (7, jpeg) give row 7 with "jpg, jpeg" and row 9 with "png".
    std::map<uint16_t, QTreeWidgetItem*> rows;
    for (const FormatRecord& record : records) {
        const QString extension = QString::fromStdString(record.Extension());
        auto found = rows.find(record.formatId);
        if (found != rows.end()) {
            QTreeWidgetItem* row = found->second;
            row->setText(kExtensionsColumn,
                         row->text(kExtensionsColumn) + QStringLiteral(", ") + extension);
            continue;
        }
        // Constructing the item with the tree appends it and makes the tree its owner; clear()
        // deletes it.
        auto* row = new QTreeWidgetItem(tree);
        // The subtraction is done in int, so the cast brings it back to 16 bits: an id of idOffset
        // + 3 shows as 3, and id 2 under an offset of 5 would show as 65533.
        row->setText(kIdColumn, QString::number(static_cast<uint16_t>(record.formatId - idOffset)));
        row->setText(kLabelColumn, QString::fromStdString(record.Description()));
        row->setText(kExtensionsColumn, extension);
        // The pod is addressed by this value, not by the shown text, which idOffset may have
        // changed.
        row->setData(kIdColumn, Qt::UserRole, int{record.formatId});
        rows.emplace(record.formatId, row);
    }
}

// Needs a non-null row made by FillFormatTree(); an item without the data would read as 0.
uint16_t StoredId(const QTreeWidgetItem* row) {
    return static_cast<uint16_t>(row->data(kIdColumn, Qt::UserRole).toInt());
}

}  // namespace

FormatsTab::FormatsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                       ProgressControls* progress, DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    BuildForm();
    // The slots are wired by hand. Several names follow Qt's on_object_signal pattern, so adding a
    // connectSlotsByName() call could wire them a second time and run each click twice.
    connect(listWidget_dataTypes, &QListWidget::itemSelectionChanged, this,
            &FormatsTab::dataTypesList_ItemSelectionChanged);
    connect(pushButton_AddLocalFormat, &QPushButton::clicked, this,
            &FormatsTab::on_pushButton_AddLocalFormat_clicked);
    connect(pushButton_Refresh, &QPushButton::clicked, this,
            &FormatsTab::on_pushButton_Refresh_clicked);
    connect(pushButton_Classify, &QPushButton::clicked, this,
            &FormatsTab::on_pushButton_Classify_clicked);
    connect(pushButton_Import, &QPushButton::clicked, this,
            &FormatsTab::on_pushButton_Import_clicked);
    connect(actionCreate, &QAction::triggered, this, &FormatsTab::on_actionCreate_triggered);
    connect(actionDelete, &QAction::triggered, this, &FormatsTab::on_actionDelete_triggered);
    connect(actionEdit, &QAction::triggered, this, &FormatsTab::on_actionEdit_triggered);
}

void FormatsTab::BuildForm() {
    setObjectName(QStringLiteral("FormatsTab"));
    setToolTip(QStringLiteral(
        "Display Schema Vorlets for the currently selected Pod. This associates a file name "
        "extension to a defined file type."));
    auto* layout = new QHBoxLayout(this);

    listWidget_dataTypes = new QListWidget(this);
    listWidget_dataTypes->setObjectName(QStringLiteral("listWidget_dataTypes"));
    listWidget_dataTypes->setToolTip(QStringLiteral(
        "List of available file types. Select one to see what file extensions have been mapped "
        "to it."));
    listWidget_dataTypes->setFixedWidth(250);
    listWidget_dataTypes->setMinimumHeight(300);
    listWidget_dataTypes->setMaximumHeight(500);
    for (const Category& category : kCategories) {
        // The list given as parent takes the item in and owns it, so the pointer need not be kept.
        new QListWidgetItem(
            QIcon(QStringLiteral(":/VorletBrowser/Resources/icon_%1.bmp")
                      .arg(QLatin1String(category.colour))),
            QLatin1String(category.name), listWidget_dataTypes);
    }
    // Starts with nothing selected; the first Refresh() with a category comes from
    // SelectFirstFileType() or the user's click.
    listWidget_dataTypes->setCurrentRow(-1);
    layout->addWidget(listWidget_dataTypes, 0, Qt::AlignTop);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Children join the splitter in creation order: this area is pane 0 and the extensions tree
    // made later is pane 1, the indexes used by the stretch factors and sizes below.
    auto* formatArea = new QWidget(splitter);
    auto* formatLayout = new QVBoxLayout(formatArea);
    formatLayout->setContentsMargins(0, 0, 0, 0);

    groupBox_global = new QGroupBox(QStringLiteral("Global Formats:"), formatArea);
    groupBox_global->setObjectName(QStringLiteral("groupBox_global"));
    treeWidget_GlobalFormats = MakeFormatTree(
        groupBox_global, "treeWidget_GlobalFormats",
        "Global Formats are the file types that are globally defined. They are imported from "
        "the Config folder when a Pod is created.");
    (new QVBoxLayout(groupBox_global))->addWidget(treeWidget_GlobalFormats);
    formatLayout->addWidget(groupBox_global);

    groupBox_local = new QGroupBox(QStringLiteral("Local Formats:"), formatArea);
    groupBox_local->setObjectName(QStringLiteral("groupBox_local"));
    treeWidget_LocalFormats =
        MakeFormatTree(groupBox_local, "treeWidget_LocalFormats",
                       "Users can define their own formats for each file type.");
    (new QVBoxLayout(groupBox_local))->addWidget(treeWidget_LocalFormats);
    formatLayout->addWidget(groupBox_local);

    auto* buttons = new QHBoxLayout();
    pushButton_Refresh = MakeButton(formatArea, "pushButton_Refresh", "Refresh",
                                    "Refresh the list in case some other progam defined a new "
                                    "format.");
    pushButton_Classify = MakeButton(formatArea, "pushButton_Classify", "Classify Vorlets",
                                     "Classify any 'Unknown' File Vorlets in the Pod, using the "
                                     "newly defined formats.");
    pushButton_AddLocalFormat = MakeButton(formatArea, "pushButton_AddLocalFormat",
                                           "Add Local Format...", "Associate a new file extension.");
    pushButton_Import = MakeButton(formatArea, "pushButton_Import", "Import from File...",
                                   "Import format information from a Json file.");
    buttons->addWidget(pushButton_Refresh);
    buttons->addWidget(pushButton_Classify);
    buttons->addStretch();
    buttons->addWidget(pushButton_AddLocalFormat);
    buttons->addWidget(pushButton_Import);
    formatLayout->addLayout(buttons);

    treeWidget_Extensions = new QTreeWidget(splitter);
    treeWidget_Extensions->setObjectName(QStringLiteral("treeWidget_Extensions"));
    treeWidget_Extensions->setToolTip(QStringLiteral("A list of all the extensions defined so far."));
    treeWidget_Extensions->setHeaderLabels({QStringLiteral("Extensions"), QStringLiteral("Type")});
    treeWidget_Extensions->setRootIsDecorated(false);
    treeWidget_Extensions->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget_Extensions->header()->setDefaultSectionSize(140);
    QFont font = treeWidget_Extensions->font();
    font.setFamily(QStringLiteral("Courier New"));
    treeWidget_Extensions->setFont(font);

    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({600, 300});
    layout->addWidget(splitter, 1);

    actionCreate = MakeAction(this, "actionCreate", "Create...",
                              "Associate a new file extension to a known format.");
    actionDelete = MakeAction(this, "actionDelete", "Delete", "Delete all selected formats.");
    actionEdit = MakeAction(this, "actionEdit", "Edit...", "Edit the selected formats");
    treeWidget_LocalFormats->addAction(actionCreate);
    treeWidget_LocalFormats->addAction(actionDelete);
    treeWidget_LocalFormats->addAction(actionEdit);
    // Turns the actions just added into the tree's right-click menu; the global tree gets none, so
    // its formats cannot be edited from here.
    treeWidget_LocalFormats->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void FormatsTab::SelectFirstFileType() {
    // The selection change this causes runs dataTypesList_ItemSelectionChanged(), which fills the
    // trees.
    listWidget_dataTypes->setCurrentRow(0);
}

void FormatsTab::OnTabActivated(int index) {
    if (!CurrentDomain() || index != TabIndex()) return;
    Refresh();
}

void FormatsTab::dataTypesList_ItemSelectionChanged() {
    // A cleared selection also fires this slot; the trees then keep what they show.
    if (!listWidget_dataTypes->selectedItems().isEmpty()) Refresh();
}

void FormatsTab::Refresh() {
    // Cleared before the pod is asked for, so that without a pod no rows of an earlier one remain.
    treeWidget_GlobalFormats->clear();
    treeWidget_LocalFormats->clear();
    treeWidget_Extensions->clear();
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    const QList<QListWidgetItem*> selected = listWidget_dataTypes->selectedItems();
    if (!selected.isEmpty()) {
        const QString name = selected.front()->text();
        // 0 stands for no usable category: both format trees stay empty and adding is refused,
        // while the extensions tree below is still filled. With nothing selected the member keeps
        // its former value.
        currentCategory = pod->Names().SubtypeCode(name.toStdString());
        if (currentCategory != 0) {
            std::vector<FormatRecord> records;
            groupBox_global->setTitle(QStringLiteral("Global %1 Formats:").arg(name));
            pod->GetFormats(VorletClasses::Public, currentCategory, records);
            FillFormatTree(treeWidget_GlobalFormats, records, kPublicFormatBit);

            // The combined list further down relies on GetFormats() adding to the vector. Left
            // uncleared, the global records would appear as local rows and could push
            // highestLocalId up to their ids.
            records.clear();
            // Counted afresh for the category: local ids 1, 2 and 5 give 5, so the next format
            // gets 6 and the gap at 3 stays. Deleting 5 brings it back to 2.
            highestLocalId = 0;
            groupBox_local->setTitle(QStringLiteral("Local %1 Formats:").arg(name));
            pod->GetFormats(VorletClasses::Private, currentCategory, records);
            FillFormatTree(treeWidget_LocalFormats, records, 0);
            for (const FormatRecord& record : records)
                highestLocalId = std::max(highestLocalId, record.formatId);
        }
    }
    std::vector<FormatRecord> all;
    // Category 0 asks for the formats of all categories, which is why each row names its type from
    // the record's own fileKind.
    pod->GetFormats(VorletClasses::Public, 0, all);
    pod->GetFormats(VorletClasses::Private, 0, all);
    // Stable, and the global records were read first: a global "JPG" stays ahead of a local "jpg",
    // since the comparison ignores ASCII case.
    std::stable_sort(all.begin(), all.end(), [](const FormatRecord& a, const FormatRecord& b) {
        return AsciiCompareNoCaseN(a.extension, b.extension, sizeof a.extension) < 0;
    });
    for (const FormatRecord& record : all) {
        auto* row = new QTreeWidgetItem(treeWidget_Extensions);
        row->setText(0, QString::fromStdString(record.Extension()));
        row->setText(1, QString::fromStdString(
                            pod->Names().SubtypeName(VorletTypes::File, record.fileKind)));
    }
}

void FormatsTab::on_pushButton_AddLocalFormat_clicked() {
    const QString title = QStringLiteral("Add Local Format");
    // Without a chosen category the formats would land in none the tab can show.
    if (GetCurrentPod() && currentCategory == 0) {
        Ui::ShowMessageBox(this, title, QStringLiteral("Choose a category first."),
                           QMessageBox::Information);
        return;
    }
    AddFormatDlg dialog(title, QString(), QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // exec() runs an event loop in which the current pod and category may change, so both are
    // checked again before use.
    Pod* pod = GetCurrentPod();
    if (!pod || currentCategory == 0) return;
    const std::string label = dialog.GetLabel().left(kMaxLabelLength).toStdString();
    // Every extension becomes a format of its own: with highestLocalId at 4, "abc, xyz" is stored
    // as ids 5 and 6 under one label. That gives each a single-extension row, which the edit
    // action requires.
    for (const QString& extension : dialog.GetExtensions()) {
        FormatRecord record;
        record.formatId = ++highestLocalId;
        record.fileKind = currentCategory;
        record.SetExtension(extension.toStdString());
        record.SetDescription(label);
        // A failure is reported and the loop goes on; the id it used is not given back here, but
        // Refresh() recounts afterwards.
        if (!pod->AddFormat(record, false)) {
            Ui::ShowMessageBox(this, title, QStringLiteral("Extension %1 failed.").arg(extension),
                               QMessageBox::Information);
        }
    }
    Refresh();
}

void FormatsTab::on_actionCreate_triggered() {
    on_pushButton_AddLocalFormat_clicked();
}

void FormatsTab::on_actionEdit_triggered() {
    const QTreeWidgetItem* row = treeWidget_LocalFormats->currentItem();
    if (!row) return;
    const QString title = QStringLiteral("Edit Local Format");
    const QString oneAtATime = QStringLiteral("Edit one extension at a time.");
    // FillFormatTree() joins several extensions with ", ", so a comma marks a row of more than one
    // record.
    const QString extensions = row->text(kExtensionsColumn);
    // The update overwrites one record of the id: the row's other extensions would stay
    // behind with the old label.
    if (extensions.contains(QLatin1Char(','))) {
        Ui::ShowMessageBox(this, title, oneAtATime, QMessageBox::Information);
        return;
    }
    // Taken before exec(): a Refresh() during the dialog's event loop would delete the row, so
    // nothing after exec() touches it.
    const uint16_t id = StoredId(row);
    AddFormatDlg dialog(title, row->text(kLabelColumn), extensions, this);
    if (dialog.exec() != QDialog::Accepted) return;
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    // The dialog accepts lists such as "a, b"; here that discards the whole edit, label included.
    if (dialog.GetExtensions().size() != 1) {
        Ui::ShowMessageBox(this, title, oneAtATime, QMessageBox::Information);
    } else {
        FormatRecord record;
        record.formatId = id;
        record.fileKind = currentCategory;
        record.SetExtension(dialog.GetExtensions().front().toStdString());
        record.SetDescription(dialog.GetLabel().left(kMaxLabelLength).toStdString());
        if (!pod->UpdateFormat(record)) {
            Ui::ShowMessageBox(this, title, QStringLiteral("Failed to update."),
                               QMessageBox::Information);
        }
    }
    Refresh();
}

void FormatsTab::on_actionDelete_triggered() {
    const QTreeWidgetItem* row = treeWidget_LocalFormats->currentItem();
    Pod* pod = GetCurrentPod();
    if (!row || !pod) return;
    // Local ids are counted per category, so the id alone would not tell which format is meant.
    if (!pod->DeleteFormat(StoredId(row), currentCategory)) {
        Ui::ShowMessageBox(this, QStringLiteral("Delete Local Format"),
                           QStringLiteral("Failed to delete."), QMessageBox::Information);
    }
    // Runs after a failure too: the tree is brought back in line with what the pod holds, and
    // highestLocalId with it.
    Refresh();
}

void FormatsTab::on_pushButton_Import_clicked() {
    const QStringList files =
        Ui::ChooseFile(this, Ui::FileDialogKind::OpenFiles, QStringLiteral("Select file(s) to import"),
                       QString(), QStringLiteral("Json files (*.json)"));
    Pod* pod = GetCurrentPod();
    if (!pod) return;
    // Counted in full: a 16-bit count would wrap and misreport a large import.
    uint64_t added = 0, found = 0;
    // With no file chosen the loop does nothing and the box reports 0 of 0.
    for (const QString& path : files) {
        std::vector<FormatRecord> records;
        // Each file decides through this flag whether its formats go in as global or local; it is
        // reset so that one file's answer cannot carry over to the next.
        bool isGlobal = false;
        LoadFileFormatsJson(path, records, isGlobal);
        found += records.size();
        for (const FormatRecord& record : records) {
            // Refused formats are not reported singly, they only widen the gap in the summary: 12
            // records with 2 refused read "Added 10 Formats of 12 found."
            if (pod->AddFormat(record, isGlobal)) ++added;
        }
    }
    Ui::ShowMessageBox(this, QStringLiteral("Import From File"),
                       QStringLiteral("Added %1 Formats of %2 found.").arg(added).arg(found),
                       QMessageBox::Information);
    // Besides the rows this renews highestLocalId, which imported local formats may have raised.
    if (added > 0) Refresh();
}

void FormatsTab::NoticeThenRefresh(const QString& title) {
    if (!GetCurrentPod()) return;
    Ui::ShowMessageBox(this, title, kNotImplemented, QMessageBox::Information);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    Refresh();
}

void FormatsTab::on_pushButton_Refresh_clicked() {
    NoticeThenRefresh(QStringLiteral("Refresh"));
}

void FormatsTab::on_pushButton_Classify_clicked() {
    NoticeThenRefresh(QStringLiteral("Classify Files"));
}

void RegisterFormatsTab(ShellHooks& hooks) {
    hooks.subTabs[kFormatsTabID] = [](Domain** slot, VorletBrowser* window,
                                      ProgressControls* controls, DomainTab* parent) -> BrowserTab* {
        return new FormatsTab(slot, window, controls, parent);
    };
    hooks.podOpened.push_back([](DomainTab& domainTab, Pod&) {
        // The tab's position is not assumed: all are tried, and qobject_cast gives null for a tab
        // of another class or a null pointer.
        for (int position = 0; position < kSubTabKinds; ++position) {
            if (auto* tab = qobject_cast<FormatsTab*>(domainTab.SubTab(position)))
                tab->SelectFirstFileType();
        }
    });
    hooks.chooseFileType = [](Pod* pod, uint64_t* format) {
        ChooseFileTypeDlg dialog(pod, nullptr);
        // On Cancel *format is left as it was. After acceptance exactly one item is checked, so
        // the value is a real choice and not the 0 that means none.
        if (dialog.exec() != QDialog::Accepted) return false;
        if (format) *format = dialog.GetSelectedFormat();
        return true;
    };
}
