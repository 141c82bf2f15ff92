/*
 * Lets the user create or edit a drop zone: the file types it takes, the attributes and tags its
 * Vorlets get, and the import options. While the dialog is open the controls hold the answers:
 * type, attribute and file-system rows keep a packed type or a flag in UserRole, tag rows the
 * tag's id. The constructor builds the controls, fills in the rows and, for an existing zone, lets
 * LoadZone set them. done checks the answers before an accepted dialog closes, and ApplyToZone
 * reads the rows back into a FileImportDefinition.
 */
#include "import_export/drop_zones/CreateDropZoneDlg.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/common/CheckItems.h"
#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/Pod.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "import_export/file_import/FileSystemTags.h"

namespace {

const QString kTitle = QStringLiteral("Create Drop Zone");
const QString kNothingSelected = QStringLiteral("Nothing Selected");
const char kDateFormat[] = "yyyy-MM-ddThh:mm:ss";
// These two fill the format place of a packed type for the rows "Any with a Format" and "Any
// without a Format". A format whose id equalled either one would pack to the same value as that
// row.
constexpr uint16_t kAnyFormat = 0xFFFF;
constexpr uint16_t kNoFormat = 0xFFFE;
// The file-system tags' group of tag numbers.
constexpr uint32_t kFileSystemTagGroup = 0x80000;
// Flags the user cannot pick one by one; "Check All" still sets them.
constexpr uint32_t kFixedAttributes[] = {0x1, 0x10000, 0x2000000};

// One row of the file-system tag list: its caption and the bit it stands for in
// settings.fileSystemTags.
struct FileSystemTagItem {
    const char* text;
    uint16_t bit;
};
// "Parent Folder" reads before "Ancestor Folders" although its bit is the higher one.
const FileSystemTagItem kFileSystemTagItems[] = {
    {"File Name", FileSystemTags::Bits::FileName},
    {"Full Path", FileSystemTags::Bits::FullPath},
    {"Folders", FileSystemTags::Bits::Folders},
    {"Parent Folder", FileSystemTags::Bits::ParentFolder},
    {"Ancestor Folders", FileSystemTags::Bits::AncestorFolders},
    {"File Extension", FileSystemTags::Bits::FileExtension},
    {"Create DateTime", FileSystemTags::Bits::CreateDateTime},
    {"Modify DateTime", FileSystemTags::Bits::ModifyDateTime},
    {"Access DateTime", FileSystemTags::Bits::AccessDateTime},
    {"Import DateTime", FileSystemTags::Bits::ImportDateTime},
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The action is added to the owner widget as well as parented to it, because a widget with the
// ActionsContextMenu policy builds its right-click menu from its own list of actions.
QAction* NewAction(QWidget* owner, const char* name, const QString& text, const QString& tip) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(tip);
    owner->addAction(action);
    return action;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& text, const QString& tip, bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    box->setChecked(checked);
    return box;
}

std::unique_ptr<ValueList> RowList(uint64_t key, const QString& name, Value value) {
    auto list = std::make_unique<ValueList>(&key);
    list->SetName(name.toStdString());
    // A value the list refuses leaves it without one.
    list->AddUnique(std::make_unique<Value>(std::move(value)));
    return list;
}

}  // namespace

// The order of the steps matters: the Fill methods need the controls that BuildControls creates,
// and LoadZone only sets rows that already exist. A null zone means a new one, which keeps the
// defaults the controls start with. The pod may be null as well; the name lists then come from a
// fresh NameTables.
CreateDropZoneDlg::CreateDropZoneDlg(Pod* pod, DropZoneInfo* zone, QWidget* parent)
    : QDialog(parent), pod(pod), editMode(zone != nullptr), owner(parent) {
    BuildControls();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The dialog opens at half the free area of the screen under the mouse cursor, for instance
    // 960 x 520 on a screen with 1920 x 1040 free. The primary screen is used when the cursor is
    // on none, and without any screen the size is left to the layout.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        resize(qRound(area.width() / 2.0), qRound(area.height() / 2.0));
    }
    setWindowTitle(editMode ? QStringLiteral("Edit Drop Zone") : kTitle);
    FillTypes();
    FillAttributes();
    FillFileSystemTags();
    if (Hooks().makeTagDelegate) tagDelegate = Hooks().makeTagDelegate(owner, pod, 1, tableWidget_Tags);
    // The view does not take ownership of a delegate, so tagDelegate has to stay alive as long as
    // the table uses it. Without the hook, or when it returns nothing, the table keeps Qt's own
    // delegate.
    if (tagDelegate) tableWidget_Tags->setItemDelegate(tagDelegate.get());
    pushButton_AddTags->setEnabled(static_cast<bool>(Hooks().addTags));
    if (zone) LoadZone(zone->Name(), zone->Settings());
}

