/*
 * A dialog that edits a query definition and shows how many Vorlets it would find. The constructor
 * builds the form, fills the choice trees from the pod's name tables, connects the controls and
 * then loads an existing query or sets up a new one. Most changes go through ResetUpdate, which
 * restarts a timer whose expiry fills a temporary record from the controls and counts its matches.
 * Accepting goes through done, which checks the input, fills the real record with the same
 * FillQueryInfo and stores it through podAccess. Tags take another path: they are added to and
 * removed from queryObject directly as the table is edited. The filling flag marks changes made by
 * the code itself.
 */
#include "ui/queries/query/CreateQueryDlg.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/common/CheckItems.h"
#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "app/common/UnreadTagsBox.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/storage/FormatRecord.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/markers/MarkerDlg.h"
#include "ui/queries/query/QueryInfo.h"
#include "ui/queries/query/QueryPod.h"

namespace {

const QString kTitle = QStringLiteral("Create Query");
// Quiet time after the last change before the pod is searched, so a burst of edits costs one
// search.
constexpr int kCountDelayMs = 1000;
// A record with this subtype is shown by checking the "Any Subtype" row under its type.
constexpr uint16_t kAnySubtypeCode = 0xFFFF;
// Stand for a whole group of formats in the third member of a TypeInfo, where a single format has
// its id. AddFormatItems stores them with the two "Any" rows and CheckTypeItems maps them back.
constexpr uint16_t kAnyFormat = 0xFFFF;
constexpr uint16_t kNoFormat = 0xFFFE;
// The one subtype of Set whose tree row gets the list kinds as children; their codes go into the
// third member of TypeInfo.
constexpr uint16_t kVorletListSubtype = 1;
// The record's way of saying that there is no maximum. An unchecked maximum yields it and
// LoadRanges leaves the box unchecked when it finds it.
constexpr uint64_t kNoMaxSize = ~0ULL;

// One row of the table that fills the unit boxes and turns their text back into a factor, so both
// sides agree on the names. SizeBytes picks the last unit by its index, so inserting a unit means
// adjusting that index.
struct SizeUnit {
    const char* name;
    uint64_t bytes;
};
// Decimal units, largest last; "Bytes" (and any unknown text) counts as 1.
constexpr SizeUnit kSizeUnits[] = {{"Bytes", 1ULL},
                                   {"KB", 1000ULL},
                                   {"MB", 1000000ULL},
                                   {"GB", 1000000000ULL},
                                   {"TB", 1000000000000ULL},
                                   {"PB", 1000000000000000ULL},
                                   {"EB", 1000000000000000000ULL}};
// 18 EB is the largest whole number of EB below 2^64.
constexpr int kMaxExabytes = 18;

uint64_t UnitBytes(const QString& text) {
    for (const SizeUnit& unit : kSizeUnits) {
        if (text == QLatin1String(unit.name)) return unit.bytes;
    }
    return 1;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Without a pod the trees are filled from a default table that lives as long as the program, which
// is why a reference can be returned. With a pod the reference belongs to that pod.
const NameTables& NamesOf(const Pod* pod) {
    static const NameTables kVocabulary;
    return pod ? pod->Names() : kVocabulary;
}

// Event stamps are unsigned; 19 digits always fit 64 bits, so a typed number never wraps.
QValidator* EventValidator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,19}")), parent);
}

// Empty text does not convert and gives 0, the value that ReadEventRanges and LoadRanges treat as
// an unset bound.
uint64_t EventFieldValue(const QLineEdit* field) {
    bool ok = false;
    const qulonglong value = field->text().toULongLong(&ok);
    return ok ? value : 0;
}

QString UnsignedText(uint64_t value) { return QString::number(static_cast<qulonglong>(value)); }

}  // namespace

CreateQueryDlg::CreateQueryDlg(Domain** currentDomainSlot, QueryInfo* info, QWidget* parent)
    : QDialog(parent), queryTab(parent), domainSlot(currentDomainSlot) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The pointer may lie on no screen, hence the fallback to the primary one. The dialog takes
    // half the width and half the height: an available area of 1920 by 1040 gives 960 by 520.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        resize(qRound(area.width() / 2.0), qRound(area.height() / 2.0));
    }

    Domain* domain = domainSlot ? *domainSlot : nullptr;
    pod = domain ? domain->GetPod() : nullptr;
    // Exists even when the pod is null, so later code can call it without a test; UpdateFoundCount
    // asks it for its pod before searching.
    podAccess = std::make_unique<QueryPod>(pod);
    LoadClasses(pod);
    LoadTypes(pod, true);
    LoadTypes(pod, false);
    LoadAttributes(pod, true);
    LoadAttributes(pod, false);
    LoadMandatoryTagCombos(pod);
    // The place in the sequence matters. Filling the trees above runs before the slots are
    // attached, while the loading below needs them: checking a limit button, for example, fills
    // the limit field through its toggled slot.
    ConnectControls();

    if (info) {
        setWindowTitle(QStringLiteral("Edit Query"));
        editMode = true;
        queryInfo = info;
        // Looked up with type and subtype, so the handle is for a query definition object. When
        // none results, StoreQuery leaves the pod alone and the tag handlers work without an
        // object.
        if (pod) {
            queryObject = Vorlet::DowncastHandle<Vorlet::QueryDefinitionVorlet>(
                pod->GetVorlet(info->definition.queryObject, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition));
        }
        LoadQuery();
        LoadTagsTable();
    } else {
        // The dialog owns the record of a new query, while for an edit queryInfo points to the
        // caller's record, which therefore has to outlive the dialog. The rest of the code uses
        // queryInfo for both.
        ownQueryInfo = std::make_unique<QueryInfo>();
        queryInfo = ownQueryInfo.get();
        for (EventRow* row : {&created, &modified, &accessed}) {
            row->field1->setText(QStringLiteral("0"));
            row->field2->setText(QStringLiteral("0"));
        }
        // Raises toggled, whose slot writes the pod's default limit into the field and sets
        // specifiedLimit to 0.
        radioButton_defaultSearchLimit->setChecked(true);
        // The object exists in memory with id 0 until StoreQuery adds it to the pod; the zero id
        // is what tells a new query from a stored one.
        if (pod) {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Private;
            spec.type = VorletTypes::Trigger;
            spec.subtype = TriggerSubtypes::QueryDefinition;
            queryObject = std::make_unique<Vorlet::QueryDefinitionVorlet>(spec);
            // Tags added before OK live in this list and are saved when the object is stored.
            if (pod->Tags()) queryObject->AdoptTags(pod->Tags()->NewTagList(0));
        }
    }

    // Made after the controls are loaded: ResetUpdate does nothing while the timer is missing, so
    // the loading above starts no search.
    countTimer = new QTimer(this);
    countTimer->setSingleShot(true);
    countTimer->setInterval(kCountDelayMs);
    connect(countTimer, &QTimer::timeout, this, &CreateQueryDlg::UpdateFoundCount);

    tableWidget_Tags->setHorizontalHeaderLabels({QStringLiteral("Tag Name"), QStringLiteral("Tag Value")});
    // The delegate comes from a hook and is owned by tagDelegate; the table merely refers to it.
    // Without the hook the table keeps its standard editor.
    if (Hooks().makeTagDelegate) tagDelegate = Hooks().makeTagDelegate(this, pod, 1, tableWidget_Tags);
    if (tagDelegate) tableWidget_Tags->setItemDelegate(tagDelegate.get());
    pushButton_AddTags->setEnabled(static_cast<bool>(Hooks().addTags));

    // An existing query shows its count at once, not after the delay. A new one waits for the
    // first change.
    if (editMode) UpdateFoundCount();
}

CreateQueryDlg::~CreateQueryDlg() {
    // The table must drop the delegate before it goes.
    if (tableWidget_Tags) tableWidget_Tags->setItemDelegate(nullptr);
}

void CreateQueryDlg::UsePodAccess(std::unique_ptr<QueryPod> access) {
    // A null replacement is ignored, which keeps podAccess usable without a check elsewhere.
    if (access) podAccess = std::move(access);
}

// ---------------------------------------------------------------- form

