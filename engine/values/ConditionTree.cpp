/*
 * Turns a flat list of filter conditions in prefix order into a binary tree, and writes that tree
 * as SQL text. A node carries just a condition's id and its links; the condition itself is looked
 * up in the caller's list, so that list must outlive the tree, and BuildAll must run again after
 * the list changes. The walks keep their own stacks instead of recursing, so a deeply nested
 * filter uses heap memory rather than call stack. IsValidArray runs the same build on a trial tree
 * and tests the result for completeness.
 */
#include "engine/values/ConditionTree.h"

#include <utility>

// Either pointer may be null: without conditions nothing is built, and without columns each leaf
// is written as a placeholder.
ConditionTree::ConditionTree(const std::vector<FilterCondition>* conditions,
                             const FilterColumnMap* columns)
    : conditions_(conditions), columns_(columns) {}

// Letting the unique_ptr members free their children would recurse once per level. Here the
// children are moved out first, so each node is destroyed with both links empty.
ConditionNode::~ConditionNode() {
    std::vector<std::unique_ptr<ConditionNode>> pending;
    if (left) pending.push_back(std::move(left));
    if (right) pending.push_back(std::move(right));
    while (!pending.empty()) {
        std::unique_ptr<ConditionNode> n = std::move(pending.back());
        pending.pop_back();
        if (n->left) pending.push_back(std::move(n->left));
        if (n->right) pending.push_back(std::move(n->right));
    }
}

