/*
 * Lets the user browse a list of objects and see each one's details, tags and content. The combo
 * box, slider and buttons all lead to on_comboBox_VorletName_activated, which loads the chosen
 * object into current and then has ShowVorletDetails fill the fields and the tag tree and
 * ShowContent pick text, picture or hex dump. Each tag row carries its ordinal, tag ID and a copy
 * of its value, and tag removal and searches work from those instead of the displayed text.
 * Searches end in ShowFound, which filters the IDs and opens a results list. The combo index and
 * position count from 0, the slider from 1.
 */
#include "ui/queries/results/VorletPropertiesDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "app/common/WaitCursor.h"
#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/StreamStats.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/ResultsListDlg.h"
#include "ui/queries/results/ResultsListModel.h"
#include "ui/queries/results/VorletContent.h"


namespace {

constexpr uint32_t kNameTag = 0x60001;

// These subtypes are decoded and shown as text by ShowContentFrom.
bool IsTextSubtype(uint16_t subtype) {
    using namespace FileSubtypes;
    return subtype == Document || subtype == Script || subtype == StructuredData || subtype == Text;
}

// Subtypes with a view besides the hex dump. The answer also decides whether the hexadecimal
// button is enabled, since other content has no second view to switch to.
bool HasOwnForm(uint16_t subtype) {
    return IsTextSubtype(subtype) || subtype == FileSubtypes::Image;
}

// %L1 adds the digit grouping of the default locale, so 1234567 reads 1,234,567 in an English one.
QString Count(uint64_t n) {
    return QStringLiteral("%L1").arg(static_cast<qulonglong>(n));
}

}  // namespace

// group is copied, since ShowFound may sort it in place. rows may be null, which leaves the dialog
// with a count of 0 and an empty combo box.
VorletPropertiesDlg::VorletPropertiesDlg(Domain** currentDomainSlot, QWidget* owner, std::vector<VorletRecord>* rows,
                                         const std::vector<VorletID>& group, QWidget* parent)
    : QDialog(parent), domainSlot(currentDomainSlot), owner(owner), rows(rows), group(group) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // Opens on the screen under the mouse pointer, or on the primary one if the pointer is on
    // none, at three quarters of the usable area: 1920 x 1040 gives 1440 x 780.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()) ? QGuiApplication::screenAt(QCursor::pos())
                                                                     : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(qRound(available.width() * 0.75), qRound(available.height() * 0.75));
    }
    // A null slot and an empty slot both end in a null pod, which the methods below test for. The
    // pod is taken from the slot once here and not looked up again at each use.
    Domain* domain = domainSlot ? *domainSlot : nullptr;
    pod = domain ? domain->GetPod() : nullptr;
    // Connected by hand because this slot's name does not follow the button's object name, so
    // connectSlotsByName cannot pair them. The two tree slots below do not follow the
    // on_name_signal pattern either.
    connect(pushButton_MoreLess, &QPushButton::clicked, this, &VorletPropertiesDlg::on_actionMoreLess_clicked);
    connect(treeWidget_Tags, &QTreeWidget::itemDoubleClicked, this, &VorletPropertiesDlg::OnTagsItemDoubleClicked);
    connect(treeWidget_Tags, &QTreeWidget::itemSelectionChanged, this,
            &VorletPropertiesDlg::onTagsItemSelectionChanged);
    // Needs the object names given in BuildForm, and must run before the slider is set up below so
    // that its changes reach on_itemSlider_valueChanged.
    QMetaObject::connectSlotsByName(this);

    const size_t n = rows ? rows->size() : 0;
    // Shows the number of rows handed in, while objectCount counts the combo entries made from
    // them. Without a pod, 5 rows show 5 here and objectCount gains nothing.
    lineEdit_Count->setText(QString::number(n));
    if (rows && pod) {
        for (const VorletRecord& row : *rows) {
            // A row without a name still gets an entry, so combo index, position and slider value
            // stay in step. The ID travels as item data, which is what later loads the object.
            std::unique_ptr<Value> name = pod->GetTagValue(row.id, kNameTag);
            const QString text = name ? QString::fromStdString(name->ToText(nullptr)) : QStringLiteral("<No Name>");
            comboBox_VorletName->addItem(text, QVariant::fromValue<qulonglong>(row.id));
            ++objectCount;
        }
    }
    // Must come before the first object is shown: ShowVorletDetails only ticks or clears the
    // attribute items that already exist.
    FillAttributes();
    pushButton_RemoveTag->setEnabled(false);
    groupBox_Content->setVisible(true);
    groupBox_Content->setEnabled(true);
    treeWidget_Tags->addAction(actionFind_Vorlets);
    treeWidget_Tags->addAction(actionFind_All_Vorlets);
    // Makes the tree offer the actions added to it as its context menu, with no menu code of its
    // own.
    treeWidget_Tags->setContextMenuPolicy(Qt::ActionsContextMenu);
    // objectCount must be final here, because lifting the minimum moves the slider from its
    // default 0 to 1 and so runs the slot that checks against it. The maximum is kept at 1 or
    // more, and with no objects the slot refuses that 1.
    itemSlider->setMinimum(1);
    itemSlider->setMaximum(std::max(1, objectCount));
    itemSlider->setSingleStep(1);
    if (objectCount > 0) {
        comboBox_VorletName->setCurrentIndex(0);
        // The slider starts at its minimum without a change signal: show the first row.
        on_itemSlider_valueChanged(1);
    }
    comboBox_VorletName->setFocus();
}

VorletPropertiesDlg::~VorletPropertiesDlg() = default;