void CreateQueryDlg::BuildForm() {
    setObjectName(QStringLiteral("CreateQueryDlg"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);

    label = Named(
        new QLabel(QStringLiteral(
                       "The query will search for all Vorlets that match the criteria specified"),
                   this),
        "label");
    label->setWordWrap(true);
    layout->addWidget(label);

    lineEdit_QueryName = Named(new QLineEdit(this), "lineEdit_QueryName");
    label_QueryName =
        AddFormRow(layout, "label_QueryName", QStringLiteral("Query Name:"), lineEdit_QueryName,
                   QStringLiteral("Name of the query (required)"));

    auto* middle = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    treeWidget_VorletClasses = Named(new QTreeWidget(this), "treeWidget_VorletClasses");
    treeWidget_VorletClasses->setHeaderLabel(QStringLiteral("Classes:"));
    treeWidget_VorletClasses->setToolTip(QStringLiteral("Only selected classes of Vorlets will be found."));
    left->addWidget(treeWidget_VorletClasses, 1);

    groupBox_limitCount =
        Named(new QGroupBox(QStringLiteral("Search Limit"), this), "groupBox_limitCount",
              QStringLiteral("Limit the number of Vorlets that can be returned by this query."));
    auto* limitLayout = new QVBoxLayout(groupBox_limitCount);
    auto radio = [this](QWidget* owner, const char* name, const QString& text, const QString& tip) {
        auto* button = new QRadioButton(text, owner);
        button->setObjectName(QLatin1String(name));
        if (!tip.isEmpty()) button->setToolTip(tip);
        return button;
    };
    radioButton_defaultSearchLimit = radio(groupBox_limitCount, "radioButton_defaultSearchLimit",
                                           QStringLiteral("Default Limit"),
                                           QStringLiteral("Use the default limit set for the Pod"));
    radioButton_noSearchLimit = radio(groupBox_limitCount, "radioButton_noSearchLimit", QStringLiteral("No Limit"),
                                      QStringLiteral("Do not limit the returned list"));
    radioButton_specifiedSearchLimit = radio(groupBox_limitCount, "radioButton_specifiedSearchLimit",
                                             QStringLiteral("Specified Limit"), QStringLiteral("Specify a limit below"));
    lineEdit_searchLimit = Named(new QLineEdit(groupBox_limitCount), "lineEdit_searchLimit",
                                 QStringLiteral("Specify the maximum number of Vorlets to "
                                                "return.\n-1 means no limit, 0 means use the Pod's "
                                                "default limit."));
    // -1, or a count up to nine digits (it is kept as an int).
    lineEdit_searchLimit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-1?|[0-9]{0,9}")), lineEdit_searchLimit));
    for (QWidget* w : std::initializer_list<QWidget*>{radioButton_defaultSearchLimit, radioButton_noSearchLimit,
                                                      radioButton_specifiedSearchLimit, lineEdit_searchLimit}) {
        limitLayout->addWidget(w);
    }
    left->addWidget(groupBox_limitCount);
    middle->addLayout(left, 1);

    // The pages have to be built before the action table further down, because it copies the tree,
    // table and group box pointers they create.
    tabWidget = Named(new QTabWidget(this), "tabWidget",
                      QStringLiteral("Only find Vorlets meet the specified criteria."));
    tabWidget->addTab(BuildTypesTab(), QStringLiteral("Types"));
    tabWidget->addTab(BuildAttributesTab(), QStringLiteral("Attributes"));
    tabWidget->addTab(BuildRangesTab(), QStringLiteral("Ranges"));
    tabWidget->addTab(BuildTagsTab(), QStringLiteral("Tags"));
    tabWidget->setCurrentIndex(0);
    middle->addWidget(tabWidget, 3);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout();
    lineEdit_QueryFoundCount =
        Named(new QLineEdit(this), "lineEdit_QueryFoundCount",
              QStringLiteral("Estimate of the number of Vorlets that match the current criteria."));
    bottom->addWidget(lineEdit_QueryFoundCount, 1);
    QHBoxLayout* buttons = MakeOkCancelRow(this, false);
    // The row helper creates the buttons and returns just their layout, so they are fetched by
    // object name from this dialog's children.
    okButton = findChild<QPushButton*>(QStringLiteral("okButton"));
    cancelButton = findChild<QPushButton*>(QStringLiteral("cancelButton"));
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    // Each context menu lists its widget's actions, in this order.
    struct ActionSpec {
        QWidget* owner;
        // Address of the dialog's member, so the loop can store the new action there;
        // ConnectControls uses the members afterwards.
        QAction** out;
        const char* name;
        const char* text;
        const char* tip;  // "" = the text; null = none
    };
    // The owner pointers are read at this moment, so the widgets must exist already. The order of
    // rows with the same owner is the order in its menu.
    const ActionSpec actions[] = {
        {treeWidget_VorletClasses, &actionCheckAllClasses, "actionCheckAllClasses", "Check All", ""},
        {treeWidget_VorletClasses, &actionUncheckAllClasses, "actionUncheckAllClasses", "Uncheck All", ""},
        {treeWidget_IncludeVorletTypes, &actionCheckAllIncludeTypes, "actionCheckAllIncludeTypes", "Check All",
         "Check all checkboxes in the Include Vorlet Types control"},
        {treeWidget_IncludeVorletTypes, &actionUncheckAllIncludeTypes, "actionUncheckAllIncludeTypes", "Uncheck All",
         "Uncheck all checkboxes in the Include Vorlet Types control"},
        {treeWidget_ExcludeVorletTypes, &actionCheckAllExcludeTypes, "actionCheckAllExcludeTypes", "Check All",
         "Check all checkboxes in the Exclude Vorlet Types control"},
        {treeWidget_ExcludeVorletTypes, &actionUncheckAllExcludeTypes, "actionUncheckAllExcludeTypes", "Uncheck All",
         "Uncheck all checkboxes in the Exclude Vorlet Types control"},
        {treeWidget_IncludeAttributes, &actionCheckAllIncludeAttribs, "actionCheckAllIncludeAttribs", "Check All",
         "Check all checkboxes in the Include Vorlet Attributes control"},
        {treeWidget_IncludeAttributes, &actionUncheckAllIncludeAttribs, "actionUncheckAllIncludeAttribs",
         "Uncheck All", "Uncheck all checkboxes in the Include Vorlet Attributes control"},
        {treeWidget_ExcludeAttributes, &actionCheckAllExcludeAttribs, "actionCheckAllExcludeAttribs", "Check All",
         "Check all checkboxes in the Exclude Vorlet Attributes control"},
        {treeWidget_ExcludeAttributes, &actionUncheckAllExcludeAttribs, "actionUncheckAllExcludeAttribs",
         "Uncheck All", "Uncheck all checkboxes in the Exclude Vorlet Attributes control"},
        {tableWidget_Tags, &actionClone_Tags, "actionClone_Tags", "Clone Tags", "Clone selected tags"},
        {tableWidget_Tags, &actionDelete_Tags, "actionDelete_Tags", "Delete Tags", "Delete selected tags"},
        {groupBox_EventRange, &actionShow_Marker_Dialog, "actionShow_Marker_Dialog", "Show Marker Dialog...", nullptr},
    };
    for (const ActionSpec& a : actions) {
        *a.out = new QAction(QLatin1String(a.text), this);
        (*a.out)->setObjectName(QLatin1String(a.name));
        // An empty tip falls back to the action's text, and a null one sets no tip here, as for
        // the marker dialog entry.
        if (a.tip) (*a.out)->setToolTip(QLatin1String(*a.tip ? a.tip : a.text));
        a.owner->addAction(*a.out);
        a.owner->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

// Builds two trees of the same shape, one for types to include and one for types to exclude. They
// are filled later by LoadTypes, since the pod is not known yet when the form is built.
QWidget* CreateQueryDlg::BuildTypesTab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto tree = [page, layout](const char* labelName, const QString& labelText, const char* name,
                               const QString& header, const QString& tip) {
        auto* caption = new QLabel(labelText, page);
        caption->setObjectName(QLatin1String(labelName));
        layout->addWidget(caption);
        auto* t = new QTreeWidget(page);
        t->setObjectName(QLatin1String(name));
        t->setHeaderLabel(header);
        t->setHeaderHidden(true);
        t->setToolTip(tip);
        layout->addWidget(t, 1);
        return t;
    };
    treeWidget_IncludeVorletTypes =
        tree("label_3", QStringLiteral("INCLUDE Vorlets with these types:"), "treeWidget_IncludeVorletTypes",
             QStringLiteral("Types to INCLUDE:"), QStringLiteral("Limit the search to only the selected types."));
    treeWidget_ExcludeVorletTypes =
        tree("label_4", QStringLiteral("EXCLUDE Vorlets with these types:"), "treeWidget_ExcludeVorletTypes",
             QStringLiteral("Types to EXCLUDE:"), QStringLiteral("Specifically exclude any selected types."));
    return page;
}

QWidget* CreateQueryDlg::BuildAttributesTab() {
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    const QString attributesTip = QStringLiteral("Each Vorlet has a set of Attributes associated with it.");
    // Makes one group and hands its widgets back through the reference parameters. The two radio
    // buttons share the box as parent, which makes them exclude each other without touching the
    // pair in the other group.
    auto group = [page, layout](const char* name, const QString& title, QRadioButton*& every, const char* everyName,
                                QRadioButton*& any, const char* anyName, QTreeWidget*& tree, const char* treeName) {
        auto* box = new QGroupBox(title, page);
        box->setObjectName(QLatin1String(name));
        auto* inner = new QVBoxLayout(box);
        every = new QRadioButton(QStringLiteral("That have EVERY Checked Attribute"), box);
        every->setObjectName(QLatin1String(everyName));
        any = new QRadioButton(QStringLiteral("That have ANY Checked Attributes"), box);
        any->setObjectName(QLatin1String(anyName));
        tree = new QTreeWidget(box);
        tree->setObjectName(QLatin1String(treeName));
        tree->setHeaderLabel(QStringLiteral("Must have ALL of these attributes:"));
        tree->setHeaderHidden(true);
        inner->addWidget(every);
        inner->addWidget(any);
        inner->addWidget(tree, 1);
        layout->addWidget(box);
        return box;
    };
    group("groupBox", QStringLiteral("INCLUDE Vorlets:"), radioButton_IncludeAllCheckedAttributes,
          "radioButton_IncludeAllCheckedAttributes", radioButton_IncludeAnyCheckedAttributes,
          "radioButton_IncludeAnyCheckedAttributes", treeWidget_IncludeAttributes, "treeWidget_IncludeAttributes");
    treeWidget_IncludeAttributes->setToolTip(attributesTip);
    QGroupBox* exclude = group("groupBox_2", QStringLiteral("EXCLUDE Vorlets:"), radioButton_ExcludeAllCheckedAttributes,
                               "radioButton_ExcludeAllCheckedAttributes", radioButton_ExcludeAnyCheckedAttributes,
                               "radioButton_ExcludeAnyCheckedAttributes", treeWidget_ExcludeAttributes,
                               "treeWidget_ExcludeAttributes");
    exclude->setToolTip(attributesTip);
    radioButton_IncludeAllCheckedAttributes->setChecked(true);
    radioButton_ExcludeAllCheckedAttributes->setChecked(true);
    return page;
}

// Creates one row of seven controls and stores them in out. Object names come from putting the
// prefix into a pattern: "Created" and "lineEdit_%1Event1" give "lineEdit_CreatedEvent1". Calling
// it for three rows keeps created, modified and accessed alike, so the handlers below can share
// their code through EventRow.
void CreateQueryDlg::BuildEventRow(QGridLayout* grid, int row, EventRow& out, const QString& prefix,
                                   const QString& labelText, const QString& tip) {
    QWidget* owner = groupBox_EventRange;
    auto named = [&prefix](QWidget* w, const QString& suffix) {
        w->setObjectName(suffix.arg(prefix));
        return w;
    };
    out.check = new QCheckBox(labelText, owner);
    named(out.check, QStringLiteral("checkBox_%1"))->setToolTip(tip);
    out.type = new QComboBox(owner);
    out.type->addItems({QStringLiteral("From"), QStringLiteral("Before"), QStringLiteral("After")});
    named(out.type, QStringLiteral("comboBox_%1Type"))->setToolTip(tip);
    auto marker = [owner](QPushButton*& button) {
        button = new QPushButton(owner);
        button->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/marker.png")));
        button->setMaximumSize(22, 20);
        button->setToolTip(QStringLiteral("Search for a marker"));
    };
    out.field1 = new QLineEdit(owner);
    named(out.field1, QStringLiteral("lineEdit_%1Event1"))->setToolTip(tip);
    out.field1->setValidator(EventValidator(out.field1));
    marker(out.marker1);
    named(out.marker1, QStringLiteral("pushButton_%1Marker1"));
    out.toLabel = new QLabel(QStringLiteral("To:"), owner);
    named(out.toLabel, QStringLiteral("label_%1To"));
    out.field2 = new QLineEdit(owner);
    named(out.field2, QStringLiteral("lineEdit_%1Event2"))->setToolTip(tip);
    out.field2->setValidator(EventValidator(out.field2));
    marker(out.marker2);
    named(out.marker2, QStringLiteral("pushButton_%1Marker2"));
    int column = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{out.check, out.type, out.field1, out.marker1, out.toLabel,
                                                      out.field2, out.marker2}) {
        grid->addWidget(w, row, column++);
        // The row starts switched off apart from its check box; EventRowClicked enables the rest.
        if (w != out.check) w->setEnabled(false);
    }
}

QWidget* CreateQueryDlg::BuildRangesTab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    groupBox_EventRange = Named(
        new QGroupBox(QStringLiteral("Event Ranges"), page), "groupBox_EventRange",
        QStringLiteral(
            "Rather than using timestamps, the Vorlet system tracks events using an 'EventStamp' "
            "value "
            "for each Pod.\nMarker Vorlets are used to associate a particular event stamp with a "
            "date/time value."));
    auto* grid = new QGridLayout(groupBox_EventRange);
    BuildEventRow(grid, 0, created, QStringLiteral("Created"), QStringLiteral("Created:"),
                  QStringLiteral("Limit ranges based on create date/time"));
    BuildEventRow(grid, 1, modified, QStringLiteral("Modified"), QStringLiteral("Modified:"),
                  QStringLiteral("Limit ranges based on last modified date/time"));
    BuildEventRow(grid, 2, accessed, QStringLiteral("Accessed"), QStringLiteral("Last Accessed:"),
                  QStringLiteral("Limit ranges based on last accessed date/time"));
    layout->addWidget(groupBox_EventRange);

    auto* lower = new QHBoxLayout();
    auto* sizeBox = Named(new QGroupBox(QStringLiteral("Size Range"), page), "groupBox_SizeRange",
                          QStringLiteral("Specify the size of a Vorlet's data stream"));
    auto* sizeGrid = new QGridLayout(sizeBox);
    auto sizeRow = [sizeBox, sizeGrid](SizeControls& size, int row, const QString& which, const QString& text,
                                       const QString& tip) {
        size.check = new QCheckBox(text, sizeBox);
        size.check->setObjectName(QStringLiteral("checkBox_%1Size").arg(which));
        size.spin = new QSpinBox(sizeBox);
        size.spin->setObjectName(QStringLiteral("spinBox_%1Size").arg(which));
        // Three digits are enough because the next unit is a thousand times larger: 1000 KB is
        // entered as 1 MB.
        size.spin->setRange(0, 999);
        size.units = new QComboBox(sizeBox);
        size.units->setObjectName(QStringLiteral("comboBox_%1SizeUnits").arg(which));
        for (const SizeUnit& unit : kSizeUnits) size.units->addItem(QLatin1String(unit.name));
        for (QWidget* w : std::initializer_list<QWidget*>{size.check, size.spin, size.units}) w->setToolTip(tip);
        size.spin->setEnabled(false);
        size.units->setEnabled(false);
        sizeGrid->addWidget(size.check, row, 0);
        sizeGrid->addWidget(size.spin, row, 1);
        sizeGrid->addWidget(size.units, row, 2);
    };
    sizeRow(minSize, 0, QStringLiteral("min"), QStringLiteral("Minimum:"),
            QStringLiteral("Specify minimum size of the data stream"));
    sizeRow(maxSize, 1, QStringLiteral("max"), QStringLiteral("Maximum:"),
            QStringLiteral("Specify maximum size of the data stream"));
    lower->addWidget(sizeBox);

    auto* countBox =
        Named(new QGroupBox(QStringLiteral("Tag Count Range"), page), "groupBox_TagCount",
              QStringLiteral("Specify how many tags are attached to each Vorlet."));
    auto* countGrid = new QGridLayout(countBox);
    auto countRow = [countBox, countGrid](QCheckBox*& check, QSpinBox*& spin, int row, const QString& which,
                                          const QString& text, const char* labelName, const QString& tip) {
        check = new QCheckBox(text, countBox);
        check->setObjectName(QStringLiteral("checkBox_%1TagCount").arg(which));
        spin = new QSpinBox(countBox);
        spin->setObjectName(QStringLiteral("spinBox_%1TagCount").arg(which));
        // The same range as the uint8_t fields of the record, so the cast in FillQueryInfo loses
        // nothing.
        spin->setRange(0, 255);
        spin->setEnabled(false);
        auto* tags = new QLabel(QStringLiteral("Tags"), countBox);
        tags->setObjectName(QLatin1String(labelName));
        for (QWidget* w : std::initializer_list<QWidget*>{check, spin, tags}) w->setToolTip(tip);
        countGrid->addWidget(check, row, 0);
        countGrid->addWidget(spin, row, 1);
        countGrid->addWidget(tags, row, 2);
    };
    countRow(checkBox_minTagCount, spinBox_minTagCount, 0, QStringLiteral("min"), QStringLiteral("Minimum:"),
             "label_5", QStringLiteral("Specify minimum number of tags attached"));
    countRow(checkBox_maxTagCount, spinBox_maxTagCount, 1, QStringLiteral("max"), QStringLiteral("Maximum:"),
             "label_6", QStringLiteral("Specify maximum number of tags attached"));
    lower->addWidget(countBox);

    auto* security = Named(new QGroupBox(QStringLiteral("Security"), page), "groupBox_3",
                           QStringLiteral("Secure Vorlets require a key to access"));
    auto* securityLayout = new QVBoxLayout(security);
    auto securityRadio = [security, securityLayout](const char* name, const QString& text) {
        auto* button = new QRadioButton(text, security);
        button->setObjectName(QLatin1String(name));
        securityLayout->addWidget(button);
        return button;
    };
    radioButton_ShowAllVorlets = securityRadio("radioButton_ShowAllVorlets", QStringLiteral("Show all vorlets"));
    radioButton_ShowSecureVorlets =
        securityRadio("radioButton_ShowSecureVorlets", QStringLiteral("Show only secure vorlets"));
    radioButton_ShowUnsecureVorlets =
        securityRadio("radioButton_ShowUnsecureVorlets", QStringLiteral("Show only unsecure vorlets"));
    radioButton_ShowAllVorlets->setChecked(true);
    lower->addWidget(security);
    layout->addLayout(lower);
    layout->addStretch(1);
    return page;
}

