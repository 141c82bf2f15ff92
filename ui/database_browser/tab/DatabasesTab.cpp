/*
 * Builds the databases tab and routes its input: five trees on the left, four result panes and a
 * filter bar on the right. Menu entries and tree signals go to unit objects made in the
 * constructor, and an action's handler is searched by object name, unit after unit. Pod, current
 * database, active pane and result-set list are the shared state; activating the tab loads the
 * pod's databases, and choosing one refreshes the lists. The form must exist before menus, list
 * and signals, and the destructor ends background work before freeing the sets.
 */
#include "ui/database_browser/tab/DatabasesTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/values/Value.h"
#include "ui/database_browser/connectors/ConnectorList.h"
#include "ui/database_browser/filling/TableFilling.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DBTableTreeWidgets.h"
#include "ui/database_browser/tables/DefinitionList.h"
#include "ui/database_browser/tables/QueryList.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

// Used both to look databases up and to create them. The two must agree, or a newly created
// database would be absent the next time the combo is loaded.
constexpr uint16_t kDatabaseListKind = 1;
const QString kResources = QStringLiteral(":/VorletBrowser/Resources/");

struct PaneLook {
    const char* name;
    int row;
    int column;
    const char* colour;
    const char* icon;
};
// Entry i describes panes[i] and frames[i]. The grid places matter to on_actionLayoutChanged,
// which counts on entry 1 standing to the right of entry 0 and entry 2 below it.
const PaneLook kPaneLooks[DatabasesTab::kPanes] = {
    {"treeView_Pane_1", 1, 0, "#2980B9", "icon_blue.bmp"},
    {"treeView_Pane_2", 1, 1, "#00FF00", "icon_green.bmp"},
    {"treeView_Pane_3", 2, 0, "#FFFF00", "icon_yellow.bmp"},
    {"treeView_Pane_4", 2, 1, "#DC143C", "icon_red.bmp"},
};

