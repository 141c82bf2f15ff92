#pragma once
// A filter tree rebuilt from its flat prefix-order array of conditions: each AND/OR node is
// followed by its left subtree, then its right subtree; condition nodes are leaves.
// The walks are iterative: arrays come from stored objects and may be arbitrarily deep.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"

// Owns its subtrees; the parent link only points back.
struct ConditionNode {
    ConditionNode() = default;
    // Takes the subtrees apart without recursion.
    ~ConditionNode();
    ConditionNode(const ConditionNode&) = delete;
    ConditionNode& operator=(const ConditionNode&) = delete;

    uint16_t id = 0;
    ConditionNode* parent = nullptr;
    std::unique_ptr<ConditionNode> left;
    std::unique_ptr<ConditionNode> right;
};

// A table's columns as the filter owner keeps them: the record and two words of its own.
struct FilterColumn {
    ColumnRecord record;
    uint64_t words[2] = {0, 0};
};
using FilterColumnMap = std::map<int32_t, FilterColumn>;

class ConditionTree {
public:
    // Neither the array nor the map is owned; both must outlive the tree unchanged.
    ConditionTree(const std::vector<FilterCondition>* conditions, const FilterColumnMap* columns);
    ~ConditionTree() = default;
    ConditionTree(const ConditionTree&) = delete;
    ConditionTree& operator=(const ConditionTree&) = delete;

    // Builds the subtree starting at array index *next into *slot; conditions left over
    // once the tree is complete belong to no node.
    void Build(ConditionNode* parent, std::unique_ptr<ConditionNode>* slot, uint16_t* next);
    // Builds the whole tree from index 0 (nothing for an empty array).
    void BuildAll();
    // Frees a node and both subtrees; a null node does nothing.
    static void FreeNodes(std::unique_ptr<ConditionNode> node);

    ConditionNode* Root() const { return root_.get(); }
    // The first condition with the id; a default condition when none has it.
    FilterCondition ConditionById(uint16_t id) const;
    // The id of the node whose left or right child has the id; 0 when none.
    uint16_t ParentId(uint16_t id, const ConditionNode* subtree) const;
    bool IsComplete(const ConditionNode* node) const;
    // The subtree as an SQL condition, literals quoted (a display text).
    void ToSql(std::string& out, const ConditionNode* node) const;
    // The same text with "?" for each literal, whose values are appended to parameters in
    // placeholder order (FilterCondition::ToParameterText), for an outside database to bind.
    void ToParameterSql(std::string& out, const ConditionNode* node,
                        std::vector<std::unique_ptr<Value>>& parameters) const;

    // An empty array is valid; otherwise the root must be a lone condition, or an AND/OR
    // node whose two subtrees are complete. *reason says why not.
    static bool IsValidArray(const std::vector<FilterCondition>& conditions, std::string* reason);

private:
    // ToSql's one walk; parameters null writes the literals themselves.
    void WriteSql(std::string& out, const ConditionNode* node, std::vector<std::unique_ptr<Value>>* parameters) const;
    const FilterCondition* Find(uint16_t id) const;
    bool IsLeaf(const ConditionNode* node) const;

    std::unique_ptr<ConditionNode> root_;
    // First array index of each id, made by BuildAll so lookups stay O(1) on long arrays.
    std::unordered_map<uint16_t, size_t> firstIndex_;
    const std::vector<FilterCondition>* conditions_;
    const FilterColumnMap* columns_;
};
