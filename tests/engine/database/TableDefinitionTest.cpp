/*
 * Checks how a table definition takes, refuses, lists and stores its column records. The first
 * tests work on definitions that have no pod. The parameterised ones save into a pod and, where
 * they reopen it, keep the ID and load a second definition by it, so what they compare comes from
 * storage. Definitions are given the pod as a raw pointer, so the earlier ones live in inner
 * blocks that end before the reopen.
 */
#include "engine/database/TableDefinition.h"

#include <cstring>

#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SchemaVorlets.h"

namespace TableDefinitionTestFile {
namespace {

using Database::TableDefinition;

namespace {

// Names come in the order GetColumns gives, so comparing the result checks the columns' places as
// well as their names.
std::vector<std::string> NamesOf(const TableDefinition& d) {
    std::vector<ColumnRecord> columns;
    d.GetColumns(&columns);
    std::vector<std::string> out;
    for (const ColumnRecord& c : columns) out.push_back(c.Name());
    return out;
}

// ListVorlets' answer serves as the number of matching objects, and the records themselves are
// dropped.
uint64_t DefinitionCount(Pod& pod) {
    std::vector<VorletRecord> out;
    return pod.ListVorlets(VorletClasses::Private, VorletTypes::Schema, SchemaSubtypes::DBTableColumns, out);
}

// A record with every field filled, so that a lost byte shows.
ColumnRecord FullRecord(uint32_t number, const std::string& name, uint8_t constraints = 0) {
    ColumnRecord r = Column(number, DataType::CURRENCY, name, constraints);
    r.position = static_cast<uint16_t>(number);
    std::strcpy(r.defaultValue, "1.50");
    std::strcpy(r.formula, "Price * 2");
    r.valuesSourceId = 0x4000000000000123ULL + number;
    // Number 1 gets the bytes 16, 17, 18 and on, number 2 gets 32, 33 and on, so shifted bytes or
    // bytes taken from another record show in a comparison.
    for (size_t i = 0; i < sizeof(r.reserved); ++i) r.reserved[i] = static_cast<unsigned char>(number * 16 + i);
    return r;
}

TEST(TableDefinitionTest, AddColumnPlacesAndRefuses) {
    TableDefinition d("Sales");
    ASSERT_TRUE(d.AddColumn(Column(1, DataType::STRING, "Price"), 0xFFFF));
    ASSERT_TRUE(d.AddColumn(Column(2, DataType::STRING, "First"), 0));
    ASSERT_TRUE(d.AddColumn(Column(3, DataType::STRING, "Last"), 2)) << "a position equal to the count appends";
    // 40 is far past the count of three, as 0xFFFF is above: the column goes to the end and is not
    // refused.
    ASSERT_TRUE(d.AddColumn(Column(4, DataType::STRING, "Beyond"), 40));
    EXPECT_EQ(NamesOf(d), (std::vector<std::string>{"First", "Price", "Last", "Beyond"}));

    // Names clash without regard to case: "price" is refused because of "Price", and the message
    // quotes the name as it is stored.
    EXPECT_FALSE(d.AddColumn(Column(5, DataType::STRING, "price"), 0xFFFF));
    EXPECT_NE(d.LastFailure().Message().find("\"Price\""), std::string::npos) << d.LastFailure().Message();
    EXPECT_FALSE(d.AddColumn(Column(2, DataType::STRING, "Other"), 0xFFFF)) << "number in use";
    // Number 0 cannot be a column, as PrimaryKeyColumn answers 0 for a definition without a key.
    EXPECT_FALSE(d.AddColumn(Column(0, DataType::STRING, "Zero"), 0xFFFF));
    EXPECT_FALSE(d.AddColumn(Column(6, DataType::STRING, ""), 0xFFFF));
    EXPECT_EQ(NamesOf(d).size(), 4u) << "refusals change nothing";
}

TEST(TableDefinitionTest, OnePrimaryKeyOnly) {
    TableDefinition d("Keys");
    ASSERT_TRUE(d.AddColumn(Column(1, DataType::STRING, "Name", ColumnConstraints::Unique), 0xFFFF));
    EXPECT_EQ(d.PrimaryKeyColumn(), 0) << "UNIQUE alone is no key";
    ASSERT_TRUE(d.AddColumn(Column(2, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), 0xFFFF));
    EXPECT_EQ(d.PrimaryKeyColumn(), 2);
    // 0x07 counts as a primary key too, as the last assertion shows, so it collides with Id. The
    // message has to name both the holder and the column turned away.
    EXPECT_FALSE(d.AddColumn(Column(3, DataType::INTEGER, "Code", 0x07), 0xFFFF));
    const std::string& why = d.LastFailure().Message();
    EXPECT_NE(why.find("\"Id\""), std::string::npos) << why;
    EXPECT_NE(why.find("\"Code\""), std::string::npos) << why;
    EXPECT_EQ(d.PrimaryKeyColumn(), 2);

    // Removing the columns sets the key free again, so the very column refused above is now
    // accepted.
    d.RemoveAllColumns();
    EXPECT_EQ(d.PrimaryKeyColumn(), 0);
    ASSERT_TRUE(d.AddColumn(Column(3, DataType::INTEGER, "Code", 0x07), 0xFFFF));
    EXPECT_EQ(d.PrimaryKeyColumn(), 3);
}

TEST(TableDefinitionTest, NumericColumnsLeaveOutTheKey) {
    TableDefinition d("Mixed");
    const DataType types[] = {DataType::INTEGER,  DataType::STRING,   DataType::CURRENCY, DataType::BOOLEAN,
                              DataType::DOUBLE,   DataType::DATETIME, DataType::FLOAT,    DataType::LATITUDE,
                              DataType::LONGITUDE, DataType::ALTITUDE};
    // An INTEGER by type, so its absence from the result shows that the key is left out. Number
    // 100 stays clear of 1 to 10 below.
    ASSERT_TRUE(d.AddColumn(Column(100, DataType::INTEGER, "Key", ColumnConstraints::PrimaryKey), 0xFFFF));
    uint32_t n = 1;
    for (DataType t : types) {
        ASSERT_TRUE(d.AddColumn(Column(n, t, "C" + std::to_string(n)), 0xFFFF));
        ++n;
    }
    std::vector<std::pair<int32_t, std::string>> numeric;
    d.GetNumericColumns(&numeric);
    std::vector<int32_t> numbers;
    for (const auto& p : numeric) numbers.push_back(p.first);
    // The numbers follow the order of types: 2 is STRING, 4 BOOLEAN and 6 DATETIME, which do not
    // count as numeric, while LATITUDE, LONGITUDE and ALTITUDE, 8 to 10, do.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3, 5, 7, 8, 9, 10}));
    EXPECT_EQ(numeric[1].second, "C3");
}

TEST(TableDefinitionTest, DescriptionOfANewDefinitionIsTheTypeLine) {
    TableDefinition d("Tiny");
    d.SetSizeClass(Database::TableSizeClasses::Tiny);
    ASSERT_TRUE(d.AddColumn(Column(1, DataType::STRING, "A"), 0xFFFF));
    std::string text = "old";
    d.GetDescription(&text, 0);
    // The old text is replaced. Column A was added but not saved, and there is no line for it; a
    // definition loaded from a pod lists its columns below the dashes.
    EXPECT_EQ(text, "Type: TINY\n------------------\n");
    // Code 9 belongs to no size class, so its name is empty and the type line keeps only its
    // label.
    d.SetSizeClass(9);
    d.GetDescription(&text, 0);
    EXPECT_EQ(text, "Type: \n------------------\n");
}

// Stored pods only: the pod is opened again.
class TableDefinitionPodTest : public ::testing::TestWithParam<PodStorageKind> {
protected:
    void SetUp() override {
        d = DescribePod(GetParam(), dir, GetParam() == PodStorageKinds::Folder ? 100000 : 0);
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    void Reopen() {
        // The open pod goes first, so the same storage is not open twice and the new pod has to
        // read what the old one stored.
        pod.reset();
        pod = OpenPod(d);
        ASSERT_TRUE(pod);
    }
    // Declared before pod and so destroyed after it: the pod closes while its folder still exists.
    TempFolder dir;
    PodDescription d;
    std::unique_ptr<Pod> pod;
};

TEST_P(TableDefinitionPodTest, SavedRecordsReturnByteForByte) {
    std::vector<ColumnRecord> written = {FullRecord(1, "Id", ColumnConstraints::PrimaryKey), FullRecord(2, "Price"),
                                         FullRecord(3, "Note")};
    VorletID id;
    {
        TableDefinition def("Orders");
        def.SetSizeClass(Database::TableSizeClasses::Medium);
        for (const ColumnRecord& r : written) ASSERT_TRUE(def.AddColumn(r, 0xFFFF));
        ASSERT_TRUE(def.Save(pod.get())) << def.LastFailure().Message();
        EXPECT_EQ(def.DefinitionPod(), pod.get()) << "a new definition takes the pod of its first save";
        id = def.GetId();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(ClassOfVorletId(id), VorletClasses::Private);
    }
    Reopen();
    TableDefinition back(id, pod.get());
    EXPECT_EQ(back.Name(), "Orders");
    EXPECT_EQ(back.SizeClass(), Database::TableSizeClasses::Medium);
    EXPECT_EQ(back.PrimaryKeyColumn(), 1);
    std::vector<ColumnRecord> read;
    back.GetColumns(&read);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        // The whole struct is compared, including what lies behind the end of each text, so a
        // store that rebuilt the record field by field could fail here.
        EXPECT_EQ(std::memcmp(&read[i], &written[i], sizeof(ColumnRecord)), 0) << "record " << i;
    }
    std::string text;
    back.GetDescription(&text, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // FullRecord makes every column CURRENCY, hence the type of Id.
    EXPECT_EQ(text.rfind("Type: MEDIUM\n------------------\nId  (CURRENCY) (Primary Key)\n", 0), 0u) << text;
}

TEST_P(TableDefinitionPodTest, SavingIntoItsOwnPodUpdatesOneObject) {
    VorletID id;
    {
        TableDefinition def("First");
        ASSERT_TRUE(def.AddColumn(Column(1, DataType::STRING, "A"), 0xFFFF));
        ASSERT_TRUE(def.Save(pod.get()));
        const uint64_t count = DefinitionCount(*pod);
        id = def.GetId();

        EXPECT_FALSE(def.Save(pod.get())) << "nothing changed";
        def.SetName("Renamed");
        def.SetSizeClass(Database::TableSizeClasses::Huge);
        // A null pod stands for the one the definition took at its first save.
        EXPECT_TRUE(def.Save(nullptr)) << "a new name and size class are a change";
        ASSERT_TRUE(def.AddColumn(Column(2, DataType::INTEGER, "B"), 0xFFFF));
        ASSERT_TRUE(def.Save(nullptr));
        EXPECT_EQ(def.GetId(), id);
        EXPECT_EQ(DefinitionCount(*pod), count) << "saved again, never a second object";
    }
    Reopen();

    TableDefinition back(id, pod.get());
    EXPECT_EQ(back.Name(), "Renamed");
    EXPECT_EQ(back.SizeClass(), Database::TableSizeClasses::Huge);
    EXPECT_EQ(NamesOf(back), (std::vector<std::string>{"A", "B"}));

    ASSERT_TRUE(back.RemoveAllColumns());
    ASSERT_TRUE(back.AddColumn(Column(5, DataType::STRING, "Only"), 0xFFFF));
    ASSERT_TRUE(back.Save(pod.get()));
    TableDefinition again(id, pod.get());
    EXPECT_EQ(NamesOf(again), (std::vector<std::string>{"Only"}));
}

// A stored definition opened again, changed in its name or size class only: the change is
// saved and answered true; no change at all answers false and leaves the object as it was.
TEST_P(TableDefinitionPodTest, ANameOrSizeClassAloneIsSaved) {
    struct Case {
        const char* name;
        const char* newName;  // null: not renamed
        Database::TableSizeClass newClass;
        bool saved;
    };
    const Case cases[] = {
        {"name", "Renamed", Database::TableSizeClasses::Medium, true},
        {"size class", nullptr, Database::TableSizeClasses::Huge, true},
        {"both", "Both", Database::TableSizeClasses::Small, true},
        {"same size class again", nullptr, Database::TableSizeClasses::Medium, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorletID id;
        {
            TableDefinition def("Kept");
            def.SetSizeClass(Database::TableSizeClasses::Medium);
            ASSERT_TRUE(def.AddColumn(Column(1, DataType::STRING, "A"), 0xFFFF));
            ASSERT_TRUE(def.Save(pod.get()));
            id = def.GetId();
        }
        {
            TableDefinition loaded(id, pod.get());
            // A null name skips SetName altogether, so the size class cases change nothing else.
            if (c.newName) loaded.SetName(c.newName);
            // Set in every case. For the case "name" it repeats MEDIUM, so the name alone differs,
            // and the last case shows that repeating a value is no change.
            loaded.SetSizeClass(c.newClass);
            EXPECT_EQ(loaded.Save(pod.get()), c.saved) << loaded.LastFailure().Message();
            if (!c.saved) {
                EXPECT_EQ(loaded.LastFailure().Kind(), Platform::ErrorKind::InvalidArgument);
            }
        }
        Reopen();
        TableDefinition back(id, pod.get());
        EXPECT_EQ(back.Name(), c.newName ? c.newName : "Kept");
        EXPECT_EQ(back.SizeClass(), c.newClass);
        EXPECT_EQ(NamesOf(back), (std::vector<std::string>{"A"}));
    }
}

TEST_P(TableDefinitionPodTest, SavingIntoAnotherPodLeavesTheBindingAlone) {
    TempFolder otherDir;
    // A FILE pod whatever kind the test runs on, so one of the two runs saves from a folder pod
    // into a file.
    auto other = OpenPod(DescribePod(PodStorageKinds::File, otherDir));
    ASSERT_TRUE(other);
    TableDefinition def("Shared");
    ASSERT_TRUE(def.AddColumn(Column(1, DataType::STRING, "A"), 0xFFFF));
    ASSERT_TRUE(def.Save(pod.get()));
    const VorletID own = def.GetId();
    // Reloaded, so the object is open and GetId is its ID.
    TableDefinition loaded(own, pod.get());
    // Nothing has changed since loading, yet this save answers true: an unchanged definition is
    // refused by its own pod, while this pod has no copy yet.
    ASSERT_TRUE(loaded.Save(other.get()));
    EXPECT_EQ(loaded.DefinitionPod(), pod.get());
    EXPECT_EQ(loaded.GetId(), own);
    EXPECT_EQ(DefinitionCount(*other), 1u);
    std::vector<VorletRecord> made;
    other->ListVorlets(VorletClasses::Private, VorletTypes::Schema, SchemaSubtypes::DBTableColumns, made);
    // The copy's ID has to be looked up, since loaded keeps its own; at throws if the list came
    // back empty.
    TableDefinition copy(made.at(0).id, other.get());
    EXPECT_EQ(copy.Name(), "Shared");
    EXPECT_EQ(NamesOf(copy), (std::vector<std::string>{"A"}));
}

TEST_P(TableDefinitionPodTest, CloneCopiesRecordsAndSizeClass) {
    VorletID sourceId, copyId;
    {
        TableDefinition def("Source");
        def.SetSizeClass(Database::TableSizeClasses::Small);
        ASSERT_TRUE(def.AddColumn(FullRecord(1, "Id", ColumnConstraints::PrimaryKey), 0xFFFF));
        ASSERT_TRUE(def.AddColumn(FullRecord(2, "Amount"), 0xFFFF));
        EXPECT_EQ(def.CloneVorlet(), 0u) << "nothing stored yet";
        ASSERT_TRUE(def.Save(pod.get()));
        sourceId = def.GetId();
        TableDefinition loaded(sourceId, pod.get());
        copyId = loaded.CloneVorlet();
        ASSERT_NE(copyId, 0u);
        ASSERT_NE(copyId, sourceId);
    }
    Reopen();
    TableDefinition copy(copyId, pod.get());
    EXPECT_EQ(copy.Name(), "Source");
    EXPECT_EQ(copy.SizeClass(), Database::TableSizeClasses::Small);
    EXPECT_EQ(copy.PrimaryKeyColumn(), 1);
    std::vector<ColumnRecord> a, b;
    TableDefinition(sourceId, pod.get()).GetColumns(&a);
    copy.GetColumns(&b);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(ColumnRecord)), 0);
}

TEST_P(TableDefinitionPodTest, UnknownOrForeignIdsGiveAnEmptyDefinition) {
    VorletID list = pod->CreateList(VorletListKinds::Database, "Not a definition");
    ASSERT_NE(list, 0u);
    // In turn: no ID, a real object of another kind, and an ID the test never made. The
    // constructor throws for none of them; GetId answering 0 tells the caller.
    for (VorletID id : {VorletID{0}, list, VorletID{0x4000000000000777ULL}}) {
        TableDefinition d(id, pod.get());
        EXPECT_EQ(d.GetId(), 0u);
        EXPECT_TRUE(d.Name().empty());
        EXPECT_TRUE(NamesOf(d).empty());
    }
}

// The kind's text becomes part of each test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TableDefinitionPodTest,
                         ::testing::Values(PodStorageKinds::File, PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& i) { return PodStorageKindText(i.param); });

}  // namespace

}  // namespace
}  // namespace TableDefinitionTestFile
