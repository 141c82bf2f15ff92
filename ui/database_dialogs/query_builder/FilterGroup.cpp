/*
 * Turns a filter's prefix-ordered nodes into nested group and line widgets, and carries edits made
 * in them back to the query. BuildFilterWidgets hangs lines and subgroups under one group until it
 * has two children, then climbs to the nearest group with room. Later a line's signal reaches a
 * slot here, which gets the node through SendingLine, changes it, reads the literal again where
 * column, operator or text changed, and passes it to the dialog's StoreCondition.
 */
#include "ui/database_dialogs/query_builder/FilterGroup.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

#include "engine/database/DBQuery.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/query_builder/FilterLine.h"

const char kAskParameterMarker[] = "<ASK>";

int CompareOpMetaTypeId() {
    static const int id = qRegisterMetaType<CompareOp>("CompareOp");
    return id;
}

int FilterNodeTypeMetaTypeId() {
    static const int id = qRegisterMetaType<FilterNodeType>("FilterNodeType");
    return id;
}

FilterGroup::FilterGroup(CreateDBQueryDlg* owner, bool showAndOr, int kind, quint16 nodeId, QWidget* parent)
    : QWidget(parent), owner(owner), nodeId(nodeId), dateFormat(QString::fromLatin1(FilterCondition::kDefaultDateFormat)) {
    // Null for the root, whose parent is no FilterGroup; that null ends the climb in
    // BuildFilterWidgets. It has to be taken here, because AddChildGroup's layout later makes the
    // parent's frame the Qt parent of this widget.
    parentGroup = qobject_cast<FilterGroup*>(parent);
    BuildForm();
    if (showAndOr) {
        ShowAndOr(kind);
    } else {
        andOrCombobox->hide();
    }
    connect(andOrCombobox, &QComboBox::currentTextChanged, this, &FilterGroup::on_actionAndOrComboboxTextChanged);
}