// A tree's context menu: object name, text, tool tip (null: none); a null name separates.
struct TreeAction {
    // Becomes the action's object name and is the key ActionHandler searches with. A spelling no
    // unit knows still gives a menu entry, but one that only shows the "not built" box.
    const char* name;
    const char* text;
    const char* toolTip;
};
const TreeAction kDefinitionActions[] = {
    {"actionCreate_Definition", "Create Definition...", "Create a Table Definition by Importing a CSV File"},
    {"actionDelete_Definition", "Delete...", "Delete the selected item"},
    {"actionEdit_Definition", "Edit...", "Make changes to the selected item"},
    {"actionRename_Definition", "Rename...", "Rename the selected item"},
    {"actionExport_Definition_To_Json", "Export To Json...", "Export the selected definition(s) to a Json file."},
    {nullptr, nullptr, nullptr},
    {"actionClone_Definition", "Clone", "Clone the selected item within the same database"},
    {"actionClone_Definition_To", "Clone To...", "Clone the selected item to another database"},
    {"actionMove_Definition_To", "Move To...", "Move the selected item to another database"},
    {"actionCopy_Definition_To", "Copy To...", "Copy the selected item to another pod"},
    {nullptr, nullptr, nullptr},
    {"actionCreate_DB_Table", "Create Table...", "Create a new database table using the definition"},
};
const TreeAction kConnectorActions[] = {
    {"actionCreate_Connector", "Create Connector...", "Create a new database connector."},
    {"actionDelete_Connector", "Delete...", "Delete the selected item"},
    {"actionEdit_Connector", "Edit...", "Make changes to the selected item"},
    {"actionRename_Connector", "Rename...", "Rename the selected item"},
    {"actionExport_Connector_To_Json", "Export To Json...", "Export the selected connector(s) to a Json file."},
    {nullptr, nullptr, nullptr},
    {"actionClone_Connector", "Clone", "Clone the selected item with the same database"},
    {"actionClone_Connector_To", "Clone To...", "Clone the selected item to another database"},
    {"actionMove_Connector_To", "Move To...", "Move the selected item to another database"},
    {"actionCopy_Connector_To", "Copy To...", "Copy the selected item to another pod"},
    {nullptr, nullptr, nullptr},
    {"actionCreate_Connector_View", "Create View...", "Create a new view for the selected connector."},
    {"actionTest_Connection", "Test Connection...", nullptr},
    {"actionSave_Connector_View_to_Table", "Save view to table...", "Save the results from the selected view to a table"},
    {"actionCopy_Connector_SQL_To_Clipboard", "Copy Connector SQL to Clipboard",
     "Copy the SQL for each selected view to the system clipboard"},
};
const TreeAction kTableActions[] = {
    {"actionAdd_Table_to_Database", "Add Table to Database...",
     "Find a table in the Pod which is not currently in the database, and add it."},
    {"actionDelete_Table", "Delete...", "Delete the selected item"},
    {"actionRename_Table", "Rename...", "Rename the selected item"},
    {"actionInsert_Table_Rows", "Insert Table Rows...", "Insert Table Rows"},
    {nullptr, nullptr, nullptr},
    {"actionClone_Table", "Clone", "Clone the selected item within the same database"},
    {"actionClone_Table_To", "Clone To...", "Clone the selected item to another database"},
    {"actionMove_Table_To", "Move To...", "Move the selected item to another database"},
    {"actionCopy_Table_To", "Copy To...", "Copy the selected item to another pod"},
    {nullptr, nullptr, nullptr},
    {"actionCreate_Table_Query", "Create Query...", "Create a query for the selected table"},
    {"actionAdd_Query_From_Template", "Add Query From Template...",
     "Create a table query from a previously marked template."},
    {"actionPerform_Select_all_Query", "Perform Select-all Query", "Perform Select-all Query"},
    {"actionTransform_Table_Data", "Transform Data...", "Transform data within the table"},
    {nullptr, nullptr, nullptr},
    {"actionAdd_Table_Column", "Add Column...", "Add a new column to an existing table"},
    {"actionEdit_Table_Column", "Edit Column(s)...", "Edit one or more of the columns in an existing table."},
    {"actionOrder_Table_Columns", "Order Columns...", "Change the order in which columns appear in a SELECT * query."},
    {"actionRemove_Table_Columns", "Remove Column(s)...", "Remove one or more columns from the table"},
    {nullptr, nullptr, nullptr},
    {"actionProperties", "Properties...", nullptr},
    {"actionCheck_Integrity", "Check Integrity", nullptr},
    {"actionExport_Table_To_File", "Export To File...", "Export the entire table to a  file."},
};
const TreeAction kQueryActions[] = {
    {"actionEdit_Query", "Edit...", "Make changes to the selected item"},
    {"actionDelete_Query", "Delete...", "Delete the selected item."},
    {"actionRename_Query", "Rename...", "Rename the selected item."},
    {"actionClone_Query", "Clone", "Clone the selected query."},
    {"actionUse_As_Template", "Use Query as Template...",
     "Mark this query available as a template so queries on similar tables can be created from it"},
    {"actionSave_Query_to_Table", "Save to Table...", "Save results from the selected query to another table."},
    {"actionExport_Query_To_File", "Export to File...", "Export the results of the query to a file."},
    {"actionCopy_SQL_To_Clipboard", "Copy SQL To Clipboard", "Transfer the SQL command to the system clipboard."},
};
const TreeAction kResultSetActions[] = {
    {"actionDelete_ResultSet", "Delete", "Delete the selected item"},
    {"actionDelete_All_ResultSets", "Delete All", "Delete all the result sets"},
    {nullptr, nullptr, nullptr},
    {"actionJoin_with", "Join with...", "Perform Inner Join with another Result Set"},
    {"actionSave_ResultSet_To_Table", "Save To Table...", "Save selected result set to another table"},
    {"actionExport_ResultSet_To_File", "Export To File...", nullptr},
    {nullptr, nullptr, nullptr},
    {"actionHide_ResultSet_Columns", "Hide Column(s)...", "Hide one or more columns from displaying in a result set."},
    {"actionOrder_ResultSet_Columns", "Order Columns", "Change the order in which columns appear in the display"},
    {nullptr, nullptr, nullptr},
    {"actionNumber_Display_Format", "Number Display Format...", "Change how numbers are displayed"},
    {"actionDateTime_Display_Format", "DateTime Display Format...", "Change how dates are displayed"},
};

// Each action runs its unit's handler, or says it is not built yet.
template <size_t N>
void AddTreeActions(QTreeWidget* tree, const TreeAction (&actions)[N], QObject* owner,
                    const std::function<std::function<void()>(const QString&)>& handlerFor,
                    const std::function<void(const QString&)>& notBuilt) {
    // With this policy Qt makes the context menu from the tree's own actions in the order they
    // were added, so the order of the table is the order of the menu.
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const TreeAction& entry : actions) {
        // The tree is the parent and frees the action.
        auto* action = new QAction(tree);
        if (!entry.name) {
            action->setSeparator(true);
        } else {
            action->setObjectName(QLatin1String(entry.name));
            action->setText(QString::fromUtf8(entry.text));
            if (entry.toolTip) action->setToolTip(QString::fromUtf8(entry.toolTip));
            // Copied, because the lambda below runs at a click, long after this loop.
            const QString title = action->text();
            // The handler is looked up once, while the menu is built, and not again at each click.
            // The units must therefore exist by now, and a unit cannot change its answer later.
            // With owner as the receiver, the connection ends with the tab.
            if (std::function<void()> handler = handlerFor(action->objectName()))
                QObject::connect(action, &QAction::triggered, owner, handler);
            else
                QObject::connect(action, &QAction::triggered, owner, [notBuilt, title] { notBuilt(title); });
        }
        tree->addAction(action);
    }
}

void SetFixedSizeOf(QWidget* widget, int width, int height) {
    widget->setMinimumSize(width, height);
    widget->setMaximumSize(width, height);
}

}  // namespace

void PaneFrame::Bind(DBQueryTreeView* pane, const QString& paneColour) {
    // The pane is only pointed to; the form owns it.
    view = pane;
    colour = paneColour;
    // The selector matches only while the view carries the object name ActivePane, which is why
    // activating a pane changes its name as well as its style. For the first pane %1 becomes
    // #2980B9, a blue bar along the top edge.
    activeStyle = QStringLiteral("#ActivePane { border: 1px solid black; border-top: 3px solid %1; }").arg(colour);
}

