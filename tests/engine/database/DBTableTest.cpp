/*
 * Checks DBTable against real pods: what a table keeps when its pod is closed and opened again,
 * which column lists it refuses, and what is left after a failed creation. Each test opens a pod,
 * has it create a table, and reads the result back through the table, its columns or the pod's
 * object count. Tests that reopen keep only the table's id across the gap, so what they read next
 * comes from a pod opened anew. The last tests load columns from many threads and count
 * overlapping file reads through a wrapping Env.
 */
#include "engine/database/DBTable.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/RefuseNthCreateEnv.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/Env.h"
#include "engine/values/WorkQueue.h"
#include "support/CaseName.h"

namespace DBTableTestFile {
namespace {

using Database::DBTable;

namespace {

// Gives null both when the pod returned no table and when the table is of another class, so the
// one ASSERT_TRUE after each call covers either failure.
std::shared_ptr<DBTable> AsTable(const std::shared_ptr<Vorlet::PodTable>& t) {
    return std::dynamic_pointer_cast<DBTable>(t);
}

// Records with every field filled, positions reversed so the schema's order is theirs.
std::vector<ColumnRecord> RichColumns(VorletID dictionary) {
    std::vector<ColumnRecord> out = {
        Column(4, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
        Column(2, DataType::STRING, "Name", ColumnConstraints::NotNull | ColumnConstraints::Check),
        Column(9, DataType::CURRENCY, "Price, EUR"),
        Column(3, DataType::DATETIME, "When"),
    };
    // Positions follow the list and not the column numbers: columns 4, 2, 9, 3 get positions 1, 2,
    // 3, 4. An order by number would read 2, 3, 4, 9, so the ColumnOrder check can tell the two
    // apart.
    uint16_t position = 1;
    for (ColumnRecord& r : out) {
        r.position = position++;
        // strcpy checks no length, so a name added here must leave both texts short enough for
        // their arrays, terminator included. The longest now is "default of Price, EUR", 21
        // characters.
        std::strcpy(r.defaultValue, ("default of " + r.Name()).c_str());
        std::strcpy(r.formula, ("[" + r.Name() + "] * 2").c_str());
        // A different run of bytes for each column, 9, 10, 11 and so on for column 9, so that a
        // lost, shifted or swapped record shows in the memcmp.
        for (size_t i = 0; i < sizeof(r.reserved); ++i) r.reserved[i] = static_cast<unsigned char>(r.number + i);
    }
    out[1].valuesSourceId = dictionary;
    return out;
}

// The object itself is released on return and only its id goes on, to be stored in a column
// record. A failed creation gives 0, which the caller must test for.
VorletID MakeDictionary(Pod& pod) {
    Vorlet::VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, TagSubtypes::DictionaryValues);
    // The tag id holds 77 in its low 32 bits and the data type from bit 32 upwards.
    spec.tagId = 77 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
    spec.name = "Names";
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    return made ? made->Id() : 0;
}

// Finds the key list among the records of the table's set, by type and subtype; 0 when the set has
// none.
VorletID KeyListOf(Pod& pod, VorletID table) {
    std::vector<VorletRecord> members;
    pod.GetSetRecords(table, members);
    for (const VorletRecord& r : members) {
        if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) return r.id;
    }
    return 0;
}

class DBTablePodTest : public ::testing::TestWithParam<PodStorageKind> {
protected:
    void SetUp() override {
        d = DescribePod(GetParam(), dir, GetParam() == PodStorageKinds::File ? 0 : 100000);
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    bool Stored() const { return GetParam() != PodStorageKinds::Memory; }
    // A memory pod has nothing to open again, so it is flushed and the same pod goes on. For the
    // other kinds the old pod is destroyed before the new one opens, so two pods never have the
    // same storage open together.
    void Reopen() {
        pod->Flush(false);
        if (!Stored()) return;
        pod.reset();
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    // Members are destroyed in reverse order, so the pod closes before its folder goes. Keep dir
    // declared ahead of pod.
    TempFolder dir;
    PodDescription d;
    std::unique_ptr<Pod> pod;
};

TEST_P(DBTablePodTest, CreatedTableReturnsWhole) {
    const VorletID dictionary = MakeDictionary(*pod);
    ASSERT_NE(dictionary, 0u);
    const std::vector<ColumnRecord> columns = RichColumns(dictionary);
    // Only the id leaves the block below, so no table handle is still held when Reopen destroys
    // the pod.
    VorletID id;
    {
        auto table = AsTable(pod->CreateDBTable("Sales", columns, Database::TableSizeClasses::Medium, nullptr));
        ASSERT_TRUE(table);
        id = table->TableObjectId();
        EXPECT_EQ(table->PrimaryKeyColumn(), 4);
        EXPECT_EQ(table->LoadedColumnCount(), 4u);
        EXPECT_TRUE(pod->IsTableCached(id));
    }
    // Only the stored kinds are opened again, so only they get keys written straight into the key
    // list without going through the table. The order 30, 10, 20 makes the ascending result a real
    // check.
    if (Stored()) {
        // Keys out of order in the key list come back ascending.
        pod->RemoveOpenTable(id);
        // release() hands the object over to the typed pointer. The cast is not checked at run
        // time; it rests on KeyListOf having matched both type and subtype.
        auto keys = std::unique_ptr<Vorlet::KeyListVorlet>(
            static_cast<Vorlet::KeyListVorlet*>(pod->GetVorlet(KeyListOf(*pod, id), 0, 0).release()));
        ASSERT_TRUE(keys);
        for (uint64_t k : {30u, 10u, 20u}) ASSERT_TRUE(keys->AddKey(k));
    }
    Reopen();

    auto table = AsTable(pod->GetDBTable(id, true));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Name(), "Sales");
    EXPECT_EQ(table->SizeClass(), Database::TableSizeClasses::Medium);
    EXPECT_EQ(table->PrimaryKeyColumn(), 4);
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{4, 2, 9, 3})) << "by position";
    for (const ColumnRecord& written : columns) {
        ColumnRecord read;
        ASSERT_TRUE(table->GetSchemaRecord(written.number, &read));
        // Compares the whole record, reserved bytes and the tails of the text arrays included, so
        // the schema has to keep records byte for byte and not just field by field.
        EXPECT_EQ(std::memcmp(&read, &written, sizeof(ColumnRecord)), 0) << written.Name();
    }
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    if (Stored()) {
        EXPECT_EQ(keys, (std::vector<uint64_t>{10, 20, 30}));
    }