// Members are destroyed before the QWidget base deletes its child widgets, so the table would
// otherwise outlive its delegate for a moment.
CreateDropZoneDlg::~CreateDropZoneDlg() {
    // The table must drop the delegate before it goes.
    if (tableWidget_Tags) tableWidget_Tags->setItemDelegate(nullptr);
}

// Creates and connects the controls but leaves the type tree, the attribute tree and the two tag
// lists without rows. The option boxes get their defaults for a new zone here: everything on
// except ignoring duplicates.
void CreateDropZoneDlg::BuildControls() {
    setObjectName(QStringLiteral("CreateDropZoneDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* halves = new QHBoxLayout();
    layout->addLayout(halves, 1);

    auto* left = new QVBoxLayout();
    halves->addLayout(left, 1);
    lineEdit_DropZoneName = Named(new QLineEdit(this), "lineEdit_DropZoneName");
    AddFormRow(left, "label_2", QStringLiteral("Drop Zone Name*:"), lineEdit_DropZoneName,
               QStringLiteral("Specify a name for the Drop Zone (required)"));

    treeWidget_VorletTypes = Named(new QTreeWidget(this), "treeWidget_VorletTypes");
    treeWidget_VorletTypes->setColumnCount(1);
    treeWidget_VorletTypes->setHeaderLabel(QStringLiteral("Vorlet Type*"));
    treeWidget_VorletTypes->setToolTip(
        QStringLiteral("Vorlets will be created only from files that match the selected types.\nFile types are "
                       "determined by extensions associated on the 'Formats' tab"));
    left->addWidget(treeWidget_VorletTypes, 1);
    auto* label = Named(new QLabel(QStringLiteral("* Required Field"), this), "label",
                        QStringLiteral("At least one type must be specified."));
    left->addWidget(label);

    auto* optionsRow = new QHBoxLayout();
    auto* groupBox_options =
        Named(new QGroupBox(QStringLiteral("Options"), this), "groupBox_options");
    auto* grid = new QGridLayout(groupBox_options);
    checkBox_createFolders = NewCheckBox(groupBox_options, "checkBox_createFolders", QStringLiteral("Create New Folders"),
                                         QStringLiteral("Create any folders in an item's path that do not exist"), true);
    checkBox_addToFolder = NewCheckBox(groupBox_options, "checkBox_addToFolder", QStringLiteral("Add to Folder"),
                                       QStringLiteral("Add each item as a member of its parent folder"), true);
    checkBox_copyDataStream = NewCheckBox(groupBox_options, "checkBox_copyDataStream", QStringLiteral("Copy Data Stream"),
                                          QStringLiteral("Copy the data within a file's data stream"), true);
    checkBox_createSHA1 =
        NewCheckBox(groupBox_options, "checkBox_createSHA1", QStringLiteral("Create SHA1"),
                    QStringLiteral("Create a SHA1 (checksum) of the data within the data stream"), true);
    checkBox_ignoreDuplicates = NewCheckBox(
        groupBox_options, "checkBox_ignoreDuplicates", QStringLiteral("Ignore Duplicates"),
        QStringLiteral("If a data stream is not unique (SHA1 already found), then don't create the Vorlet"), false);
    grid->addWidget(checkBox_createFolders, 0, 0);
    grid->addWidget(checkBox_addToFolder, 1, 0);
    grid->addWidget(checkBox_copyDataStream, 2, 0);
    grid->addWidget(checkBox_createSHA1, 3, 0);
    grid->addWidget(checkBox_ignoreDuplicates, 4, 0);
    optionsRow->addWidget(groupBox_options);

    treeWidget_VorletAttributes = Named(new QTreeWidget(this), "treeWidget_VorletAttributes");
    treeWidget_VorletAttributes->setColumnCount(1);
    treeWidget_VorletAttributes->setHeaderLabel(QStringLiteral("Vorlet attributes to assign"));
    treeWidget_VorletAttributes->setToolTip(
        QStringLiteral("All Vorlets created from this drop zone will each be given the specified attributes"));
    treeWidget_VorletAttributes->setMaximumWidth(250);
    treeWidget_VorletAttributes->setContextMenuPolicy(Qt::ActionsContextMenu);
    actionCheckAllAttribs =
        NewAction(treeWidget_VorletAttributes, "actionCheckAllAttribs", QStringLiteral("Check All"),
                  QStringLiteral("Check all checkboxes in the Vorlet Attributes control"));
    actionUncheckAllAttribs =
        NewAction(treeWidget_VorletAttributes, "actionUncheckAllAttribs", QStringLiteral("Uncheck All"),
                  QStringLiteral("Uncheck all checkboxes in the Vorlet Attributes control"));
    optionsRow->addWidget(treeWidget_VorletAttributes, 1);
    left->addLayout(optionsRow, 1);

    auto* filterRow = new QHBoxLayout();
    checkBox_Filter = NewCheckBox(this, "checkBox_Filter", QStringLiteral("Filter   WHERE:"),
                                  QStringLiteral("Filter files dropped on the drop zone  based on specified criteria"),
                                  false);
    lineEdit_FilterValue = Named(new QLineEdit(this), "lineEdit_FilterValue",
                                 QStringLiteral("Filter items based on this value"));
    lineEdit_FilterValue->setMinimumWidth(200);
    pushButton_EditFilter =
        Named(new QPushButton(QStringLiteral("Edit Filter"), this), "pushButton_EditFilter",
              QStringLiteral("Edit the WHERE clause for the filter"));
    // The editor belongs to a folder above this one; without it there is nothing to open.
    pushButton_EditFilter->setEnabled(static_cast<bool>(Hooks().editFilter));
    filterRow->addWidget(checkBox_Filter);
    filterRow->addWidget(lineEdit_FilterValue, 1);
    filterRow->addWidget(pushButton_EditFilter);
    left->addLayout(filterRow);

    auto* right = new QVBoxLayout();
    halves->addLayout(right, 1);
    auto* label_3 = Named(
        new QLabel(QStringLiteral("File system tags to automatically attach:"), this), "label_3");
    right->addWidget(label_3);
    listWidget_FSTags =
        Named(new QListWidget(this), "listWidget_FSTags",
              QStringLiteral("File system metadata that will be attached automatically as tags"));
    right->addWidget(listWidget_FSTags, 1);
    auto* label_4 =
        Named(new QLabel(QStringLiteral("Other tags to automatically attach:"), this), "label_4");
    right->addWidget(label_4);
    // Column 0 holds the tag's name and, in UserRole, its id; column 1 holds the value.
    // AddTagRows, TagRowsRead, RowType and ApplyToDefinition rely on these column numbers.
    tableWidget_Tags =
        Named(new QTableWidget(0, 2, this), "tableWidget_Tags",
              QStringLiteral("Every new Vorlet will have these tags automatically attached"));
    tableWidget_Tags->setHorizontalHeaderLabels({QStringLiteral("Tag Name"), QStringLiteral("Tag Value")});
    tableWidget_Tags->horizontalHeader()->setDefaultSectionSize(180);
    tableWidget_Tags->horizontalHeader()->setStretchLastSection(true);
    tableWidget_Tags->verticalHeader()->setVisible(false);
    tableWidget_Tags->verticalHeader()->setDefaultSectionSize(20);
    tableWidget_Tags->setContextMenuPolicy(Qt::ActionsContextMenu);
    actionClone_Tags = NewAction(tableWidget_Tags, "actionClone_Tags", QStringLiteral("Clone"),
                                 QStringLiteral("Clone selected tags"));
    actionDelete_Tags = NewAction(tableWidget_Tags, "actionDelete_Tags", QStringLiteral("Delete"),
                                  QStringLiteral("Delete selected tags"));
    right->addWidget(tableWidget_Tags, 1);
    pushButton_AddTags =
        Named(new QPushButton(QStringLiteral("Add Tags..."), this), "pushButton_AddTags",
              QStringLiteral("Add new tags to the list of tags to be attached"));
    right->addWidget(pushButton_AddTags, 0, Qt::AlignLeft);
    right->addLayout(MakeOkCancelRow(this, true));

    // The slots are connected by hand. Several of them also follow Qt's on_<object>_<signal>
    // naming, so a call to QMetaObject::connectSlotsByName on top of this would make them run
    // twice per click.
    connect(actionCheckAllAttribs, &QAction::triggered, this, &CreateDropZoneDlg::on_actionCheckAllAttribs_triggered);
    connect(actionUncheckAllAttribs, &QAction::triggered, this,
            &CreateDropZoneDlg::on_actionUncheckAllAttribs_triggered);
    connect(pushButton_AddTags, &QPushButton::clicked, this, &CreateDropZoneDlg::on_pushButton_AddTags_clicked);
    connect(actionDelete_Tags, &QAction::triggered, this, &CreateDropZoneDlg::on_actionDelete_Tags_triggered);
    connect(actionClone_Tags, &QAction::triggered, this, &CreateDropZoneDlg::on_actionClone_Tags_triggered);
    connect(checkBox_Filter, &QCheckBox::stateChanged, this, &CreateDropZoneDlg::OnFilterStateChanged);
    connect(lineEdit_FilterValue, &QLineEdit::textChanged, this, &CreateDropZoneDlg::on_actionFilterTextChanged);
    connect(pushButton_EditFilter, &QPushButton::clicked, this, &CreateDropZoneDlg::OnEditFilterBtnClicked);
}

// Builds a tree of three levels: the File type, its categories, and under each category the two
// "Any" rows followed by its formats. Each row carries its packed TypeInfo, with zeros below its
// own level: the row of category 3 holds {File, 3, 0, 0}, and format 12 under it {File, 3, 12, 0}.
// LoadZone and ApplyToDefinition unpack these values, so both depend on this layout.
void CreateDropZoneDlg::FillTypes() {
    // Must be declared before names, which may refer to it for the rest of the method.
    const NameTables fresh;
    const NameTables& names = pod ? pod->Names() : fresh;
    NameList types;
    names.ListTypes(types);
    for (const NameEntry& type : types) {
        if (type.code != VorletTypes::File) continue;
        QTreeWidgetItem* fileItem = NewCheckItem(Q(type.name), PackTypeInfo({VorletTypes::File, 0, 0, 0}));
        treeWidget_VorletTypes->addTopLevelItem(fileItem);
        NameList categories;
        names.ListSubtypes(VorletTypes::File, categories);
        for (const NameEntry& entry : categories) {
            const auto category = static_cast<uint16_t>(entry.code);
            QTreeWidgetItem* item = NewCheckItem(Q(entry.name), PackTypeInfo({VorletTypes::File, category, 0, 0}));
            fileItem->addChild(item);
            item->addChild(NewCheckItem(QStringLiteral("Any with a Format"),
                                        PackTypeInfo({VorletTypes::File, category, kAnyFormat, 0})));
            item->addChild(NewCheckItem(QStringLiteral("Any without a Format"),
                                        PackTypeInfo({VorletTypes::File, category, kNoFormat, 0})));
            // Formats are read from the pod, so without one a category offers just its two "Any"
            // rows.
            if (!pod) continue;
            for (uint8_t formatClass : {uint8_t{0}, uint8_t{1}}) {
                std::vector<FormatRecord> records;
                pod->GetFormats(formatClass, category, records);
                // Sorting brings records with the same id together, which the check for repeats
                // below needs. A stable sort also keeps their order as read, so the first record
                // read for an id supplies the description shown.
                std::stable_sort(records.begin(), records.end(),
                                 [](const FormatRecord& a, const FormatRecord& b) { return a.formatId < b.formatId; });
                // A format with several extensions is several records with one id: list it once.
                uint16_t previous = 0;
                for (const FormatRecord& record : records) {
                    // Ids 5, 5, 7 give two rows, 5 and 7. As previous starts at 0, a record with
                    // id 0 gets no row; its packed value would be the same as the category's own.
                    if (record.formatId == previous) continue;
                    previous = record.formatId;
                    item->addChild(NewCheckItem(Q(record.Description()),
                                                PackTypeInfo({VorletTypes::File, category, record.formatId, 0})));
                }
            }
        }
        fileItem->setExpanded(true);
        break;
    }
}

void CreateDropZoneDlg::FillAttributes() {
    const NameTables fresh;
    NameList attributes;
    (pod ? pod->Names() : fresh).ListAttributes(attributes);
    for (const NameEntry& entry : attributes) {
        // Stored as quint32, which LoadZone and ApplyToDefinition read back with toUInt to test
        // and combine the bits.
        const auto flag = static_cast<quint32>(entry.code);
        QTreeWidgetItem* item = NewCheckItem(Q(entry.name), QVariant::fromValue(flag));
        if (std::find(std::begin(kFixedAttributes), std::end(kFixedAttributes), flag) != std::end(kFixedAttributes)) {
            // Disabling stops the user's clicks but not setCheckState, so LoadZone can still tick
            // such a row, and ApplyToDefinition saves it like the others.
            item->setDisabled(true);
        }
        treeWidget_VorletAttributes->addTopLevelItem(item);
    }
}

void CreateDropZoneDlg::FillFileSystemTags() {
    for (const FileSystemTagItem& entry : kFileSystemTagItems) {
        auto* item = new QListWidgetItem(QLatin1String(entry.text), listWidget_FSTags);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A new zone starts with every file-system tag on. LoadZone later sets each row on or off
        // from the stored bits.
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<quint16>(entry.bit)));
    }
}