// The units are built before the body runs, so their constructors get a tab whose form does not
// exist yet and may keep the reference but not use widgets. setOperations is handed
// *paneOperations; members are initialised in declaration order, so paneOperations has to be
// declared ahead of it.
DatabasesTab::DatabasesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
                           DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, controls, parent),
      paneOperations(std::make_unique<TabPaneOperations>(*this)),
      setOperations(std::make_unique<SetOperations>(*this, *paneOperations)),
      services(std::make_unique<TabServices>(*this)),
      tables(std::make_unique<TableList>(*this)),
      queries(std::make_unique<QueryList>(*this)),
      definitions(std::make_unique<DefinitionList>(*this)),
      connectors(std::make_unique<ConnectorList>(*this)),
      filling(std::make_unique<TableFilling>(*this)) {
    // Comes first because everything below uses the widget pointers and the panes that it sets.
    BuildForm();
    BuildTreeMenus();
    resultSetList = std::make_unique<ResultSetList>(
        this,
        FilterBarWidgets{treeWidget_resultSets, radioButton_3D_Match_All, checkBox_Filter, comboBox_filterColumns,
                         checkBox_Not, comboBox_filterOperators, pushButton_ValuesLookup, pushButton_DictionariesLookup,
                         lineEdit_FilterValue, pushButton_Calendar, pushButton_ApplyFilter},
        std::vector<DBQueryTreeView*>(panes.begin(), panes.end()));
    // The destructor frees services before the result-set list, so the pointer is tested: from
    // then on the query answers that no set is in use, instead of calling into a freed object.
    resultSetList->SetInUseQuery(
        [this](const Database::DBResultSet* set) { return services && services->ResultSetUses(set) > 0; });
    ConnectTrees();
    // Connected while the database combo is still empty. When OnTabActivated fills it, the first
    // item becomes current, and this signal is what loads the lists.
    connect(comboBox_Database, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DatabasesTab::on_actionCurrentIndexChanged);
    connect(comboBox_Layout, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DatabasesTab::on_actionLayoutChanged);
    connect(addDatabaseBtn, &QPushButton::clicked, this, &DatabasesTab::OnAddDatabaseClicked);
    treeWidget_definitions->SetDropHandler(
        [this](QTreeWidgetItem* item, const QStringList& files) { OnDropFilesOntoTableDefinitionList(item, files); });
    treeWidget_tables->SetDropHandler(
        [this](QTreeWidgetItem* item, const QStringList& files) { OnDropFilesOntoTableList(item, files); });
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(treeWidget_definitions), static_cast<QTreeWidget*>(treeWidget_tables)}) {
        tree->setAcceptDrops(true);
        // Columns follow their contents up to 300 pixels, and the precision setting limits how
        // many rows Qt measures, so a long list does not have every row examined at each resize.
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setMaximumSectionSize(300);
        tree->header()->setResizeContentsPrecision(100);
        tree->header()->setStretchLastSection(true);
    }
    onShowProgressCtrls(false);
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // Only the text enters the combo; the CompareOp that came with it is not stored in the item.
    // The items keep the order in which ListFilterOperators gives them.
    for (const auto& op : operators) comboBox_filterOperators->addItem(QString::fromStdString(op.second));
    // Qt cuts longer text whether typed, pasted or set by code: of a 100-character value the first
    // 96 stay. A comma-separated list for the 'IN' condition has to fit into this as well.
    lineEdit_FilterValue->setMaxLength(96);
    std::vector<std::string> typeNames;
    ListDataTypeNames(typeNames);
    for (const std::string& name : typeNames) dataTypeNames.append(QString::fromStdString(name));
    // All four panes share one result-set tree and one column combo, so what these show has to
    // follow whichever pane is active.
    for (DBQueryTreeView* pane : panes) {
        pane->SetResultSetList(treeWidget_resultSets);
        pane->SetFilterColumnCombo(comboBox_filterColumns);
    }
    pushButton_ApplyFilter->setEnabled(false);
    for (int i = 0; i < kPanes; ++i) {
        panes[i]->SetPaneColour(QLatin1String(kPaneLooks[i].colour));
        panes[i]->SetPaneIcon(QIcon(kResources + QLatin1String(kPaneLooks[i].icon)));
        panes[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        panes[i]->setSelectionBehavior(QAbstractItemView::SelectItems);
    }
    // Needs the loop above to have run: Bind takes the colour from the pane and writes it into the
    // active style at once, so a colour set later would not reach the frame.
    for (int i = 0; i < kPanes; ++i) frames[i].Bind(panes[i], panes[i]->PaneColour());
    // Only works once the frames are bound, since the frame is found by its view pointer.
    SetActivePane(panes[0]);
    // Lets eventFilter see the panes' focus changes, which is how a click or the Tab key makes a
    // pane active.
    for (DBQueryTreeView* pane : panes) pane->installEventFilter(this);
    // The layout combo was filled before its signal was connected, so its first index change went
    // unheard. This call applies layout 0 by hand and hides the other three panes.
    on_actionLayoutChanged(0);
}

