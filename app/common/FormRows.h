#pragma once
// Forms are built from rows: a dialog's build function is a list of these calls instead of
// naming, tipping and laying out each widget by hand. Every widget a test touches has its
// object name.

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;

// Gives a new widget its object name and, when the tip is not empty, its tool tip.
template <typename W>
W* Named(W* widget, const char* objectName, const QString& toolTip = QString()) {
    widget->setObjectName(QLatin1String(objectName));
    if (!toolTip.isEmpty()) widget->setToolTip(toolTip);
    return widget;
}

// One row of a form: a label named labelName and the field beside it (the field keeps its own
// name), both with the row's tool tip, added to layout. The field takes fieldStretch of the
// row. Returns the label, made with the field's parent.
QLabel* AddFormRow(QBoxLayout* layout, const char* labelName, const QString& labelText, QWidget* field,
                   const QString& toolTip, int fieldStretch = 1);
