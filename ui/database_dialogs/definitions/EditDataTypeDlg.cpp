/*
 * Builds a form with one combo box above an OK/Cancel row. The combo itself holds the choice, so
 * the chosen name is read from the widget and not from a separate field.
 */
#include "ui/database_dialogs/definitions/EditDataTypeDlg.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

EditDataTypeDlg::EditDataTypeDlg(const QStringList& dataTypeNames, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Selected Type(s) To:"));
    auto* layout = new QVBoxLayout(this);
    comboBox_dataTypes = Named(new QComboBox(this), "comboBox_dataTypes");
    comboBox_dataTypes->setMaxVisibleItems(15);
    comboBox_dataTypes->addItems(dataTypeNames);
    AddFormRow(layout, "label_type", QStringLiteral("Type:"), comboBox_dataTypes, QStringLiteral("Select a data type"));
    layout->addLayout(MakeOkCancelRow(this, false));
}

// With an empty list there is no current entry and the result is an empty string.
QString EditDataTypeDlg::ChosenTypeName() const { return comboBox_dataTypes->currentText(); }
