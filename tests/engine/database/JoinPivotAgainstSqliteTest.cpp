// Joins and pivots of random tables (nulls, multi-valued join and pivot cells, sets of some
// rows in random order) against the same computation by SQLite over the same cells, loaded
// into an in-memory database through its C API.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "JoinPivotFixture.h"

namespace JoinPivotAgainstSqliteTestFile {
namespace {

using Database::DBResultSet;
using namespace joinpivot;

namespace {

// Cells as SQLite sees them: one (row, value) pair per value.
class Sqlite {
public:
    // The in-memory database belongs to this connection alone, so each Sqlite starts without
    // tables and its contents vanish when the destructor closes it.
    Sqlite() { sqlite3_open(":memory:", &db_); }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        // ASSERT_EQ returns from Exec alone, so after a failed statement the caller still goes on
        // to its next step.
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    }

    void Load(const std::string& table, const Cells& cells) {
        // Column v has no declared type, so SQLite keeps each value in the class it was bound
        // with. A price of 0.0 comes back as a float and not as an integer, which the prefixes
        // written by Text depend on.
        Exec("CREATE TABLE " + table + "(row INTEGER, v)");
        // A null cell has an empty list and so leaves no line in the table. The inner joins of the
        // tests then drop its row, and no NULL can reach their NOT IN, which would otherwise
        // select nothing.
        for (const auto& [key, values] : cells)
            for (const Value& v : values) Insert(table, key, &v);
    }

    void LoadRows(const std::string& table, const std::vector<uint64_t>& rows) {
        // The primary key makes a repeated row fail its insert, so joining with this table cannot
        // multiply lines.
        Exec("CREATE TABLE " + table + "(row INTEGER PRIMARY KEY)");
        for (uint64_t k : rows) Insert(table, k, nullptr);
    }

    // Every result row as canonical texts, column by column.
    std::vector<std::vector<std::string>> Query(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* s = nullptr;
        // EXPECT and not ASSERT, because the method returns a value. After a failed prepare s is
        // null, the loop does not run, sqlite3_finalize does nothing and the caller gets an empty
        // result.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) row.push_back(Text(s, c));
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    void Insert(const std::string& table, uint64_t key, const Value* v) {
        sqlite3_stmt* s = nullptr;
        const std::string sql = "INSERT INTO " + table + (v ? " VALUES(?, ?)" : " VALUES(?)");
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(key));
        if (v && v->Type() == DataType::STRING) {
            // SQLITE_TRANSIENT has SQLite copy the text during the call, so the buffer behind
            // c_str() need not live until the step.
            sqlite3_bind_text(s, 2, v->Text().c_str(), -1, SQLITE_TRANSIENT);
        } else if (v && v->Type() == DataType::DOUBLE) {
            sqlite3_bind_double(s, 2, v->ToDouble());
        } else if (v) {
            // Integers and currency amounts both end here, just as Canonical writes both with the
            // prefix i:.
            sqlite3_bind_int64(s, 2, v->ToInt64());
        }
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    // Must write the same form as Canonical in the fixture, since the tests compare the two as
    // texts: integer 12 gives i:12 and text k3 gives s:k3.
    static std::string Text(sqlite3_stmt* s, int c) {
        switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: return "i:" + std::to_string(sqlite3_column_int64(s, c));
            case SQLITE_FLOAT: return Canonical(Real(sqlite3_column_double(s, c)));
            case SQLITE_NULL: return "null";
            default: return "s:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        }
    }

    sqlite3* db_ = nullptr;
};

// One engine feeds all draws, so a seed repeats its test data. Adding, dropping or reordering a
// draw changes whatever is drawn after it.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // Both bounds are inclusive, hence n - 1. n must be at least 1, because for 0 the upper bound
    // would wrap to the largest uint32_t.
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    // Some of rows 1..count, in random order.
    std::vector<uint64_t> SomeRows(uint64_t count) {
        std::vector<uint64_t> rows;
        for (uint64_t k = 1; k <= count; ++k)
            if (Chance(75)) rows.push_back(k);
        // The order matters as well as the choice, since MakeSet hands the rows to the result set
        // in this order.
        std::shuffle(rows.begin(), rows.end(), engine_);
        return rows;
    }
    // A cell of 0 (null), 1 or, with multi, sometimes 2 distinct values drawn by make.
    template <typename Make>
    std::vector<Value> Cell(uint32_t choices, bool multi, Make make) {
        std::vector<Value> out;
        if (Chance(15)) return out;
        const uint32_t first = Below(choices);
        out.push_back(make(first));
        // The offset from first runs from 1 to choices - 1, so the second index never meets the
        // first: with 5 choices, first 3 and a draw of 2, it is 6 % 5 = 1. The test for choices >
        // 1 keeps Below from being called with 0.
        if (multi && Chance(25) && choices > 1) out.push_back(make((first + 1 + Below(choices - 1)) % choices));
        return out;
    }

private:
    std::mt19937 engine_;
};

// Each part is closed by a bar, so region r1 and product p2 give s:r1|s:p2| as one map key.
std::string Key(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += p + "|";
    return out;
}

// Numbers are compared with a tolerance only when both texts are doubles; integers and strings
// must agree exactly. The tolerance is 1e-9 up to a magnitude of 1 and grows with b beyond it, so
// sums added in a different order, such as 0.30000000000000004 and 0.29999999999999999, still
// match.
bool SameNumber(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.rfind("d:", 0) != 0 || b.rfind("d:", 0) != 0) return false;
    const double x = std::stod(a.substr(2)), y = std::stod(b.substr(2));
    return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(y));
}

