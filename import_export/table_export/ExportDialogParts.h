#pragma once
// What the export dialogs share: named controls and the "Max rows per file" check.

#include <QString>
#include <QWidget>
#include <cstdint>

// A control with its object name, text and tooltip (none when tip is empty).
template <typename T>
T* NamedControl(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* control = new T(text, parent);
    control->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) control->setToolTip(tip);
    return control;
}

// The positive base-10 row count of a max-rows field, or 0 when the text is empty, not a
// number or below 1.
int64_t ParseMaxRows(const QString& text);
// -1 (no split) unless split, else the field's row count (-1 for a bad one).
int64_t MaxRowsPerFileOf(bool split, const QString& text);
// With split and a bad row count: the warning "Max rows value must be a positive number"
// titled "Export to File" over dialog, and true (the dialog stays open).
bool RefuseMaxRows(QWidget* dialog, bool split, const QString& text);
