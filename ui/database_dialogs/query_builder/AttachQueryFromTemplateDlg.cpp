/*
 * Offers a multi-selection list of template names and hands back the ids behind the chosen ones.
 * The constructor reads the names from the pod and stores the id in the item itself;
 * GetSelectedTemplates takes it from there, so the pod is not needed after construction.
 */
#include "ui/database_dialogs/query_builder/AttachQueryFromTemplateDlg.h"

#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"

AttachQueryFromTemplateDlg::AttachQueryFromTemplateDlg(Pod* pod, const std::vector<VorletID>& templateIds,
                                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AttachQueryFromTemplateDlg"));
    setWindowTitle(QStringLiteral("Attach Query from Template"));
    auto* layout = new QVBoxLayout(this);
    auto* groupBox =
        Named(new QGroupBox(QStringLiteral("Template to Clone and Attach as a Query:"), this), "groupBox",
              QStringLiteral("Create a query against the selected table using one of these templates"));
    auto* groupLayout = new QVBoxLayout(groupBox);
    listWidget_templates = Named(new QListWidget(groupBox), "listWidget_templates");
    listWidget_templates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupLayout->addWidget(listWidget_templates);
    layout->addWidget(groupBox);
    layout->addLayout(MakeOkCancelRow(this, true));

    // The form is complete by now, so without a pod the dialog still opens, with an empty list,
    // and GetSelectedTemplates returns nothing.
    if (!pod) return;
    for (VorletID id : templateIds) {
        std::unique_ptr<Value> name = pod->GetDefinedTagValue(id, Vorlet::kQueryTemplateTagNumber);
        // An id without a template name gets no row, so a row number is no index into templateIds;
        // that is why the item carries its id.
        if (!name) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(name->ToText(nullptr)), listWidget_templates);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(id));
    }
}

std::vector<VorletID> AttachQueryFromTemplateDlg::GetSelectedTemplates() const {
    std::vector<VorletID> ids;
    for (const QListWidgetItem* item : listWidget_templates->selectedItems())
        ids.push_back(item->data(Qt::UserRole).toULongLong());
    return ids;
}
