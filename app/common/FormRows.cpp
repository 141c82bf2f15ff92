/*
 * Puts a label and its field side by side and appends them to a form's layout.
 */
#include "app/common/FormRows.h"

#include <QBoxLayout>
#include <QLabel>

QLabel* AddFormRow(QBoxLayout* layout, const char* labelName, const QString& labelText, QWidget* field,
                   const QString& toolTip, int fieldStretch) {
    auto* label = Named(new QLabel(labelText, field->parentWidget()), labelName, toolTip);
    // An empty tip is skipped so that a tool tip the field already has survives.
    if (!toolTip.isEmpty()) field->setToolTip(toolTip);
    auto* row = new QHBoxLayout();
    row->addWidget(label);
    row->addWidget(field, fieldStretch);
    layout->addLayout(row);
    return label;
}