// The resets are written out because the order matters and should not hang on how the members are
// declared. The trees and panes are child widgets, which Qt deletes only after this body and the
// members are done, so the units can still reach them while they shut down.
DatabasesTab::~DatabasesTab() {
    // Exports end first: they read the sets freed below.
    paneOperations->StopExports();
    // The loads and generators end next: they fill tables and report to this tab.
    filling.reset();
    // Fetch ends release their tables through the services.
    connectors.reset();
    services.reset();
    // No pane may show a set that is about to go: the list empties them before it frees.
    resultSetList.reset();
}

QTreeWidget* DatabasesTab::AddTree(QWidget* parent, QTreeWidget* tree, const char* name, const QStringList& headers,
                                   const char* toolTip) {
    // A QSplitter takes in a widget that becomes its child, so this call also places the tree, and
    // the order of the AddTree calls is the order from top to bottom.
    tree->setParent(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderLabels(headers);
    tree->setToolTip(QString::fromUtf8(toolTip));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts with the edit key or by typing, never with a double click, which is left to
    // the handlers in ConnectTrees. Expanding on double click is switched off below for the same
    // reason: one gesture, one effect.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tree->setExpandsOnDoubleClick(false);
    // Handing the tree back allows creation and assignment in one expression. The definitions and
    // tables trees are assigned before the call instead, because their members need the derived
    // type for SetDropHandler.
    return tree;
}

QWidget* DatabasesTab::BuildLeftSide() {
    // Has no parent yet; the splitter in BuildForm adopts it.
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("layoutWidget2"));
    auto* column = new QVBoxLayout(side);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);

    auto* databaseRow = new QHBoxLayout;
    databaseRow->setObjectName(QStringLiteral("horizontalLayout_database"));
    databaseRow->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Database:"), side);
    label->setObjectName(QStringLiteral("label_database"));
    label->setToolTip(QStringLiteral("Windows below show the contents of the currently selected database."));
    comboBox_Database = new QComboBox(side);
    comboBox_Database->setObjectName(QStringLiteral("comboBox_Database"));
    QSizePolicy comboPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    comboBox_Database->setSizePolicy(comboPolicy);
    comboBox_Database->setMinimumWidth(150);
    comboBox_Database->setMaximumWidth(500);
    comboBox_Database->setToolTip(QStringLiteral("Currently selected database."));
    addDatabaseBtn = new QPushButton(QStringLiteral("+"), side);
    addDatabaseBtn->setObjectName(QStringLiteral("addDatabaseBtn"));
    SetFixedSizeOf(addDatabaseBtn, 30, 30);
    // The style sheets pad buttons wider than this one: its "+" would be clipped.
    addDatabaseBtn->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    addDatabaseBtn->setToolTip(QStringLiteral("Click to create a new database and add it to the list."));
    databaseRow->addWidget(label);
    databaseRow->addWidget(comboBox_Database);
    databaseRow->addWidget(addDatabaseBtn);
    // Takes up the spare width, so label, combo and button stay together on the left.
    databaseRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(databaseRow);

    auto* splitter = new QSplitter(Qt::Vertical, side);
    splitter->setObjectName(QStringLiteral("vertical_splitter"));
    treeWidget_definitions = new DBTableDefTreeWidget;
    AddTree(splitter, treeWidget_definitions, "treeWidget_definitions",
            {QStringLiteral("Definition"), QStringLiteral("Columns"), QStringLiteral("Json Root")},
            "Drop files on one of these definitions to create a table.\nCreate a definition by dropping a CSV file "
            "with a header or a\nJson file containing a description. Or create one from scratch.\n");
    treeWidget_connectors = AddTree(splitter, new QTreeWidget, "treeWidget_connectors",
                                    {QStringLiteral("Database Connectors")},
                                    "Connect to a 3rd party database to import data.");
    treeWidget_tables = new DBTableTreeWidget;
    AddTree(splitter, treeWidget_tables, "treeWidget_tables",
            {QStringLiteral("Table"), QStringLiteral("Columns"), QStringLiteral("Rows"), QStringLiteral("Json Root")},
            "Double click a table to view its contents.");
    for (int c : {1, 2}) treeWidget_tables->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    treeWidget_queries = AddTree(splitter, new QTreeWidget, "treeWidget_queries", {QStringLiteral("Queries")},
                                 "List of queries attached to the selected table.");
    treeWidget_resultSets = AddTree(splitter, new QTreeWidget, "treeWidget_resultSets",
                                    {QStringLiteral("Result Sets     (Memory Only)")},
                                    "List of result sets in memory. Currently selected ones are shown to the right.");
    // The array needs one element type, hence the casts. The query and result-set trees are left
    // out and do not start drags.
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(treeWidget_definitions), treeWidget_connectors,
                              static_cast<QTreeWidget*>(treeWidget_tables)}) {
        tree->setDragEnabled(true);
        // A copy leaves the source tree as it is. After a move, Qt's item views remove the dragged
        // rows from the tree they came from.
        tree->setDefaultDropAction(Qt::CopyAction);
    }
    treeWidget_definitions->setDragDropMode(QAbstractItemView::DragDrop);
    treeWidget_tables->setDragDropMode(QAbstractItemView::DragDrop);
    // Connectors can be dragged out, but nothing can be dropped on them; this mode also switches
    // off the tree's acceptance of drops.
    treeWidget_connectors->setDragDropMode(QAbstractItemView::DragOnly);
    // In a sorted tree an added item lands at its sorted place, and a changed text can move it.
    // Code that works with these two trees should hold on to items, not row numbers.
    treeWidget_definitions->setSortingEnabled(true);
    treeWidget_tables->setSortingEnabled(true);
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(treeWidget_definitions), static_cast<QTreeWidget*>(treeWidget_tables)}) {
        tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
        tree->header()->setDefaultSectionSize(60);
        tree->header()->setCascadingSectionResizes(false);
    }
    column->addWidget(splitter);

    auto* matchRow = new QHBoxLayout;
    matchRow->setObjectName(QStringLiteral("horizontalLayout_3D"));
    matchRow->setSpacing(6);
    auto* matchLabel = new QLabel(QStringLiteral("      3D Matching: "), side);
    matchLabel->setObjectName(QStringLiteral("label_3D_Matches"));
    radioButton_3D_Match_Any = new QRadioButton(QStringLiteral("Match Any"), side);
    radioButton_3D_Match_Any->setObjectName(QStringLiteral("radioButton_3D_Match_Any"));
    // Both radio buttons have the same parent, so Qt lets only one be on. That is why reading
    // Match All is enough in Is3DMatchAll and in the result-set list; Match Any is simply its
    // absence.
    radioButton_3D_Match_Any->setChecked(true);
    radioButton_3D_Match_Any->setToolTip(
        QStringLiteral("For multi-level tables, find results where ANY of the values match the given filter"));
    radioButton_3D_Match_All = new QRadioButton(QStringLiteral("Match All"), side);
    radioButton_3D_Match_All->setObjectName(QStringLiteral("radioButton_3D_Match_All"));
    radioButton_3D_Match_All->setToolTip(
        QStringLiteral("For multi-level tables, find results where ALL of the values match the given filter"));
    matchRow->addWidget(matchLabel);
    matchRow->addWidget(radioButton_3D_Match_Any);
    matchRow->addWidget(radioButton_3D_Match_All);
    matchRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(matchRow);
    return side;
}