// Creates the widgets and layouts without loading any data. The object names are part of the
// behaviour: connectSlotsByName finds the widgets by them, so renaming one silently cuts off its
// slot. Parents and layouts own what is made here, so nothing is deleted by hand.
void VorletPropertiesDlg::BuildForm() {
    setObjectName(QStringLiteral("VorletPropertiesDlg"));
    setWindowTitle(QStringLiteral("Vorlet Properties"));
    auto* layout = new QVBoxLayout(this);
    // Answers the widget it was given, so a label can be named and added to a layout in one
    // expression. Without a tip the tooltip is left unset.
    auto named = [](QWidget* w, const char* name, const char* tip = nullptr) {
        w->setObjectName(QString::fromUtf8(name));
        if (tip) w->setToolTip(QString::fromUtf8(tip));
        return w;
    };

    auto* top = new QHBoxLayout;
    const char* countTip = "Number of Vorlets for which properties will be displayed";
    top->addWidget(named(new QLabel(QStringLiteral("Vorlet Count:  "), this), "label_count", countTip));
    lineEdit_Count = new QLineEdit(this);
    named(lineEdit_Count, "lineEdit_Count", countTip);
    lineEdit_Count->setReadOnly(true);
    lineEdit_Count->setFixedWidth(55);
    top->addWidget(lineEdit_Count);
    comboBox_VorletName = new QComboBox(this);
    named(comboBox_VorletName, "comboBox_VorletName", "Currently selected Vorlet for which the properties apply.");
    comboBox_VorletName->setMinimumSize(300, 30);
    comboBox_VorletName->setMaximumWidth(1000);
    top->addWidget(comboBox_VorletName);
    top->addWidget(named(new QLabel(this), "label_spaces"));
    pushButton_Back = new QPushButton(QStringLiteral("<"), this);
    named(pushButton_Back, "pushButton_Back", "Move to the previous Vorlet.");
    pushButton_Back->setFixedWidth(30);
    top->addWidget(pushButton_Back);
    itemSlider = new QSlider(Qt::Horizontal, this);
    named(itemSlider, "itemSlider", "Rapidly move to next or previous");
    top->addWidget(itemSlider);
    label_item = new QLabel(this);
    named(label_item, "label_item");
    top->addWidget(label_item);
    pushButton_Next = new QPushButton(QStringLiteral(">"), this);
    named(pushButton_Next, "pushButton_Next", "Move to the next Vorlet.");
    pushButton_Next->setFixedWidth(30);
    top->addWidget(pushButton_Next);
    top->addStretch(1);
    pushButton_Children = new QPushButton(QStringLiteral("Children..."), this);
    named(pushButton_Children, "pushButton_Children",
          "If the Vorlet type is a SET, then information about its members and their decendents");
    top->addWidget(pushButton_Children);
    pushButton_DataStreamStats = new QPushButton(QStringLiteral("Stream Stats..."), this);
    named(pushButton_DataStreamStats, "pushButton_DataStreamStats",
          "More information about the Vorlet's data stream.");
    top->addWidget(pushButton_DataStreamStats);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* splitter_description = new QSplitter(Qt::Horizontal, this);
    splitter_description->setObjectName(QStringLiteral("splitter_description"));
    auto* groupBox_2 = new QGroupBox(splitter_description);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* details = new QVBoxLayout(groupBox_2);
    auto* form = new QFormLayout;
    // Adds one label and field line to the form and gives both the same tooltip. The pointers are
    // taken by reference, so a call can fill a member or one of the locals below; the locals are
    // for labels that do not change later.
    auto pair = [&](QLabel*& label, QLineEdit*& field, const char* labelName, const char* text,
                    const char* fieldName, const char* tip) {
        label = new QLabel(QString::fromUtf8(text), groupBox_2);
        named(label, labelName, tip);
        field = new QLineEdit(groupBox_2);
        named(field, fieldName, tip);
        form->addRow(label, field);
    };
    QLabel* idLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QLabel* classLabel = nullptr;
    QLabel* typeLabel = nullptr;
    pair(idLabel, idLineEdit, "idLabel", "ID:", "idLineEdit", "Unique ID of this Vorlet");
    idLineEdit->setMinimumWidth(180);
    pair(sizeLabel, sizeInBytesLineEdit, "sizeLabel", "Blocks (bytes):", "sizeInBytesLineEdit",
         "Number of blocks occupied by this Vorlet's data stream");
    sizeInBytesLineEdit->setMinimumWidth(120);
    pair(classLabel, vorletClassLineEdit, "vorletClassLabel", "Vorlet Class:", "vorletClassLineEdit",
         "Private, Public, Semi-Private, or System");
    vorletClassLineEdit->setReadOnly(true);
    pair(typeLabel, vorletTypeLineEdit, "vorletTypeLabel", "Vorlet Type:", "vorletTypeLineEdit",
         "The type of Vorlet being displayed");
    vorletTypeLineEdit->setReadOnly(true);
    // "rowA" and "rowB" are placeholders: ShowVorletDetails gives both lines a caption that suits
    // the object's type, or hides them.
    pair(rowALabel, rowALineEdit, "rowALabel", "rowA", "rowALineEdit", "Information dependent upon the Vorlet type");
    pair(rowBLabel, rowBLineEdit, "rowBLabel", "rowB", "rowBLineEdit", "Information dependent upon the Vorlet type");
    details->addLayout(form);
    treeWidget_VorletAttributes = new QTreeWidget(groupBox_2);
    named(treeWidget_VorletAttributes, "treeWidget_VorletAttributes", "Special attributes assigned to this Vorlet");
    treeWidget_VorletAttributes->setHeaderLabels({QStringLiteral("Attributes")});
    details->addWidget(treeWidget_VorletAttributes, 1);

    // The splitters are nested: details sit on the left, and this one holds tags and content on
    // the right. A widget made with a splitter as its parent becomes a pane of it, so no addWidget
    // call is needed.
    auto* splitter_content = new QSplitter(Qt::Horizontal, splitter_description);
    splitter_content->setObjectName(QStringLiteral("splitter_content"));
    auto* groupBox_tags = new QGroupBox(QStringLiteral("Tags:"), splitter_content);
    groupBox_tags->setObjectName(QStringLiteral("groupBox_tags"));
    auto* tags = new QVBoxLayout(groupBox_tags);
    treeWidget_Tags = new QTreeWidget(groupBox_tags);
    named(treeWidget_Tags, "treeWidget_Tags", "Tags (Key/Value Pairs) attached to this Vorlet.");
    treeWidget_Tags->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    treeWidget_Tags->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    treeWidget_Tags->setMinimumWidth(300);
    treeWidget_Tags->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // FillTagsTree switches sorting off while it adds rows and back on afterwards.
    treeWidget_Tags->setSortingEnabled(true);
    treeWidget_Tags->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column widths are worked out from a limited number of rows, which keeps a long tag list from
    // being measured in full.
    treeWidget_Tags->header()->setResizeContentsPrecision(100);
    treeWidget_Tags->header()->setStretchLastSection(true);
    tags->addWidget(treeWidget_Tags, 1);
    auto* tagButtons = new QHBoxLayout;
    pushButton_AddTags = new QPushButton(QStringLiteral("Add..."), groupBox_tags);
    named(pushButton_AddTags, "pushButton_AddTags", "Add a new tag to this Vorlet");
    pushButton_AddTags->setMinimumSize(65, 35);
    // Decided once, when the form is built: without an addTags hook the button stays grey. The
    // click slot tests the hook again before calling it.
    pushButton_AddTags->setEnabled(static_cast<bool>(Hooks().addTags));
    tagButtons->addWidget(pushButton_AddTags);
    pushButton_RemoveTag = new QPushButton(QStringLiteral("Remove"), groupBox_tags);
    named(pushButton_RemoveTag, "pushButton_RemoveTag", "Remove selected tags from this Vorlet ");
    pushButton_RemoveTag->setMinimumSize(90, 35);
    tagButtons->addWidget(pushButton_RemoveTag);
    tagButtons->addStretch(1);
    tagButtons->addWidget(named(new QLabel(QStringLiteral("Total Tags:"), groupBox_tags), "labelTagCount"));
    lineEditTagCount = new QLineEdit(groupBox_tags);
    named(lineEditTagCount, "lineEditTagCount", "Number of tags attached to this Vorlet");
    lineEditTagCount->setReadOnly(true);
    lineEditTagCount->setMaximumWidth(50);
    tagButtons->addWidget(lineEditTagCount);
    tags->addLayout(tagButtons);

    // The two search actions belong to the dialog here; the constructor attaches them to the tag
    // tree. Their object names are what connect them to their slots.
    actionFind_Vorlets = new QAction(QStringLiteral("Find within group..."), this);
    actionFind_Vorlets->setObjectName(QStringLiteral("actionFind_Vorlets"));
    actionFind_Vorlets->setToolTip(QStringLiteral("Find other Vorlets in the group that have the selected tag(s)."));
    actionFind_All_Vorlets = new QAction(QStringLiteral("Find All..."), this);
    actionFind_All_Vorlets->setObjectName(QStringLiteral("actionFind_All_Vorlets"));
    actionFind_All_Vorlets->setToolTip(QStringLiteral("Find other Vorlets in the Pod that have the selected tag(s)."));

    groupBox_Content = new QGroupBox(QStringLiteral("Content"), splitter_content);
    groupBox_Content->setObjectName(QStringLiteral("groupBox_Content"));
    groupBox_Content->setMinimumWidth(675);
    QSizePolicy contentPolicy = groupBox_Content->sizePolicy();
    contentPolicy.setHorizontalStretch(1);
    groupBox_Content->setSizePolicy(contentPolicy);
    auto* content = new QVBoxLayout(groupBox_Content);
    label_ContentNote = new QLabel(groupBox_Content);
    named(label_ContentNote, "label_ContentNote");
    label_ContentNote->hide();
    content->addWidget(label_ContentNote);
    textBrowser = new QTextBrowser(groupBox_Content);
    named(textBrowser, "textBrowser");
    // Replaces the browser's own document, so rich text from an object cannot pull in images or
    // style sheets. The browser is its parent and deletes it.
    contentDocument = new NoResourceTextDocument(textBrowser);
    // The text is only displayed, and without undo the highlighting done by a search is not
    // recorded as steps to take back.
    contentDocument->setUndoRedoEnabled(false);
    textBrowser->setDocument(contentDocument);
    textBrowser->setUndoRedoEnabled(false);
    // A click on a link in the content then neither replaces the shown text nor opens another
    // program.
    textBrowser->setOpenLinks(false);
    textBrowser->setOpenExternalLinks(false);
    content->addWidget(textBrowser, 1);
    label_Content = new QLabel(groupBox_Content);
    named(label_Content, "label_Content", "Displays the contents of the Vorlet's data stream (if viewer available)");
    // With both directions ignored, a large picture does not force the window to grow. The minimum
    // size below keeps the label from shrinking to nothing.
    QSizePolicy pictPolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictPolicy.setVerticalStretch(1);
    label_Content->setSizePolicy(pictPolicy);
    label_Content->setMinimumSize(50, 50);
    label_Content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    content->addWidget(label_Content, 1);
    auto* search = new QHBoxLayout;
    pushButton_Find = new QPushButton(QStringLiteral("Find:"), groupBox_Content);
    named(pushButton_Find, "pushButton_Find", "Find text within the content window");
    search->addWidget(pushButton_Find);
    lineEdit_search = new QLineEdit(groupBox_Content);
    named(lineEdit_search, "lineEdit_search", "Text to search for");
    search->addWidget(lineEdit_search);
    prevButton = new QPushButton(QStringLiteral("<"), groupBox_Content);
    named(prevButton, "prevButton", "Go to previous found item");
    prevButton->setMaximumWidth(25);
    search->addWidget(prevButton);
    findSlider = new QSlider(Qt::Horizontal, groupBox_Content);
    named(findSlider, "findSlider", "Rapid back and forth movement");
    search->addWidget(findSlider);
    label_findCount = new QLabel(groupBox_Content);
    named(label_findCount, "label_findCount");
    search->addWidget(label_findCount);
    nextButton = new QPushButton(QStringLiteral(">"), groupBox_Content);
    named(nextButton, "nextButton", "Go to next found item");
    nextButton->setMaximumWidth(25);
    search->addWidget(nextButton);
    pushButton_ResetColor = new QPushButton(QStringLiteral("Reset"), groupBox_Content);
    named(pushButton_ResetColor, "pushButton_ResetColor", "Clear any highlights from text searches.");
    search->addWidget(pushButton_ResetColor);
    search->addStretch(1);
    pushButton_DisplayHex = new QPushButton(QStringLiteral("Hexadecimal On/Off"), groupBox_Content);
    named(pushButton_DisplayHex, "pushButton_DisplayHex",
          "Switch between displaying the content as a hex dump or as intended");
    search->addWidget(pushButton_DisplayHex);
    content->addLayout(search);

    body->addWidget(splitter_description, 1);
    pushButton_MoreLess = new QPushButton(QStringLiteral("<"), this);
    named(pushButton_MoreLess, "pushButton_MoreLess", "Expand or contract dialog to show or hide contents");
    // Expanding vertically makes this a narrow strip along the whole height of the body.
    pushButton_MoreLess->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    pushButton_MoreLess->setMaximumWidth(30);
    body->addWidget(pushButton_MoreLess);
    layout->addLayout(body, 1);
}

