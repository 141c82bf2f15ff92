/*
 * Builds one dialog frame, a titled group box above a right-aligned OK and Cancel row, and reuses
 * it for six policy kinds. The shared constructor does the common layout and the button wiring,
 * while the kinds supply names, size and titles. Only the backup dialog goes on to put inputs into
 * the group box; the other five leave it empty. Nothing here reads the inputs back, so a caller
 * learns only whether the dialog was accepted or rejected.
 */
#include "app/tabs/CreatePolicyDlgs.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Wraps the texts in QLatin1String, so they must be null-terminated Latin-1. The widgets hang
// below the dialog in the parent tree and are deleted with it.
CreatePolicyDlg::CreatePolicyDlg(QWidget* parent, const char* objectName, int width, int height,
                                 const char* title, const char* groupTitle)
    : QDialog(parent) {
    setObjectName(QLatin1String(objectName));
    resize(width, height);
    setWindowTitle(QLatin1String(title));
    auto* layout = new QVBoxLayout(this);
    groupBox = new QGroupBox(QLatin1String(groupTitle), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    layout->addWidget(groupBox);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    buttonRow->addWidget(okButton);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttonRow->addWidget(cancelButton);
    layout->addLayout(buttonRow);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The base constructor has already run, so GroupBox() is valid; it gets its layout only here.
CreateBackupPolicyDlg::CreateBackupPolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateBackupPolicyDlg", 558, 182, "Create Backup Policy",
                      "Backup based on:") {
    auto* grid = new QGridLayout(GroupBox());
    // Array order sets the grid row, but the object names do not follow it: row 1 holds spinBox_3
    // and row 3 holds spinBox_2.
    const struct {
        const char* label;
        const char* spinBox;
    } rows[] = {{"Number of vorlets created:", "spinBox"},
                {"Number of vorlets modified:", "spinBox_3"},
                {"Number of overall changes to the system:", "spinBox_4"},
                {"Number of elapsed time segments:", "spinBox_2"}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(QLatin1String(r.label), GroupBox()), row, 0);
        auto* spin = new QSpinBox(GroupBox());
        spin->setObjectName(QLatin1String(r.spinBox));
        grid->addWidget(spin, row, 1);
        ++row;
    }
    // Row 3 is the elapsed-time row, so adding a row above it means changing the fixed 3 here and
    // for the date editor.
    grid->addWidget(new QLabel(QStringLiteral("each one being:"), GroupBox()), 3, 2);
    auto* segment = new QDateTimeEdit(GroupBox());
    segment->setObjectName(QStringLiteral("dateTimeEdit"));
    grid->addWidget(segment, 3, 3);
}

CreateReplicationPolicyDlg::CreateReplicationPolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateReplicationPolicyDlg", 281, 158, "Create Replication Policy",
                      "Replication based on:") {}

CreateSynchronizationPolicyDlg::CreateSynchronizationPolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateSynchronizationPolicyDlg", 319, 198,
                      "Create Synchronization Policy", "Synchronization based on:") {}

CreateFilteringPolicyDlg::CreateFilteringPolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateFilteringPolicyDlg", 324, 184, "Create Filtering Policy",
                      "Filtering based on:") {}

CreateIndexingPolicyDlg::CreateIndexingPolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateIndexingPolicyDlg", 327, 231, "Create Indexing Policy",
                      "Indexing based on:") {}

CreateReferencePolicyDlg::CreateReferencePolicyDlg(QWidget* parent)
    : CreatePolicyDlg(parent, "CreateReferencePolicyDlg", 400, 160, "Create Reference Policy",
                      "Reference based on:") {}