void DatabasesTab::BuildFilterBar(QHBoxLayout* row) {
    // The layout must already be installed on a widget, as BuildRightSide does with filterHolder.
    // On a free layout this would be null, and the controls would be created without a parent.
    QWidget* owner = row->parentWidget();
    checkBox_Filter = new QCheckBox(QStringLiteral("Filter:"), owner);
    checkBox_Filter->setObjectName(QStringLiteral("checkBox_Filter"));
    checkBox_Filter->setToolTip(QStringLiteral("Limit the rows displayed to those matching this filter"));
    checkBox_Filter->setMaximumWidth(100);
    comboBox_filterColumns = new QComboBox(owner);
    comboBox_filterColumns->setObjectName(QStringLiteral("comboBox_filterColumns"));
    comboBox_filterColumns->setToolTip(QStringLiteral("Select column to filter on."));
    comboBox_filterColumns->setMinimumWidth(150);
    checkBox_Not = new QCheckBox(QStringLiteral("Not"), owner);
    checkBox_Not->setObjectName(QStringLiteral("checkBox_Not"));
    checkBox_Not->setToolTip(QStringLiteral("Negate the condition to the right."));
    checkBox_Not->setMaximumWidth(100);
    comboBox_filterOperators = new QComboBox(owner);
    comboBox_filterOperators->setObjectName(QStringLiteral("comboBox_filterOperators"));
    comboBox_filterOperators->setToolTip(QStringLiteral("Specify the condition the column must meet."));
    // Captures owner by value and gives the icon buttons the same fixed 30 by 30 size.
    auto iconButton = [owner](const char* name, const char* icon, const char* toolTip) {
        auto* button = new QPushButton(owner);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(kResources + QLatin1String(icon)));
        button->setToolTip(QString::fromUtf8(toolTip));
        SetFixedSizeOf(button, 30, 30);
        return button;
    };
    pushButton_ValuesLookup =
        iconButton("pushButton_ValuesLookup", "query.png", "Browse for values in the selected column");
    pushButton_DictionariesLookup =
        iconButton("pushButton_DictionariesLookup", "query.png", "For the 'IN' condition, browse for dictionaries.");
    lineEdit_FilterValue = new QLineEdit(owner);
    lineEdit_FilterValue->setObjectName(QStringLiteral("lineEdit_FilterValue"));
    lineEdit_FilterValue->setToolTip(
        QStringLiteral("Value(s) to match against the condition.\nFor the 'IN' condition, separate values by a comma."));
    pushButton_Calendar =
        iconButton("pushButton_Calendar", "calendar.png", "For DATETIME values, use a calendar to pick a date and time");
    pushButton_Calendar->setEnabled(false);
    pushButton_ApplyFilter = new QPushButton(QStringLiteral("Apply"), owner);
    pushButton_ApplyFilter->setObjectName(QStringLiteral("pushButton_ApplyFilter"));
    pushButton_ApplyFilter->setToolTip(QStringLiteral("Apply any changes made to the filter."));
    SetFixedSizeOf(pushButton_ApplyFilter, 80, 30);
    // Starts disabled, as nothing has been changed yet; the constructor and InitializeViews set
    // the same state again.
    pushButton_ApplyFilter->setEnabled(false);
    comboBox_Layout = new QComboBox(owner);
    comboBox_Layout->setObjectName(QStringLiteral("comboBox_Layout"));
    // on_actionLayoutChanged goes by the index, not the text: 0 is 1x1, 1 is 1x2, 2 is 2x1 and 3
    // is 2x2. Reordering or inserting entries here requires the same change there.
    comboBox_Layout->addItems({QStringLiteral("1x1"), QStringLiteral("1x2"), QStringLiteral("2x1"), QStringLiteral("2x2")});
    comboBox_Layout->setToolTip(QStringLiteral("Split the window pane above in halves or in fourths."));
    comboBox_Layout->setMinimumWidth(80);
    comboBox_Layout->setMaximumWidth(100);
    // The order of this list is the order from left to right; the layout combo is added
    // separately, after a fixed gap of 20 pixels.
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Filter, comboBox_filterColumns, checkBox_Not,
                                                      comboBox_filterOperators, pushButton_ValuesLookup,
                                                      pushButton_DictionariesLookup, lineEdit_FilterValue,
                                                      pushButton_Calendar, pushButton_ApplyFilter})
        row->addWidget(w);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(comboBox_Layout);
}