// ---- navigation and details ----

void VorletPropertiesDlg::on_pushButton_Back_clicked() {
    // Stops at the first row. Otherwise moving the slider does the rest: from position 4 it goes
    // to 3, the slider is set to 4, and its slot turns that back into position 3 and loads the
    // object.
    if (position <= 0) return;
    --position;
    itemSlider->setValue(position + 1);
}

void VorletPropertiesDlg::on_pushButton_Next_clicked() {
    // The last row has index objectCount - 1; there is no wrap back to the first.
    if (position >= objectCount - 1) return;
    ++position;
    itemSlider->setValue(position + 1);
}

// Turns the slider's value, counted from 1, into a row index. Setting the combo index from code
// does not emit activated, so the slot that loads the object is called directly.
void VorletPropertiesDlg::on_itemSlider_valueChanged(int index) {
    if (index < 1 || index > objectCount) return;
    position = index - 1;
    comboBox_VorletName->setCurrentIndex(position);
    on_comboBox_VorletName_activated();
}

// The one place where an object is loaded for display; the slider, the buttons and the combo box
// all end up here. It replaces current and refreshes the details, the tags and the content.
void VorletPropertiesDlg::on_comboBox_VorletName_activated() {
    const int i = comboBox_VorletName->currentIndex();
    if (i < 0) return;
    const VorletID id = comboBox_VorletName->itemData(i).toULongLong();
    // The previous object is let go before the next is fetched. current stays null if there is no
    // pod or the object cannot be had, and the methods that use it test for that.
    current.reset();
    if (pod) current = pod->GetVorlet(id, 0, 0);
    ShowVorletDetails();
    position = i;
    {
        // Without the blocker, a choice in the combo box would move the slider, whose slot would
        // call back here and load the same object twice.
        const QSignalBlocker blocker(itemSlider);
        itemSlider->setValue(i + 1);
    }
    label_item->setText(QStringLiteral("%1  of  %2").arg(i + 1).arg(objectCount));
    ShowContent(false);
}

