#pragma once
// The filter row of a results list (type, subtype, a name operator and "Not") over stored
// records, and the combos it is chosen in. GUI thread only.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class NameTables;
class Pod;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QWidget;

struct RecordFilter {
    uint16_t type = 0xFFFF;  // any type: the subtype is not tested
    uint16_t subtype = 0;
    QString nameText;
    QString operatorName;  // a name of ListFilterOperators
    bool negate = false;
};

// Appends to out, in order, the rows of a type (and subtype) bit of the filter whose name
// passes: with "IS NULL" and Not only named rows, with "IS NULL" alone the unnamed ones (and
// named ones the comparison accepts), with any other operator only named rows it accepts.
// Without a pod no row has a name.
void FilterRecords(Pod* pod, const std::vector<VorletRecord>& rows, const RecordFilter& filter,
                   std::vector<VorletRecord>& out);

// Refill a combo without its signals: type names with their codes ("Any Type" first), the
// subtypes of a type with theirs, the operator names.
void FillTypeCombo(QComboBox* combo, const NameTables& names);
void FillSubtypeCombo(QComboBox* combo, const NameTables& names, uint16_t type);
void FillOperatorCombo(QComboBox* combo);

// The controls of a filter row, made by BuildFilterRow; the labels belong to the row.
struct FilterRowControls {
    QCheckBox* filter = nullptr;
    QComboBox* type = nullptr;
    QComboBox* subtype = nullptr;
    QCheckBox* negate = nullptr;
    QComboBox* op = nullptr;
    QLineEdit* value = nullptr;
};

// The row's ten widgets in order (a spacer label, "Filter", "Type: ", type, "Subtype: ",
// subtype, "Name: ", "Not", operator, value), each with its object name and tool tip (null:
// none), made as children of parent.
struct FilterRowForm {
    const char* objectNames[10];
    const char* toolTips[10];
};
QHBoxLayout* BuildFilterRow(QWidget* parent, const FilterRowForm& form, FilterRowControls* out);