// Expects freshly filled controls. Type and attribute rows are only ticked, never cleared, and
// tags are added below the rows already there, so a second call would mix two zones. The
// file-system tags and the option boxes are set both ways.
void CreateDropZoneDlg::LoadZone(const QString& zoneName, const FileImportDefinition& settings) {
    lineEdit_DropZoneName->setText(zoneName);
    for (const TypeInfo& b : settings.types) {
        // Each stored type is compared with the whole tree, since one type can affect up to three
        // levels: its own row is ticked and the rows above it are partly ticked.
        for (QTreeWidgetItemIterator it(treeWidget_VorletTypes); *it; ++it) {
            QTreeWidgetItem* item = *it;
            const TypeInfo d = UnpackTypeInfo(item->data(0, Qt::UserRole).toULongLong());
            const bool same = d.type == b.type && d.subtype == b.subtype && d.third == b.third;
            // Subtype 0 marks the row of the type itself, the root of the tree.
            const bool bareType = d.type == b.type && d.subtype == 0;
            // A stored format, say {File, 3, 12}, ticks the row of format 12 and partly ticks
            // category 3 and the File row. The two "Any" choices take this path too, as their
            // format place is not 0.
            if (b.third != 0) {
                if (same) {
                    item->setCheckState(0, Qt::Checked);
                } else if (d.third == 0 && d.type == b.type && d.subtype == b.subtype) {
                    // Partly ticked just shows that something below is chosen. CheckedTypeCount
                    // and ApplyToDefinition look for Qt::Checked alone, so such a row is neither
                    // counted nor saved.
                    item->setCheckState(0, Qt::PartiallyChecked);
                } else if (bareType) {
                    item->setCheckState(0, Qt::PartiallyChecked);
                }
            } else if (b.subtype != 0) {
                // A stored category, say {File, 3, 0}, ticks its own row and partly ticks the File
                // row. The formats below it differ in the third number and are left as they are.
                if (same) {
                    item->setCheckState(0, Qt::Checked);
                } else if (bareType) {
                    item->setCheckState(0, Qt::PartiallyChecked);
                }
            } else if (bareType) {
                item->setCheckState(0, Qt::Checked);
            }
        }
    }
    for (int i = 0; i < treeWidget_VorletAttributes->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget_VorletAttributes->topLevelItem(i);
        // A shared bit is enough to tick the row, and a flag of 0 never matches.
        if (settings.attributes & item->data(0, Qt::UserRole).toUInt()) item->setCheckState(0, Qt::Checked);
    }
    for (int i = 0; i < listWidget_FSTags->count(); ++i) {
        QListWidgetItem* item = listWidget_FSTags->item(i);
        const bool on = settings.fileSystemTags & item->data(Qt::UserRole).toUInt();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    for (const auto& list : settings.tags) {
        if (list) AddTagRows(*list);
    }
    checkBox_ignoreDuplicates->setChecked(settings.ignoreDuplicates != 0);
    checkBox_createFolders->setChecked(settings.createNewFolders != 0);
    checkBox_addToFolder->setChecked(settings.addToFolder != 0);
    checkBox_copyDataStream->setChecked(settings.copyDataStream != 0);
    checkBox_createSHA1->setChecked(settings.createSha1 != 0);
}

// Adds one row for each value, so a tag with three values takes three rows with the same name and
// id, and a list without values adds nothing. New rows go to the end, which leaves the numbers of
// existing rows unchanged.
void CreateDropZoneDlg::AddTagRows(const ValueList& list) {
    for (const auto& value : list.values) {
        const int row = tableWidget_Tags->rowCount();
        tableWidget_Tags->insertRow(row);
        auto* nameItem = new QTableWidgetItem(Q(list.name));
        // The id travels with the row because ApplyToDefinition needs it as the list's key, and
        // RowType reads the value's type out of it.
        nameItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(list.id)));
        tableWidget_Tags->setItem(row, 0, nameItem);
        auto* valueItem = new QTableWidgetItem();
        // A null value still gets a row, with an empty value cell.
        if (value) Ui::SetHeldValueCell(valueItem, *value);
        tableWidget_Tags->setItem(row, 1, valueItem);
    }
}

