/*
 * Cell values are computed from column and row number by SalesCells, which both fills the stored
 * table and feeds the reference, so the two sides cannot drift apart. A test builds a filter as a
 * flat list in prefix order with Group and Leaf, runs it through SalesTableTest::Evaluate and
 * Reference::Evaluate, and compares the selected rows. SortedBy checks orderings against the same
 * cells. Changing a formula in SalesCells therefore changes the stored data and the expected
 * results together.
 */
#pragma once
// A stored "Sales" table with nulls, a multi-valued column and dates before 1970, a
// dictionary "Colors", and a brute-force evaluator of filter trees over the same cells:
// the reference the result-set tests compare the engine against.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/ValueList.h"

namespace querytest {

// The numbers run from 1 without gaps, in the order of SalesColumns. SalesColumnId indexes by
// column - 1 and SetUp loops from kId to kQty, so a new column must keep both.
enum SalesColumn : uint32_t { kId = 1, kRegion = 2, kPrice = 3, kTags = 4, kWhen = 5, kQty = 6 };

constexpr int64_t kDayMs = 86400000LL;

inline std::vector<ColumnRecord> SalesColumns() {
    return {Column(kId, DataType::INTEGER, "Id"),     Column(kRegion, DataType::STRING, "Region"),
            Column(kPrice, DataType::DOUBLE, "Price"), Column(kTags, DataType::STRING, "Tags"),
            Column(kWhen, DataType::DATETIME, "When"), Column(kQty, DataType::INTEGER, "Qty")};
}

// column must be 1 to 6; 0 would wrap around and read outside the list.
inline ColumnId SalesColumnId(uint32_t column) { return SalesColumns()[column - 1].Id(); }

// The cells of row key; an empty list is a null cell.
inline std::vector<Value> SalesCells(uint32_t column, uint64_t key) {
    std::vector<Value> out;
    const int64_t k = static_cast<int64_t>(key);
    switch (column) {
        case kId: out.push_back(Value::FromInt64(k, DataType::INTEGER)); break;
        case kRegion: {
            static const char* const regions[] = {"North", "Central", "South", "East", "West"};
            // The remainder 5 is the null case, which keeps the index within the five names: row 8
            // is South, row 11 has no region.
            if (k % 6 != 5) out.push_back(Value::FromText(regions[k % 6], DataType::STRING));
            break;
        }
        case kPrice:
            // Prices run from 0.5 to 49.5, with nulls at multiples of 7. Row 3 gives 111 % 50 +
            // 0.5 = 11.5.
            if (k % 7 != 0) out.push_back(Value::FromDouble(static_cast<double>((k * 37) % 50) + 0.5, DataType::DOUBLE));
            break;
        case kTags: {
            static const char* const tags[] = {"red", "green", "blue"};
            // Each of the three low bits switches one tag on. Row 3 has 15 % 8 = 7 and so all
            // three, row 8 has 0 and is null, and row 9 has 5, which gives red and blue, with pink
            // added below.
            const int64_t bits = (k * 5) % 8;
            for (int b = 0; b < 3; ++b)
                if (bits & (1 << b)) out.push_back(Value::FromText(tags[b], DataType::STRING));
            if (k % 9 == 0) out.push_back(Value::FromText("pink", DataType::STRING));
            break;
        }
        case kWhen:
            // About 1926 to 2013: the first half of the rows lies before 1970.
            if (k % 5 != 0) out.push_back(Value::FromInt64((k - 40) * 400 * kDayMs + k * 1000, DataType::DATETIME));
            // Row 39 lies 400 days before 1970, less 39 seconds, and row 41 as far after it. Row
            // 40, which would fall next to 1970 itself, is null as a multiple of 5.
            break;
        case kQty:
            // Values repeat every ten rows, so orderings by this column contain ties.
            if (k % 8 != 3) out.push_back(Value::FromInt64(k % 10, DataType::INTEGER));
            break;
        default: break;
    }
    return out;
}

inline const std::vector<std::string>& ColorsDictionary() {
    // The words overlap the Tags cells only in part: purple is in no cell, while green and pink
    // occur in cells but not here.
    static const std::vector<std::string> colors = {"red", "blue", "purple"};
    return colors;
}

// Brute force over the cells: which rows a tree selects.
class Reference {
public:
    explicit Reference(uint64_t rows) : rows_(rows) {}

    // The position is shared by the whole recursion and starts at the root. An empty list selects
    // no rows, not all of them.
    std::set<uint64_t> Evaluate(const std::vector<FilterCondition>& conditions, bool matchAll) const {
        size_t at = 0;
        return Node(conditions, &at, matchAll);
    }