    ASSERT_TRUE(table->LoadColumns({}));
    EXPECT_EQ(table->GetColumnType(9), DataType::CURRENCY);
    TagColumn* key = table->FindColumn(4);
    ASSERT_TRUE(key);
    // The key rule has two halves: a value may be linked to one row at most, and a row may hold
    // one value at most. The Name column below has neither limit.
    EXPECT_EQ(key->Values()->ReferenceLimit(), 1u);
    EXPECT_FALSE(key->MultipleValuesAllowed());
    TagColumn* name = table->FindColumn(2);
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->MultipleValuesAllowed());
    EXPECT_EQ(name->Values()->ReferenceLimit(), Vorlet::kNoReferenceLimit);
    EXPECT_EQ(name->Links()->GetName(), "DBTable: Sales Column: Name");
}

TEST_P(DBTablePodTest, PrimaryKeyColumnTakesOneValuePerRow) {
    auto table = AsTable(pod->CreateDBTable(
        "Keys", {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Tag")},
        Database::TableSizeClasses::Tiny, nullptr));
    ASSERT_TRUE(table);
    // Adds through the column and not through a table insert, so the refusal of 6 for row 100,
    // which already holds 5, comes from the column itself. The Tag column accepts both "a" and "b"
    // for that row.
    auto add = [&](uint32_t column, Value v, uint64_t row) {
        v.MutableKeys().push_back(row);
        return table->FindColumn(column)->AddValue(&v, false, true);
    };
    EXPECT_TRUE(add(1, Value::FromInt64(5, DataType::INTEGER), 100));
    EXPECT_FALSE(add(1, Value::FromInt64(6, DataType::INTEGER), 100)) << "a second key value for the row";
    EXPECT_TRUE(add(2, Value::FromText("a", DataType::STRING), 100));
    EXPECT_TRUE(add(2, Value::FromText("b", DataType::STRING), 100)) << "levels";
}

TEST_P(DBTablePodTest, ColumnsGetTheNextNumbers) {
    VorletID id;
    {
        auto table = AsTable(pod->CreateDBTable("Numbers", {}, Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(table);
        id = table->TableObjectId();
        // Number 0 asks for the next free number, while a given number is kept. After 1, 2 and 7
        // the next is 8, as checked after reopening: the gap from 3 to 6 is not filled.
        EXPECT_EQ(table->CreateColumn(Column(0, DataType::STRING, "A"), "A", -1), 1);
        EXPECT_EQ(table->CreateColumn(Column(0, DataType::STRING, "B"), "B", -1), 2);
        EXPECT_EQ(table->CreateColumn(Column(7, DataType::STRING, "G"), "G", -1), 7);
        // Counted before the refused call, so that an object made and then abandoned would show as
        // a difference.
        const uint64_t objects = pod->GetVorletCount(5);
        EXPECT_EQ(table->CreateColumn(Column(0, DataType::STRING, "g"), "g", -1), 0) << "case-blind names";
        EXPECT_EQ(pod->GetVorletCount(5), objects) << "and nothing made";
        // GetColumnNumber takes a position counted from 0: the three columns sit at 0, 1 and 2, so
        // 3 is past the end and gives 0. GetColumnName and GetColumnTypeName take the column's
        // number instead.
        EXPECT_EQ(table->GetColumnNumber(3), 0u);
        EXPECT_EQ(table->GetColumnNumber(2), 7u);
        EXPECT_EQ(table->GetColumnName(5), "");
        EXPECT_EQ(table->GetColumnTypeName(7), "STRING");
        EXPECT_FALSE(table->CreateTable({}, "Again", 0)) << "has a schema already";
        EXPECT_EQ(table->Name(), "Numbers");
    }
    if (!Stored()) return;
    Reopen();
    auto table = AsTable(pod->GetDBTable(id, false));
    ASSERT_TRUE(table);
    // The type is known only once the column is loaded, but the next number is already right
    // before that.
    EXPECT_EQ(table->GetColumnType(7), DataType::UNKNOWN) << "not loaded";
    EXPECT_EQ(table->NextColumnNumber(), 8);
    // Starts with text in it so that the test sees the call replace the old content and not leave
    // it standing.
    std::string text = "old";
    table->GetTagText(&text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(table->Optimize());
}

TEST_P(DBTablePodTest, PropertiesOfAnEmptyTable) {
    auto table = AsTable(pod->CreateDBTable("Empty", {}, Database::TableSizeClasses::Large, nullptr));
    ASSERT_TRUE(table);
    std::string text;
    table->GetPropertiesText(&text);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        // On the last line end is npos and substr stops at the end of the text. A closing newline
        // would add an empty fifth line, so the count of 4 also proves there is none.
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "Table: Empty (Type: LARGE)");
    // rfind with position 0 can match only at the start, which makes it a prefix test; the block
    // counts that follow are left open.
    EXPECT_EQ(lines[1].rfind("Keys: 0   Blocks: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("   Hash: 50   Depth: "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "Columns: 0");
    EXPECT_EQ(lines[3].rfind("Totals -->  Blocks: ", 0), 0u) << lines[3];
}

TEST_P(DBTablePodTest, PropertiesOfColumnsAndOddSizeClasses) {
    // Size class 9 has no text of its own: the table is still made, and its type prints as empty.
    auto table = AsTable(pod->CreateDBTable("Odd", {Column(1, DataType::STRING, "Word")}, 9, nullptr));
    ASSERT_TRUE(table);
    std::string text;
    table->GetPropertiesText(&text);
    EXPECT_EQ(text.rfind("Table: Odd (Type: )\n", 0), 0u) << text;
    EXPECT_NE(text.find("Columns: 1\n   Word (STRING)\n      Values: 0   Blocks: "), std::string::npos) << text;
    EXPECT_NE(text.find("   Hash: 16 x 16   Depth: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n      Links: 0   Blocks: "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DBTablePodTest,
                         ::testing::Values(PodStorageKinds::Memory, PodStorageKinds::File, PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& i) { return PodStorageKindText(i.param); });

// ---- refusals

struct RefusalCase {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // The records are built when a test calls it, not when the array is initialized.
    std::vector<ColumnRecord> (*columns)();
};

// A valid list, so a case built on it can be refused only for what it adds.
std::vector<ColumnRecord> Base() {
    return {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::CURRENCY, "Price")};
}

const RefusalCase kRefusals[] = {
    {"TwoPrimaryKeys",
     [] {
         auto c = Base();
         c.push_back(Column(3, DataType::STRING, "Code", ColumnConstraints::PrimaryKey));
         return c;
     }},
    {"PriceAndprice",
     [] {
         auto c = Base();
         c.push_back(Column(3, DataType::STRING, "price"));
         return c;
     }},
    {"EmptyName",
     [] {
         auto c = Base();
         c.push_back(Column(3, DataType::STRING, ""));
         return c;
     }},
    {"NumberZero",
     [] {
         // Zero asks for the next number in CreateColumn, but in the list given at creation it is
         // refused.
         auto c = Base();
         c.push_back(Column(0, DataType::STRING, "Zero"));
         return c;
     }},
    {"TwoThrees",
     [] {
         auto c = Base();
         c.push_back(Column(3, DataType::STRING, "A"));
         c.push_back(Column(3, DataType::STRING, "B"));
         return c;
     }},
    {"Columns4097",
     [] {
         std::vector<ColumnRecord> c;
         // Names and numbers are all distinct here, which leaves the count as the only ground for
         // refusal.
         for (uint32_t i = 1; i <= 4097; ++i) c.push_back(Column(i, DataType::INTEGER, "C" + std::to_string(i)));
         return c;
     }},
};

class DBTableRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DBTableRefusalTest, NothingIsMade) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    const uint64_t objects = pod->GetVorletCount(5);
    EXPECT_FALSE(pod->CreateDBTable("Refused", GetParam().columns(), 0, nullptr));
    EXPECT_EQ(pod->GetVorletCount(5), objects);
    std::vector<VorletRecord> cached;
    pod->GetCachedTables(cached);
    EXPECT_TRUE(cached.empty());

    // The table itself refuses too, when asked directly, with the reason.
    auto table = DBTable::Create("Direct", 0, pod.get(), nullptr);
    // Create has already made the table object by this point; what is refused next is the schema.
    // That is why the object count is compared only for the pod's own call above.
    ASSERT_TRUE(table->TableObject());
    EXPECT_FALSE(table->CreateTable(GetParam().columns(), "Direct", 0));
    EXPECT_EQ(table->LastFailure().Kind(), Platform::ErrorKind::InvalidArgument);
    EXPECT_FALSE(table->LastFailure().Message().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DBTableRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return CaseName(i.param.name); });

TEST(DBTableCreateFailureTest, AFailureMidwayTakesEverythingBack) {
    TempFolder dir;
    // Declared before the pod, which keeps using it until it is destroyed.
    RefuseNthCreateEnv env;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Folder, dir, 100000), &env);
    ASSERT_TRUE(pod);
    const std::vector<ColumnRecord> columns = {Column(1, DataType::STRING, "A"), Column(2, DataType::STRING, "B"),
                                               Column(3, DataType::STRING, "C"), Column(4, DataType::STRING, "D")};
    // Table object, schema, two objects per column, key list: each refusal point in turn,
    // the third column's links object (the seventh new file) among them.
    bool made = false;
    // Moves the refusal one new file further each round until a creation gets through. The limit
    // of 20 only ends the loop if none ever does, and the check on made then fails.
    for (long n = 1; n <= 20 && !made; ++n) {
        const uint64_t objects = pod->GetVorletCount(5);
        // Restarted each round so that n counts the new files of this attempt alone.
        env.creates = 0;
        env.refuseAt = n;
        auto table = pod->CreateDBTable("T" + std::to_string(n), columns, 0, nullptr);
        env.refuseAt = 0;
        made = table != nullptr;
        if (made) {
            // One table object, one schema, two objects for each of 4 columns and one key list
            // make 1 + 1 + 8 + 1 = 11, so success at n of 10 or less would mean a refusal went
            // unnoticed.
            EXPECT_GT(n, 10) << "a table of 4 columns needs 11 new objects";
        } else {
            EXPECT_EQ(pod->GetVorletCount(5), objects) << "refused at new file " << n;
        }
    }
    EXPECT_TRUE(made);
    IntegrityReport report;
    // A pod without a space manager has nothing to check here and passes.
    EXPECT_TRUE(pod->Space() == nullptr || pod->Space()->CheckIntegrity(&report)) << report.text;
}

// ---- threads

TEST(DBTableThreadTest, ConcurrentLoadsMakeOneColumnEach) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    VorletID id;
    std::vector<uint32_t> numbers;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        std::vector<ColumnRecord> columns;
        for (uint32_t i = 1; i <= 8; ++i) {
            columns.push_back(Column(i, DataType::INTEGER, "C" + std::to_string(i)));
            numbers.push_back(i);
        }
        auto table = pod->CreateDBTable("Wide", columns, 0, nullptr);
        ASSERT_TRUE(table);
        id = table->TableObject()->Id();
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    auto table = AsTable(pod->GetDBTable(id, true));
    ASSERT_TRUE(table);
    // Sized before the threads start and never resized after; each thread appends only to its own
    // entry, so no lock is needed.
    std::vector<std::vector<TagColumn*>> seen(16);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            EXPECT_TRUE(table->LoadColumns(numbers));
            for (uint32_t n : numbers) seen[t].push_back(table->LoadColumn(n));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(table->LoadedColumnCount(), 8u);
    // Compares pointers: all 16 threads must have got the same column objects, not equal copies.
    // Lists of nulls would also be equal, hence the check after it.
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
    for (TagColumn* c : seen[0]) EXPECT_NE(c, nullptr);
}

// Counts the reads in progress at once through its files, each held a moment so that
// readers running side by side overlap. A column load reads one block after another, so
// the reads at once never pass the loads at once.
class ConcurrentReadsEnv : public Platform::EnvWrapper {
public:
    ConcurrentReadsEnv() : EnvWrapper(Platform::Env::Default()) {}

    // Wraps each file that opens, so its reads pass through the counter; a failed open goes back
    // as null with the status the wrapped call set.
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        auto file = EnvWrapper::OpenFile(path, mode, status);
        if (!file) return nullptr;
        return std::make_unique<CountingFile>(std::move(file), this);
    }

    // Stays off while the pod and table are opened, so only the reads of the measured load count.
    std::atomic<bool> counting{false};
    std::atomic<uint32_t> now{0};
    std::atomic<uint32_t> most{0};

private:
    class CountingFile : public Platform::FileWrapper {
    public:
        CountingFile(std::unique_ptr<Platform::File> target, ConcurrentReadsEnv* env)
            : FileWrapper(std::move(target)), env_(env) {}

        bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
            // The flag is read once on entry, so a read that raised the count also lowers it, even
            // if counting is switched off meanwhile.
            if (!env_->counting) return FileWrapper::ReadAt(offset, buffer, n, bytesRead);
            const uint32_t at = ++env_->now;
            // Raises most to at without a lock. A failed exchange reloads seen, so with most at 1
            // and readers at 2 and 3, the reader at 2 that loses to 3 sees 3 and stops, and the
            // peak stays.
            for (uint32_t seen = env_->most; at > seen && !env_->most.compare_exchange_weak(seen, at);) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            const bool ok = FileWrapper::ReadAt(offset, buffer, n, bytesRead);
            --env_->now;
            return ok;
        }

    private:
        // Not owned: the Env has to outlive every file it opened.
        ConcurrentReadsEnv* env_;
    };
};