QWidget* CreateQueryDlg::BuildTagsTab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    tableWidget_Tags = Named(new QTableWidget(0, 2, page), "tableWidget_Tags",
                             QStringLiteral("Only find Vorlets that have these tags attached."));
    tableWidget_Tags->horizontalHeader()->setDefaultSectionSize(180);
    tableWidget_Tags->horizontalHeader()->setStretchLastSection(true);
    tableWidget_Tags->verticalHeader()->setVisible(false);
    tableWidget_Tags->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(tableWidget_Tags, 1);
    pushButton_AddTags =
        Named(new QPushButton(QStringLiteral("Add Tags..."), page), "pushButton_AddTags",
              QStringLiteral("Add a new tag to the list of tags to search for."));
    layout->addWidget(pushButton_AddTags, 0, Qt::AlignLeft);

    groupBox_mandatoryTags = Named(
        new QGroupBox(QStringLiteral("Mandatory Tags"), page), "groupBox_mandatoryTags",
        QStringLiteral("Specify how many types of tags must be attached, regardless of value."));
    // Unchecking a checkable group box also disables its contents. FillMandatoryTags reads the
    // check as a switch for the three slots together.
    groupBox_mandatoryTags->setCheckable(true);
    groupBox_mandatoryTags->setChecked(false);
    auto* grid = new QGridLayout(groupBox_mandatoryTags);
    // Three rows for the three tag slots of a query definition; the row index is the slot number
    // when loading and saving. The object names count from 1, so slot 0 has "comboBox_tag1".
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        auto labelled = [this, grid, i](const QString& name, const QString& text, int column) {
            auto* l = new QLabel(text, groupBox_mandatoryTags);
            l->setObjectName(name);
            grid->addWidget(l, i, column);
        };
        MandatoryRow& row = mandatory[i];
        labelled(QStringLiteral("label_tag") + n, QStringLiteral("Tag:"), 0);
        row.tag = new QComboBox(groupBox_mandatoryTags);
        row.tag->setObjectName(QStringLiteral("comboBox_tag") + n);
        grid->addWidget(row.tag, i, 1);
        labelled(QStringLiteral("label_minTag") + n, QStringLiteral("Min:"), 2);
        row.minimum = new QSpinBox(groupBox_mandatoryTags);
        row.minimum->setObjectName(QStringLiteral("spinBox_minTag") + n);
        // A chosen tag must occur at least once, hence no 0. Stored counts outside 1 to 254 cannot
        // be shown here, which LoadMandatoryTags tests before it fills a row.
        row.minimum->setRange(1, 254);
        grid->addWidget(row.minimum, i, 3);
        labelled(QStringLiteral("label_maxTag") + n, QStringLiteral("Max:"), 4);
        row.maximum = new QSpinBox(groupBox_mandatoryTags);
        row.maximum->setObjectName(QStringLiteral("spinBox_maxTag") + n);
        row.maximum->setRange(1, 254);
        grid->addWidget(row.maximum, i, 5);
    }
    layout->addWidget(groupBox_mandatoryTags);
    return page;
}