QWidget* DatabasesTab::BuildRightSide() {
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("layoutWidget1"));
    auto* column = new QVBoxLayout(side);
    column->setObjectName(QStringLiteral("verticalLayout_tab"));
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_sets"));
    grid->setSpacing(6);
    // Fills panes[], which the constructor then passes to the result-set list, colours, and binds
    // to the frames by the same index.
    for (int i = 0; i < kPanes; ++i) {
        auto* pane = new DBQueryTreeView(side);
        pane->setObjectName(QLatin1String(kPaneLooks[i].name));
        pane->setToolTipDuration(-1);
        pane->setToolTip(QStringLiteral("Currently selected result set contents (optionally filtered)."));
        grid->addWidget(pane, kPaneLooks[i].row, kPaneLooks[i].column);
        panes[i] = pane;
    }
    column->addLayout(grid);
    // A widget of its own gives the filter row the parent that BuildFilterBar asks its layout for.
    auto* filterHolder = new QWidget(side);
    auto* filterRow = new QHBoxLayout(filterHolder);
    filterRow->setObjectName(QStringLiteral("horizontalLayout_filter"));
    filterRow->setSpacing(6);
    filterRow->setContentsMargins(0, 0, 0, 0);
    BuildFilterBar(filterRow);
    column->addWidget(filterHolder);
    return side;
}

void DatabasesTab::BuildForm() {
    setObjectName(QStringLiteral("DatabasesTab"));
    resize(1297, 866);
    setWindowTitle(QStringLiteral("DatabasesTab"));
    setToolTip(QStringLiteral("This tab displays all the Vorlets used to implement database functionality."));
    // A QTabWidget holds pages; the form is this tab's only page.
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("horizontal_splitter"));
    splitter->addWidget(BuildLeftSide());
    splitter->addWidget(BuildRightSide());
    splitter->setStretchFactor(0, 22);
    splitter->setStretchFactor(1, 78);
    outer->addWidget(splitter);
    addTab(page, QString());
    // The page has no title, so the bar would show a single blank tab.
    tabBar()->hide();
}

void DatabasesTab::BuildTreeMenus() {
    auto notBuilt = [this](const QString& title) { ShowNotImplemented(title); };
    auto handlerFor = [this](const QString& name) { return ActionHandler(name); };
    AddTreeActions(treeWidget_definitions, kDefinitionActions, this, handlerFor, notBuilt);
    AddTreeActions(treeWidget_connectors, kConnectorActions, this, handlerFor, notBuilt);
    AddTreeActions(treeWidget_tables, kTableActions, this, handlerFor, notBuilt);
    AddTreeActions(treeWidget_queries, kQueryActions, this, handlerFor, notBuilt);
    AddTreeActions(treeWidget_resultSets, kResultSetActions, this, handlerFor, notBuilt);
}

// The first unit that returns a non-empty handler wins, so if two units answered to one name, the
// earlier would get it. definitions comes last and its answer is returned untested: when it is
// empty too, AddTreeActions connects the "not built" box.
std::function<void()> DatabasesTab::ActionHandler(const QString& name) {
    if (std::function<void()> handler = setOperations->ActionHandler(name)) return handler;
    if (std::function<void()> handler = tables->ActionHandler(name)) return handler;
    if (std::function<void()> handler = queries->ActionHandler(name)) return handler;
    if (std::function<void()> handler = filling->ActionHandler(name)) return handler;
    if (std::function<void()> handler = connectors->ActionHandler(name)) return handler;
    return definitions->ActionHandler(name);
}