// Counts fully ticked rows at all levels: a category ticked together with two of its formats makes
// 3. ApplyToDefinition stores one type for each of the same rows, so this is the number to hold
// against the storage limit.
int CreateDropZoneDlg::CheckedTypeCount() const {
    int checked = 0;
    for (QTreeWidgetItemIterator it(treeWidget_VorletTypes); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) ++checked;
    }
    return checked;
}

// QDialog sends accept and reject through done, so the checks sit here and run for an accepted
// result only; cancelling is never held up. Returning without calling QDialog::done keeps the
// dialog open with the user's input intact.
void CreateDropZoneDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (lineEdit_DropZoneName->text().isEmpty()) {
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("No Drop Zone Name is specified."), QMessageBox::Information);
            lineEdit_DropZoneName->setFocus();
            return;
        }
        const int checked = CheckedTypeCount();
        if (checked == 0) {
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("No Vorlet Type is selected."), QMessageBox::Information);
            return;
        }
        // The stored form has room for this many types; more would be lost or refused later.
        if (static_cast<size_t>(checked) > FileImportDefinition::kMaxStoredTypes) {
            // The number in this text is written out, so it has to be changed together with
            // kMaxStoredTypes.
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("At most 10 types can be chosen for one drop zone."),
                               QMessageBox::Information);
            return;
        }
        if (!TagRowsRead()) return;
    }
    QDialog::done(result);
}