// The kind of signal decides what the loading code must do by hand. Clicked and activated come
// from the user alone, so LoadRanges enables controls itself. The valueChanged, textChanged,
// toggled and itemChanged signals also follow changes made by code, which is why some slots look
// at the filling flag or rely on the timer being absent.
void CreateQueryDlg::ConnectControls() {
    connect(actionCheckAllClasses, &QAction::triggered, this, &CreateQueryDlg::on_actionCheckAllClasses_triggered);
    connect(actionUncheckAllClasses, &QAction::triggered, this, &CreateQueryDlg::on_actionUncheckAllClasses_triggered);
    connect(actionCheckAllIncludeTypes, &QAction::triggered, this,
            &CreateQueryDlg::on_actionCheckAllIncludeTypes_triggered);
    connect(actionUncheckAllIncludeTypes, &QAction::triggered, this,
            &CreateQueryDlg::on_actionUncheckAllIncludeTypes_triggered);
    connect(actionCheckAllExcludeTypes, &QAction::triggered, this,
            &CreateQueryDlg::on_actionCheckAllExcludeTypes_triggered);
    connect(actionUncheckAllExcludeTypes, &QAction::triggered, this,
            &CreateQueryDlg::on_actionUncheckAllExcludeTypes_triggered);
    connect(actionCheckAllIncludeAttribs, &QAction::triggered, this,
            &CreateQueryDlg::on_actionCheckAllIncludeAttribs_triggered);
    connect(actionUncheckAllIncludeAttribs, &QAction::triggered, this,
            &CreateQueryDlg::on_actionUncheckAllIncludeAttribs_triggered);
    connect(actionCheckAllExcludeAttribs, &QAction::triggered, this,
            &CreateQueryDlg::on_actionCheckAllExcludeAttribs_triggered);
    connect(actionUncheckAllExcludeAttribs, &QAction::triggered, this,
            &CreateQueryDlg::on_actionUncheckAllExcludeAttribs_triggered);
    connect(actionClone_Tags, &QAction::triggered, this, &CreateQueryDlg::on_actionClone_Tags_triggered);
    connect(actionDelete_Tags, &QAction::triggered, this, &CreateQueryDlg::on_actionDelete_Tags_triggered);
    connect(pushButton_AddTags, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_AddTags_clicked);

    connect(created.check, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_Created_clicked);
    connect(modified.check, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_Modified_clicked);
    connect(accessed.check, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_Accessed_clicked);
    connect(created.type, QOverload<int>::of(&QComboBox::activated), this,
            &CreateQueryDlg::on_comboBox_CreatedType_activated);
    connect(modified.type, QOverload<int>::of(&QComboBox::activated), this,
            &CreateQueryDlg::on_comboBox_ModifiedType_activated);
    connect(accessed.type, QOverload<int>::of(&QComboBox::activated), this,
            &CreateQueryDlg::on_comboBox_AccessedType_activated);
    connect(created.marker1, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_CreatedMarker1_clicked);
    connect(created.marker2, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_CreatedMarker2_clicked);
    connect(modified.marker1, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_ModifiedMarker1_clicked);
    connect(modified.marker2, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_ModifiedMarker2_clicked);
    connect(accessed.marker1, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_AccessedMarker1_clicked);
    connect(accessed.marker2, &QPushButton::clicked, this, &CreateQueryDlg::on_pushButton_AccessedMarker2_clicked);
    // Text changes made by code count too, so a value put in by ChooseMarker restarts the count
    // without further action.
    for (EventRow* row : {&created, &modified, &accessed}) {
        connect(row->field1, &QLineEdit::textChanged, this, &CreateQueryDlg::on_eventChanged);
        connect(row->field2, &QLineEdit::textChanged, this, &CreateQueryDlg::on_eventChanged);
    }

    connect(minSize.check, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_minSize_clicked);
    connect(maxSize.check, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_maxSize_clicked);
    connect(minSize.spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CreateQueryDlg::on_minSizeChanged);
    connect(maxSize.spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CreateQueryDlg::on_maxSizeChanged);
    connect(minSize.units, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CreateQueryDlg::on_minSizeUnitsChanged);
    connect(maxSize.units, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CreateQueryDlg::on_maxSizeUnitsChanged);
    connect(checkBox_minTagCount, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_minTagCount_clicked);
    connect(checkBox_maxTagCount, &QCheckBox::clicked, this, &CreateQueryDlg::on_checkBox_maxTagCount_clicked);
    connect(spinBox_minTagCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CreateQueryDlg::on_minTagCountChanged);
    connect(spinBox_maxTagCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CreateQueryDlg::on_maxTagCountChanged);

    connect(groupBox_mandatoryTags, &QGroupBox::clicked, this, &CreateQueryDlg::on_groupBox_mandatoryTags_clicked);
    const auto spinChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(mandatory[0].minimum, spinChanged, this, &CreateQueryDlg::on_minTag1Changed);
    connect(mandatory[1].minimum, spinChanged, this, &CreateQueryDlg::on_minTag2Changed);
    connect(mandatory[2].minimum, spinChanged, this, &CreateQueryDlg::on_minTag3Changed);
    connect(mandatory[0].maximum, spinChanged, this, &CreateQueryDlg::on_maxTag1Changed);
    connect(mandatory[1].maximum, spinChanged, this, &CreateQueryDlg::on_maxTag2Changed);
    connect(mandatory[2].maximum, spinChanged, this, &CreateQueryDlg::on_maxTag3Changed);
    connect(mandatory[0].tag, indexChanged, this, &CreateQueryDlg::on_tag1IndexChanged);
    connect(mandatory[1].tag, indexChanged, this, &CreateQueryDlg::on_tag2IndexChanged);
    connect(mandatory[2].tag, indexChanged, this, &CreateQueryDlg::on_tag3IndexChanged);

    connect(treeWidget_VorletClasses, &QTreeWidget::itemChanged, this,
            &CreateQueryDlg::on_treeWidget_VorletClasses_itemChanged);
    connect(treeWidget_IncludeVorletTypes, &QTreeWidget::itemChanged, this,
            &CreateQueryDlg::on_treeWidget_IncludeVorletTypes_itemChanged);
    connect(treeWidget_ExcludeVorletTypes, &QTreeWidget::itemChanged, this,
            &CreateQueryDlg::on_treeWidget_ExcludeVorletTypes_itemChanged);
    connect(treeWidget_IncludeAttributes, &QTreeWidget::itemChanged, this,
            &CreateQueryDlg::on_treeWidget_IncludeAttributes_itemChanged);
    connect(treeWidget_ExcludeAttributes, &QTreeWidget::itemChanged, this,
            &CreateQueryDlg::on_treeWidget_ExcludeAttributes_itemChanged);
    connect(radioButton_IncludeAllCheckedAttributes, &QRadioButton::toggled, this,
            &CreateQueryDlg::on_radioButton_IncludeAll_toggled);
    connect(radioButton_ExcludeAllCheckedAttributes, &QRadioButton::toggled, this,
            &CreateQueryDlg::on_radioButton_ExcludeAll_toggled);

    // Toggled fires for the button being left as well as for the one chosen, and none of these
    // slots looks at the state. Qt switches the old button off first, so the slot of the chosen
    // button runs last and settles the field and specifiedLimit.
    connect(radioButton_defaultSearchLimit, &QRadioButton::toggled, this,
            &CreateQueryDlg::on_radioButton_defaultSearchLimit_toggled);
    connect(radioButton_noSearchLimit, &QRadioButton::toggled, this,
            &CreateQueryDlg::on_radioButton_noSearchLimit_toggled);
    connect(radioButton_specifiedSearchLimit, &QRadioButton::toggled, this,
            &CreateQueryDlg::on_radioButton_specifiedSearchLimit_toggled);
    connect(lineEdit_searchLimit, &QLineEdit::textChanged, this, &CreateQueryDlg::on_limitChanged);
    connect(radioButton_ShowAllVorlets, &QRadioButton::clicked, this,
            &CreateQueryDlg::on_radioButton_ShowAllVorlets_clicked);
    connect(radioButton_ShowSecureVorlets, &QRadioButton::clicked, this,
            &CreateQueryDlg::on_radioButton_ShowSecureVorlets_clicked);
    connect(radioButton_ShowUnsecureVorlets, &QRadioButton::clicked, this,
            &CreateQueryDlg::on_radioButton_ShowUnsecureVorlets_clicked);

    // Connected before the existing tags are loaded, so AddTagRows has to set filling while it
    // writes cells.
    connect(tableWidget_Tags, &QTableWidget::itemChanged, this, &CreateQueryDlg::TagCellChanged);
}

// ---------------------------------------------------------------- choice trees

void CreateQueryDlg::LoadClasses(Pod* p) {
    treeWidget_VorletClasses->clear();
    NameList classes;
    NamesOf(p).ListClasses(classes);
    for (const NameEntry& entry : classes) {
        // The row carries its class code as data; FillQueryInfo reads the code back, while
        // LoadQuery finds the row by its name.
        treeWidget_VorletClasses->addTopLevelItem(
            NewCheckItem(Q(entry.name), QVariant::fromValue(static_cast<quint16>(entry.code))));
    }
}

// Builds up to three levels: type, subtype, then formats for files or kinds for Vorlet lists. Each
// row stores its packed TypeInfo, with 0 in the places below its own level. A type row thus has
// subtype 0, and FillTypes can save a checked row without knowing its depth.
void CreateQueryDlg::LoadTypes(Pod* p, bool include) {
    QTreeWidget* tree = include ? treeWidget_IncludeVorletTypes : treeWidget_ExcludeVorletTypes;
    tree->clear();
    const NameTables& names = NamesOf(p);
    NameList types;
    names.ListTypes(types);
    for (const NameEntry& type : types) {
        const auto typeCode = static_cast<uint16_t>(type.code);
        QTreeWidgetItem* typeItem = NewCheckItem(Q(type.name), PackTypeInfo({typeCode, 0, 0, 0}));
        tree->addTopLevelItem(typeItem);
        NameList subtypes;
        names.ListSubtypes(typeCode, subtypes);
        for (const NameEntry& subtype : subtypes) {
            const auto subtypeCode = static_cast<uint16_t>(subtype.code);
            QTreeWidgetItem* subtypeItem = NewCheckItem(Q(subtype.name), PackTypeInfo({typeCode, subtypeCode, 0, 0}));
            typeItem->addChild(subtypeItem);
            // Subtype 0 is left out because in a TypeInfo it stands for the type as a whole.
            if (typeCode == VorletTypes::File && subtypeCode != 0) AddFormatItems(p, subtypeItem, subtypeCode);
            if (typeCode == VorletTypes::Set && subtypeCode == kVorletListSubtype) AddListKindItems(subtypeItem);
        }
    }
}

void CreateQueryDlg::AddFormatItems(Pod* p, QTreeWidgetItem* subtypeItem, uint16_t subtype) {
    subtypeItem->addChild(NewCheckItem(QStringLiteral("Any with a Format"),
                                       PackTypeInfo({VorletTypes::File, subtype, kAnyFormat, 0})));
    subtypeItem->addChild(NewCheckItem(QStringLiteral("Any without a Format"),
                                       PackTypeInfo({VorletTypes::File, subtype, kNoFormat, 0})));
    // The two general rows above need no pod, the single formats do.
    if (!p) return;
    // Formats are read from both scopes in turn, and the check for repeated ids starts afresh for
    // each, so an id found in both scopes is listed twice.
    for (uint8_t scope : {uint8_t{0}, uint8_t{1}}) {
        std::vector<FormatRecord> records;
        p->GetFormats(scope, subtype, records);
        // Compares neighbours only, so records with the same id have to arrive one after another.
        // Ids 7, 7, 9 give two rows.
        uint16_t previous = 0;
        for (const FormatRecord& record : records) {
            // A format with several extensions is several records with one id: list it once.
            if (record.formatId == previous) continue;
            previous = record.formatId;
            subtypeItem->addChild(NewCheckItem(Q(record.Description()),
                                               PackTypeInfo({VorletTypes::File, subtype, record.formatId, 0})));
        }
    }
}

void CreateQueryDlg::AddListKindItems(QTreeWidgetItem* listItem) {
    NameList kinds;
    NamesOf(pod).ListListKinds(kinds);
    for (const NameEntry& kind : kinds) {
        listItem->addChild(NewCheckItem(
            Q(kind.name), PackTypeInfo({VorletTypes::Set, kVorletListSubtype, static_cast<uint16_t>(kind.code), 0})));
    }
}