class AgainstSqliteTest : public JoinPivotTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(AgainstSqliteTest, JoinGivesWhatSqliteGives) {
    Random random(GetParam());
    // Odd seeds join on text keys such as k4, even seeds on integers that start at -5 and rise by
    // 3, so negative keys occur too.
    const bool textKeys = GetParam() % 2 == 1;
    const DataType keyType = textKeys ? DataType::STRING : DataType::INTEGER;
    const uint32_t keyChoices = 3 + random.Below(12);
    auto key = [&](uint32_t i) { return textKeys ? Text("k" + std::to_string(i)) : Int(static_cast<int64_t>(i) * 3 - 5); };
    const uint64_t hereCount = 5 + random.Below(30), thereCount = 3 + random.Below(30);

    Cells hereKeys, hereNotes, thereKeys, prices, names, thereNotes;
    for (uint64_t k = 1; k <= hereCount; ++k) {
        hereKeys[k] = random.Cell(keyChoices, true, key);
        hereNotes[k] = random.Cell(5, false, [](uint32_t i) { return Text("note" + std::to_string(i)); });
    }
    for (uint64_t k = 1; k <= thereCount; ++k) {
        thereKeys[k] = random.Cell(keyChoices, true, key);
        prices[k] = random.Cell(20, false, [](uint32_t i) { return Real(i * 0.75 - 3); });
        names[k] = random.Cell(6, false, [](uint32_t i) { return Text("w" + std::to_string(i)); });
        thereNotes[k] = random.Cell(4, false, [](uint32_t i) { return Int(i); });
    }
    const std::vector<uint64_t> hereRows = random.SomeRows(hereCount), thereRows = random.SomeRows(thereCount);
    auto here = MakeSet("Here",
                        {{Column(1, DataType::STRING, "Note"), hereNotes}, {Column(2, keyType, "Key"), hereKeys}},
                        hereCount, hereRows);
    auto there = MakeSet("There",
                         {{Column(1, keyType, "Key"), thereKeys},
                          {Column(2, DataType::DOUBLE, "Price"), prices},
                          {Column(3, DataType::STRING, "Name"), names},
                          {Column(4, DataType::INTEGER, "note"), thereNotes}},
                         thereCount, thereRows);
    ASSERT_TRUE(here && there);
    std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
    // Join works on here itself: the set gains the columns of there. The pair names positions, 1
    // for Key in here and 0 for Key in there.
    ASSERT_TRUE(here->Join(there.get(), {DBResultSet::JoinPair{1, 0}}, &unmatchedHere, &unmatchedThere));
    // The join column of there is not brought over, and its note collides with Note despite the
    // different case, so it comes out as note_2.
    ASSERT_EQ(ColumnNames(*here), (std::vector<std::string>{"Note", "Key", "Price", "Name", "note_2"}));

