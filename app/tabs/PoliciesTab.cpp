/*
 * Puts a list of policy categories beside a stack of pages and keeps the two in step by position:
 * category row n shows page n. One table in the constructor supplies page, name, icon and
 * placeholder text for each kind, and both sides are filled from it in a single loop. After that,
 * a change of the current row reaches changePolicyPage, which moves the stack.
 */
#include "app/tabs/PoliciesTab.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/shell/DomainTab.h"
#include "app/tabs/PolicyPages.h"

// Builds the whole tab once. The order at the end matters: rows and pages first, then the
// connection, then the first selection.
PoliciesTab::PoliciesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                         ProgressControls* progress, DomainTab* parent)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    setObjectName(QStringLiteral("PoliciesTab"));
    resize(794, 580);
    setWindowTitle(QStringLiteral("PoliciesTab"));
    setToolTip(QStringLiteral("Display 'Policy' Vorlets for the currently selected Pod."));
    auto* layout = new QHBoxLayout(this);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(splitter);

    auto* panel = new QWidget(splitter);
    panel->setObjectName(QStringLiteral("layoutWidget"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    listWidget_PolicyCategories = new QListWidget(panel);
    listWidget_PolicyCategories->setObjectName(QStringLiteral("listWidget_PolicyCategories"));
    listWidget_PolicyCategories->setFixedHeight(241);
    listWidget_PolicyCategories->setMaximumWidth(165);
    column->addWidget(listWidget_PolicyCategories);
    // The list has a fixed height of 241, so the stretch takes the rest of the column and holds
    // the list at the top.
    column->addStretch();

    stackedWidget_PolicyPages = new QStackedWidget(splitter);
    stackedWidget_PolicyPages->setObjectName(QStringLiteral("stackedWidget_PolicyPages"));
    QSizePolicy pagesPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The left panel has no horizontal stretch, so width gained by the splitter goes to the pages.
    pagesPolicy.setHorizontalStretch(1);
    stackedWidget_PolicyPages->setSizePolicy(pagesPolicy);

    // A new kind needs one entry here, and its place sets both its row and its page index.
    // Adjacent string literals are joined by the compiler, so the space that ends the first part
    // of each text is needed.
    const struct {
        PolicyPage* page;
        const char* category;
        const char* icon;
        const char* entry;
    } kinds[] = {
        {new PolicyBackupPage(), "Backup", "icon_blue.bmp",
         "Backup Policies Under Construction - There are currently no Policy Vorlets that "
         "govern backups."},
        {new PolicyReplicationPage(), "Replication", "icon_gray.bmp",
         "Replication Policies Under Construction - There are currently no Policy Vorlets that "
         "govern replication."},
        {new PolicySynchronizationPage(), "Synchronization", "icon_green.bmp",
         "Synchronization Policies Under Construction - There are currently no Policy Vorlets "
         "that govern synchronization."},
        {new PolicyFilteringPage(), "Filtering", "icon_orange.bmp",
         "Filtering Policies Under Construction - There are currently no Policy Vorlets that "
         "govern filtering."},
        {new PolicyIndexingPage(), "Indexing", "icon_purple.bmp",
         "Indexing Policies Under Construction - There are currently no Policy Vorlets that "
         "govern indexing."},
        {new PolicyReferencePage(), "Reference", "icon_red.bmp",
         "Referencing Policies Under Construction - There are currently no Policy Vorlets that "
         "govern referencing."},
    };
    const QString resources = QStringLiteral(":/VorletBrowser/Resources/");
    for (const auto& kind : kinds) {
        // The stack takes each page over.
        stackedWidget_PolicyPages->addWidget(kind.page);
        // Passing the list to the item's constructor appends the item and gives the list ownership
        // of it.
        new QListWidgetItem(QIcon(resources + QLatin1String(kind.icon)),
                            QLatin1String(kind.category), listWidget_PolicyCategories);
    }
    connect(listWidget_PolicyCategories, &QListWidget::currentItemChanged, this,
            &PoliciesTab::changePolicyPage);
    const QIcon unknown(resources + QStringLiteral("unknown.png"));
    // Each page's own list gets a single placeholder line, so it is not blank.
    for (const auto& kind : kinds)
        new QListWidgetItem(unknown, QLatin1String(kind.entry), kind.page->List());
    // The slot is already connected, so this selection runs through changePolicyPage and shows the
    // backup page.
    listWidget_PolicyCategories->setCurrentRow(0);
}

// Picking Filtering, row 3, shows page 3. When there is no current item, the previous one decides;
// with neither, the row is -1, which matches no page, and the stack stays as it is.
void PoliciesTab::changePolicyPage(QListWidgetItem* current, QListWidgetItem* previous) {
    QListWidgetItem* item = current ? current : previous;
    const int row = item ? listWidget_PolicyCategories->row(item) : -1;
    stackedWidget_PolicyPages->setCurrentIndex(row);
}
