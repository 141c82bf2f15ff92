/*
 * Gives the shell's tag hooks small working implementations for tests. RegisterTagHookDoubles
 * installs the factories: one runs a dialog that collects a typed value for a chosen tag, one
 * makes a delegate that edits the value column of a tag table, and one makes a pane. Dialog and
 * delegate both rely on the full 64-bit tag id, kept as item data, and both refuse text that does
 * not read as the tag's type.
 */
#include "TagHookDoubles.h"

#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/TypedValue.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

TestAddTagDlg::TestAddTagDlg(Pod* pod, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddTagDlg"));
    setWindowTitle(QStringLiteral("Add Tag"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    comboBox_Tag = new QComboBox(this);
    comboBox_Tag->setObjectName(QStringLiteral("comboBox_Tag"));
    lineEdit_Value = new QLineEdit(this);
    lineEdit_Value->setObjectName(QStringLiteral("lineEdit_Value"));
    form->addRow(QStringLiteral("Tag:"), comboBox_Tag);
    form->addRow(QStringLiteral("Value:"), lineEdit_Value);
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow(this, true));
    // Without a pod the tag list stays empty, and done() then accepts without adding a result.
    if (!pod) return;
    for (bool isPublic : {true, false}) {
        std::vector<ColumnRecord> definitions;
        pod->GetTagDefinitions(isPublic, definitions, 0);
        for (const ColumnRecord& d : definitions)
            comboBox_Tag->addItem(QString::fromStdString(d.Name()), QVariant::fromValue<qulonglong>(d.Id()));
    }
}

// Accepting reads the text as the chosen tag's element type first. A refused value returns before
// QDialog::done, so the dialog stays open with the focus on the field. Cancelling skips the
// reading.
void TestAddTagDlg::done(int result) {
    if (result == QDialog::Accepted && comboBox_Tag->currentIndex() >= 0) {
        const uint64_t tagId = comboBox_Tag->currentData().toULongLong();
        auto list = std::make_unique<ValueList>(&tagId);
        list->SetName(comboBox_Tag->currentText().toStdString());
        auto value = std::make_unique<Value>();
        if (!Ui::ReadTypedValue(this, windowTitle(), lineEdit_Value->text(), list->ElementType(), value.get())) {
            lineEdit_Value->setFocus();
            return;
        }
        list->values.push_back(std::move(value));
        results.push_back(std::move(list));
    }
    QDialog::done(result);
}

// The delegate gets no QObject parent, so the unique_ptr that the hook returns is its only owner.
TestTagDelegate::TestTagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table)
    : QItemDelegate(nullptr), owner(owner), pod(pod), valueColumn(valueColumn), table(table) {}

namespace {

void CallOwnerSlot(QWidget* owner, const char* slot, const char* signature) {
    // The slot is looked up first because invokeMethod prints a warning for a missing one; an
    // owner without it is simply not told.
    if (owner && owner->metaObject()->indexOfSlot(signature) >= 0) QMetaObject::invokeMethod(owner, slot);
}

}  // namespace

QWidget* TestTagDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    if (index.column() != valueColumn) return QItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    // The low 32 bits of the id are the tag number: 0x30000005A gives 90. A row without a name
    // item gives 0, and the editor then opens with no suggestions.
    const uint32_t tagNumber =
        nameItem ? static_cast<uint32_t>(nameItem->data(Qt::UserRole).toULongLong() & 0xFFFFFFFFu) : 0;
    if (pod && tagNumber != 0) {
        std::vector<std::unique_ptr<Value>> values;
        pod->GetTagValues(tagNumber, values, 0, nullptr);
        for (const auto& value : values) {
            if (value) combo->addItem(QString::fromStdString(value->ToText(nullptr)));
        }
    }
    QWidget* target = owner;
    // Connected after the list is filled, as the first item added to an editable combo box sets
    // its text and would already call ResetUpdate.
    connect(combo, &QComboBox::editTextChanged, combo,
            [target] { CallOwnerSlot(target, "ResetUpdate", "ResetUpdate()"); });
    connect(combo, &QComboBox::textActivated, combo,
            [target] { CallOwnerSlot(target, "UpdateFoundCount", "UpdateFoundCount()"); });
    return combo;
}

void TestTagDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() != valueColumn || !combo) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // Replaces the text of the first suggestion with the cell's own, which need not be in the
    // list.
    combo->setEditText(index.data(Qt::DisplayRole).toString());
}

void TestTagDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() != valueColumn || !combo) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = combo->currentText();
    // An editor closed without a change neither checks nor writes the cell.
    if (text == index.data(Qt::DisplayRole).toString()) return;
    const QTableWidgetItem* nameItem = table ? table->item(index.row(), 0) : nullptr;
    const uint64_t tagId = nameItem ? nameItem->data(Qt::UserRole).toULongLong() : 0;
    // The shift binds before the mask, so this takes bits 32 to 39 and drops the constraint bits
    // above: 0x10030000005A gives type 3.
    const auto type = static_cast<DataType>(tagId >> 32 & 0xFF);
    Value ignored;
    QString refusal;
    if (!Ui::ReadTypedValue(text, type, &ignored, &refusal)) {
        QPointer<QWidget> parent = owner ? owner : table;
        // The message waits for the event loop, so its modal loop does not run while the view is
        // still committing the editor. The QPointer turns null if the parent goes first, and a
        // destroyed delegate cancels the call. The model is not written, so the cell keeps its old
        // text.
        QTimer::singleShot(0, this, [parent, refusal] {
            Ui::ShowTypedValueRefusal(parent, QStringLiteral("Tag Value"), refusal);
        });
        return;
    }
    model->setData(index, text, Qt::EditRole);
}

void RegisterTagHookDoubles(ShellHooks& hooks) {
    hooks.addTags = [](Pod* pod, std::vector<std::unique_ptr<ValueList>>* added) {
        TestAddTagDlg dialog(pod, nullptr);
        dialog.exec();
        // The collected lists decide the answer, not the result of exec(): OK with no tag selected
        // still returns false.
        const bool any = !dialog.Results().empty();
        for (auto& list : dialog.Results()) added->push_back(std::move(list));
        return any;
    };
    hooks.makeTagDelegate = [](QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table) {
        return std::unique_ptr<QAbstractItemDelegate>(new TestTagDelegate(owner, pod, valueColumn, table));
    };
    hooks.makeAttachTagsPane = [](QWidget* parent) -> AttachTagsPane* { return new TestAttachTagsPane(parent); };
}