    Sqlite sql;
    sql.Load("hk", hereKeys);
    sql.LoadRows("hs", hereRows);
    sql.Load("tk", thereKeys);
    sql.LoadRows("ts", thereRows);
    const std::vector<std::pair<std::string, const Cells*>> brought = {
        {"price", &prices}, {"name", &names}, {"note", &thereNotes}};
    for (const auto& [table, cells] : brought) sql.Load(table, *cells);

    // Each row here gets, per column, the values of the lowest row there holding one of its
    // join values.
    const std::string partners =
        "SELECT hk.row, tv.v FROM hk JOIN hs ON hs.row = hk.row "
        "JOIN (SELECT tk.v AS v, MIN(tk.row) AS first FROM tk JOIN ts ON ts.row = tk.row GROUP BY tk.v) f "
        "ON f.v = hk.v JOIN %s tv ON tv.row = f.first";
    // The subquery in partners picks one row per join value before the value table is joined. If a
    // row here holds k1 and k2, k1 is held there by rows 3 and 7 and k2 by row 5, the row gets the
    // values of 3 and 5. If row 3 has no price, row 7 does not stand in for it.
    for (size_t c = 0; c < brought.size(); ++c) {
        std::map<uint64_t, std::set<std::string>> expected;
        std::string query = partners;
        query.replace(query.find("%s"), 2, brought[c].first);
        // The texts of row numbers begin with i:, which substr(2) removes. The set merges equal
        // values that come from two partners.
        for (const auto& r : sql.Query(query)) expected[std::stoull(r[0].substr(2))].insert(r[1]);
        // The brought columns follow Note and Key, hence position 2 + c.
        const int number = here->GetColumnNumber(static_cast<uint16_t>(2 + c));
        for (uint64_t k : hereRows) {
            const std::set<std::string> got = CellTexts(*here, number, k);
            const std::set<std::string>& want = expected[k];
            // The sizes must agree before std::equal runs, because it reads as many elements from
            // want as got has. A row without a partner has an empty set in expected.
            ASSERT_EQ(got.size(), want.size()) << brought[c].first << " row " << k;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), SameNumber)) << brought[c].first << " row " << k;
        }
    }

    // Join values without partner, with the rows holding them on their own side.
    auto unmatched = [&](const std::string& side, const std::string& other) {
        std::map<std::string, std::vector<uint64_t>> out;
        const std::string query = "SELECT " + side + "k.v, " + side + "k.row FROM " + side + "k JOIN " + side +
                                  "s USING(row) WHERE " + side + "k.v NOT IN (SELECT " + other + "k.v FROM " + other +
                                  "k JOIN " + other + "s USING(row)) ORDER BY 2";
        // ORDER BY 2 sorts by row, so each list grows in the ascending order that ByValue gives
        // its keys.
        for (const auto& r : sql.Query(query)) out[r[0]].push_back(std::stoull(r[1].substr(2)));
        return out;
    };
    EXPECT_EQ(ByValue(unmatchedHere), unmatched("h", "t"));
    EXPECT_EQ(ByValue(unmatchedThere), unmatched("t", "h"));
}