    uint64_t RowCount() const { return rows_; }

private:
    std::set<uint64_t> Node(const std::vector<FilterCondition>& c, size_t* at, bool matchAll) const {
        if (*at >= c.size()) return {};
        const FilterCondition& node = c[(*at)++];
        if (node.nodeKind == kFilterCondition) return Leaf(node, matchAll);
        // A group needs at least two more entries for its children; a list cut short selects
        // nothing.
        if (*at + 1 >= c.size()) return {};
        // Left must be evaluated before right, since each call moves the position past its own
        // subtree. In And, Or, a, b, c the left call consumes Or, a, b and leaves c for the right
        // one.
        std::set<uint64_t> left = Node(c, at, matchAll);
        std::set<uint64_t> right = Node(c, at, matchAll);
        std::set<uint64_t> out;
        if (node.nodeKind == kFilterAnd) {
            std::set_intersection(left.begin(), left.end(), right.begin(), right.end(), std::inserter(out, out.end()));
        } else {
            std::set_union(left.begin(), left.end(), right.begin(), right.end(), std::inserter(out, out.end()));
        }
        return out;
    }

    static bool Equal(const Value& a, const Value& b) {
        // Values of different types are never equal; within a type, equality means that neither
        // sorts before the other.
        return a.Type() == b.Type() && !SortOrderLess(a, b, true) && !SortOrderLess(b, a, true);
    }

    std::set<uint64_t> Leaf(const FilterCondition& node, bool matchAll) const {
        std::set<uint64_t> out;
        const uint32_t column = static_cast<uint32_t>(node.columnNumber);
        if (node.Op() == CompareOp::In) {
            std::vector<Value> listed;
            std::vector<std::unique_ptr<Value>> literals;
            node.LiteralValues(literals, true);
            for (const auto& l : literals) {
                std::string name;
                // A literal that names a dictionary stands for its words. An unknown name adds
                // nothing to the list.
                if (DictionaryReference(l->ToText(nullptr), &name)) {
                    if (name == "colors" || name == "Colors" || name == "COLORS") {
                        for (const std::string& c : ColorsDictionary())
                            listed.push_back(Value::FromText(c, DataType::STRING));
                    }
                    continue;
                }
                listed.push_back(*l);
            }
            for (uint64_t k = 1; k <= rows_; ++k) {
                for (const Value& v : SalesCells(column, k)) {
                    const bool isListed =
                        std::any_of(listed.begin(), listed.end(), [&](const Value& l) { return Equal(l, v); });
                    // One fitting value is enough, whatever matchAll says. Row 9 holds red, blue
                    // and pink, so it is selected by In red and, through blue, by its negation
                    // too. A null cell is selected by neither.
                    if (isListed != (node.negate == 1)) out.insert(k);
                }
            }
            return out;
        }
        Value operand;
        node.LiteralValue(operand);
        operand.SetOp(node.Op());
        operand.SetNegate(node.negate == 1);
        for (uint64_t k = 1; k <= rows_; ++k) {
            std::vector<Value> cells = SalesCells(column, k);
            if (node.Op() == CompareOp::IsNull) {
                // This is the one operator that can select a null cell; negated, it selects the
                // rows with a value.
                if (cells.empty() != (node.negate == 1)) out.insert(k);
                continue;
            }
            size_t matching = 0;
            for (Value& v : cells) matching += operand.Compare(v) == 0;
            const bool multi = column == kTags;
            // With matchAll each tag of the row must match: row 3 with red, green and blue passes
            // a test for red without it but fails with it. The check for matching > 0 keeps out
            // null cells, where 0 == 0 would hold.
            const bool hit = matchAll && multi ? matching > 0 && matching == cells.size() : matching > 0;
            if (hit) out.insert(k);
        }
        return out;
    }

