/*
 * Checks how a flat array of filter conditions becomes a binary tree, and how that tree turns into
 * text. The array is in prefix order: an AND or OR node is followed by its left subtree and then
 * its right one. ToSql writes the literals into the text, while ToParameterSql writes a
 * placeholder and hands the values over separately. Both need BuildAll to have run first, as Root
 * comes from the built tree.
 */
#include "engine/values/ConditionTree.h"

namespace ConditionTreeTestFile {
namespace {

namespace {

// An equality test on a text column. The column id holds the number in its low 32 bits and the
// data type from bit 32, as in a column record.
FilterCondition Leaf(uint16_t id, int32_t column, const std::string& literal) {
    uint64_t columnId = static_cast<uint32_t>(column) | (static_cast<uint64_t>(DataType::STRING) << 32);
    FilterCondition c = FilterCondition::FromColumn(id, column, &columnId, nullptr, 0,
                                                    static_cast<uint8_t>(CompareOp::Equals), 0);
    c.SetLiteralText(literal);
    return c;
}

FilterCondition And(uint16_t id, uint8_t negate = 0) { return FilterCondition::FromNode(id, kFilterAnd, negate); }
FilterCondition Or(uint16_t id) { return FilterCondition::FromNode(id, kFilterOr, 0); }

class ConditionTreeTest : public ::testing::Test {
protected:
    // Only columns 1 to 3 exist, so the cases use column 9 for one that cannot be found.
    void SetUp() override {
        columns[1].record = ColumnRecord(1, "A");
        columns[2].record = ColumnRecord(2, "B");
        columns[3].record = ColumnRecord(3, "C");
    }
    std::string Sql(const std::vector<FilterCondition>& conditions) {
        // The tree is given pointers to the array and the column map, so both must outlive it.
        ConditionTree tree(&conditions, &columns);
        tree.BuildAll();
        std::string text;
        tree.ToSql(text, tree.Root());
        return text;
    }
    FilterColumnMap columns;
};

}  // namespace

TEST_F(ConditionTreeTest, BuildsParentsAndSql) {
    std::vector<FilterCondition> conditions = {Or(1), Leaf(2, 1, "x"), Leaf(3, 2, "y")};
    ConditionTree tree(&conditions, &columns);
    tree.BuildAll();
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->left->id, 2);
    EXPECT_EQ(tree.Root()->right->id, 3);
    EXPECT_EQ(tree.Root()->right->parent, tree.Root());
    EXPECT_EQ(tree.ParentId(3, tree.Root()), 1);
    EXPECT_EQ(tree.ParentId(2, tree.Root()), 1);
    // The root has no parent, which is reported as id 0; real conditions here start at 1.
    EXPECT_EQ(tree.ParentId(1, tree.Root()), 0);
    EXPECT_TRUE(tree.IsComplete(tree.Root()));
    std::string sql;
    tree.ToSql(sql, tree.Root());
    EXPECT_EQ(sql, "((A = 'x') OR (B = 'y'))");
    // An id that is not in the array gives an empty condition with id 0 instead of a failure.
    EXPECT_EQ(tree.ConditionById(9).id, 0);
    EXPECT_EQ(tree.ConditionById(9).nodeKind, kFilterCondition);
}

TEST_F(ConditionTreeTest, SqlTable) {
    // In the first case OR 2 becomes the left child of AND 1 and takes leaves 3 and 4, which
    // leaves 5 for the right side of the AND. A node with a missing child still gives text, with
    // nothing in the child's place.
    struct Case {
        std::vector<FilterCondition> conditions;
        const char* sql;
    } cases[] = {
        {{And(1), Or(2), Leaf(3, 1, "a"), Leaf(4, 2, "b"), Leaf(5, 3, "c")},
         "(((A = 'a') OR (B = 'b')) AND (C = 'c'))"},
        {{And(1, 1), Leaf(2, 1, "a"), Leaf(3, 2, "b")}, "NOT((A = 'a') AND (B = 'b'))"},
        {{And(1), Leaf(2, 9, "a"), Leaf(3, 2, "it's")}, "(<column> AND (B = 'it''s'))"},
        {{And(1), Leaf(2, 1, "a")}, "((A = 'a') AND )"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Sql(c.conditions), c.sql);
}

// The executable form walks the same tree: the display text's shape with a "?" for each
// literal, and the literals bound in placeholder order with their own data types.
TEST_F(ConditionTreeTest, ParameterSqlTable) {
    // Unlike Leaf, this takes the type and operator from the case and reads the literal from text,
    // so dates and numbers get values of their own type.
    auto numeric = [](uint16_t id, int32_t column, DataType type, CompareOp op, const std::string& text) {
        uint64_t columnId = static_cast<uint32_t>(column) | (static_cast<uint64_t>(type) << 32);
        FilterCondition c = FilterCondition::FromColumn(id, column, &columnId, nullptr, 0, static_cast<uint8_t>(op), 0);
        c.SetLiteralFromText(text, FilterCondition::kDefaultDateFormat);
        return c;
    };
    struct Case {
        std::vector<FilterCondition> conditions;
        const char* sql;
        std::vector<std::pair<DataType, std::string>> parameters;
    } cases[] = {
        {{And(1), Or(2), Leaf(3, 1, "a"), Leaf(4, 2, "b"), Leaf(5, 3, "it's")},
         "(((A = ?) OR (B = ?)) AND (C = ?))",
         {{DataType::STRING, "a"}, {DataType::STRING, "b"}, {DataType::STRING, "it's"}}},
        {{And(1, 1), Leaf(2, 1, "a"), Leaf(3, 2, "b")}, "NOT((A = ?) AND (B = ?))",
         {{DataType::STRING, "a"}, {DataType::STRING, "b"}}},
        // An unknown column binds nothing: its placeholder never appears.
        {{And(1), Leaf(2, 9, "a"), Leaf(3, 2, "b")}, "(<column> AND (B = ?))", {{DataType::STRING, "b"}}},
        {{Or(1), numeric(2, 1, DataType::DATETIME, CompareOp::LessThan, "1969-07-20T20:17:40"),
          numeric(3, 2, DataType::DOUBLE, CompareOp::GreaterEqual, "2.5")},
         "((A < ?) OR (B >= ?))",
         {{DataType::DATETIME, "1969-07-20T20:17:40"}, {DataType::DOUBLE, "2.5"}}},
        {{numeric(1, 3, DataType::INTEGER, CompareOp::In, "7,8")}, "(C IN (?,?))",
         {{DataType::INTEGER, "7"}, {DataType::INTEGER, "8"}}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        ConditionTree tree(&c.conditions, &columns);
        tree.BuildAll();
        std::string sql;
        std::vector<std::unique_ptr<Value>> parameters;
        tree.ToParameterSql(sql, tree.Root(), parameters);
        EXPECT_EQ(sql, c.sql);
        // Must stop the case on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(parameters.size(), c.parameters.size()) << c.sql;
        for (size_t i = 0; i < parameters.size(); ++i) {
            EXPECT_EQ(parameters[i]->Type(), c.parameters[i].first) << c.sql << " #" << i;
            // Only as many characters as the expected text has are compared, so anything a type
            // writes after them is left open.
            EXPECT_EQ(parameters[i]->ToText(nullptr).substr(0, c.parameters[i].second.size()), c.parameters[i].second)
                << c.sql << " #" << i;
        }
    }
}

TEST_F(ConditionTreeTest, Validity) {
    std::string reason;
    EXPECT_TRUE(ConditionTree::IsValidArray({}, &reason));
    EXPECT_TRUE(ConditionTree::IsValidArray({Leaf(5, 1, "a"), Leaf(6, 1, "b")}, &reason))
        << "a lone leaf; the rest belongs to no node";
    EXPECT_TRUE(ConditionTree::IsValidArray({Or(1), Leaf(2, 1, "a"), Leaf(3, 2, "b")}, &reason));
    EXPECT_FALSE(ConditionTree::IsValidArray({And(1), Leaf(2, 1, "a")}, &reason));
    EXPECT_FALSE(reason.empty());
    // The second AND takes both leaves, which leaves the first one without a right child.
    EXPECT_FALSE(ConditionTree::IsValidArray({And(1), And(2), Leaf(3, 1, "a"), Leaf(4, 1, "b")}, &reason));
}

TEST_F(ConditionTreeTest, RoundTripThroughStoredRecords) {
    std::vector<FilterCondition> conditions = {And(1), Or(2), Leaf(3, 1, "a"), Leaf(4, 2, "b"), Leaf(5, 3, "c")};
    std::vector<FilterCondition> back;
    for (const FilterCondition& c : conditions) {
        unsigned char record[FilterCondition::kStoredSize];
        c.Store(record);
        // Load fills a default condition in place, so the copy comes from the stored bytes alone.
        back.emplace_back();
        back.back().Load(record);
    }
    EXPECT_EQ(Sql(back), Sql(conditions));
}

TEST_F(ConditionTreeTest, DeepArraysDoNotExhaustTheStack) {
    // 30,000 nested ANDs down the left side, as a damaged or hostile stored filter could hold.
    std::vector<FilterCondition> conditions;
    // 30,000 nodes and 30,001 leaves make 60,001 ids, which still fit into 16 bits.
    const uint16_t depth = 30000;
    for (uint16_t i = 1; i <= depth; ++i) conditions.push_back(And(i));
    // A tree in which each inner node has two children needs one leaf more than it has inner
    // nodes, hence the <= in this loop.
    for (uint16_t i = 0; i <= depth; ++i) conditions.push_back(Leaf(static_cast<uint16_t>(depth + 1 + i), 1, "v"));
    ConditionTree tree(&conditions, &columns);
    tree.BuildAll();
    EXPECT_TRUE(tree.IsComplete(tree.Root()));
    // Each AND is the left child of the one before it, so the deepest, 30000, hangs under 29999.
    EXPECT_EQ(tree.ParentId(depth, tree.Root()), depth - 1);
    std::string sql;
    tree.ToSql(sql, tree.Root());
    EXPECT_EQ(sql.substr(0, 3), "(((");
    EXPECT_TRUE(ConditionTree::IsValidArray(conditions, nullptr));
}

}  // namespace
}  // namespace ConditionTreeTestFile