// Fills the detail fields from the object and its table entry. The type decides the captions and
// texts of the two variable lines through a, aText, b and bText, and a caption left empty means
// the line is hidden. It ends by rebuilding the tag tree.
void VorletPropertiesDlg::ShowVorletDetails() {
    if (!current || !pod) return;
    const ObjectTableEntry entry = current->Entry();
    const NameTables& names = pod->Names();
    idLineEdit->setText(QString::fromStdString(VorletIdToText(entry.id)));
    // The block count comes from the object, the byte count from the entry. For 3 blocks with
    // slack 100 the field reads 3   (12,188) in an English locale.
    sizeInBytesLineEdit->setText(QStringLiteral("%L1   (%L2)")
                                     .arg(static_cast<qulonglong>(current->GetSizeInBlocks(false)))
                                     .arg(static_cast<qulonglong>(VorletContent::ContentBytes(entry.blockCount, entry.slack))));
    vorletClassLineEdit->setText(QString::fromStdString(names.ClassName(current->Class())));
    vorletTypeLineEdit->setText(QString::fromStdString(names.TypeName(entry.type)));
    // Only a set has members to report on.
    pushButton_Children->setEnabled(entry.type == VorletTypes::Set);

    const QString subtypeName = QString::fromStdString(names.SubtypeName(entry.type, entry.subtype));
    // Reads info as an unsigned 32-bit number, which several cases below show under different
    // captions.
    const QString count = Count(static_cast<uint32_t>(entry.info));
    QString a, aText, b, bText;
    switch (entry.type) {
    case VorletTypes::Trigger:
        a = QStringLiteral("Trigger Subtype:");
        aText = subtypeName;
        break;
    case VorletTypes::Tag:
        a = QStringLiteral("Vorlet Subtype:");
        aText = subtypeName;
        // The subtypes are single bits. These four count links and the next five count values;
        // another subtype shows only the subtype line.
        if (entry.subtype == 2 || entry.subtype == 4 || entry.subtype == 8 || entry.subtype == 16) {
            b = QStringLiteral("Links:");
            bText = count;
        } else if (entry.subtype == 32 || entry.subtype == 64 || entry.subtype == 128 || entry.subtype == 256 ||
                   entry.subtype == 512) {
            b = QStringLiteral("Values:");
            bText = count;
        }
        break;
    case VorletTypes::Set:
        a = QStringLiteral("Vorlet Subtype:");
        aText = subtypeName;
        switch (entry.subtype) {
        case 1: b = QStringLiteral("Members:"); bText = count; break;
        case 2: b = QStringLiteral("Keys:"); bText = count; break;
        case 4: {
            // The column count comes from the loaded table object and not from info. If current is
            // not a table object, the cast gives null and the count is 0.
            auto* table = dynamic_cast<Vorlet::DBTableVorlet*>(current.get());
            b = QStringLiteral("Columns:");
            bText = Count(table ? table->Columns().size() : 0);
            break;
        }
        case 16: b = QStringLiteral("Mandatory/Optional Items:"); bText = QStringLiteral("%L1/%L2").arg(0).arg(0); break;
        case 32: b = QStringLiteral("Menu Items:"); bText = count; break;
        default: break;
        }
        break;
    case VorletTypes::Schema: {
        a = QStringLiteral("Vorlet Subtype:");
        aText = subtypeName;
        // For schemas only the low 16 bits of info are the count: 0x00030005 shows 5.
        const QString schemaCount = Count(static_cast<uint16_t>(entry.info));
        if (entry.subtype == 1) {
            b = QStringLiteral("Formats:");
            bText = schemaCount;
        } else if (entry.subtype == 2) {
            b = QStringLiteral("Tags:");
            bText = schemaCount;
        } else if (entry.subtype == 4 || entry.subtype == 8 || entry.subtype == 16) {
            b = QStringLiteral("DB Columns:");
            bText = schemaCount;
        }
        break;
    }
    case VorletTypes::File:
        a = QStringLiteral("Data Type:");
        aText = subtypeName;
        b = QStringLiteral("Data Format:");
        bText = FormatNameText(pod, entry.subtype, current->GetFileFormat());
        break;
    default:
        break;
    }
    // Label and field are shown or hidden together, so a type with no second line leaves no empty
    // field behind.
    rowALabel->setVisible(!a.isEmpty());
    rowALineEdit->setVisible(!a.isEmpty());
    if (!a.isEmpty()) {
        rowALabel->setText(a);
        rowALineEdit->setText(aText);
    }
    rowBLabel->setVisible(!b.isEmpty());
    rowBLineEdit->setVisible(!b.isEmpty());
    if (!b.isEmpty()) {
        rowBLabel->setText(b);
        rowBLineEdit->setText(bText);
    }
    // An item's code is a bit mask tested against the entry's attributes: with attributes 6, code
    // 2 is ticked and code 1 is not.
    for (int i = 0; i < treeWidget_VorletAttributes->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget_VorletAttributes->topLevelItem(i);
        const uint32_t code = item->data(0, Qt::UserRole).toUInt();
        item->setCheckState(0, (entry.attributes & code) ? Qt::Checked : Qt::Unchecked);
    }
    FillTagsTree();
}