TEST_P(AgainstSqliteTest, PivotGivesWhatSqliteGives) {
    Random random(GetParam() + 1000);
    // Formula 0 counts rows, 1 sums Qty and 2 sums Amount. Formula, total and amount type hang on
    // different parts of the seed, so 18 seeds in a row meet each combination once; seed 5 sums
    // CURRENCY amounts without a total.
    const int formula = static_cast<int>(GetParam() % 3);
    const bool withTotal = GetParam() % 2 == 0;
    const DataType amountTypes[] = {DataType::INTEGER, DataType::CURRENCY, DataType::DOUBLE};
    const DataType amountType = amountTypes[(GetParam() / 3) % 3];
    const uint64_t count = 5 + random.Below(40);

    Cells regions, products, amounts, quantities;
    for (uint64_t k = 1; k <= count; ++k) {
        regions[k] = random.Cell(4, true, [](uint32_t i) { return Text("r" + std::to_string(i)); });
        products[k] = random.Cell(6, true, [](uint32_t i) { return Text("p" + std::to_string(i)); });
        amounts[k] = random.Cell(30, true, [&](uint32_t i) {
            const int64_t n = static_cast<int64_t>(i) * 37 - 400;
            return amountType == DataType::DOUBLE ? Real(static_cast<double>(n) / 8)
                                                  : Value::FromInt64(n, amountType);
        });
        quantities[k] = random.Cell(9, false, [](uint32_t i) { return Int(static_cast<int64_t>(i) - 2); });
    }
    const std::vector<uint64_t> rows = random.SomeRows(count);
    auto source = MakeSet("Source",
                          {{Column(1, DataType::STRING, "Region"), regions},
                           {Column(2, DataType::STRING, "Product"), products},
                           {Column(3, amountType, "Amount"), amounts},
                           {Column(4, DataType::INTEGER, "Qty"), quantities}},
                          count, rows);
    ASSERT_TRUE(source);
    auto rowValues = ValuesWithRows(*source, 1);
    auto pivotValues = ValuesWithRows(*source, formula == 1 ? 4 : 2);
    if (rowValues.empty()) GTEST_SKIP() << "no region in the chosen rows";
    std::vector<std::string> labels, pivotNames;
    // The texts are taken before the pivot is made, since the call receives both lists by address.
    for (const auto& v : rowValues) labels.push_back(Canonical(*v));
    for (const auto& v : pivotValues) pivotNames.push_back(Canonical(*v));
    auto pivot = DBResultSet::CreateFromPivot(source, withTotal, "Region", source->ColumnRecords()[0].Id(), &rowValues,
                                              &pivotValues, formula, "Qty", nullptr, nullptr,
                                              formula == 2 ? source->FindColumn(3) : nullptr);
    ASSERT_TRUE(pivot);
    ASSERT_EQ(pivot->RowCount(), labels.size());

    Sqlite sql;
    sql.Load("g", regions);
    sql.Load("p", products);
    sql.Load("a", amounts);
    sql.Load("q", quantities);
    sql.LoadRows("s", rows);
    // Per (region, pivot value): the cell and its rows.
    std::map<std::string, std::string> cells;
    std::map<std::string, std::vector<uint64_t>> cellRows;
    // A row yields one line per pair of its values, so two regions and two products put it into
    // four cells.
    const std::string pairs = formula == 1 ? "FROM g JOIN s USING(row) JOIN q USING(row)"
                                           : "FROM g JOIN s USING(row) JOIN p USING(row)";
    const std::string column = formula == 1 ? "'sum'" : "p.v";
    for (const auto& r : sql.Query("SELECT g.v, " + column + ", row " + pairs))
        cellRows[Key({r[0], r[1]})].push_back(std::stoull(r[2].substr(2)));
    const std::string value = formula == 0 ? "COUNT(*)" : formula == 1 ? "SUM(q.v)" : "SUM(a.v)";
    // Amounts are joined for the sum but not for cellRows. A row without an amount thus still
    // belongs to its cell's rows, and a cell of such rows alone has keys but the value zero.
    const std::string from = formula == 2 ? pairs + " JOIN a USING(row)" : pairs;
    for (const auto& r : sql.Query("SELECT g.v, " + column + ", " + value + " " + from + " GROUP BY 1, 2"))
        cells[Key({r[0], r[1]})] = r[2];

    const DataType cellType = formula == 0 ? DataType::INTEGER
                              : formula == 1 ? DataType::INTEGER
                                             : amountType;
    auto zero = [&]() { return cellType == DataType::DOUBLE ? Canonical(Real(0)) : std::string("i:0"); };
    // With a total, column 0 holds it and the label moves to column 1; the pivot cells start right
    // after the label.
    const uint16_t label = withTotal ? 1 : 0;
    const int perRow = pivot->ColumnCount();
    ASSERT_EQ(perRow, label + 1 + (formula == 1 ? 1 : static_cast<int>(pivotNames.size())));
    for (uint64_t k = 1; k <= labels.size(); ++k) {
        EXPECT_EQ(CellTexts(*pivot, pivot->GetColumnNumber(label), k), std::set<std::string>{labels[k - 1]});
        double total = 0;
        std::vector<uint64_t> all;
        for (int j = label + 1; j < perRow; ++j) {
            // Query renders the literal 'sum' as s:sum, so the single column of formula 1 is
            // looked up under that text.
            const std::string pivotKey = formula == 1 ? "s:sum" : pivotNames[static_cast<size_t>(j - label - 1)];
            const std::string key = Key({labels[k - 1], pivotKey});
            std::string want = cells.count(key) ? cells[key] : zero();
            if (cellType == DataType::DOUBLE && want.rfind("i:", 0) == 0) want = Canonical(Real(std::stod(want.substr(2))));
            const std::set<std::string> got = CellTexts(*pivot, pivot->GetColumnNumber(static_cast<uint16_t>(j)), k);
            ASSERT_EQ(got.size(), 1u) << key;
            EXPECT_TRUE(SameNumber(*got.begin(), want)) << key << ": " << *got.begin() << " against " << want;
            total += std::stod(want.substr(2));
            // Cells are numbered row by row from 0: with 4 columns, row 3 and column 2 give 2 * 4
            // + 2 = 10.
            std::vector<uint64_t> keys = pivot->GetPivotCellKeys(static_cast<int>(k - 1) * perRow + j);
            std::sort(keys.begin(), keys.end());
            std::vector<uint64_t> wantKeys = cellRows[key];
            std::sort(wantKeys.begin(), wantKeys.end());
            EXPECT_EQ(keys, wantKeys) << key;
            // Duplicates stay in: a row with two products is expected twice among the label's
            // keys, and likewise counts twice in the total.
            all.insert(all.end(), wantKeys.begin(), wantKeys.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<uint64_t> labelKeys = pivot->GetPivotCellKeys(static_cast<int>(k - 1) * perRow + label);
        std::sort(labelKeys.begin(), labelKeys.end());
        EXPECT_EQ(labelKeys, all) << labels[k - 1];
        if (withTotal) {
            const std::set<std::string> got = CellTexts(*pivot, pivot->GetColumnNumber(0), k);
            ASSERT_EQ(got.size(), 1u);
            const std::string want =
                cellType == DataType::DOUBLE ? Canonical(Real(total)) : "i:" + std::to_string(std::llround(total));
            EXPECT_TRUE(SameNumber(*got.begin(), want)) << "total of " << labels[k - 1];
        }
    }
}

// The upper bound is excluded, so the seeds are 0 to 49.
INSTANTIATE_TEST_SUITE_P(Seeds, AgainstSqliteTest, ::testing::Range(0u, 50u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

}  // namespace

}  // namespace
}  // namespace JoinPivotAgainstSqliteTestFile
