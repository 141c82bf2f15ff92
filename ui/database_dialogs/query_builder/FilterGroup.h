#pragma once
// A node of a table query's WHERE tree that joins its upper and lower child with AND or OR,
// and the writing of line edits into the query. The widgets hold no copy of the conditions:
// each edit fetches its node from the query by id, changes one field and stores it back
// through the dialog, which refreshes the SQL preview.

#include <QMetaType>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"

class CreateDBQueryDlg;
class FilterLine;
class QComboBox;
class QFrame;
class QGroupBox;

Q_DECLARE_METATYPE(CompareOp)
Q_DECLARE_METATYPE(FilterNodeType)

// The Qt meta-type ids of CompareOp ("CompareOp") and FilterNodeType ("FilterNodeType"),
// registered on first use so that both can travel as item data.
int CompareOpMetaTypeId();
int FilterNodeTypeMetaTypeId();

// The marker value that makes its line's column the query's parameter column.
extern const char kAskParameterMarker[];  // "<ASK>"

class FilterGroup : public QWidget {
    Q_OBJECT
public:
    // parent: the parent group, or the frame that holds the root. With showAndOr the
    // AND/OR box shows "AND" for kind 2 and "OR" otherwise; without it the box is hidden.
    FilterGroup(CreateDBQueryDlg* owner, bool showAndOr, int kind, quint16 nodeId, QWidget* parent);

    // Appends a line filled with these texts; filling it writes nothing into the query.
    void AddFilterLine(const QString& columnName, const QString& operatorName, const QString& valueText,
                       quint16 lineNodeId, bool negate, bool isDateTime);
    // Appends a group below the current children.
    void AddChildGroup(FilterGroup* group);
    // Deletes every child (groups depth first); hides and disables the AND/OR box.
    void ClearChildren();
    // Shows and enables the AND/OR box, set to the kind (2 AND, otherwise OR).
    void ShowAndOr(int kind);

    CreateDBQueryDlg* Owner() const { return owner; }
    FilterGroup* ParentGroup() const { return parentGroup; }
    quint16 NodeId() const { return nodeId; }
    int ChildCount() const { return childCount; }
    void CountChild() { ++childCount; }
    QComboBox* AndOrBox() const { return andOrCombobox; }

public Q_SLOTS:
    void on_actionNotChanged(int state);
    void on_actionColumnChanged(int index);
    void on_actionOperationChanged(int index);
    void on_actionValueChanged(const QString& text);
    void on_actionAndOrComboboxTextChanged(const QString& text);

private:
    void BuildForm();
    // The sending line and its node, or null when the sender is no line of this group.
    FilterLine* SendingLine(FilterCondition* node) const;
    // The literal of node read again from text (emptied first, so nothing of an earlier
    // value stays behind one that no longer reads).
    void ParseLiteral(FilterCondition* node, const QString& text) const;
    void FollowAskMarker(FilterLine* line, int columnNumber) const;

    CreateDBQueryDlg* owner = nullptr;
    FilterGroup* parentGroup = nullptr;
    QGroupBox* groupBox = nullptr;
    QComboBox* andOrCombobox = nullptr;
    QFrame* frame = nullptr;
    std::vector<QWidget*> children;
    quint16 nodeId = 0;
    int childCount = 0;
    QString dateFormat;
};

// Builds the children of a freshly made root group from a filter's nodes in prefix order.
void BuildFilterWidgets(FilterGroup* root, const std::vector<FilterCondition>& nodes);

// The text a line shows for a condition: a STRING literal as stored, other literals' values
// joined by ", ".
QString ConditionValueText(const FilterCondition& condition);
