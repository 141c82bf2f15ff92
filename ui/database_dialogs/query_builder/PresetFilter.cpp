/*
 * Joins a flat list of conditions into a balanced OR tree and grows such a tree inside a query.
 * JoinPresetConditions works on lists alone, while StoreFilterNodes adds a one-leaf filter and
 * lets Place split it as the prefix order demands.
 */
#include "ui/database_dialogs/query_builder/PresetFilter.h"

#include <cstddef>

#include "engine/database/DBQuery.h"

namespace {

// Needs count of at least 1; with 0 the subtraction below would wrap around. JoinPresetConditions
// returns early on an empty list.
void JoinRange(const std::vector<FilterCondition>& conditions, size_t first, size_t count,
               std::vector<FilterCondition>* out) {
    if (count == 1) {
        FilterCondition leaf = conditions[first];
        leaf.id = static_cast<uint16_t>(out->size() + 1);
        out->push_back(leaf);
        return;
    }
    // For count 5, right goes 1, 2, 4 and stops, leaving 1 on the left; for 8 it stops at 4.
    size_t right = 1;
    while (right * 2 < count) right *= 2;
    // Pushed before both halves, which gives prefix order and makes size + 1 the next id.
    out->push_back(FilterCondition::FromNode(static_cast<uint16_t>(out->size() + 1), kFilterOr, 0));
    JoinRange(conditions, first, count - right, out);
    JoinRange(conditions, first + count - right, right, out);
}

// Places the subtree starting at nodes[*at] on the query's leaf `leafId`: a group splits the
// leaf into it and a copy, which then take the group's two subtrees.
bool Place(DBQuery* query, int leafId, const std::vector<FilterCondition>& nodes, size_t* at) {
    if (*at >= nodes.size()) return false;
    // The position is shared by the whole recursion: after the left subtree it stands at the first
    // node of the right one.
    const FilterCondition& node = nodes[(*at)++];
    if (node.nodeKind == kFilterCondition) return query->UpdateCondition(leafId, node);
    const int groupId = query->SplitCondition(leafId);
    if (groupId == 0) return false;
    if (!query->UpdateCondition(groupId, FilterCondition::FromNode(static_cast<uint16_t>(groupId), node.nodeKind, 0)))
        return false;
    // The copy follows the split leaf in prefix order.
    std::vector<FilterCondition> placed;
    if (!query->GetFilterConditions(static_cast<uint16_t>(query->CurrentFilter()), &placed)) return false;
    int copyId = 0;
    for (size_t i = 0; i + 1 < placed.size(); ++i) {
        if (placed[i].id == leafId) {
            copyId = placed[i + 1].id;
            break;
        }
    }
    if (copyId == 0) return false;
    return Place(query, leafId, nodes, at) && Place(query, copyId, nodes, at);
}

}  // namespace

std::vector<FilterCondition> JoinPresetConditions(const std::vector<FilterCondition>& conditions) {
    std::vector<FilterCondition> out;
    if (conditions.empty()) return out;
    // n leaves need n - 1 joins.
    out.reserve(conditions.size() * 2 - 1);
    JoinRange(conditions, 0, conditions.size(), &out);
    return out;
}

bool StoreFilterNodes(DBQuery* query, const std::vector<FilterCondition>& nodes) {
    if (!query || nodes.empty()) return false;
    // AddFilter needs a column, so the first leaf lends its own; Place then overwrites that
    // condition.
    const FilterCondition* first = nullptr;
    for (const FilterCondition& node : nodes) {
        if (node.nodeKind == kFilterCondition) {
            first = &node;
            break;
        }
    }
    if (!first) return false;
    const ColumnId id = first->columnId;
    const uint16_t before = query->GetFilterCount();
    query->AddFilter(first->columnNumber, &id);
    // AddFilter's outcome is read from the filter count.
    if (query->GetFilterCount() != before + 1 || query->CurrentFilter() < 0) return false;
    std::vector<FilterCondition> made;
    if (!query->GetFilterConditions(static_cast<uint16_t>(query->CurrentFilter()), &made) || made.empty()) return false;
    size_t at = 0;
    return Place(query, made.front().id, nodes, &at);
}