// Reads each tag value the way ApplyToDefinition will, with the same cell and type, and throws the
// result away. It stops at the first value that is refused, shows why and moves to that cell so
// the user can correct it.
bool CreateDropZoneDlg::TagRowsRead() {
    for (int row = 0; row < tableWidget_Tags->rowCount(); ++row) {
        const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
        // A row without a name cell has no tag id; ApplyToDefinition passes over it as well.
        if (!nameItem) continue;
        Value value;
        QString refusal;
        if (!Ui::CellValue(tableWidget_Tags->item(row, 1), RowType(row), &value, &refusal)) {
            Ui::ShowTypedValueRefusal(this, kTitle, refusal);
            tableWidget_Tags->setCurrentCell(row, 1);
            return false;
        }
    }
    return true;
}

DataType CreateDropZoneDlg::RowType(int row) const {
    const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
    // The value's type sits in bits 32 to 39 of the tag id. The shift binds tighter than the mask:
    // 0x0000000500080001 >> 32 is 5, and 5 & 0xFF gives type 5. A row without a name cell gives
    // type 0.
    return static_cast<DataType>((nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0) >> 32 & 0xFF);
}

QString CreateDropZoneDlg::ZoneName() const { return lineEdit_DropZoneName->text(); }

// Makes a new zone and hands its ownership to the caller. Nothing is checked at this point; the
// checks are in done, which runs when the dialog is closed.
std::unique_ptr<DropZoneInfo> CreateDropZoneDlg::ApplyToZone() {
    auto zone = std::make_unique<DropZoneInfo>(ZoneName());
    ApplyToDefinition(zone->Settings());
    return zone;
}

