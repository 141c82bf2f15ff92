/*
 * Offers the pod's defined tags in a combo box and turns the chosen tag and the typed text into
 * one result entry. The tag id travels as the combo item's data and is read back on OK to build a
 * ValueList, whose element type decides how the text is read.
 */
#include "app/common/AddTagDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/TypedValue.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

AddTagDlg::AddTagDlg(Pod* pod, QWidget* parent) : QDialog(parent), pod(pod) {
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
    if (pod) {
        // Public definitions are listed first, then the others. A null pod leaves the box empty.
        for (bool isPublic : {true, false}) {
            std::vector<ColumnRecord> definitions;
            pod->GetTagDefinitions(isPublic, definitions, 0);
            for (const ColumnRecord& d : definitions)
                comboBox_Tag->addItem(QString::fromStdString(d.Name()), QVariant::fromValue<qulonglong>(d.Id()));
        }
    }
}

AddTagDlg::~AddTagDlg() = default;

void AddTagDlg::done(int result) {
    // With no tag in the box the index is -1, so OK closes the dialog and adds no result.
    if (result == QDialog::Accepted && comboBox_Tag->currentIndex() >= 0) {
        const uint64_t tagId = comboBox_Tag->currentData().toULongLong();
        auto list = std::make_unique<ValueList>(&tagId);
        auto value = std::make_unique<Value>();
        const DataType type = list->ElementType();
        if (!Ui::ReadTypedValue(this, windowTitle(), lineEdit_Value->text(), type, value.get())) {
            lineEdit_Value->setFocus();
            // Leaving before QDialog::done() is what keeps the dialog open; the unfinished list
            // and value are freed by their unique_ptrs and results is unchanged.
            return;
        }
        list->values.push_back(std::move(value));
        results.push_back(std::move(list));
    }
    QDialog::done(result);
}
