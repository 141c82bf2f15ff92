#include "engine/values/ConditionTree.h"

namespace {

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
    void SetUp() override {
        columns[1].record = ColumnRecord(1, "A");
        columns[2].record = ColumnRecord(2, "B");
        columns[3].record = ColumnRecord(3, "C");
    }
    std::string Sql(const std::vector<FilterCondition>& conditions) {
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
    EXPECT_EQ(tree.ParentId(1, tree.Root()), 0);
    EXPECT_TRUE(tree.IsComplete(tree.Root()));
    std::string sql;
    tree.ToSql(sql, tree.Root());
    EXPECT_EQ(sql, "((A = 'x') OR (B = 'y'))");
    EXPECT_EQ(tree.ConditionById(9).id, 0);
    EXPECT_EQ(tree.ConditionById(9).nodeKind, kFilterCondition);
}

TEST_F(ConditionTreeTest, SqlTable) {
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

TEST_F(ConditionTreeTest, Validity) {
    std::string reason;
    EXPECT_TRUE(ConditionTree::IsValidArray({}, &reason));
    EXPECT_TRUE(ConditionTree::IsValidArray({Leaf(5, 1, "a"), Leaf(6, 1, "b")}, &reason))
        << "a lone leaf; the rest belongs to no node";
    EXPECT_TRUE(ConditionTree::IsValidArray({Or(1), Leaf(2, 1, "a"), Leaf(3, 2, "b")}, &reason));
    EXPECT_FALSE(ConditionTree::IsValidArray({And(1), Leaf(2, 1, "a")}, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ConditionTree::IsValidArray({And(1), And(2), Leaf(3, 1, "a"), Leaf(4, 1, "b")}, &reason));
}

TEST_F(ConditionTreeTest, RoundTripThroughStoredRecords) {
    std::vector<FilterCondition> conditions = {And(1), Or(2), Leaf(3, 1, "a"), Leaf(4, 2, "b"), Leaf(5, 3, "c")};
    std::vector<FilterCondition> back;
    for (const FilterCondition& c : conditions) {
        unsigned char record[FilterCondition::kStoredSize];
        c.Store(record);
        back.emplace_back();
        back.back().Load(record);
    }
    EXPECT_EQ(Sql(back), Sql(conditions));
}

TEST_F(ConditionTreeTest, DeepArraysDoNotExhaustTheStack) {
    // 30,000 nested ANDs down the left side, as a damaged or hostile stored filter could hold.
    std::vector<FilterCondition> conditions;
    const uint16_t depth = 30000;
    for (uint16_t i = 1; i <= depth; ++i) conditions.push_back(And(i));
    for (uint16_t i = 0; i <= depth; ++i) conditions.push_back(Leaf(static_cast<uint16_t>(depth + 1 + i), 1, "v"));
    ConditionTree tree(&conditions, &columns);
    tree.BuildAll();
    EXPECT_TRUE(tree.IsComplete(tree.Root()));
    EXPECT_EQ(tree.ParentId(depth, tree.Root()), depth - 1);
    std::string sql;
    tree.ToSql(sql, tree.Root());
    EXPECT_EQ(sql.substr(0, 3), "(((");
    EXPECT_TRUE(ConditionTree::IsValidArray(conditions, nullptr));
}
