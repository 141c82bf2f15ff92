/*
 * Lays out one common policy page, a bold read-only name and a create button above a list, and
 * derives six kinds from it. The base constructor builds the widgets, and each kind then connects
 * the button to its own slot. That slot runs the matching dialog through one shared template and
 * waits until it closes. The lists start empty here and are filled from outside through List().
 */
#include "app/tabs/PolicyPages.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/tabs/CreatePolicyDlgs.h"

namespace {

// The answer is not used: policies are not kept yet.
template <typename Dialog>
void RunDialog(QWidget* page) {
    // The page is the dialog's parent, which places the dialog over it. As a local object the
    // dialog is destroyed on return, before the page could delete it as a child.
    Dialog dialog(page);
    // Blocks in a nested event loop until OK, Cancel or the window's close button ends the dialog.
    dialog.exec();
}

}  // namespace

// For the kind Backup the button reads "Create Backup Policy..." and is named
// pushButton_CreateBackupPolicy. The kind therefore ends up in object names as well as in visible
// text, whereas categoryText is only shown.
PolicyPage::PolicyPage(QWidget* parent, const char* objectName, int width, int height,
                       const char* kind, const char* categoryText)
    : QWidget(parent) {
    setObjectName(QLatin1String(objectName));
    resize(width, height);
    const QString kindName = QLatin1String(kind);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    nameEdit = new QLineEdit(QLatin1String(categoryText), this);
    nameEdit->setObjectName(QStringLiteral("lineEdit_") + kindName);
    nameEdit->setReadOnly(true);
    // Changes a copy of the field's own font, so family and size stay as they were. 75 is
    // QFont::Bold on Qt 5's weight scale.
    QFont bold = nameEdit->font();
    bold.setWeight(75);
    nameEdit->setFont(bold);
    nameEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(nameEdit);
    row->addStretch();
    createButton =
        new QPushButton(QStringLiteral("Create %1 Policy...").arg(kindName), this);
    createButton->setObjectName(QStringLiteral("pushButton_Create%1Policy").arg(kindName));
    row->addWidget(createButton);
    layout->addLayout(row);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("listWidget_") + kindName);
    layout->addWidget(list);
}

PolicyBackupPage::PolicyBackupPage(QWidget* parent)
    : PolicyPage(parent, "PolicyBackupPage", 400, 300, "Backup", "Backup") {
    // The button exists by now because the base constructor has run. The clicked signal's bool
    // argument is dropped, as the slot takes none.
    connect(CreateButton(), &QPushButton::clicked, this, &PolicyBackupPage::onCreateBackupPolicy);
}
void PolicyBackupPage::onCreateBackupPolicy() {
    // The template argument is the only thing that picks the dialog; the slots of the other kinds
    // differ in just this.
    RunDialog<CreateBackupPolicyDlg>(this);
}

PolicyReplicationPage::PolicyReplicationPage(QWidget* parent)
    : PolicyPage(parent, "PolicyReplicationPage", 400, 300, "Replication", "Replication") {
    connect(CreateButton(), &QPushButton::clicked, this,
            &PolicyReplicationPage::onCreateReplicationPolicy);
}
void PolicyReplicationPage::onCreateReplicationPolicy() {
    RunDialog<CreateReplicationPolicyDlg>(this);
}

PolicySynchronizationPage::PolicySynchronizationPage(QWidget* parent)
    : PolicyPage(parent, "PolicySynchronizationPage", 400, 300, "Synchronization",
                 "Synchronization") {
    connect(CreateButton(), &QPushButton::clicked, this,
            &PolicySynchronizationPage::onCreateSynchronizationPolicy);
}
void PolicySynchronizationPage::onCreateSynchronizationPolicy() {
    RunDialog<CreateSynchronizationPolicyDlg>(this);
}

PolicyFilteringPage::PolicyFilteringPage(QWidget* parent)
    : PolicyPage(parent, "PolicyFilteringPage", 400, 300, "Filtering", "Filtering") {
    connect(CreateButton(), &QPushButton::clicked, this,
            &PolicyFilteringPage::onCreateFilteringPolicy);
}
void PolicyFilteringPage::onCreateFilteringPolicy() {
    RunDialog<CreateFilteringPolicyDlg>(this);
}

// This size and that of the reference page differ from the 400 by 300 of the others, but it is
// only a starting size: a stack that holds the page resizes it.
PolicyIndexingPage::PolicyIndexingPage(QWidget* parent)
    : PolicyPage(parent, "PolicyIndexingPage", 353, 315, "Indexing", "Indexing") {
    connect(CreateButton(), &QPushButton::clicked, this,
            &PolicyIndexingPage::onCreateIndexingPolicy);
}
void PolicyIndexingPage::onCreateIndexingPolicy() {
    RunDialog<CreateIndexingPolicyDlg>(this);
}

PolicyReferencePage::PolicyReferencePage(QWidget* parent)
    : PolicyPage(parent, "PolicyReferencePage", 378, 295, "Reference", "Reference") {
    connect(CreateButton(), &QPushButton::clicked, this,
            &PolicyReferencePage::onCreateReferencePolicy);
}
// Being a public slot, it can also be called directly to open the dialog without a click.
void PolicyReferencePage::onCreateReferencePolicy() {
    RunDialog<CreateReferencePolicyDlg>(this);
}