    uint64_t rows_;
};

// Rows 1..rows in a stored table, every column loaded, and the dictionary "Colors".
class SalesTableTest : public StoredPodTest {
public:
    static constexpr uint64_t kRows = 90;

protected:
    void SetUp() override {
        StoredPodTest::SetUp();
        MakeDictionary();
        table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Sales", SalesColumns(), Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(table);
        for (uint64_t k = 1; k <= kRows; ++k) {
            ASSERT_TRUE(table->AddKey(k));
            for (uint32_t c = kId; c <= kQty; ++c) {
                for (Value& v : SalesCells(c, k)) {
                    // The value must carry its row key before AddValue, as that call gets no other
                    // hint of the row.
                    v.MutableKeys() = {k};
                    ASSERT_TRUE(table->FindColumn(c)->AddValue(&v, false, true)) << c << "/" << k;
                }
            }
        }
        table->SetColumnMultiValued(kTags);
        // Reference treats Tags alone as multi-valued, so the stored columns have to agree with
        // it.
        ASSERT_TRUE(table->FindColumn(kTags)->IsMultiValued());
        ASSERT_FALSE(table->FindColumn(kPrice)->IsMultiValued());
    }

    void MakeDictionary() {
        Vorlet::VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, TagSubtypes::DictionaryValues);
        // The type is widened to 64 bits before the shift; shifting a promoted 32-bit int by 32
        // would be undefined.
        spec.tagId = 77 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
        spec.name = "Colors";
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        // values only borrows the object that made owns, so it must not be used after this
        // function returns.
        auto* values = dynamic_cast<Vorlet::ValuesVorlet*>(made.get());
        ASSERT_TRUE(values);
        for (const std::string& c : ColorsDictionary()) {
            Value v = Value::FromText(c, DataType::STRING);
            ASSERT_TRUE(values->AddValue(&v, false));
        }
        values->Flush(false);
    }

    // A set over the whole table, the way a query without filters makes one.
    std::unique_ptr<Database::DBResultSet> WholeSet() {
        // No table column is added here, unlike in ColumnsSet, which builds on this set.
        auto set = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
        set->SetPod(pod.get());
        return set;
    }

    // The whole set with every column of the table shown.
    std::unique_ptr<Database::DBResultSet> ColumnsSet() {
        std::unique_ptr<Database::DBResultSet> set = WholeSet();
        for (uint32_t c = kId; c <= kQty; ++c) EXPECT_TRUE(set->AddTableColumn(static_cast<int>(c)));
        return set;
    }

    std::vector<uint64_t> Evaluate(Database::DBResultSet& set, const std::vector<FilterCondition>& conditions,
                                   bool matchAll = false) {
        std::vector<uint64_t> keys;
        // The cursor plays the part of the position in Reference and must start at 0 for each
        // evaluation. The keys are returned in the order the engine gives them.
        uint16_t cursor = 0;
        set.EvaluateFilterNode(&keys, &conditions, &cursor, matchAll);
        return keys;
    }

    std::shared_ptr<Database::DBTable> table;
};

// Fails unless the rows are keys, each once, ordered by the column's values (mode 1
// ascending, 2 descending; a row of several values at its first in that order) with the
// rows without a value last.
inline ::testing::AssertionResult SortedBy(const std::vector<uint64_t>& rows, uint32_t column, int mode) {
    // Judges just the rows it is given: a row left out does not make it fail, so completeness
    // needs its own check.
    bool emptySeen = false;
    std::unique_ptr<Value> previous;
    std::set<uint64_t> seen;
    for (uint64_t k : rows) {
        if (!seen.insert(k).second) return ::testing::AssertionFailure() << "row " << k << " twice";
        std::vector<Value> cells = SalesCells(column, k);
        if (cells.empty()) {
            emptySeen = true;
            continue;
        }
        if (emptySeen) return ::testing::AssertionFailure() << "row " << k << " has a value after an empty row";
        // Brings the value that decides the row's place to the front: for row 9 that is blue
        // ascending and red descending.
        std::sort(cells.begin(), cells.end(), [mode](const Value& a, const Value& b) {
            return mode == 1 ? SortOrderLess(a, b, true) : SortOrderLess(b, a, true);
        });
        // Only a strict step in the wrong direction fails, so rows with equal values may stand in
        // either order.
        if (previous) {
            const bool wrong =
                mode == 1 ? SortOrderLess(cells[0], *previous, true) : SortOrderLess(*previous, cells[0], true);
            if (wrong) return ::testing::AssertionFailure() << "row " << k << " out of order";
        }
        previous = std::make_unique<Value>(cells[0]);
    }
    return ::testing::AssertionSuccess();
}

// ---- building conditions

inline FilterCondition Leaf(uint32_t column, CompareOp op, const std::string& literal, bool negate = false) {
    const ColumnId id = SalesColumnId(column);
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), negate ? 1 : 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

// The group holds no children itself; its two operands must follow it in the list, left one first.
inline FilterCondition Group(int32_t kind) { return FilterCondition::FromNode(0, kind, 0); }

}  // namespace querytest