// Filling a tree also puts its group back to the "EVERY" choice. The attribute code is kept as a
// 32-bit number because CheckAttributeItems tests it as a bit against the record's mask.
void CreateQueryDlg::LoadAttributes(Pod* p, bool include) {
    (include ? radioButton_IncludeAllCheckedAttributes : radioButton_ExcludeAllCheckedAttributes)->setChecked(true);
    QTreeWidget* tree = include ? treeWidget_IncludeAttributes : treeWidget_ExcludeAttributes;
    tree->clear();
    NameList attributes;
    NamesOf(p).ListAttributes(attributes);
    for (const NameEntry& entry : attributes) {
        tree->addTopLevelItem(NewCheckItem(Q(entry.name), QVariant::fromValue(static_cast<quint32>(entry.code))));
    }
}

void CreateQueryDlg::LoadMandatoryTagCombos(Pod* p) {
    std::vector<std::pair<uint64_t, std::string>> definitions;
    if (p) p->ListTagDefinitions(definitions);
    for (MandatoryRow& row : mandatory) {
        row.tag->clear();
        // The blank first entry means that the slot is unused. FillMandatoryTags recognises it by
        // its empty text and LoadMandatoryTags by its index 0.
        row.tag->addItem(QString(), QVariant::fromValue(0));
        for (const auto& [id, name] : definitions) {
            // Only the low 32 bits of the id go into the entry, the part a query's slot stores:
            // 0x0000000500000012 is kept as 0x12. The type must stay quint32, the same as in the
            // lookup with findData.
            row.tag->addItem(Q(name), QVariant::fromValue(static_cast<quint32>(id & 0xFFFFFFFFu)));
        }
    }
}

void CreateQueryDlg::CheckAllItems(QTreeWidget* tree) {
    // Top rows alone are checked and the children keep their state. A type row has subtype 0 and
    // already stands for the type as a whole.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
    // Rows that changed have restarted the timer through itemChanged already; this call also
    // covers a tree in which nothing changed.
    ResetUpdate();
}

void CreateQueryDlg::UncheckAllItems(QTreeWidget* tree) {
    // Walks the whole tree, unlike CheckAllItems, because FillTypes would still save a checked
    // child under an unchecked parent.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) (*it)->setCheckState(0, Qt::Unchecked);
    ResetUpdate();
}

void CreateQueryDlg::on_actionCheckAllClasses_triggered() { CheckAllItems(treeWidget_VorletClasses); }
void CreateQueryDlg::on_actionUncheckAllClasses_triggered() { UncheckAllItems(treeWidget_VorletClasses); }
void CreateQueryDlg::on_actionCheckAllIncludeTypes_triggered() { CheckAllItems(treeWidget_IncludeVorletTypes); }
void CreateQueryDlg::on_actionUncheckAllIncludeTypes_triggered() { UncheckAllItems(treeWidget_IncludeVorletTypes); }
void CreateQueryDlg::on_actionCheckAllExcludeTypes_triggered() { CheckAllItems(treeWidget_ExcludeVorletTypes); }
void CreateQueryDlg::on_actionUncheckAllExcludeTypes_triggered() { UncheckAllItems(treeWidget_ExcludeVorletTypes); }
void CreateQueryDlg::on_actionCheckAllIncludeAttribs_triggered() { CheckAllItems(treeWidget_IncludeAttributes); }
void CreateQueryDlg::on_actionUncheckAllIncludeAttribs_triggered() { UncheckAllItems(treeWidget_IncludeAttributes); }
void CreateQueryDlg::on_actionCheckAllExcludeAttribs_triggered() { CheckAllItems(treeWidget_ExcludeAttributes); }
void CreateQueryDlg::on_actionUncheckAllExcludeAttribs_triggered() { UncheckAllItems(treeWidget_ExcludeAttributes); }

void CreateQueryDlg::on_treeWidget_VorletClasses_itemChanged(QTreeWidgetItem*, int) { ResetUpdate(); }
void CreateQueryDlg::on_treeWidget_IncludeVorletTypes_itemChanged(QTreeWidgetItem*, int) { ResetUpdate(); }
void CreateQueryDlg::on_treeWidget_ExcludeVorletTypes_itemChanged(QTreeWidgetItem*, int) { ResetUpdate(); }
void CreateQueryDlg::on_treeWidget_IncludeAttributes_itemChanged(QTreeWidgetItem*, int) { ResetUpdate(); }
void CreateQueryDlg::on_treeWidget_ExcludeAttributes_itemChanged(QTreeWidgetItem*, int) { ResetUpdate(); }
void CreateQueryDlg::on_radioButton_IncludeAll_toggled() { ResetUpdate(); }
void CreateQueryDlg::on_radioButton_ExcludeAll_toggled() { ResetUpdate(); }

// ---------------------------------------------------------------- event rows

void CreateQueryDlg::EventRowClicked(EventRow& row) {
    const bool on = row.check->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{row.type, row.field1, row.marker1, row.toLabel, row.field2,
                                                      row.marker2}) {
        w->setEnabled(on);
    }
    ResetUpdate();
}

void CreateQueryDlg::EventTypeActivated(EventRow& row, int index) {
    // A second bound exists for "From" alone; "Before" and "After" take their one bound from the
    // first field.
    EnableField2(row, row.type->itemText(index) == QLatin1String("From"));
    ResetUpdate();
}

// Shows or hides the second bound with its label and marker button. Text left in the hidden field
// does no harm to the query, because ReadEventRanges goes by the row's type and does not read it
// for "Before" or "After".
void CreateQueryDlg::EnableField2(EventRow& row, bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{row.toLabel, row.field2, row.marker2}) {
        w->setVisible(enabled);
        w->setEnabled(enabled);
    }
}

void CreateQueryDlg::ChooseMarker(QLineEdit* field, const QString& title) {
    // The marker dialog gets the domain slot, not the pod, and looks the pod up itself. The title
    // ends up in its window caption as the name of the field.
    MarkerDlg dialog(domainSlot, title, queryTab);
    // A marker's event counter, not its clock time, becomes the bound. Setting the text restarts
    // the count; a cancelled dialog leaves the field as it was.
    if (dialog.exec() == QDialog::Accepted) field->setText(UnsignedText(dialog.chosenEventCounter));
}

void CreateQueryDlg::on_checkBox_Created_clicked() { EventRowClicked(created); }
void CreateQueryDlg::on_checkBox_Modified_clicked() { EventRowClicked(modified); }
void CreateQueryDlg::on_checkBox_Accessed_clicked() { EventRowClicked(accessed); }
void CreateQueryDlg::on_comboBox_CreatedType_activated(int index) { EventTypeActivated(created, index); }
void CreateQueryDlg::on_comboBox_ModifiedType_activated(int index) { EventTypeActivated(modified, index); }
void CreateQueryDlg::on_comboBox_AccessedType_activated(int index) { EventTypeActivated(accessed, index); }
void CreateQueryDlg::EnableCreatedField2(bool bEnabled) { EnableField2(created, bEnabled); }
void CreateQueryDlg::EnableModifiedField2(bool bEnabled) { EnableField2(modified, bEnabled); }
void CreateQueryDlg::EnableAccessedField2(bool bEnabled) { EnableField2(accessed, bEnabled); }
void CreateQueryDlg::on_pushButton_CreatedMarker1_clicked() {
    ChooseMarker(created.field1, QStringLiteral("Created From"));
}
void CreateQueryDlg::on_pushButton_CreatedMarker2_clicked() { ChooseMarker(created.field2, QStringLiteral("Created To")); }
void CreateQueryDlg::on_pushButton_ModifiedMarker1_clicked() {
    ChooseMarker(modified.field1, QStringLiteral("Modified From"));
}
void CreateQueryDlg::on_pushButton_ModifiedMarker2_clicked() {
    ChooseMarker(modified.field2, QStringLiteral("Modified To"));
}
void CreateQueryDlg::on_pushButton_AccessedMarker1_clicked() {
    ChooseMarker(accessed.field1, QStringLiteral("LastAccessed From"));
}
void CreateQueryDlg::on_pushButton_AccessedMarker2_clicked() {
    ChooseMarker(accessed.field2, QStringLiteral("LastAccessed To"));
}
void CreateQueryDlg::on_eventChanged() { ResetUpdate(); }

// ---------------------------------------------------------------- sizes, counts, limit

void CreateQueryDlg::SizeChecked(SizeControls& size) {
    const bool on = size.check->isChecked();
    size.spin->setEnabled(on);
    size.units->setEnabled(on);
    // Clicking the box counts as a change by the user and drops an exact size kept from the
    // record, so from then on the size is what the controls show.
    SizeControlsChanged(size);
}

// The kept size stands for a record value the controls cannot show exactly. A change by the user
// makes it obsolete, whereas one made by SetSize under the filling flag must not erase it. The
// count is restarted in both cases.
void CreateQueryDlg::SizeControlsChanged(SizeControls& size) {
    if (!filling) size.kept.reset();
    ResetUpdate();
}

// Gives the size in bytes in order of precedence: the caller's default when the box is unchecked,
// then a kept exact size, then number times unit. For example, 5 and "MB" give 5000000.
uint64_t CreateQueryDlg::SizeBytes(SizeControls& size, uint64_t unchecked) {
    if (!size.check->isChecked()) return unchecked;
    if (size.kept) return *size.kept;
    const uint64_t unit = UnitBytes(size.units->currentText());
    // 20 EB would be 2 × 10^19 and overflow 64 bits, whose limit is about 1.84 × 10^19. The number
    // is lowered to 18 in the control itself, so the user sees the value that is used.
    if (unit == kSizeUnits[6].bytes && size.spin->value() > kMaxExabytes) {
        // The earlier state is put back instead of plain false, because a caller may itself be
        // filling controls.
        const bool wasFilling = filling;
        filling = true;
        size.spin->setValue(kMaxExabytes);
        filling = wasFilling;
    }
    return static_cast<uint64_t>(size.spin->value()) * unit;
}

// Shows a size with the largest unit that fits and remembers the exact number when the display
// falls short. 5000 becomes 5 KB and reads back as 5000, so nothing is kept. 1500000 becomes 1 MB,
// reads back as 1000000, and 1500000 is kept, so pressing OK without touching the size does not
// round it.
void CreateQueryDlg::SetSize(SizeControls& size, uint64_t bytes) {
    const bool wasFilling = filling;
    filling = true;
    const SizeUnit* shown = nullptr;
    for (const SizeUnit& unit : kSizeUnits) {
        // The units ascend, so the last one that fits wins. Below 1000 none is chosen and the byte
        // count itself is the value.
        if (unit.bytes > 1 && unit.bytes <= bytes) shown = &unit;
    }
    uint64_t value = bytes;
    if (shown) {
        size.units->setCurrentText(QLatin1String(shown->name));
        value = bytes / shown->bytes;
    }
    // The quotient fits the box, since 1000 of a unit would have selected the next one, and for EB
    // a 64-bit number gives at most 18.
    size.spin->setValue(static_cast<int>(std::min<uint64_t>(value, 999)));
    // What the controls now read back, were they checked; anything else is kept as given.
    const uint64_t readBack = static_cast<uint64_t>(size.spin->value()) * UnitBytes(size.units->currentText());
    if (readBack != bytes) {
        size.kept = bytes;
    } else {
        size.kept.reset();
    }
    filling = wasFilling;
}