void FilterGroup::BuildForm() {
    setObjectName(QStringLiteral("QueryGroupWidget"));
    setToolTip(QStringLiteral("Combine the upper and lower condition in a boolean AND or OR operation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    groupBox = new QGroupBox(QString(), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setToolTip(QStringLiteral("Use a boolean AND or OR operation to combine the two rows in the WHERE clause"));
    auto* boxLayout = new QVBoxLayout(groupBox);
    andOrCombobox = new QComboBox(groupBox);
    andOrCombobox->setObjectName(QStringLiteral("andOrCombobox"));
    FilterNodeTypeMetaTypeId();
    andOrCombobox->addItem(QStringLiteral("AND"), QVariant::fromValue(kFilterAnd));
    andOrCombobox->addItem(QStringLiteral("OR"), QVariant::fromValue(kFilterOr));
    boxLayout->addWidget(andOrCombobox, 0, Qt::AlignLeft);
    frame = new QFrame(groupBox);
    frame->setObjectName(QStringLiteral("frame"));
    // Constructed with the frame as parent, the layout installs itself there; AddFilterLine and
    // AddChildGroup reach it through frame->layout().
    new QVBoxLayout(frame);
    boxLayout->addWidget(frame);
    layout->addWidget(groupBox);
}

void FilterGroup::ShowAndOr(int kind) {
    // Showing a stored kind is no edit: without the blocker a changed index would run the slot
    // that stores the node.
    const QSignalBlocker quiet(andOrCombobox);
    andOrCombobox->setCurrentIndex(kind == kFilterAnd ? 0 : 1);
    andOrCombobox->setEnabled(true);
    andOrCombobox->show();
}

void FilterGroup::AddFilterLine(const QString& columnName, const QString& operatorName, const QString& valueText,
                                quint16 lineNodeId, bool negate, bool isDateTime) {
    auto* line = new FilterLine(owner, lineNodeId, negate, this);
    line->ColumnBox()->setCurrentText(columnName);
    line->OperatorBox()->setCurrentText(operatorName);
    line->DictionariesButton()->setEnabled(FilterOperatorByName(operatorName.toStdString()) == CompareOp::In);
    line->ValueEdit()->setText(valueText);
    // Set by hand because the group is not yet connected, so the setText above does not reach
    // on_actionValueChanged, which otherwise keeps this copy up to date.
    line->SetValueText(valueText);
    frame->layout()->addWidget(line);
    children.push_back(line);
    line->CalendarButton()->setEnabled(isDateTime);
    // Connected only after the line is filled; earlier connections would store each filled-in text
    // as an edit.
    connect(line, &FilterLine::notChanged_Signal, this, &FilterGroup::on_actionNotChanged);
    connect(line, &FilterLine::columnChanged_Signal, this, &FilterGroup::on_actionColumnChanged);
    connect(line, &FilterLine::operationChanged_Signal, this, &FilterGroup::on_actionOperationChanged);
    connect(line, &FilterLine::valueChanged_Signal, this, &FilterGroup::on_actionValueChanged);
}

void FilterGroup::AddChildGroup(FilterGroup* group) {
    frame->layout()->addWidget(group);
    children.push_back(group);
}

void FilterGroup::ClearChildren() {
    for (QWidget* child : children) {
        if (auto* group = qobject_cast<FilterGroup*>(child)) group->ClearChildren();
        delete child;
    }
    children.clear();
    // Back to zero so that BuildFilterWidgets can fill this group again with its count of two.
    childCount = 0;
    andOrCombobox->hide();
    andOrCombobox->setEnabled(false);
}

// Relies on sender(), so the slots using it work only when invoked by a line's signal, not by a
// plain call.
FilterLine* FilterGroup::SendingLine(FilterCondition* node) const {
    auto* line = qobject_cast<FilterLine*>(sender());
    if (!line || !owner || !owner->Query()) return nullptr;
    owner->Query()->GetCondition(node, line->NodeId());
    return line;
}

// Callers assign a new column or operator to the node first, so that the text is read against the
// new setting.
void FilterGroup::ParseLiteral(FilterCondition* node, const QString& text) const {
    std::memset(node->literal, 0, sizeof node->literal);
    node->valueCount = 0;
    node->SetLiteralFromText(text.toStdString(), dateFormat.toStdString());
}

// Compares the line's stored text, so SetValueText must have run before. With column 3 as
// parameter column, changing its text from the marker to "5" sets the parameter column to 0,
// meaning none.
void FilterGroup::FollowAskMarker(FilterLine* line, int columnNumber) const {
    if (line->ValueText() == QLatin1String(kAskParameterMarker))
        owner->SetParameterColumn(columnNumber);
    else if (columnNumber == owner->ParameterColumn())
        owner->SetParameterColumn(0);
}

void FilterGroup::on_actionNotChanged(int state) {
    FilterCondition node;
    FilterLine* line = SendingLine(&node);
    if (!line) return;
    node.negate = state == Qt::Checked ? 1 : 0;
    owner->StoreCondition(line->NodeId(), node);
}

void FilterGroup::on_actionColumnChanged(int index) {
    FilterCondition node;
    FilterLine* line = SendingLine(&node);
    if (!line) return;
    const int oldColumn = node.columnNumber;
    node.columnNumber = owner->GetColumnNumberAt(index);
    node.columnId = owner->GetColumnIdAt(index);
    // The literal's type is the column's: the shown text is read again in the new type.
    ParseLiteral(&node, line->ValueText());
    // The parameter mark moves along with the line: if column 3 held it and the line now shows
    // column 5, column 5 becomes the parameter column.
    if (oldColumn != 0 && oldColumn == owner->ParameterColumn()) owner->SetParameterColumn(node.columnNumber);
    owner->StoreCondition(line->NodeId(), node);
    line->CalendarButton()->setEnabled(static_cast<DataType>(ColumnDataTypeOf(node.columnId)) == DataType::DATETIME);
}

void FilterGroup::on_actionOperationChanged(int index) {
    FilterCondition node;
    FilterLine* line = SendingLine(&node);
    if (!line) return;
    // The box position itself becomes the operator code, so the box must list the operators in the
    // order of their CompareOp values.
    node.op = static_cast<uint8_t>(index);
    ParseLiteral(&node, line->ValueText());
    owner->StoreCondition(line->NodeId(), node);
    line->DictionariesButton()->setEnabled(static_cast<CompareOp>(index) == CompareOp::In);
}

void FilterGroup::on_actionValueChanged(const QString& text) {
    FilterCondition node;
    FilterLine* line = SendingLine(&node);
    if (!line) return;
    line->SetValueText(text);
    ParseLiteral(&node, text);
    FollowAskMarker(line, node.columnNumber);
    owner->StoreCondition(line->NodeId(), node);
}

// Writes the group's own node by its id, with no sender involved. BuildFilterWidgets gives the
// root no id, so the root must be constructed with the id of the filter's top node.
void FilterGroup::on_actionAndOrComboboxTextChanged(const QString& text) {
    if (!owner || !owner->Query()) return;
    FilterCondition node;
    owner->Query()->GetCondition(&node, nodeId);
    node.nodeKind = text == QLatin1String("AND") ? kFilterAnd : kFilterOr;
    owner->StoreCondition(nodeId, node);
}

// The result goes into the value edit and is parsed again by ParseLiteral on a later column or
// operator change.
QString ConditionValueText(const FilterCondition& condition) {
    if (condition.LiteralType() == DataType::STRING) {
        Value v;
        condition.LiteralValue(v);
        return QString::fromStdString(v.ToText(nullptr));
    }
    std::vector<std::unique_ptr<Value>> values;
    condition.LiteralValues(values, false);
    QStringList texts;
    for (const std::unique_ptr<Value>& v : values) texts.append(QString::fromStdString(v->ToText(nullptr)));
    return texts.join(QStringLiteral(", "));
}

// For OR, c0, AND, c1, c2 the root takes OR and c0, AND becomes its second child and the current
// group, and c1 and c2 fill it. The climb then ends at the root, which is full but has no parent.
void BuildFilterWidgets(FilterGroup* root, const std::vector<FilterCondition>& nodes) {
    if (!root) return;
    CreateDBQueryDlg* owner = root->Owner();
    FilterGroup* current = root;
    bool rootTaken = false;
    for (const FilterCondition& node : nodes) {
        if (node.nodeKind != kFilterCondition) {
            if (!rootTaken) {
                rootTaken = true;
                root->ShowAndOr(node.nodeKind);
                continue;
            }
            auto* group = new FilterGroup(owner, true, node.nodeKind, node.id, current);
            current->AddChildGroup(group);
            // Counted before the subgroup has children, so once the subgroup is full the climb
            // also passes a parent that it filled.
            current->CountChild();
            current = group;
            continue;
        }
        rootTaken = true;
        const QString columnName = owner ? owner->GetColumnName(node.columnNumber) : QString();
        current->AddFilterLine(columnName, QString::fromStdString(FilterOperatorName(node.Op())),
                               ConditionValueText(node), node.id, node.negate == 1,
                               node.LiteralType() == DataType::DATETIME);
        // A group is complete with two children. The loop climbs several levels when one line
        // completes nested groups at once.
        current->CountChild();
        while (current->ChildCount() == 2 && current->ParentGroup()) current = current->ParentGroup();
    }
}
