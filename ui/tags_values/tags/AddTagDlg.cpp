/*
 * Lets the user pick a tag definition and give it values, gathering one ValueList per accepted
 * value in addedTags. Selecting a tag loads its existing values into the combo box, the combo box
 * copies its current text into the line edit, and the line edit decides whether Add is enabled.
 * Both buttons end in done(), which stores an entry and stays open for Add, and closes the dialog
 * otherwise. The full tag id kept in each tree item ties these steps together: its low half
 * selects the values to load, and the whole id creates the entry.
 */
#include "ui/tags_values/tags/AddTagDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "app/common/WaitCursor.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

namespace {

const QString kTitle = QStringLiteral("Add Tag");

}  // namespace

AddTagDlg::AddTagDlg(Pod* pod, QWidget* parent) : QDialog(parent), pod(pod) {
    BuildForm();
    move(700, 150);
    resize(500, 700);
    FillTagList();
    countLineEdit->setText(QStringLiteral("0"));
    // The line edit starts out empty without having sent textChanged, so the button is switched
    // off by hand here; from then on onValueChanged keeps it in step.
    okButton->setEnabled(false);
}

AddTagDlg::~AddTagDlg() = default;

void AddTagDlg::BuildForm() {
    setObjectName(QStringLiteral("AddTagDlg"));
    setWindowTitle(QStringLiteral("Available Tags"));
    auto* layout = new QVBoxLayout(this);
    label = Named(new QLabel(QStringLiteral("Select a tag to add:"), this), "label");
    layout->addWidget(label);
    treeWidget_AvailableTags = Named(new QTreeWidget(this), "treeWidget_AvailableTags",
                                     QStringLiteral("List of defined tags. Pick one."));
    treeWidget_AvailableTags->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget_AvailableTags->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Tag Max Length")});
    treeWidget_AvailableTags->header()->setResizeContentsPrecision(100);
    treeWidget_AvailableTags->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeWidget_AvailableTags->header()->setStretchLastSection(false);
    layout->addWidget(treeWidget_AvailableTags);

    const QString valueTip = QStringLiteral("Associate a value with the selected tag definition");
    auto* valueRow = new QHBoxLayout();
    valueLineEdit = Named(new QLineEdit(this), "valueLineEdit");
    valueLabel = AddFormRow(valueRow, "valueLabel", QStringLiteral("Value:"), valueLineEdit, valueTip);
    valuesComboBox = Named(new QComboBox(this), "valuesComboBox", QStringLiteral("List of values already assigned to the tag"));
    valuesComboBox->setMinimumWidth(200);
    valueRow->addWidget(valuesComboBox);
    layout->addLayout(valueRow);

    auto* buttons = new QHBoxLayout();
    okButton = Named(new QPushButton(QStringLiteral("Add"), this), "okButton", QStringLiteral("Add the tag value to the list."));
    buttons->addWidget(okButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const QString countTip = QStringLiteral("Tag values added so far");
    countLineEdit = Named(new QLineEdit(this), "countLineEdit");
    countLineEdit->setMaximumWidth(50);
    countLabel = AddFormRow(buttons, "countLabel", QStringLiteral("Added:"), countLineEdit, countTip, 0);
    cancelButton = Named(new QPushButton(QStringLiteral("Done"), this), "cancelButton", QStringLiteral("Finished adding tags"));
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // accept() and reject() both call the virtual done(), so the override below sees each click
    // and can keep the dialog open.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(treeWidget_AvailableTags, &QTreeWidget::itemSelectionChanged, this, &AddTagDlg::onTagsItemSelectionChanged);
    // In Qt 5 currentIndexChanged also exists with a QString parameter, so the int form has to be
    // named.
    connect(valuesComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &AddTagDlg::onValuesIndexChanged);
    connect(valueLineEdit, &QLineEdit::textChanged, this, &AddTagDlg::onValueChanged);
}

void AddTagDlg::FillTagList() {
    if (!pod) return;
    for (bool isPublic : {true, false}) {
        const QIcon icon(isPublic ? QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp")
                                  : QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp"));
        std::vector<ColumnRecord> definitions;
        pod->GetTagDefinitions(isPublic, definitions, 0);
        for (const ColumnRecord& definition : definitions) {
            if (definition.number == 0) continue;
            auto* item = new QTreeWidgetItem(treeWidget_AvailableTags);
            item->setIcon(0, icon);
            item->setText(0, QString::fromStdString(definition.Name()));
            // The shift binds tighter than the mask, so this takes bits 32 to 39 of the id, the
            // data type.
            item->setText(1, QString::fromStdString(DataTypeName(static_cast<DataType>(definition.Id() >> 32 & 0xFF))));
            item->setText(2, QStringLiteral("%1").arg(4000));
            // The whole id is stored, not just the number, because done() builds the ValueList
            // from it.
            item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(definition.Id()));
        }
    }
}

void AddTagDlg::onTagsItemSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = treeWidget_AvailableTags->selectedItems();
    if (selected.size() != 1 || !pod) return;
    WaitCursor wait;
    // The cast drops the type in the upper half and leaves the tag number.
    const auto tagNumber = static_cast<uint32_t>(selected[0]->data(0, Qt::UserRole).toULongLong());
    std::vector<std::unique_ptr<Value>> values;
    pod->GetTagValues(tagNumber, values, 0, nullptr);
    // Clearing a filled combo box sends index -1, which empties the line edit too and disables
    // Add. The first item added below then becomes current, so its text appears in the line edit
    // as a ready value.
    valuesComboBox->clear();
    // Above the limit the combo box stays empty and the value has to be typed; exactly
    // kMaxOfferedValues values are still listed.
    if (values.size() > kMaxOfferedValues) return;
    for (const auto& value : values) {
        if (value) valuesComboBox->addItem(QString::fromStdString(value->ToText(nullptr)));
    }
}