uint64_t CreateQueryDlg::MinSizeBytes() { return SizeBytes(minSize, 0); }
uint64_t CreateQueryDlg::MaxSizeBytes() { return SizeBytes(maxSize, kNoMaxSize); }
void CreateQueryDlg::SetMinSize(uint64_t bytes) { SetSize(minSize, bytes); }
void CreateQueryDlg::SetMaxSize(uint64_t bytes) { SetSize(maxSize, bytes); }
void CreateQueryDlg::on_checkBox_minSize_clicked() { SizeChecked(minSize); }
void CreateQueryDlg::on_checkBox_maxSize_clicked() { SizeChecked(maxSize); }
void CreateQueryDlg::on_minSizeChanged(int) { SizeControlsChanged(minSize); }
void CreateQueryDlg::on_maxSizeChanged(int) { SizeControlsChanged(maxSize); }
void CreateQueryDlg::on_minSizeUnitsChanged(int) { SizeControlsChanged(minSize); }
void CreateQueryDlg::on_maxSizeUnitsChanged(int) { SizeControlsChanged(maxSize); }

void CreateQueryDlg::on_checkBox_minTagCount_clicked() {
    spinBox_minTagCount->setEnabled(checkBox_minTagCount->isChecked());
    ResetUpdate();
}
void CreateQueryDlg::on_checkBox_maxTagCount_clicked() {
    spinBox_maxTagCount->setEnabled(checkBox_maxTagCount->isChecked());
    ResetUpdate();
}
void CreateQueryDlg::on_minTagCountChanged(int value) {
    // Raising the lower limit of the maximum box also lifts its value when that is smaller: with a
    // maximum of 5, a minimum of 10 moves it to 10. The two counts therefore cannot cross.
    spinBox_maxTagCount->setMinimum(value);
    ResetUpdate();
}
void CreateQueryDlg::on_maxTagCountChanged(int) { ResetUpdate(); }
void CreateQueryDlg::on_minTag1Changed(int value) {
    // Keeps the slot's maximum at or above its minimum, in the same way as for the tag counts; the
    // two handlers below do this for the other slots.
    mandatory[0].maximum->setMinimum(value);
    ResetUpdate();
}
void CreateQueryDlg::on_minTag2Changed(int value) {
    mandatory[1].maximum->setMinimum(value);
    ResetUpdate();
}
void CreateQueryDlg::on_minTag3Changed(int value) {
    mandatory[2].maximum->setMinimum(value);
    ResetUpdate();
}
void CreateQueryDlg::on_maxTag1Changed(int) { ResetUpdate(); }
void CreateQueryDlg::on_maxTag2Changed(int) { ResetUpdate(); }
void CreateQueryDlg::on_maxTag3Changed(int) { ResetUpdate(); }
void CreateQueryDlg::on_tag1IndexChanged(int) { ResetUpdate(); }
void CreateQueryDlg::on_tag2IndexChanged(int) { ResetUpdate(); }
void CreateQueryDlg::on_tag3IndexChanged(int) { ResetUpdate(); }
void CreateQueryDlg::on_groupBox_mandatoryTags_clicked() { ResetUpdate(); }

void CreateQueryDlg::on_limitChanged() {
    bool ok = false;
    const int value = lineEdit_searchLimit->text().toInt(&ok);
    // An empty field or a lone minus sign does not convert and counts as 0, the pod's default
    // limit. This runs after changes by code too, which the limit buttons have to allow for.
    specifiedLimit = ok ? value : 0;
}

void CreateQueryDlg::on_radioButton_defaultSearchLimit_toggled() {
    const uint32_t podDefault = pod && pod->Header() ? pod->Header()->SearchLimit() : PodHeader::kOpenSearchLimit;
    lineEdit_searchLimit->setText(QString::number(podDefault));
    // Has to follow setText. With a pod default of 500 the text change stores 500 through
    // on_limitChanged, and this line puts back 0, so the query keeps following the pod's default
    // instead of fixing today's number.
    specifiedLimit = 0;
}

void CreateQueryDlg::on_radioButton_noSearchLimit_toggled() {
    lineEdit_searchLimit->setText(QStringLiteral("-1"));
    // The int -1 becomes 0xFFFFFFFF when FillQueryInfo casts it, the value that LoadQuery
    // recognises as no limit.
    specifiedLimit = -1;
}

void CreateQueryDlg::on_radioButton_specifiedSearchLimit_toggled() {
    // Shows the number already held. LoadQuery depends on this: it sets specifiedLimit first and
    // then checks the button, which brings the stored limit into the field.
    lineEdit_searchLimit->setText(QString::number(specifiedLimit));
}

void CreateQueryDlg::ShowNotImplemented() {
    Ui::ShowMessageBox(this, QStringLiteral("Security"), notImplementedText, QMessageBox::Information);
}
void CreateQueryDlg::on_radioButton_ShowAllVorlets_clicked() { ShowNotImplemented(); }
void CreateQueryDlg::on_radioButton_ShowSecureVorlets_clicked() { ShowNotImplemented(); }
void CreateQueryDlg::on_radioButton_ShowUnsecureVorlets_clicked() { ShowNotImplemented(); }

// ---------------------------------------------------------------- controls to the record

void CreateQueryDlg::FillQueryInfo(QueryInfo* q) {
    if (!q) return;
    QueryDefinition& d = q->definition;
    d.classes.clear();
    for (int i = 0; i < treeWidget_VorletClasses->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget_VorletClasses->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            d.classes.push_back(static_cast<VorletClass>(item->data(0, Qt::UserRole).toUInt()));
        }
    }
    FillTypes(q, true);
    FillTypes(q, false);
    FillAttributes(q, true);
    FillAttributes(q, false);
    ReadEventRanges();
    // ReadEventRanges leaves its result in eventBounds as lower and upper bound for created,
    // modified and accessed, in that order; the indexes here must match.
    d.createdFrom = eventBounds[0];
    d.createdTo = eventBounds[1];
    d.modifiedFrom = eventBounds[2];
    d.modifiedTo = eventBounds[3];
    d.accessedFrom = eventBounds[4];
    d.accessedTo = eventBounds[5];
    const uint64_t minimum = MinSizeBytes();
    // A minimum above the maximum raises the maximum: 5 MB and 2 MB become 5 MB and 5 MB, also on
    // screen. An unchecked maximum reads as the largest number and is not affected. The sizes are
    // read again below because this can change them.
    if (minimum > MaxSizeBytes()) SetMaxSize(minimum);
    d.minSize = MinSizeBytes();
    d.maxSize = MaxSizeBytes();
    d.minTagCount = checkBox_minTagCount->isChecked() ? static_cast<uint8_t>(spinBox_minTagCount->value()) : 0;
    // Unchecked limits become 0 and 255, the ends of the field's range, which LoadRanges reads as
    // not set.
    d.maxTagCount = checkBox_maxTagCount->isChecked() ? static_cast<uint8_t>(spinBox_maxTagCount->value()) : 255;
    FillMandatoryTags(q);
    d.searchLimit = static_cast<uint32_t>(specifiedLimit);
}

// Collects the packed TypeInfo of the checked rows at every depth. A partially checked parent is
// passed over: when a File subtype is partial and one format under it is checked, the format alone
// is saved, not the whole subtype.
void CreateQueryDlg::FillTypes(QueryInfo* q, bool include) {
    q->ClearTypes(include);
    std::vector<TypeInfo> chosen;
    for (QTreeWidgetItemIterator it(include ? treeWidget_IncludeVorletTypes : treeWidget_ExcludeVorletTypes); *it;
         ++it) {
        if ((*it)->checkState(0) == Qt::Checked) chosen.push_back(UnpackTypeInfo((*it)->data(0, Qt::UserRole).toULongLong()));
    }
    q->AddTypes(std::move(chosen), include);
}

void CreateQueryDlg::FillAttributes(QueryInfo* q, bool include) {
    q->ClearAttributes(include);
    QTreeWidget* tree = include ? treeWidget_IncludeAttributes : treeWidget_ExcludeAttributes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) q->AddAttributes(item->data(0, Qt::UserRole).toUInt(), include);
    }
    if (include) {
        // In the record 0 stands for having every checked attribute and 1 for having one of them;
        // LoadQuery reads the flags the same way.
        q->definition.includeAny = radioButton_IncludeAllCheckedAttributes->isChecked() ? 0 : 1;
    } else {
        q->definition.excludeAny = radioButton_ExcludeAllCheckedAttributes->isChecked() ? 0 : 1;
    }
}

// Turns the three rows into pairs of bounds, where 0 means open. "From" 100 to 200 gives 100 and
// 200, "Before" 200 gives 0 and 200, and "After" 100 gives 100 and 0.
void CreateQueryDlg::ReadEventRanges() {
    // The bounds are a member and survive between calls, so a row that has since been unchecked
    // would otherwise keep its old values.
    std::fill(std::begin(eventBounds), std::end(eventBounds), 0);
    int slot = 0;
    for (const EventRow* row : {&created, &modified, &accessed}) {
        // References into the array, so the branches below write the result in place. The slot is
        // advanced before an unchecked row is skipped, which keeps the later rows in their
        // positions.
        uint64_t& from = eventBounds[slot];
        uint64_t& to = eventBounds[slot + 1];
        slot += 2;
        if (!row->check->isChecked()) continue;
        const QString type = row->type->currentText();
        if (type == QLatin1String("From")) {
            from = EventFieldValue(row->field1);
            to = EventFieldValue(row->field2);
        } else if (type == QLatin1String("Before")) {
            to = EventFieldValue(row->field1);
        } else if (type == QLatin1String("After")) {
            from = EventFieldValue(row->field1);
        }
    }
}

void CreateQueryDlg::FillMandatoryTags(QueryInfo* q) {
    if (!groupBox_mandatoryTags->isChecked()) {
        // An unchecked group clears the three slots, including ones that could not be shown in the
        // boxes.
        for (int slot = 0; slot < 3; ++slot) q->SetMandatoryTag(slot, 0, 0, 0);
        return;
    }
    for (int slot = 0; slot < 3; ++slot) {
        const MandatoryRow& row = mandatory[slot];
        // Skipped, not cleared: the record's slot stays as it was.
        if (row.tag->currentText().isEmpty()) continue;
        q->SetMandatoryTag(slot, row.tag->currentData().toUInt(), static_cast<uint8_t>(row.minimum->value()),
                           static_cast<uint8_t>(row.maximum->value()));
    }
}