// Lists the attributes known to the pod, each with its code stored on the item. The list is the
// same for every object; ShowVorletDetails only changes the ticks.
void VorletPropertiesDlg::FillAttributes() {
    treeWidget_VorletAttributes->clear();
    if (!pod) return;
    NameList attributes;
    pod->Names().ListAttributes(attributes);
    for (const NameEntry& attribute : attributes) {
        auto* item = new QTreeWidgetItem(treeWidget_VorletAttributes, {QString::fromStdString(attribute.name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, Qt::UserRole, attribute.code);
    }
}

// Rebuilds the tree from the object, with one row per value. It must run again after tags are
// added or removed, because the ordinals stored on the rows would no longer match the object's
// values.
void VorletPropertiesDlg::FillTagsTree() {
    treeWidget_Tags->clear();
    if (!current || !pod) return;
    std::vector<ColumnRecord> publicDefs;
    std::vector<ColumnRecord> privateDefs;
    // The flag selects public (true) or private (false) definitions. They are kept apart because
    // the icon depends on which list names the tag.
    pod->GetTagDefinitions(true, publicDefs, 0);
    pod->GetTagDefinitions(false, privateDefs, 0);
    std::vector<std::unique_ptr<ValueList>> lists;
    current->GetTags(lists, nullptr);
    const QIcon purple(QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp"));
    const QIcon orange(QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp"));
    // With sorting on, rows would be rearranged while they are being added. It is switched back on
    // below, once the tree is complete.
    treeWidget_Tags->setSortingEnabled(false);
    // Ordinals count values only, as the object's value index does; a value-less row has none.
    int ordinal = 0;
    for (const auto& list : lists) {
        // Definitions are matched on the low 32 bits of the list's ID; the full ID is stored on
        // the row.
        const uint32_t number = static_cast<uint32_t>(list->id);
        QString name = QStringLiteral("<Unknown Tag>");
        bool isPublic = false;
        for (const ColumnRecord& d : publicDefs) {
            if (d.number == number) {
                name = QString::fromStdString(d.Name());
                isPublic = true;
                break;
            }
        }
        // Private definitions are searched only if no public one matched. A tag found in neither
        // keeps the placeholder name and gets the orange icon.
        if (!isPublic) {
            for (const ColumnRecord& d : privateDefs) {
                if (d.number == number) {
                    name = QString::fromStdString(d.Name());
                    break;
                }
            }
        }
        auto addRow = [&](const Value* value, int rowOrdinal) {
            auto* item = new QTreeWidgetItem(
                treeWidget_Tags, {name, value ? QString::fromStdString(value->ToText(nullptr)) : QString()});
            item->setIcon(0, isPublic ? purple : orange);
            item->setData(0, kOrdinalRole, rowOrdinal);
            item->setData(0, kTagIdRole, QVariant::fromValue<qulonglong>(list->id));
            // The row keeps its own copy of the value, because lists is destroyed when this method
            // returns. SearchOf reads it back later.
            if (value) item->setData(0, kValueRole, QVariant::fromValue(SharedValue(std::make_shared<const Value>(*value))));
        };
        // A tag without values still gets a row, but ordinal -1 keeps it out of removal and
        // searches.
        if (list->values.empty()) {
            addRow(nullptr, -1);
            continue;
        }
        // The ordinal runs on across the lists: lists with 2, 0 and 1 values give rows 0 and 1,
        // then -1, then 2.
        for (const auto& value : list->values) addRow(value.get(), ordinal++);
    }
    treeWidget_Tags->setSortingEnabled(true);
    treeWidget_Tags->sortByColumn(0, Qt::AscendingOrder);
    // Counts rows, so a tag with three values adds 3 and a tag without values adds 1.
    lineEditTagCount->setText(QString::number(treeWidget_Tags->topLevelItemCount()));
}

// ---- tags ----

void VorletPropertiesDlg::onTagsItemSelectionChanged() {
    pushButton_RemoveTag->setEnabled(!treeWidget_Tags->selectedItems().isEmpty());
}

// Lets the addTags hook fill a set of value lists, adds them to the object and saves once at the
// end. The tree is rebuilt on success and failure alike, so it shows what the object now holds.
void VorletPropertiesDlg::on_pushButton_AddTags_clicked() {
    if (!current) return;
    if (!Hooks().addTags) return;
    std::vector<std::unique_ptr<ValueList>> lists;
    Hooks().addTags(pod, &lists);
    Platform::Status why;
    // Stops at the first list that cannot be added. The status then holds that reason, which also
    // skips the save below and is what the message shows.
    for (const auto& entry : lists) {
        current->AddTag(entry.get(), true, &why);
        if (!why.IsOk()) break;
    }
    if (why.IsOk()) current->SaveTags(&why);
    RefuseUnreadTags(why);
    FillTagsTree();
}

void VorletPropertiesDlg::on_pushButton_RemoveTag_clicked() {
    if (!current) return;
    std::vector<int> ordinals;
    // Value-less rows carry ordinal -1 and are passed over; if nothing else is selected, nothing
    // is removed.
    for (QTreeWidgetItem* item : treeWidget_Tags->selectedItems()) {
        const int ordinal = item->data(0, kOrdinalRole).toInt();
        if (ordinal >= 0) ordinals.push_back(ordinal);
    }
    if (ordinals.empty()) return;
    // Highest first, so the ordinals still to go keep addressing the same values.
    std::sort(ordinals.rbegin(), ordinals.rend());
    Platform::Status why;
    // Removing ordinals 1 and 3 starts with 3; the other way round, the value at 3 would have
    // moved to 2 before its turn came.
    for (int ordinal : ordinals) {
        current->RemoveTag(static_cast<uint8_t>(ordinal), &why);
        // A failure is reported once and ends the loop. Removals made before it are not undone
        // here.
        if (RefuseUnreadTags(why)) break;
    }
    // Needed even after a failure, since the ordinals on the rows are out of date as soon as one
    // value is gone.
    FillTagsTree();
}

// Builds a search condition from a tag row. It answers false, with out untouched, for a null item,
// a value-less row or a row with no stored value.
bool VorletPropertiesDlg::SearchOf(QTreeWidgetItem* item, TagSearch* out) const {
    if (!item || item->data(0, kOrdinalRole).toInt() < 0) return false;
    // The value the row stands for, as stored: its text may be shorter (a DOUBLE's four
    // decimals, a FLOAT) and a BOOLEAN's "false" must not read as true.
    const SharedValue shown = item->data(0, kValueRole).value<SharedValue>();
    if (!shown) return false;
    out->tagId = item->data(0, kTagIdRole).toULongLong();
    // The search gets its own copy, because the row's value is shared and const while the
    // comparison has to be set on it.
    out->value = std::make_unique<Value>();
    out->value->Assign(*shown);
    out->value->SetOp(CompareOp::Equals);
    return true;
}

void VorletPropertiesDlg::on_actionFind_Vorlets_triggered() {
    FindBySelectedTags(false);
}

void VorletPropertiesDlg::on_actionFind_All_Vorlets_triggered() {
    FindBySelectedTags(true);
}

// Searches for the one row that was clicked, within the group and whichever column was hit.
void VorletPropertiesDlg::OnTagsItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item || !current) return;
    FindByItems({item}, false);
}

// With several tags selected, the default is one search for objects that carry all of them.
// Holding Shift runs a separate search for each tag instead, and each result dialog must be closed
// before the next search starts.
void VorletPropertiesDlg::FindBySelectedTags(bool wholePod) {
    const QList<QTreeWidgetItem*> selected = treeWidget_Tags->selectedItems();
    if (selected.isEmpty() || !current) return;
    const std::vector<QTreeWidgetItem*> items(selected.begin(), selected.end());
    // Asks for the keys held down right now, not those of the last event handled.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) || items.size() == 1) {
        for (QTreeWidgetItem* item : items) FindByItems({item}, wholePod);
        return;
    }
    FindByItems(items, wholePod);
}

void VorletPropertiesDlg::FindByItems(const std::vector<QTreeWidgetItem*>& items, bool wholePod) {
    if (!current) return;
    // The object on display would match its own tags, so it is kept out of the results.
    const std::vector<VorletID> excluded{current->Id()};
    std::vector<TagSearch> list;
    for (QTreeWidgetItem* item : items) {
        TagSearch search;
        if (SearchOf(item, &search)) list.push_back(std::move(search));
    }
    if (list.empty()) return;
    // Goes by the number of rows selected, not of usable conditions. Two rows of which one has no
    // value still take the second path, with a single condition.
    if (items.size() == 1)
        FindByTagValue(list[0].tagId, list[0].value.get(), excluded, wholePod);
    else
        FindByTagValues(list, excluded, wholePod);
}

// Finds the objects that carry one tag with the given value, then hands the IDs to ShowFound with
// a title naming the tag and the value.
void VorletPropertiesDlg::FindByTagValue(uint64_t tagId, Value* value, const std::vector<VorletID>& excluded,
                                         bool wholePod) {
    if (!pod || !value) return;
    std::vector<VorletID> found;
    Platform::Status unread;
    {
        // The wait cursor lives only in this block, so it is gone before a message or the results
        // appear.
        WaitCursor wait;
        pod->GetKeysWithTagValue(static_cast<uint32_t>(tagId), found, value, &unread);
    }
    if (RefuseUnreadTags(unread)) return;
    // The value text goes in last at both levels of arg, so a %1 inside it is shown as it is and
    // not taken for a place marker.
    const QString what = QStringLiteral("Other Vorlets within the %1 with tag %2")
                             .arg(wholePod ? QStringLiteral("Pod") : QStringLiteral("group"))
                             .arg(QStringLiteral("%1 = '%2'")
                                      .arg(QString::fromStdString(pod->GetTagName(tagId)))
                                      .arg(QString::fromStdString(value->ToText(nullptr))));
    ShowFound(std::move(found), excluded, wholePod, what, QStringLiteral("No other Vorlets had this tag attached."));
}

// Finds the objects that meet all conditions at once. The conditions point at the values inside
// list, which must therefore stay alive and unchanged until the search returns.
void VorletPropertiesDlg::FindByTagValues(const std::vector<TagSearch>& list, const std::vector<VorletID>& excluded,
                                          bool wholePod) {
    if (!pod) return;
    std::vector<Pod::TagCondition> conditions;
    for (const TagSearch& search : list) conditions.push_back({static_cast<uint32_t>(search.tagId), search.value.get()});
    std::vector<VorletID> found;
    Platform::Status unread;
    {
        WaitCursor wait;
        pod->FindVorletsByTagValues(conditions, found, &unread);
    }
    if (RefuseUnreadTags(unread)) return;
    const QString what = QStringLiteral("Other Vorlets within the %1 with the %2 selected tags")
                             .arg(wholePod ? QStringLiteral("Pod") : QStringLiteral("group"))
                             .arg(list.size());
    ShowFound(std::move(found), excluded, wholePod, what,
              QStringLiteral("No other Vorlets had all these tags attached."));
}

// Answers true after showing the reason for a failure, so a caller can stop on it; an OK status
// shows nothing and answers false.
bool VorletPropertiesDlg::RefuseUnreadTags(const Platform::Status& unread) {
    if (unread.IsOk()) return false;
    // Objects a tag's unread blocks link are not "no other Vorlets": the reason instead.
    Ui::ShowMessageBox(this, QStringLiteral("Vorlets"),
                       QStringLiteral("The tag values could not be read from the pod:\n") +
                           QString::fromStdString(unread.Message()),
                       QMessageBox::Warning);
    return true;
}

// Narrows the IDs in three steps: the excluded ones go, then those outside the group unless the
// whole pod was asked for, then those without a record. What remains opens in a results dialog; if
// nothing remains, the text in none is shown.
void VorletPropertiesDlg::ShowFound(std::vector<VorletID> found, const std::vector<VorletID>& excluded,
                                    bool wholePod, const QString& what, const QString& none) {
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](VorletID id) {
                                   return std::find(excluded.begin(), excluded.end(), id) != excluded.end();
                               }),
                found.end());
    // An empty group sets no limit, so the search then covers the pod even when wholePod is false.
    if (!found.empty() && !wholePod && !group.empty()) {
        std::vector<VorletID> kept;
        // Sorts the longer list and looks the shorter one up in it. With 500 found and a group of
        // 20, the 500 are sorted and 20 lookups follow, leaving the result in the group's order.
        if (found.size() >= group.size()) {
            std::sort(found.begin(), found.end());
            for (VorletID id : group)
                if (std::binary_search(found.begin(), found.end(), id)) kept.push_back(id);
        } else {
            // The group is sorted at most once and stays sorted, so later searches only pay for
            // the lookups. Here the result keeps the order of found.
            if (!groupSorted) {
                std::sort(group.begin(), group.end());
                groupSorted = true;
            }
            for (VorletID id : found)
                if (std::binary_search(group.begin(), group.end(), id)) kept.push_back(id);
        }
        found = std::move(kept);
    }
    std::vector<VorletRecord> records;
    for (VorletID id : found) {
        VorletRecord record;
        if (pod->GetVorletRecord(id, record)) records.push_back(record);
    }
    // Tests the records, not the IDs, so the message also appears when IDs were found but none of
    // them has a record.
    if (records.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Vorlets"), none, QMessageBox::Information);
        return;
    }
    // A plain owner widget gives a null tab here. exec blocks until the dialog is closed, so
    // records, which it takes by address, outlives it.
    ResultsListDlg dialog(qobject_cast<DomainTab*>(owner), domainSlot, &records, what, nullptr);
    dialog.exec();
}