// Changes the caller's zone in place and returns the same object. Beyond the name, just the
// settings that ApplyToDefinition writes are replaced.
DropZoneInfo& CreateDropZoneDlg::ApplyToZone(DropZoneInfo& zone) {
    zone.SetName(ZoneName());
    ApplyToDefinition(zone.Settings());
    return zone;
}

// The counterpart of LoadZone. Lists are cleared and flags set to zero before the rows are read,
// so unticked or deleted entries disappear from an edited zone, and applying twice gives the same
// result as once.
void CreateDropZoneDlg::ApplyToDefinition(FileImportDefinition& settings) const {
    settings.types.clear();
    for (QTreeWidgetItemIterator it(treeWidget_VorletTypes); *it; ++it) {
        // Partly ticked parents are left out on purpose of the comparison: storing the File row
        // because one format is chosen would widen the zone to all files.
        if ((*it)->checkState(0) == Qt::Checked) {
            settings.types.push_back(UnpackTypeInfo((*it)->data(0, Qt::UserRole).toULongLong()));
        }
    }
    settings.attributes = 0;
    for (int i = 0; i < treeWidget_VorletAttributes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget_VorletAttributes->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) settings.attributes |= item->data(0, Qt::UserRole).toUInt();
    }
    settings.fileSystemTags = 0;
    for (int i = 0; i < listWidget_FSTags->count(); ++i) {
        const QListWidgetItem* item = listWidget_FSTags->item(i);
        if (item->checkState() == Qt::Checked) {
            // The OR is computed in a wider type and cast back. Each row's data was stored from a
            // 16-bit value, so the cast loses no bits.
            settings.fileSystemTags = static_cast<uint16_t>(settings.fileSystemTags | item->data(Qt::UserRole).toUInt());
        }
    }
    settings.tags.clear();
    for (int row = 0; row < tableWidget_Tags->rowCount(); ++row) {
        const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
        if (!nameItem) continue;
        // OK has read every row; a row that does not read (a zone applied without OK) leaves
        // its tag without a value rather than store one that was not typed.
        Value value;
        QString refusal;
        if (!Ui::CellValue(tableWidget_Tags->item(row, 1), RowType(row), &value, &refusal)) {
            const uint64_t key = nameItem->data(Qt::UserRole).toULongLong();
            auto list = std::make_unique<ValueList>(&key);
            list->SetName(nameItem->text().toStdString());
            settings.tags.push_back(std::move(list));
            continue;
        }
        // Every row becomes a list of its own. A tag that AddTagRows spread over three rows is
        // stored as three lists with the same key and one value each.
        settings.tags.push_back(
            RowList(nameItem->data(Qt::UserRole).toULongLong(), nameItem->text(), std::move(value)));
    }
    settings.ignoreDuplicates = checkBox_ignoreDuplicates->isChecked() ? 1 : 0;
    settings.createNewFolders = checkBox_createFolders->isChecked() ? 1 : 0;
    settings.addToFolder = checkBox_addToFolder->isChecked() ? 1 : 0;
    settings.copyDataStream = checkBox_copyDataStream->isChecked() ? 1 : 0;
    settings.createSha1 = checkBox_createSHA1->isChecked() ? 1 : 0;
}