// ---------------------------------------------------------------- the record to the controls

void CreateQueryDlg::LoadQuery() {
    const QueryDefinition& d = queryInfo->definition;
    const NameTables& names = NamesOf(pod);
    lineEdit_QueryName->setText(queryInfo->name);
    for (VorletClass code : d.classes) {
        // Found by name, so a class code whose name is not in the tree checks nothing.
        CheckTopItem(treeWidget_VorletClasses, Q(names.ClassName(code)), Qt::Checked);
    }
    // Must come before the limit buttons are set, because the slot of the "specified" button
    // writes this number into the field.
    specifiedLimit = static_cast<int>(d.searchLimit);
    CheckTypeItems(d.includeTypes, true);
    CheckTypeItems(d.excludeTypes, false);
    CheckAttributeItems(treeWidget_IncludeAttributes, d.includeAttributes);
    (d.includeAny != 0 ? radioButton_IncludeAnyCheckedAttributes : radioButton_IncludeAllCheckedAttributes)
        ->setChecked(true);
    CheckAttributeItems(treeWidget_ExcludeAttributes, d.excludeAttributes);
    (d.excludeAny != 0 ? radioButton_ExcludeAnyCheckedAttributes : radioButton_ExcludeAllCheckedAttributes)
        ->setChecked(true);
    if (d.searchLimit == 0) {
        radioButton_defaultSearchLimit->setChecked(true);
    } else if (d.searchLimit == 0xFFFFFFFFu) {
        radioButton_noSearchLimit->setChecked(true);
    } else {
        radioButton_specifiedSearchLimit->setChecked(true);
    }
    LoadRanges();
    LoadMandatoryTags();
}

// Shown so that OK keeps them. A slot whose tag has no definition here, or whose counts the
// spin boxes cannot show, stays on the empty entry, which keeps the record's slot as it is.
void CreateQueryDlg::LoadMandatoryTags() {
    const QueryDefinition& d = queryInfo->definition;
    bool any = false;
    for (int slot = 0; slot < 3; ++slot) {
        const uint32_t tag = d.mandatoryTags[slot];
        if (tag == 0) continue;
        any = true;
        const MandatoryRow& row = mandatory[slot];
        // Gives -1 when the tag is not in the list, and entry 0 is the blank one, so a real match
        // has an index above 0.
        const int index = row.tag->findData(QVariant::fromValue(static_cast<quint32>(tag)));
        const int minimum = d.mandatoryMin[slot];
        const int maximum = d.mandatoryMax[slot];
        // Stored counts of 1 to 255, for instance, cannot be shown because the box ends at 254.
        // Forcing them in would change the query on OK.
        const bool shown = index > 0 && minimum >= row.minimum->minimum() && maximum <= row.maximum->maximum() &&
                           minimum <= maximum;
        if (!shown) continue;
        row.tag->setCurrentIndex(index);
        row.minimum->setValue(minimum);
        row.maximum->setValue(maximum);
    }
    // Checked even when a used slot could not be shown. Left unchecked, the group would make
    // FillMandatoryTags clear that slot on OK.
    groupBox_mandatoryTags->setChecked(any);
}

// Sets the first top row with exactly this text and returns it, so the caller can go on to its
// children. Null means that no row matched, which CheckChildItem accepts.
QTreeWidgetItem* CreateQueryDlg::CheckTopItem(QTreeWidget* tree, const QString& text, Qt::CheckState state) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->text(0) == text) {
            item->setCheckState(0, state);
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem* CreateQueryDlg::CheckChildItem(QTreeWidgetItem* item, const QString& text, Qt::CheckState state) {
    if (!item) return nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->text(0) == text) {
            child->setCheckState(0, state);
            return child;
        }
    }
    return nullptr;
}

// Rebuilds the check marks from the saved types, one level at a time. For a Vorlet list with a
// given kind, the Set row and the list row become partially checked and the kind row fully
// checked. The partial marks show the path and are not saved again by FillTypes.
void CreateQueryDlg::CheckTypeItems(const std::vector<TypeInfo>& list, bool include) {
    QTreeWidget* tree = include ? treeWidget_IncludeVorletTypes : treeWidget_ExcludeVorletTypes;
    const NameTables& names = NamesOf(pod);
    for (const TypeInfo& t : list) {
        QTreeWidgetItem* typeItem =
            CheckTopItem(tree, Q(names.TypeName(t.type)), t.subtype == 0 ? Qt::Checked : Qt::PartiallyChecked);
        // A subtype of 0 means the whole type, whose row has been checked just above; the same
        // holds for the third member further down.
        if (t.subtype == 0) continue;
        if (t.subtype == kAnySubtypeCode) {
            CheckChildItem(typeItem, QStringLiteral("Any Subtype"), Qt::Checked);
            continue;
        }
        QTreeWidgetItem* subtypeItem = CheckChildItem(typeItem, Q(names.SubtypeName(t.type, t.subtype)),
                                                      t.third == 0 ? Qt::Checked : Qt::PartiallyChecked);
        if (t.third == 0) continue;
        if (t.type == VorletTypes::File) {
            QString text;
            // Rows are matched by their text, so the two labels must be the same as in
            // AddFormatItems, and the description of a single format must match that of its
            // record.
            if (t.third == kAnyFormat) {
                text = QStringLiteral("Any with a Format");
            } else if (t.third == kNoFormat) {
                text = QStringLiteral("Any without a Format");
            } else if (pod && pod->Formats()) {
                text = Q(pod->Formats()->FormatDescriptionText(t.subtype, static_cast<int16_t>(t.third)));
            }
            CheckChildItem(subtypeItem, text, Qt::Checked);
        } else if (t.type == VorletTypes::Set && t.subtype == kVorletListSubtype) {
            CheckChildItem(subtypeItem, Q(names.ListKindName(t.third)), Qt::Checked);
        }
    }
}

// Sets each row both ways, so rows outside the mask are unchecked. With a mask of 5, the rows with
// codes 1 and 4 are checked and the one with 2 is not.
void CreateQueryDlg::CheckAttributeItems(QTreeWidget* tree, uint32_t mask) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setCheckState(0, (item->data(0, Qt::UserRole).toUInt() & mask) != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows the record's limits and leaves a box unchecked where the record holds the value for "no
// limit". Controls are enabled by hand, since setting a check box from code does not raise the
// clicked signal that would do it.
void CreateQueryDlg::LoadRanges() {
    const QueryDefinition& d = queryInfo->definition;
    if (d.minTagCount != 0) {
        checkBox_minTagCount->setChecked(true);
        spinBox_minTagCount->setEnabled(true);
        spinBox_minTagCount->setValue(d.minTagCount);
    }
    if (d.maxTagCount != 255) {
        checkBox_maxTagCount->setChecked(true);
        spinBox_maxTagCount->setEnabled(true);
        spinBox_maxTagCount->setValue(d.maxTagCount);
    }
    if (d.minSize != 0) {
        minSize.units->setEnabled(true);
        minSize.check->setChecked(true);
        minSize.spin->setEnabled(true);
    }
    // Called for an unset size as well, so the controls and the kept value match the record either
    // way; an unchecked box makes SizeBytes ignore them.
    SetMinSize(d.minSize);
    if (d.maxSize != kNoMaxSize) {
        maxSize.units->setEnabled(true);
        maxSize.check->setChecked(true);
        maxSize.spin->setEnabled(true);
    }
    // With no maximum in the record the controls show 18 EB behind an unchecked box. If the user
    // then checks it, SizeChecked drops the kept number and 18 EB is the maximum.
    SetMaxSize(d.maxSize);

    // Pairs a row of controls with its two stored bounds, so the loop can treat the three ranges
    // alike.
    struct Bounds {
        EventRow* row;
        uint64_t from;
        uint64_t to;
    };
    for (const Bounds& b : {Bounds{&created, d.createdFrom, d.createdTo}, Bounds{&modified, d.modifiedFrom, d.modifiedTo},
                            Bounds{&accessed, d.accessedFrom, d.accessedTo}}) {
        // Two open ends mean that the range is not used, and the row stays unchecked.
        if (b.from == 0 && b.to == 0) continue;
        b.row->check->setChecked(true);
        EventRowClicked(*b.row);
        // The kind of range is derived from which bounds are set: 100 and 200 show "From", 100 and
        // 0 "After" 100, and 0 and 200 "Before" 200.
        if (b.from != 0 && b.to != 0) {
            b.row->type->setCurrentText(QStringLiteral("From"));
            b.row->field1->setText(UnsignedText(b.from));
            b.row->field2->setText(UnsignedText(b.to));
        } else {
            b.row->type->setCurrentText(b.from != 0 ? QStringLiteral("After") : QStringLiteral("Before"));
            b.row->field1->setText(UnsignedText(b.from != 0 ? b.from : b.to));
            // Choosing the entry from code does not raise activated, so the second field has to be
            // hidden here.
            EnableField2(*b.row, false);
        }
    }
}

// ---------------------------------------------------------------- OK

void CreateQueryDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (lineEdit_QueryName->text().isEmpty()) {
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("Must specify a query name."), QMessageBox::Information);
            lineEdit_QueryName->setFocus();
            return;
        }
        bool anyClass = false;
        for (int i = 0; i < treeWidget_VorletClasses->topLevelItemCount(); ++i) {
            anyClass = anyClass || treeWidget_VorletClasses->topLevelItem(i)->checkState(0) == Qt::Checked;
        }
        if (!anyClass) {
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("Must specify at least one Vorlet Class."),
                               QMessageBox::Information);
            return;
        }
        // The name is set here because FillQueryInfo does not carry it, and both must be in the
        // record before StoreQuery writes it.
        queryInfo->name = lineEdit_QueryName->text();
        FillQueryInfo(queryInfo);
        if (!StoreQuery()) {
            Ui::ShowMessageBox(this, kTitle, QStringLiteral("Could not store the query."), QMessageBox::Information);
            return;
        }
    } else if (!editMode && pod && queryObject && queryObject->Id() != 0) {
        // A store that went through before its definition was refused: cancelling a new
        // query leaves nothing in the pod.
        pod->RemoveVorlet(std::move(queryObject));
    }
    QDialog::done(result);
}

// Stores in a fixed order: the name goes on the object, a new object is added to the pod to get
// its id, its blocks are flushed, and the definition is written under that id. Without a pod or an
// object there is nothing to store and the filled record alone is the result, so this counts as
// success.
bool CreateQueryDlg::StoreQuery() {
    if (!pod || !queryObject) return true;
    queryObject->SetName(lineEdit_QueryName->text().toStdString(), false);
    // The id is tested too, because an earlier try may have added the object and then failed to
    // write the definition. Pressing OK again then reuses it instead of adding a second one.
    if (!editMode && queryObject->Id() == 0) {
        if (!podAccess->AddVorlet(queryObject.get())) return false;
    }
    // The handle's own blocks go first, so it never writes its copy over the definition.
    queryObject->FlushBlocks(false, false);
    const VorletID id = queryObject->Id();
    queryInfo->definition.queryObject = id;
    if (!podAccess->WriteDefinition(*queryInfo, id)) return false;
    // Set after the definition has been written, so a failed store does not report an id.
    savedQueryId = id;
    return true;
}