// ---- children and stream figures ----

void VorletPropertiesDlg::on_pushButton_Children_clicked() {
    if (!current) return;
    uint32_t own = 0;
    uint32_t total = 0;
    uint32_t members = 0;
    {
        WaitCursor wait;
        // The two sizes differ by the blocks of the children: with 4 of its own and 10 in total, 6
        // are shown. If the total were the smaller one, 0 is shown, as the unsigned subtraction
        // would wrap.
        own = current->GetSizeInBlocks(false);
        total = current->GetSizeInBlocks(true);
        std::vector<VorletID> ids;
        members = current->GetMembers(ids);
    }
    Ui::ShowMessageBox(this, QStringLiteral("Children"),
                   QStringLiteral("Children: %L1\nChildren Blocks: %L2\n")
                       .arg(members)
                       .arg(static_cast<qulonglong>(total >= own ? total - own : 0)),
                   QMessageBox::Information);
}

void VorletPropertiesDlg::on_pushButton_DataStreamStats_clicked() {
    if (!current) return;
    Vorlet::StreamStats stats{};
    // An object that gives no statistics opens no box at all.
    if (!current->GetStatistics(&stats)) return;
    QString text = QStringLiteral("Vorlet Blocks: %L1\n").arg(stats.sizeInBlocks);
    if (stats.managed) {
        text += QStringLiteral("Managed\n");
        // Each pair holds a line template and its figure, so adding a figure takes one more pair.
        // Only managed streams print these.
        const std::pair<const char*, uint32_t> lines[] = {
            {"Total Entries: %L1\n", stats.totalEntries},   {"Loaded Blocks: %L1\n", stats.blocksLoaded},
            {"Empty Blocks: %L1\n", stats.emptyBlocks},     {"Partial Blocks: %L1\n", stats.partialBlocks},
            {"Full Blocks: %L1\n", stats.fullBlocks},       {"Segments: %L1\n", stats.segments},
            {"BlocksPerSegment: %L1\n", stats.blocksPerSegment}, {"Hash1 Size: %L1\n", stats.hash1},
            {"Hash2 Size: %L1\n", stats.hash2},             {"Empty Block Chains: %L1\n", stats.emptyChains},
            {"Longest Block Chain: %L1\n", stats.longestChain}, {"Shortest Block Chain: %L1\n", stats.shortestChain}};
        for (const auto& line : lines) text += QString::fromUtf8(line.first).arg(line.second);
    } else {
        text += QStringLiteral("Unmanaged\n");
    }
    Ui::ShowMessageBox(this, QStringLiteral("Stream Stats"), text, QMessageBox::Information);
}