const FilterCondition* ConditionTree::Find(uint16_t id) const {
    if (!conditions_) return nullptr;
    // The index is filled by BuildAll; until then the list is scanned. Either way the first entry
    // with a repeated id wins. The bounds test covers a list that has become shorter since the
    // index was made.
    if (!firstIndex_.empty()) {
        auto it = firstIndex_.find(id);
        return it != firstIndex_.end() && it->second < conditions_->size() ? &(*conditions_)[it->second]
                                                                            : nullptr;
    }
    for (const FilterCondition& c : *conditions_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

bool ConditionTree::IsLeaf(const ConditionNode* node) const {
    const FilterCondition* c = Find(node->id);
    // An id that is not in the list counts as a leaf, which agrees with the default condition
    // ConditionById gives for it.
    return !c || c->nodeKind == kFilterCondition;
}

FilterCondition ConditionTree::ConditionById(uint16_t id) const {
    const FilterCondition* c = Find(id);
    return c ? *c : FilterCondition();
}

// Starts at *next and leaves the cursor behind the last entry used. It ends when no slot is open
// or the list runs out; in the second case the open slots stay null, which IsComplete detects.
void ConditionTree::Build(ConditionNode* parent, std::unique_ptr<ConditionNode>* slot, uint16_t* next) {
    if (!conditions_) return;
    const size_t count = conditions_->size();
    // Slots still to fill, in prefix order: a node's left slot is filled (with its whole
    // subtree) before its right slot.
    std::vector<std::pair<ConditionNode*, std::unique_ptr<ConditionNode>*>> pending{{parent, slot}};
    while (!pending.empty() && *next < count) {
        auto [up, into] = pending.back();
        pending.pop_back();
        const FilterCondition& c = (*conditions_)[*next];
        ++*next;
        *into = std::make_unique<ConditionNode>();
        ConditionNode* node = into->get();
        node->id = c.id;
        node->parent = up;
        if (c.nodeKind != kFilterCondition) {
            // The left slot is pushed last so that it is popped first: for AND, A, B the AND
            // becomes the parent, A its left child and B its right. The slot addresses stay valid
            // because nodes live on the heap and do not move.
            pending.push_back({node, &node->right});
            pending.push_back({node, &node->left});
        }
        if (*next == 0) break;  // the 16-bit cursor wrapped: nothing beyond 65535 entries
    }
}

void ConditionTree::BuildAll() {
    root_.reset();
    firstIndex_.clear();
    if (conditions_) {
        // An existing key is left alone by emplace, so a repeated id keeps its first position, as
        // in the scan in Find.
        for (size_t i = 0; i < conditions_->size(); ++i) firstIndex_.emplace((*conditions_)[i].id, i);
    }
    uint16_t next = 0;
    if (conditions_ && !conditions_->empty()) Build(nullptr, &root_, &next);
}

void ConditionTree::FreeNodes(std::unique_ptr<ConditionNode> node) { node.reset(); }

// Answers the parent of the first node with this id in prefix order. The result is 0 for a null
// subtree, for an id not found, and when only the subtree's own top node has the id.
uint16_t ConditionTree::ParentId(uint16_t id, const ConditionNode* subtree) const {
    // Each frame is a node whose left side (stage 0) or right side (stage 1) is next.
    std::vector<std::pair<const ConditionNode*, int>> stack;
    if (subtree) stack.push_back({subtree, 0});
    while (!stack.empty()) {
        auto& [node, stage] = stack.back();
        if (stage == 0) {
            // The stage must change before the push below, because node and stage refer into the
            // vector and a push may move its elements.
            stage = 1;
            if (node->left) {
                if (node->left->id == id) return node->id;
                stack.push_back({node->left.get(), 0});
            }
            continue;
        }
        // What is still needed is copied out before the pop ends the life of the frame.
        const ConditionNode* right = node->right.get();
        uint16_t nodeId = node->id;
        stack.pop_back();
        if (!right) continue;
        if (right->id == id) return nodeId;
        stack.push_back({right, 0});
    }
    return 0;
}

// A leaf must have no children and a group must have both. A null node is incomplete, so a caller
// can pass a child link without testing it.
bool ConditionTree::IsComplete(const ConditionNode* node) const {
    if (!node) return false;
    std::vector<const ConditionNode*> stack{node};
    while (!stack.empty()) {
        const ConditionNode* n = stack.back();
        stack.pop_back();
        if (IsLeaf(n)) {
            if (n->left || n->right) return false;
            continue;
        }
        if (!n->left || !n->right) return false;
        stack.push_back(n->right.get());
        stack.push_back(n->left.get());
    }
    return true;
}

void ConditionTree::ToSql(std::string& out, const ConditionNode* node) const { WriteSql(out, node, nullptr); }

void ConditionTree::ToParameterSql(std::string& out, const ConditionNode* node,
                                   std::vector<std::unique_ptr<Value>>& parameters) const {
    WriteSql(out, node, &parameters);
}

// Shared by both SQL forms; a null parameters selects the form with the values in the text. Only
// out is cleared here, not parameters. An AND over A and B comes out as "(", A, the operator, B,
// ")".
void ConditionTree::WriteSql(std::string& out, const ConditionNode* node,
                             std::vector<std::unique_ptr<Value>>* parameters) const {
    out.clear();
    // In-order without recursion, appending to one text: an AND/OR frame writes its opening
    // on entry (stage 0), its operator after the left subtree (stage 1) and ")" after the
    // right one (stage 2).
    std::vector<std::pair<const ConditionNode*, int>> stack;
    if (node) stack.push_back({node, 0});
    while (!stack.empty()) {
        auto& [n, stage] = stack.back();
        const ConditionNode* current = n;
        if (stage == 0) {
            FilterCondition c = ConditionById(current->id);
            if (c.nodeKind == kFilterCondition) {
                auto column = columns_ ? columns_->find(c.columnNumber) : FilterColumnMap::const_iterator();
                if (!columns_ || column == columns_->end()) {
                    out += "<column>";
                } else {
                    // This is a copy of the condition, so filling in the column's current name
                    // does not touch the caller's list.
                    c.columnName = column->second.record.Name();
                    std::string leaf;
                    if (parameters) {
                        c.ToParameterText(leaf, *parameters);
                    } else {
                        c.ToWhereText(leaf, true);
                    }
                    out += leaf;
                }
                stack.pop_back();
                continue;
            }
            out += c.negate == 1 ? "NOT(" : "(";
            // Set before the push, which may move the frame that stage refers to.
            stage = 1;
            if (current->left) stack.push_back({current->left.get(), 0});
        } else if (stage == 1) {
            std::string op;
            ConditionById(current->id).ToWhereText(op, true);
            out += op;
            stage = 2;
            if (current->right) stack.push_back({current->right.get(), 0});
        } else {
            out += ")";
            stack.pop_back();
        }
    }
}

bool ConditionTree::IsValidArray(const std::vector<FilterCondition>& conditions, std::string* reason) {
    if (conditions.empty()) return true;
    ConditionTree trial(&conditions, nullptr);
    trial.BuildAll();
    // The list is not empty here, so Build has made a root and it can be used without a null test.
    const ConditionNode* root = trial.Root();
    bool valid;
    if (trial.ConditionById(root->id).nodeKind == kFilterCondition) {
        valid = !root->left && !root->right;
    } else {
        // An AND followed by a single condition leaves the right link null; IsComplete answers
        // false for it, and the list is refused.
        valid = trial.IsComplete(root->left.get()) && trial.IsComplete(root->right.get());
    }
    if (!valid && reason) {
        *reason = "The filter is incomplete: every AND and OR needs a condition or group on both sides.";
    }
    return valid;
}
