/*
 * Builds a dialog that stacks an empty list widget over an OK and Cancel row; the list is a child
 * of the dialog, so Qt deletes them together.
 */
#include "ui/transformations/columns/CreateTransformationFindDlg.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

CreateTransformationFindDlg::CreateTransformationFindDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateTransformationFindDlg"));
    setWindowTitle(QStringLiteral("Find Replacements"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QListWidget(this), "listWidget_transformations"));
    layout->addLayout(MakeOkCancelRow(this, false));
}