// ---- content ----

void VorletPropertiesDlg::ClearContent() {
    // Empties the picture label only; callers that must blank the text as well clear textBrowser
    // themselves.
    label_Content->clear();
}

// Opens current, lets ShowContentFrom display it and closes it again. It answers whether anything
// was shown.
bool VorletPropertiesDlg::ShowContent(bool asHex) {
    // Nothing is read while the content pane is collapsed; on_actionMoreLess_clicked calls again
    // when it opens.
    if (!expanded) {
        ClearContent();
        return false;
    }
    if (!current) {
        // A row whose object is gone shows nothing rather than the previous object's content.
        textBrowser->clear();
        ClearContent();
        return false;
    }
    const ObjectTableEntry entry = current->Entry();
    // Set before the object is opened, so the button matches the object even if opening fails.
    pushButton_DisplayHex->setEnabled(entry.type == VorletTypes::File && HasOwnForm(entry.subtype));
    if (!current->Open(Vorlet::Vorlet::kRead, 0)) {
        textBrowser->clear();
        ClearContent();
        return false;
    }
    VorletBlockSource source(current.get());
    // ShowContentFrom turns standard exceptions into a message of its own, so they do not skip the
    // Close below.
    const bool shown = ShowContentFrom(source, entry, current->GetFileFormat(), asHex);
    current->Close();
    return shown;
}