// The tables tree serves two units: a double click goes to tables, a change of selection to
// queries, whose tree belongs to the selected table. The result-set tree gets no connection here;
// it was handed to ResultSetList.
void DatabasesTab::ConnectTrees() {
    connect(treeWidget_tables, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { tables->OnTableItemDoubleClicked(item, column); });
    connect(treeWidget_tables, &QTreeWidget::itemSelectionChanged, this,
            [this] { queries->OnTableItemSelectionChanged(); });
    connect(treeWidget_queries, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { queries->OnQueryItemDoubleClicked(item, column); });
    connect(treeWidget_definitions, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        definitions->OnTableDefinitionsItemDoubleClicked(item, column);
    });
    connect(treeWidget_connectors, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { connectors->OnConnectorsItemDoubleClicked(item, column); });
}

QTreeWidget* DatabasesTab::TablesTree() const { return treeWidget_tables; }
QTreeWidget* DatabasesTab::DefinitionsTree() const { return treeWidget_definitions; }

void DatabasesTab::ShowNotImplemented(const QString& title) {
    Ui::ShowMessageBox(this, title, kNotImplemented, QMessageBox::Information);
}

void DatabasesTab::InitializeViews() {
    // The flag makes repeated calls harmless, so each pane is attached to the tab once.
    if (viewsInitialized) return;
    pushButton_ApplyFilter->setEnabled(false);
    // Null when the tab has no progress controls; the panes are then attached with a null label.
    QLabel* status = Controls() ? Controls()->statusMessage : nullptr;
    for (DBQueryTreeView* pane : panes) pane->AttachToTab(this, status);
    viewsInitialized = true;
}

void DatabasesTab::OnTabActivated(int index) {
    Domain* domain = CurrentDomain();
    // The index is compared with the tab's own, so a signal about some other tab changes nothing
    // here.
    if (!domain || index != TabIndex()) return;
    for (DBQueryTreeView* pane : panes) pane->SetDomain(domain);
    Pod* pod = domain->GetPod();
    // The panes get the domain on each activation, but the rest runs only when the pod has
    // changed. Leaving the tab and coming back with the same pod keeps the chosen database and
    // avoids a reload.
    if (pod == currentPod) return;
    // Set before the combo is loaded: adding its first item fires the index signal, whose handler
    // refreshes the lists, and currentPod already names the new pod when they run.
    currentPod = pod;
    LoadDatabaseCombo(currentPod, comboBox_Database);
    // Sets already in memory outlive the change of pod, so each is pointed at the new one.
    for (const auto& set : resultSetList->Sets()) set->SetPod(currentPod);
}

void DatabasesTab::LoadDatabaseCombo(Pod* pod, QComboBox* combo) {
    // Clearing moves the index to -1, which on_actionCurrentIndexChanged ignores. The first item
    // added afterwards makes index 0 current and starts one refresh of the lists. With a null pod
    // the combo stays empty.
    combo->clear();
    if (!pod) return;
    std::vector<VorletRecord> lists;
    pod->GetListsOfKind(lists, kDatabaseListKind);
    if (lists.empty()) {
        // Loading can write: a pod without any database list gets one here, so the combo has an
        // entry to select for any pod.
        const VorletID id = pod->CreateList(kDatabaseListKind, "Default Database");
        // The id travels as a qulonglong in the item's data, the type that
        // on_actionCurrentIndexChanged converts it back to.
        combo->addItem(QStringLiteral("Default Database"), QVariant::fromValue<qulonglong>(id));
        return;
    }
    for (const VorletRecord& list : lists)
        combo->addItem(QString::fromStdString(pod->GetVorletName(list.id)), QVariant::fromValue<qulonglong>(list.id));
}

void DatabasesTab::on_actionCurrentIndexChanged(int index) {
    if (index < 0) return;
    bool ok = false;
    const qulonglong id = comboBox_Database->itemData(index).toULongLong(&ok);
    // Set ahead of the three refreshes so that they run with the new choice in place. Item data
    // that is not a number gives 0.
    currentDatabase = ok ? id : 0;
    definitions->RefreshDefinitionList();
    connectors->RefreshConnectorList();
    onUpdateTableList();
}

