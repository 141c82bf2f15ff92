/*
 * Selects stored records by type bits, subtype bits and a test on their name, and builds and fills
 * the controls in which such a filter is chosen. The cheap bit tests run first, so a name is
 * fetched from the pod just for rows that pass them. The combos and the filter meet in two ways:
 * type and subtype items carry their numeric codes as item data, while an operator is known by its
 * text alone.
 */
#include "ui/queries/results/RecordFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <memory>
#include <string>
#include <utility>

#include "engine/objects/Pod.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"

namespace {
constexpr uint32_t kNameTag = 0x60001;
constexpr uint16_t kAnyType = 0xFFFF;
}  // namespace

void FilterRecords(Pod* pod, const std::vector<VorletRecord>& rows, const RecordFilter& filter,
                   std::vector<VorletRecord>& out) {
    Value name = Value::FromText(filter.nameText.toStdString(), DataType::STRING,
                                 CompareOp::EqualsCaseSensitive);
    name.SetOp(FilterOperatorByName(filter.operatorName.toStdString()));
    name.SetNegate(filter.negate);
    const bool isNull = name.Op() == CompareOp::IsNull;
    const bool notNull = isNull && filter.negate;
    for (const VorletRecord& row : rows) {
        // Types and subtypes are bit masks, and one shared bit is enough: a filter type of 6
        // accepts rows of type 2, 4 or 6. With a specific type, a filter subtype of 0 matches no
        // row.
        if ((row.type & filter.type) == 0) continue;
        if (filter.type != kAnyType && (row.subtype & filter.subtype) == 0) continue;
        // An object without tags has no name to look up.
        std::unique_ptr<Value> rowName =
            pod && row.tagCount > 0 ? pod->GetDefinedTagValue(row.id, kNameTag) : nullptr;
        // Unnamed rows never reach Compare: they pass for IS NULL without Not and fail otherwise.
        // A named row passes outright for IS NULL with Not; in the other cases Compare decides, 0
        // meaning accepted, with Not already stored in the name value by SetNegate.
        const bool passes =
            rowName ? notNull || name.Compare(*rowName) == 0 : isNull && !filter.negate;
        if (passes) out.push_back(row);
    }
}

void FillTypeCombo(QComboBox* combo, const NameTables& names) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    NameList types;
    names.ListTypes(types);
    for (const NameEntry& type : types)
        combo->addItem(QString::fromStdString(type.name), static_cast<int>(type.code));
}

void FillSubtypeCombo(QComboBox* combo, const NameTables& names, uint16_t type) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    NameList subtypes;
    names.ListSubtypes(type, subtypes);
    for (const NameEntry& s : subtypes)
        combo->addItem(QString::fromStdString(s.name), static_cast<int>(s.code));
}

void FillOperatorCombo(QComboBox* combo) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // No code is attached to an item: the text itself is what FilterRecords later hands to
    // FilterOperatorByName, so it must stay as ListFilterOperators spells it.
    for (const auto& op : operators) combo->addItem(QString::fromStdString(op.second));
}

// The widgets belong to parent, but the returned layout has no parent yet, so the caller must
// install it. The order of the widgets array is also the index into both arrays of form; a control
// added or moved here needs the same change there.
QHBoxLayout* BuildFilterRow(QWidget* parent, const FilterRowForm& form, FilterRowControls* out) {
    out->filter = new QCheckBox(QStringLiteral("Filter"), parent);
    out->type = new QComboBox(parent);
    out->subtype = new QComboBox(parent);
    out->negate = new QCheckBox(QStringLiteral("Not"), parent);
    out->op = new QComboBox(parent);
    out->value = new QLineEdit(parent);
    QWidget* const widgets[10] = {new QLabel(parent),
                                  out->filter,
                                  new QLabel(QStringLiteral("Type: "), parent),
                                  out->type,
                                  new QLabel(QStringLiteral("Subtype: "), parent),
                                  out->subtype,
                                  new QLabel(QStringLiteral("Name: "), parent),
                                  out->negate,
                                  out->op,
                                  out->value};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 10; ++i) {
        widgets[i]->setObjectName(QString::fromLatin1(form.objectNames[i]));
        if (form.toolTips[i]) widgets[i]->setToolTip(QString::fromLatin1(form.toolTips[i]));
        row->addWidget(widgets[i]);
    }
    return row;
}