// ---------------------------------------------------------------- the Tags tab

void CreateQueryDlg::LoadTagsTable() {
    tableWidget_Tags->setRowCount(0);
    if (!queryObject || queryObject->Entry().tagCount == 0) return;
    std::vector<std::unique_ptr<ValueList>> lists;
    queryObject->GetTags(lists, nullptr);
    for (const auto& list : lists) AddTagRows(list.get());
}

// Adds one row per value: a tag with three values gives three rows with the same name. The tag
// that holds the object's name is left out, since the name has its own field; it is recognised by
// the low 32 bits of the id. Empty lists add nothing.
void CreateQueryDlg::AddTagRows(const ValueList* list) {
    if (!list || static_cast<uint32_t>(list->id & 0xFFFFFFFFu) == Vorlet::kNameTagNumber || list->values.empty()) return;
    const bool wasFilling = filling;
    // Writing cells raises itemChanged, which TagCellChanged would otherwise take for edits and
    // apply to the query object again.
    filling = true;
    for (const auto& value : list->values) {
        const int row = tableWidget_Tags->rowCount();
        tableWidget_Tags->insertRow(row);
        auto* nameItem = new QTableWidgetItem(Q(list->name));
        // The full 64-bit id is kept in the name cell, because RowTagList needs it to name the tag
        // and RowType reads the data type from its upper half.
        nameItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(list->id)));
        tableWidget_Tags->setItem(row, 0, nameItem);
        // The cell keeps the value the query object carries for this row, so an edit or a
        // deletion removes that very value.
        auto* valueItem = new QTableWidgetItem();
        if (value) Ui::SetHeldValueCell(valueItem, *value);
        tableWidget_Tags->setItem(row, 1, valueItem);
    }
    filling = wasFilling;
}

// The selection is made of cells, so a row with both cells selected appears twice there and is
// returned once here. The rows come in selection order, not sorted.
std::vector<int> CreateQueryDlg::SelectedTagRows() const {
    std::vector<int> rows;
    for (const QTableWidgetItem* item : tableWidget_Tags->selectedItems()) {
        if (std::find(rows.begin(), rows.end(), item->row()) == rows.end()) rows.push_back(item->row());
    }
    return rows;
}

// Packs one value with the row's tag id and name into a list, the form in which the query object
// takes additions and removals. The value is passed by copy or moved in, so the caller chooses
// whether to keep its own.
std::unique_ptr<ValueList> CreateQueryDlg::RowTagList(int row, Value value) const {
    const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
    const uint64_t id = nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0;
    auto list = std::make_unique<ValueList>(&id);
    list->SetName(nameItem ? nameItem->text().toStdString() : std::string());
    list->AddUnique(std::make_unique<Value>(std::move(value)));
    return list;
}

DataType CreateQueryDlg::RowType(int row) const {
    const QTableWidgetItem* nameItem = tableWidget_Tags->item(row, 0);
    // The shift is applied before the mask, so this takes bits 32 to 39 of the id:
    // 0x0000000500000012 gives type 5. A missing name cell gives type 0.
    return static_cast<DataType>((nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0) >> 32 & 0xFF);
}

// Removes one value from the query object. True tells the caller to go on and change the table;
// false means that the removal was refused and the user told, so the row must stay. Without an
// object there is nothing to remove and the table may change.
bool CreateQueryDlg::RemoveQueryTagValue(const ValueList* list, const QString& title) {
    if (!queryObject) return true;
    Platform::Status why;
    queryObject->RemoveTagValue(list, &why);
    if (Ui::RefuseUnreadTags(this, title, why)) return false;
    // A stored object's cached entry holds every value of its tag, and a removal drops the
    // whole entry from the cache while unlinking only the one value: read the list afresh
    // so later removals and edits see the values still stored.
    const VorletID id = queryObject->Id();
    if (id != 0 && pod && pod->Tags()) queryObject->AdoptTags(pod->Tags()->NewTagList(id));
    return true;
}

void CreateQueryDlg::FlushQueryObject() {
    if (queryObject) queryObject->FlushBlocks(false, false);
}

void CreateQueryDlg::on_pushButton_AddTags_clicked() {
    if (!queryObject) return;
    if (!Hooks().addTags) return;
    std::vector<std::unique_ptr<ValueList>> lists;
    Hooks().addTags(pod, &lists);
    uint32_t added = 0;
    Platform::Status why;
    for (const auto& list : lists) {
        // The object takes the list first and the rows follow after the refusal check, so a
        // refused tag is not shown. Lists added before it stay, on the object and in the table.
        added += queryObject->AddTag(list.get(), true, &why);
        if (Ui::RefuseUnreadTags(this, QStringLiteral("Add Tags"), why)) break;
        AddTagRows(list.get());
    }
    // Flushed once after the loop, and not at all when nothing was added.
    if (added > 0) FlushQueryObject();
    UpdateFoundCount();
}

void CreateQueryDlg::on_actionClone_Tags_triggered() {
    // The row numbers stay right throughout the loop, because clones are appended at the end of
    // the table.
    const std::vector<int> rows = SelectedTagRows();
    if (rows.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Clone Tags"), nothingSelectedText, QMessageBox::Information);
        return;
    }
    for (int row : rows) {
        const QTableWidgetItem* valueItem = tableWidget_Tags->item(row, 1);
        GetStringDlg prompt(QStringLiteral("Clone Tag"), QStringLiteral("Value:"),
                            valueItem ? valueItem->text() : QString(), nullptr);
        // Cancelling, or a text that does not read as the tag's type, skips this row and goes on
        // to the next one.
        if (prompt.exec() != QDialog::Accepted) continue;
        Value value;
        if (!Ui::ReadTypedValue(this, QStringLiteral("Clone Tag"), prompt.GetString(), RowType(row), &value))
            continue;
        std::unique_ptr<ValueList> list = RowTagList(row, std::move(value));
        if (queryObject) {
            Platform::Status why;
            queryObject->AddTag(list.get(), true, &why);
            // A refusal ends the loop, while clones already made remain. The row is added below,
            // so it appears after the object has accepted the value.
            if (Ui::RefuseUnreadTags(this, QStringLiteral("Clone Tags"), why)) break;
            FlushQueryObject();
        }
        AddTagRows(list.get());
    }
    UpdateFoundCount();
}

void CreateQueryDlg::on_actionDelete_Tags_triggered() {
    std::vector<int> rows = SelectedTagRows();
    if (rows.empty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Delete Tags"), nothingSelectedText, QMessageBox::Information);
        return;
    }
    if (Ui::ShowMessageBox(this, QStringLiteral("Delete Tags"), QStringLiteral("Delete the selected tags?"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // From the bottom up, because removing a row shifts those below it: deleting row 2 before row
    // 5 would make the old row 5 into row 4.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        Value value;
        // A cell that holds no value has nothing on the query object, so its row is simply taken
        // out. A refused removal stops the loop before the row is removed.
        if (Ui::HeldValue(tableWidget_Tags->item(row, 1), &value) &&
            !RemoveQueryTagValue(RowTagList(row, std::move(value)).get(), QStringLiteral("Delete Tags")))
            break;
        tableWidget_Tags->removeRow(row);
    }
    FlushQueryObject();
    UpdateFoundCount();
}

// An edited value replaces the one the row showed on the query object, so the table shows
// what the query uses; a text that does not read as the tag's type is refused and the row
// shows its value again.
void CreateQueryDlg::TagCellChanged(QTableWidgetItem* item) {
    // Name cells carry no value to replace, and changes made by the code itself arrive with
    // filling set.
    if (filling || !item || item->column() != 1) return;
    Value before;
    // The cell still holds the old value beside the newly typed text, so both can be compared and
    // the old one removed.
    const bool held = Ui::HeldValue(item, &before);
    const bool wasFilling = filling;
    // The calls below rewrite this same cell; without the flag they would enter this method again.
    // The way out at each return puts the earlier state back.
    filling = true;
    Value after;
    QString refusal;
    if (!Ui::CellValue(item, RowType(item->row()), &after, &refusal)) {
        Ui::ShowTypedValueRefusal(this, QStringLiteral("Tag Value"), refusal);
        Ui::RestoreHeldText(item);
        filling = wasFilling;
        return;
    }
    // Retyping the same value leaves the object alone. A cell that held nothing before takes the
    // adding path without a removal.
    if (queryObject && !(held && before.Compare(after) == 0)) {
        Platform::Status why;
        const QString title = QStringLiteral("Tag Value");
        // The old value goes first, and a refusal here ends the edit with the old text back in the
        // cell, so the new value is not added beside one that could not be removed.
        if (held && !RemoveQueryTagValue(RowTagList(item->row(), std::move(before)).get(), title)) {
            Ui::RestoreHeldText(item);
            filling = wasFilling;
            return;
        }
        // Adds a copy, because the value is needed once more to fill the cell.
        queryObject->AddTag(RowTagList(item->row(), Value(after)).get(), true, &why);
        Ui::RefuseUnreadTags(this, title, why);
        FlushQueryObject();
    }
    Ui::SetHeldValueCell(item, after);
    filling = wasFilling;
    ResetUpdate();
}

// ---------------------------------------------------------------- the live count

void CreateQueryDlg::ResetUpdate() {
    if (!countTimer) return;
    countTimer->stop();
    countTimer->start(kCountDelayMs);
}

void CreateQueryDlg::UpdateFoundCount() {
    foundCount = 0;
    // A temporary record receives the controls, so counting does not write unsaved settings into
    // the query being edited.
    auto temporary = std::make_unique<QueryInfo>();
    FillQueryInfo(temporary.get());
    // FillQueryInfo does not set the id. A query that has not been stored yet passes 0.
    temporary->definition.queryObject = queryObject ? queryObject->Id() : 0;
    // Asks the access object for the pod, not the dialog's member, because UsePodAccess may have
    // replaced it. Without a pod the count shown is 0.
    if (podAccess->GetPod()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::vector<VorletRecord> rows;
        // The found rows are thrown away; just the number returned is shown.
        foundCount = podAccess->FindVorlets({&temporary->definition}, rows);
        QApplication::restoreOverrideCursor();
    }
    lineEdit_QueryFoundCount->setStyleSheet(QStringLiteral("QLineEdit { background-color : lightgreen; color : black; }"));
    lineEdit_QueryFoundCount->setText(QStringLiteral("  %L1  Vorlets found  ").arg(static_cast<qulonglong>(foundCount)));
}