void DatabasesTab::OnAddDatabaseClicked() {
    GetStringDlg dialog(QStringLiteral("Create Database"), QStringLiteral("Database Name:"), QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Without a pod there is nowhere to store the list, and the name typed is dropped.
    Pod* pod = currentPod;
    if (!pod) return;
    const QString name = dialog.GetString();
    const VorletID id = pod->CreateList(kDatabaseListKind, name.toStdString());
    comboBox_Database->addItem(name, QVariant::fromValue<qulonglong>(id));
    const int first = comboBox_Database->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A change of index fires the combo's signal, and that refreshes the lists for the new
    // database; no refresh call is needed here.
    if (first >= 0) comboBox_Database->setCurrentIndex(first);
}

// Gives null for a pane that is not one of the four, and also for a null pane once all frames are
// bound. SetActivePane relies on that when there is no previous active pane.
PaneFrame* DatabasesTab::FrameOf(DBQueryTreeView* pane) {
    for (PaneFrame& frame : frames) {
        if (frame.view == pane) return &frame;
    }
    return nullptr;
}

void DatabasesTab::MakePaneActive(PaneFrame& frame) {
    // The name goes first: setting the style sheet makes Qt match the selectors again, and
    // #ActivePane must find the new name then. Renaming alone would not restyle the view.
    frame.view->setObjectName(frame.activeName);
    frame.view->setStyleSheet(frame.activeStyle);
    frame.active = true;
    activePane = frame.view;
    // Tested because the destructor frees the list while the panes, and the event filter on them,
    // still exist.
    if (resultSetList) resultSetList->PaneActivated(frame.view);
}

void DatabasesTab::SetActivePane(DBQueryTreeView* pane) {
    // Focus returning to the pane that is already active ends here, so no restyling and no second
    // PaneActivated follow.
    if (!pane || pane == activePane) return;
    if (PaneFrame* old = FrameOf(activePane)) {
        // The old pane loses name, style and flag before the new one gets them, so no two views
        // carry the active look at once.
        old->view->setObjectName(old->inactiveName);
        old->view->setStyleSheet(old->inactiveStyle);
        old->active = false;
    }
    PaneFrame* frame = FrameOf(pane);
    if (!frame) return;
    MakePaneActive(*frame);
}

void DatabasesTab::on_actionLayoutChanged(int index) {
    // Traced for index 2, "2x1": second is true and third and fourth are false, so panes 0 and 1
    // show side by side. Index 1, "1x2", shows panes 0 and 2, one above the other. The text reads
    // width by height. An index outside 0 to 3 leaves just the first pane.
    const bool second = index == 2 || index == 3;
    const bool third = index == 1 || index == 3;
    const bool fourth = index == 3;
    const bool shown[kPanes] = {true, second, third, fourth};
    for (int i = 0; i < kPanes; ++i) {
        panes[i]->setVisible(shown[i]);
        frames[i].visible = shown[i];
    }
    // The first pane is the one visible in every layout, so it becomes active on each change; the
    // pane that was active may just have been hidden.
    if (activePane != panes[0]) {
        if (PaneFrame* old = FrameOf(activePane)) {
            old->view->setObjectName(old->inactiveName);
            old->view->setStyleSheet(old->inactiveStyle);
            old->active = false;
        }
    }
    // Called directly, since SetActivePane would return early when the first pane is already
    // active. The result-set list is thus told on every layout change.
    MakePaneActive(frames[0]);
}

bool DatabasesTab::eventFilter(QObject* watched, QEvent* event) {
    // Only observes. The event goes on to the base class and its answer is returned, so the pane
    // still handles its own focus.
    if (event->type() == QEvent::FocusIn) {
        for (DBQueryTreeView* pane : panes) {
            if (watched == pane) SetActivePane(pane);
        }
    }
    return BrowserTab::eventFilter(watched, event);
}

int DatabasesTab::RegisterResultSet(std::unique_ptr<Database::DBResultSet> set) {
    if (!set) return 0;
    // The set gets its pod before the list takes ownership; after the move below, set is empty. A
    // later change of pod reaches it through OnTabActivated.
    set->SetPod(currentPod);
    return resultSetList->RegisterResultSet(std::move(set));
}

std::shared_ptr<Database::DBTable> DatabasesTab::OpenTable(uint64_t tableId) { return tables->OpenTable(tableId); }

std::shared_ptr<Database::DBTable> DatabasesTab::OpenTable(uint64_t tableId, Ui::UnreadRun& run) {
    return tables->OpenTable(tableId, run);
}

bool DatabasesTab::Is3DMatchAll() const { return radioButton_3D_Match_All->isChecked(); }

void DatabasesTab::DBTableInsertSlot(std::unique_ptr<TableInsertStats> stats) {
    services->ShowInsertReport(std::move(stats));
}

void DatabasesTab::onUpdateTableList() { tables->onUpdateTableList(); }

// Panes talk to setOperations alone. It was built with paneOperations as its next link and passes
// on the actions it has none for, so both units are reached through this one pointer.
void DatabasesTab::BindPane(DBQueryTreeView& pane) { pane.SetOperations(setOperations.get()); }

void DatabasesTab::AddToCurrentDatabase(uint64_t tableId) {
    services->AddToCurrentDatabase(tableId);
    // Refreshes on each call. Code that adds several tables calls the services directly and
    // refreshes once at the end, as CloneTables does.
    onUpdateTableList();
}

// The two kinds of drop go to different units: files on a definition to filling, files on the
// tables tree to tables. targetItem is null for a drop on the empty area and is passed on as it
// is.
void DatabasesTab::OnDropFilesOntoTableDefinitionList(QTreeWidgetItem* targetItem, const QStringList& fileList) {
    filling->OnDropFilesOntoTableDefinitionList(targetItem, fileList);
}

void DatabasesTab::OnDropFilesOntoTableList(QTreeWidgetItem* targetItem, const QStringList& fileList) {
    tables->OnDropFilesOntoTableList(targetItem, fileList);
}