void CreateDropZoneDlg::on_actionCheckAllAttribs_triggered() {
    for (int i = 0; i < treeWidget_VorletAttributes->topLevelItemCount(); ++i) {
        treeWidget_VorletAttributes->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
}

// Clears the disabled rows too, although the user cannot click those one by one.
void CreateDropZoneDlg::on_actionUncheckAllAttribs_triggered() {
    for (int i = 0; i < treeWidget_VorletAttributes->topLevelItemCount(); ++i) {
        treeWidget_VorletAttributes->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
}

void CreateDropZoneDlg::on_pushButton_AddTags_clicked() {
    // The button is disabled without the hook, but calling an empty std::function would throw, so
    // the slot checks for itself.
    if (!Hooks().addTags) return;
    std::vector<std::unique_ptr<ValueList>> lists;
    Hooks().addTags(pod, &lists);
    // Whatever the hook put in the list is added below the existing rows. Null entries are passed
    // over, and an empty result leaves the table unchanged.
    for (const auto& list : lists) {
        if (list) AddTagRows(*list);
    }
}

// selectedItems returns cells, not rows, so a row selected across both columns turns up twice and
// is kept once. The rows come in the order of that list, not sorted, and a caller that depends on
// their order must sort them itself.
QList<int> CreateDropZoneDlg::SelectedTagRows() const {
    QList<int> rows;
    for (const QTableWidgetItem* item : tableWidget_Tags->selectedItems()) {
        if (!rows.contains(item->row())) rows.push_back(item->row());
    }
    return rows;
}

void CreateDropZoneDlg::on_actionDelete_Tags_triggered() {
    QList<int> rows = SelectedTagRows();
    if (rows.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Delete Tags"), kNothingSelected, QMessageBox::Information);
        return;
    }
    // Highest first, so the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) tableWidget_Tags->removeRow(row);
}

// Asks for a new value for each selected tag in turn, starting from the text of the old one. The
// copies are added at the end of the table, so the row numbers collected at the start stay right
// throughout the loop.
void CreateDropZoneDlg::on_actionClone_Tags_triggered() {
    const QList<int> rows = SelectedTagRows();
    if (rows.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Clone Tags"), kNothingSelected, QMessageBox::Information);
        return;
    }
    for (int row : rows) {
        const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
        const QTableWidgetItem* valueItem = tableWidget_Tags->item(row, 1);
        if (!nameItem) continue;
        GetStringDlg prompt(QStringLiteral("Clone Tag"), QStringLiteral("Value:"),
                            valueItem ? valueItem->text() : QString(), nullptr);
        // Cancelling the prompt skips this tag alone; the remaining selected tags are still asked
        // for.
        if (prompt.exec() != QDialog::Accepted) continue;
        Value value;
        // The typed text is read as the type of the original row, because the copy keeps the same
        // tag id. Text that does not read adds no row.
        if (!Ui::ReadTypedValue(this, QStringLiteral("Clone Tag"), prompt.GetString(), RowType(row), &value))
            continue;
        const std::unique_ptr<ValueList> list =
            RowList(nameItem->data(Qt::UserRole).toULongLong(), nameItem->text(), std::move(value));
        AddTagRows(*list);
    }
}

void CreateDropZoneDlg::OnFilterStateChanged(int state) {
    if (state == Qt::Checked) {
        Ui::ShowMessageBox(this, QStringLiteral("Filter"), QStringLiteral("The filter feature has not been fully implemented."),
                           QMessageBox::Information);
    }
}

// Runs on each change of the text, so filter follows what is typed, keystroke by keystroke,
// without waiting for OK.
void CreateDropZoneDlg::on_actionFilterTextChanged(const QString& text) {
    filter.SetLiteralFromText(text.toStdString(), kDateFormat);
}

void CreateDropZoneDlg::OnEditFilterBtnClicked() {
    std::vector<ColumnRecord> fileTags;
    // The editor is offered the definitions read for the file-system tag group; without a pod it
    // gets an empty list.
    if (pod) pod->GetTagDefinitions(true, fileTags, kFileSystemTagGroup);
    const auto& edit = Hooks().editFilter;
    // When the editor returns false the method ends here and the filter text stays as it was.
    if (!edit || !edit(this, &filter, pod, fileTags, QLatin1String(kDateFormat))) return;
    std::string where;
    filter.ToWhereText(where, false);
    // setText emits textChanged, which would run on_actionFilterTextChanged and replace the filter
    // just edited with one read back from its own text as a literal. The blocker holds the signal
    // back until the method ends.
    const QSignalBlocker quiet(lineEdit_FilterValue);
    lineEdit_FilterValue->setText(Q(where));
}