TEST(DBTableThreadTest, LoadingManyColumnsKeepsToTheWorkers) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    const uint32_t count = 512;
    VorletID id;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        std::vector<ColumnRecord> columns;
        for (uint32_t i = 1; i <= count; ++i) columns.push_back(Column(i, DataType::INTEGER, "C" + std::to_string(i)));
        auto table = pod->CreateDBTable("Many", columns, Database::TableSizeClasses::Tiny, nullptr);
        ASSERT_TRUE(table);
        id = table->TableObject()->Id();
    }
    // Comes before the pod so that it is destroyed after it, and with it after the files that
    // point back here.
    ConcurrentReadsEnv env;
    Pod pod(d, 0, 0, 1, nullptr, &env);
    ASSERT_TRUE(pod.Open()) << pod.OpenError();
    auto table = AsTable(pod.GetDBTable(id, true));
    ASSERT_TRUE(table);
    env.counting = true;
    // An empty list means every column, as the count of 512 below confirms.
    EXPECT_TRUE(table->LoadColumns({}));
    env.counting = false;
    EXPECT_EQ(table->LoadedColumnCount(), count);
    // Without a single counted read the upper bound below would hold while proving nothing.
    EXPECT_GE(env.most.load(), 1u) << "the loads read their objects";
    EXPECT_LE(env.most.load(), WorkerThreadCount()) << "column loads at once";
}

}  // namespace

}  // namespace
}  // namespace DBTableTestFile