// Chooses the view and reads just enough for it. Text and picture share the same space, so
// whichever is shown hides the other. The source must be open already, and an object without
// blocks shows nothing and answers false.
bool VorletPropertiesDlg::ShowContentFrom(ContentBlockSource& source, const ObjectTableEntry& entry,
                                          uint16_t fileFormat, bool asHex) {
    textBrowser->clear();
    label_ContentNote->hide();
    const bool isFile = entry.type == VorletTypes::File;
    // Objects other than files have no text or picture form, so they are dumped whatever the
    // caller asked for.
    if (!isFile) asHex = true;
    pushButton_DisplayHex->setEnabled(isFile && HasOwnForm(entry.subtype));
    const uint64_t blocks = entry.blockCount;
    const uint64_t size = VorletContent::ContentBytes(entry.blockCount, entry.slack);
    bool shown = false;
    if (blocks > 0) {
        try {
            QByteArray data;
            const bool dump = asHex || !HasOwnForm(entry.subtype);
            // A dump reads at most 1000 x 4096 = 4,096,000 bytes, text and pictures at most 64
            // MiB.
            const uint64_t limit =
                dump ? uint64_t{VorletContent::kHexDumpMaxBlocks} * VorletContent::kBlockBytes : VorletContent::kContentReadLimit;
            if (VorletContent::ReadPrefix(source, size, limit, &data)) {
                if (dump) {
                    // Gets the full block count, which HexDumpText caps at 1000 for its heading.
                    ShowHexDump(blocks, data);
                    shown = true;
                } else {
                    // The note appears only for a view that was really cut off; content of exactly
                    // the limit shows none.
                    if (size > limit) {
                        label_ContentNote->setText(QStringLiteral("Showing the first %L1 bytes.")
                                                       .arg(static_cast<qulonglong>(limit)));
                        label_ContentNote->show();
                    }
                    if (IsTextSubtype(entry.subtype)) {
                        label_Content->hide();
                        // setText decides by itself between plain and rich text, so rich text can
                        // get here; it then renders through contentDocument, which fetches
                        // nothing.
                        textBrowser->setText(VorletContent::DecodeText(data));
                        textBrowser->show();
                        shown = true;
                    } else {
                        QPixmap picture;
                        if (VorletContent::LoadPicture(data, fileFormat == 0x800B, &picture) ==
                            VorletContent::PictureResult::Loaded) {
                            textBrowser->hide();
                            label_Content->setPixmap(picture);
                            label_Content->setScaledContents(true);
                            label_Content->show();
                            shown = true;
                        }
                    }
                }
            }
        } catch (const std::exception&) {
            // The message counts as shown content, so the pane is not cleared below.
            textBrowser->setText(QStringLiteral("Unexpected Error Loading Content"));
            textBrowser->show();
            shown = true;
        }
    }
    if (!shown) ClearContent();
    return shown;
}

void VorletPropertiesDlg::ShowHexDump(uint64_t totalBlocks, const QByteArray& data) {
    label_Content->hide();
    WaitCursor wait;
    const QString text = VorletContent::HexDumpText(totalBlocks, data);
    // The dump's columns line up only in a fixed-width font. The style hint makes Qt pick another
    // such font where the named family is missing.
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    font.setWeight(75);
    textBrowser->setFont(font);
    // Set as plain text, so angle brackets in the dumped bytes are not read as markup.
    textBrowser->setPlainText(text);
    textBrowser->show();
}

// hexToggle holds the view the next click asks for, so it is used first and flipped afterwards.
void VorletPropertiesDlg::on_pushButton_DisplayHex_clicked() {
    ShowContent(hexToggle);
    hexToggle = !hexToggle;
}

void VorletPropertiesDlg::on_actionMoreLess_clicked() {
    // Flipped first, because ShowContent reads expanded to decide whether to load anything.
    expanded = !expanded;
    groupBox_Content->setVisible(expanded);
    groupBox_Content->setEnabled(expanded);
    pushButton_MoreLess->setText(expanded ? QStringLiteral("<") : QStringLiteral(">"));
    // Rows may have changed while collapsed: show the current object, not the old view.
    if (expanded) ShowContent(false);
}

// Highlights every match in the shown text, counts them and selects the first. The counters are
// reset before the empty-text test, so after an empty search the next and previous buttons do
// nothing.
void VorletPropertiesDlg::on_pushButton_Find_clicked() {
    foundCount = 0;
    foundPosition = 0;
    WaitCursor wait;
    const QString text = lineEdit_search->text();
    if (text.isEmpty()) return;
    QTextDocument* document = textBrowser->document();
    QTextCursor edit(document);
    // Groups the format changes into one edit, so the document is not updated separately for each
    // match.
    edit.beginEditBlock();
    QTextCharFormat format;
    format.setBackground(QBrush(highlight, Qt::SolidPattern));
    // Each search marks in the next colour of Qt's list, starting again at red after darkYellow,
    // so earlier highlights can be told from new ones.
    highlight = highlight == Qt::darkYellow ? Qt::red : static_cast<Qt::GlobalColor>(highlight + 1);
    QTextCursor cursor(document);
    while (true) {
        // find goes on after the end of the previous match, so matches do not overlap: "aa" is
        // found twice in "aaaa". With no flags given, upper and lower case are treated alike. A
        // null cursor marks the end.
        cursor = document->find(text, cursor);
        if (cursor.isNull()) break;
        ++foundCount;
        cursor.mergeCharFormat(format);
    }
    edit.endEditBlock();
    label_findCount->clear();
    if (foundCount > 0) {
        foundPosition = 1;
        ShowFoundCount();
        SelectFoundItem(text, 1);
    }
}

void VorletPropertiesDlg::ShowFoundCount() {
    label_findCount->setText(QStringLiteral("%L1 of %L2").arg(foundPosition).arg(foundCount));
}

// Selects match number k, counted from 1, by searching again from the start of the document. It
// steps as the highlighting loop does, so the numbering agrees. With fewer than k matches the
// selection stays as it was.
void VorletPropertiesDlg::SelectFoundItem(const QString& text, int k) {
    if (text.isEmpty()) return;
    QTextDocument* document = textBrowser->document();
    QTextCursor cursor(document);
    for (int i = 0; i < k; ++i) {
        cursor = document->find(text, cursor);
        if (cursor.isNull()) return;
    }
    textBrowser->setTextCursor(cursor);
    textBrowser->ensureCursorVisible();
}

void VorletPropertiesDlg::on_nextButton_clicked() {
    // Stops at the last match without wrapping, and does nothing when none was found.
    if (foundPosition >= foundCount) return;
    ++foundPosition;
    ShowFoundCount();
    SelectFoundItem(lineEdit_search->text(), foundPosition);
}

void VorletPropertiesDlg::on_prevButton_clicked() {
    // Covers both the first match and position 0, which means nothing was found.
    if (foundPosition <= 1) return;
    --foundPosition;
    ShowFoundCount();
    SelectFoundItem(lineEdit_search->text(), foundPosition);
}

void VorletPropertiesDlg::on_pushButton_ResetColor_clicked() {
    // Restarts the colour cycle, so the next search marks its matches in red.
    highlight = Qt::red;
}
