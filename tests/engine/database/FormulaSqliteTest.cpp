// Column formulas checked against SQLite: one random table (empty cells, rows holding
// several values) loaded both into a pod and, one cell a row, into an in-memory SQLite
// database; random columns, formulas and row sets then compared.
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QueryFixture.h"

namespace FormulaSqliteTestFile {
namespace {

using Database::DBResultSet;

namespace {

// Keys run from 1 to kRows. A row set that lists kRows keys is treated as the whole column when
// the answers are compared.
constexpr uint64_t kRows = 160;
constexpr int kCases = 50;

struct NumberColumn {
    uint32_t number;
    DataType type;
    const char* name;
    // Upper bound for the draw of distinct values in a filled cell: with 3 a row gets 1, 2 or 3 of
    // them, with 1 exactly one.
    int maxValuesPerRow;
};

// The test picks an entry with random() % 4, so that number has to follow the length of this list.
const NumberColumn kColumns[] = {
    {1, DataType::INTEGER, "Count", 3},
    {2, DataType::DOUBLE, "Weight", 1},
    {3, DataType::CURRENCY, "Amount", 2},
    {4, DataType::FLOAT, "Ratio", 1},
};

class FormulaSqliteTest : public StoredPodTest {
protected:
    void SetUp() override {
        StoredPodTest::SetUp();
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // One line in cells per value, so a row with three values takes three lines. The column v
        // has no declared type and therefore no affinity: integers stay integers, reals stay
        // reals, and sum(v) answers in the matching type. The primary key of picked is what lets a
        // repeated row be ignored.
        Exec("CREATE TABLE cells(col INTEGER, key INTEGER, v); CREATE TABLE picked(key INTEGER PRIMARY KEY)");
        std::vector<ColumnRecord> records;
        for (const NumberColumn& c : kColumns) records.push_back(Column(c.number, c.type, c.name));
        table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Measures", records, Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(table);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO cells VALUES(?, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
        // The fixed seed gives the same table on each run, so a failing case can be run again.
        std::mt19937_64 random(20261215);
        for (uint64_t k = 1; k <= kRows; ++k) {
            // The key is added before its cells are drawn, so a row whose four cells all stay
            // empty is still a row of the table.
            ASSERT_TRUE(table->AddKey(k));
            for (const NumberColumn& c : kColumns) {
                // About a fifth of the cells stay empty.
                const int n = random() % 5 == 0 ? 0 : 1 + static_cast<int>(random() % c.maxValuesPerRow);
                // A set, so that one row never gets the same x twice in a column.
                std::set<int64_t> drawn;
                while (static_cast<int>(drawn.size()) < n) {
                    // Mostly small numbers, so that values repeat over rows; some large ones.
                    const bool large = random() % 10 == 0;
                    // Small numbers run from -20 to 20, large ones from -10^12 to 10^12 - 1. Even
                    // 480 large values (160 rows of 3) add up to less than 4.8 * 10^14, far inside
                    // 64 bits, so neither side can overflow in a sum.
                    const int64_t x = large ? static_cast<int64_t>(random() % 2000000000000) - 1000000000000
                                            : static_cast<int64_t>(random() % 41) - 20;
                    // A zero or an x already drawn adds nothing and the loop draws again, so it
                    // ends with exactly n different numbers.
                    if (x != 0) drawn.insert(x);
                }
                for (int64_t x : drawn) {
                    Value v;
                    sqlite3_bind_int(insert, 1, static_cast<int>(c.number));
                    sqlite3_bind_int64(insert, 2, static_cast<int64_t>(k));
                    switch (c.type) {
                        case DataType::DOUBLE:
                            // Dividing by 8 is exact in binary, so both sides hold the very same
                            // number and the minimum and maximum can be compared without
                            // tolerance.
                            v = Value::FromDouble(static_cast<double>(x) / 8.0, DataType::DOUBLE);
                            sqlite3_bind_double(insert, 3, static_cast<double>(x) / 8.0);
                            break;
                        case DataType::FLOAT: {
                            // The remainder keeps x within 99999 either way, and quarters of that
                            // fit a float exactly. For x = -123456 the remainder is -23456 and f
                            // is -5864.0, which widens to double unchanged.
                            const float f = static_cast<float>(x % 100000) / 4.0f;
                            v = Value::FromFloat(f);
                            sqlite3_bind_double(insert, 3, static_cast<double>(f));
                            break;
                        }
                        default:
                            v = Value::FromInt64(x, c.type);
                            sqlite3_bind_int64(insert, 3, x);
                            break;
                    }
                    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
                    // A statement that has been stepped takes new bindings only after a reset.
                    sqlite3_reset(insert);
                    v.MutableKeys() = {k};
                    ASSERT_TRUE(table->FindColumn(c.number)->AddValue(&v, false, true));
                }
            }
        }
        // Finalized here because sqlite3_close refuses to close a connection that still has
        // prepared statements.
        sqlite3_finalize(insert);
        // Result set over the table with all four columns added. The test narrows it by keys, or
        // runs the formula on it directly.
        set = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
        set->SetPod(pod.get());
        for (const NumberColumn& c : kColumns) ASSERT_TRUE(set->AddTableColumn(static_cast<int>(c.number)));
    }
    void TearDown() override {
        if (db) sqlite3_close(db);
    }
    // ASSERT_EQ leaves only this helper: after a failed statement the failure is recorded and the
    // caller goes on.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }

    sqlite3* db = nullptr;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<DBResultSet> set;
};

// The minimum and maximum are kept both as integer and as double, read from the same result
// columns. The test uses the pair that fits the type of the column.
struct PeerAnswer {
    bool null = true;  // no value at all
    sqlite3_int64 sum = 0;
    double doubleSum = 0;
    sqlite3_int64 count = 0;
    sqlite3_int64 distinct = 0;
    sqlite3_int64 intMin = 0, intMax = 0;
    double doubleMin = 0, doubleMax = 0;
};

TEST_F(FormulaSqliteTest, FormulasAgreeWithSqlite) {
    std::mt19937_64 random(7);
    sqlite3_stmt* query = nullptr;
    // ?1 is the column number; ?2 = 0 takes the whole column, ?2 = 1 only rows listed in picked.
    // The IN test keeps a line at most once, where a join with a list of repeated rows would
    // multiply it.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT sum(v), total(v), count(v), count(DISTINCT v), min(v), max(v) FROM cells "
                                 "WHERE col = ?1 AND (?2 = 0 OR key IN (SELECT key FROM picked))",
                                 -1, &query, nullptr),
              SQLITE_OK);
    for (int i = 0; i < kCases; ++i) {
        const NumberColumn& column = kColumns[random() % 4];
        // 0 is the sum, 1 the mean, 2 the minimum and 3 the maximum, as the checks below read
        // them.
        const int formula = static_cast<int>(random() % 4);
        // Row sets: none (the whole column), every row, three rows (their values looked up
        // one by one), or a random share of them (the stored values scanned).
        const int shape = static_cast<int>(random() % 6);
        std::vector<uint64_t> keys;
        if (shape == 1) {
            for (uint64_t k = 1; k <= kRows; ++k) keys.push_back(k);
        } else if (shape == 5) {
            // A row listed twice still counts once.
            for (int n = 0; n < 3; ++n) keys.push_back(1 + random() % kRows);
            // Makes keys hold four entries for at most three rows, while picked keeps each row
            // once.
            keys.push_back(keys.front());
        } else if (shape >= 2) {
            const uint64_t share = shape == 2 ? 10 : shape == 3 ? 50 : 90;
            for (uint64_t k = 1; k <= kRows; ++k)
                if (random() % 100 < share) keys.push_back(k);
        }
        SCOPED_TRACE("case " + std::to_string(i) + ": " + column.name + " formula " + std::to_string(formula) +
                     ", " + std::to_string(keys.size()) + " rows");
        Exec("DELETE FROM picked");
        for (uint64_t k : keys) Exec("INSERT OR IGNORE INTO picked VALUES(" + std::to_string(k) + ")");
        // Both an empty list and a list of every row stand for the whole column. This also covers
        // a random share that happened to pick no row.
        const bool restricted = !keys.empty() && keys.size() < kRows;

        sqlite3_bind_int(query, 1, static_cast<int>(column.number));
        sqlite3_bind_int(query, 2, restricted ? 1 : 0);
        ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
        PeerAnswer peer;
        // sum(v) is NULL when no line matched, while total(v) would give 0.0. The type has to be
        // asked before the value is read, since sqlite3_column_type is undefined after a
        // conversion.
        peer.null = sqlite3_column_type(query, 0) == SQLITE_NULL;
        peer.sum = sqlite3_column_int64(query, 0);
        peer.doubleSum = sqlite3_column_double(query, 1);
        peer.count = sqlite3_column_int64(query, 2);
        peer.distinct = sqlite3_column_int64(query, 3);
        peer.intMin = sqlite3_column_int64(query, 4);
        peer.intMax = sqlite3_column_int64(query, 5);
        peer.doubleMin = sqlite3_column_double(query, 4);
        peer.doubleMax = sqlite3_column_double(query, 5);
        // The row has been copied into peer by now. The reset lets the next case bind its own
        // parameters.
        sqlite3_reset(query);

        std::unique_ptr<DBResultSet> rows = set->CreateFromKeys(keys, false);
        // Without a narrowed set the formula runs over the full one, which can agree with SQLite
        // only if the case is unrestricted.
        DBResultSet* over = rows ? rows.get() : set.get();
        Value out;
        const uint32_t answer = over->ComputeFormula(static_cast<int>(column.number), formula, &out);
        if (peer.null) {
            EXPECT_EQ(out.Type(), DataType::UNKNOWN) << "no value: the output stays as it was";
            continue;
        }
        // Whole-column sums count references; everything else counts distinct values.
        EXPECT_EQ(answer, static_cast<uint32_t>(!restricted && formula <= 1 ? peer.count : peer.distinct));
        ASSERT_FALSE(out.IsNull());
        const bool integer = column.type == DataType::INTEGER || column.type == DataType::CURRENCY;
        if (integer) {
            ASSERT_EQ(out.Type(), column.type);
            // The raw 64 bits are compared, so a CURRENCY value is checked as the integer it was
            // made from, without any scaling.
            const int64_t got = static_cast<int64_t>(out.PayloadBits());
            switch (formula) {
                case 0: EXPECT_EQ(got, peer.sum); break;
                // The mean divides by the number of cells, not of distinct values, and rounds
                // toward zero: a sum of -7 over 2 cells gives -3. The count cannot be zero here,
                // since a case without values has already been left.
                case 1: EXPECT_EQ(got, peer.sum / peer.count) << "integer division"; break;
                case 2: EXPECT_EQ(got, peer.intMin); break;
                default: EXPECT_EQ(got, peer.intMax); break;
            }
            continue;
        }
        const double got = out.ToDouble();
        switch (formula) {
            // The tolerance grows with the result and never falls below 1e-9: a sum of 10^6 may be
            // off by about 0.001.
            case 0: EXPECT_NEAR(got, peer.doubleSum, 1e-9 * (1 + std::fabs(peer.doubleSum))); break;
            case 1: {
                const double mean = peer.doubleSum / static_cast<double>(peer.count);
                EXPECT_NEAR(got, mean, 1e-9 * (1 + std::fabs(mean)));
                break;
            }
            case 2: EXPECT_EQ(got, peer.doubleMin); break;
            default: EXPECT_EQ(got, peer.doubleMax); break;
        }
        // The sum and mean of a FLOAT column come back as DOUBLE, while its minimum and maximum
        // keep FLOAT. A DOUBLE column answers DOUBLE for all four formulas.
        EXPECT_EQ(out.Type(), column.type == DataType::FLOAT && formula <= 1 ? DataType::DOUBLE : column.type);
    }
    sqlite3_finalize(query);
}

}  // namespace

}  // namespace
}  // namespace FormulaSqliteTestFile