void AddTagDlg::onValuesIndexChanged(int) { valueLineEdit->setText(valuesComboBox->currentText()); }

void AddTagDlg::onValueChanged() { okButton->setEnabled(!valueLineEdit->text().isEmpty()); }

// Add never reaches QDialog::done, so exec() does not end with Accepted; what was added shows in
// addedTags and addedCount, also after the dialog was closed with Done.
void AddTagDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    const QList<QTreeWidgetItem*> selected = treeWidget_AvailableTags->selectedItems();
    // Add is enabled by the text alone, so a missing tag selection is only noticed here.
    if (selected.size() != 1) {
        Ui::ShowMessageBox(this, kTitle, QStringLiteral("Must select one of the tags."), QMessageBox::Information);
        return;
    }
    const QString text = valueLineEdit->text();
    if (text.isEmpty()) {
        Ui::ShowMessageBox(this, kTitle, QStringLiteral("Must specify a value."), QMessageBox::Information);
        return;
    }
    const uint64_t key = selected[0]->data(0, Qt::UserRole).toULongLong();
    auto entry = std::make_unique<ValueList>(&key);
    entry->SetName(selected[0]->text(0).toStdString());
    // The typed text is read whole as the tag's type; a typo is refused, never stored as
    // some other value.
    auto value = std::make_unique<Value>();
    // On refusal the entry and value are freed by their unique_ptrs, the count stays as it was and
    // the text remains for correction.
    if (!Ui::ReadTypedValue(this, kTitle, text, entry->ElementType(), value.get())) {
        valueLineEdit->setFocus();
        return;
    }
    entry->AddUnique(std::move(value));
    // Each Add makes its own entry: two values given to the same tag leave two lists of one value
    // each, not one list of two.
    addedTags.push_back(std::move(entry));
    ++addedCount;
    countLineEdit->setText(QString::number(addedCount));
    // Clearing sends textChanged, which disables Add until the next value; the tag stays selected,
    // so several values can be entered in a row.
    valueLineEdit->clear();
    valueLineEdit->setFocus();
}
