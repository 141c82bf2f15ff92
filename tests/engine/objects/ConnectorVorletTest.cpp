/*
 * Exercises how a connector keeps its settings record in a data block and under which conditions
 * the password in that record survives. Zero-filled records go in through SetSettings under a
 * password policy and come back through GetSettings with or without a key; the raw block bytes are
 * checked too, since a read alone could hide what is really stored. The first tests use connectors
 * without a pod or filed in a TestPod, the last one uses two file pods and the pod's own clone and
 * copy calls. A connector needs a data block before it takes settings.
 */
#include "engine/objects/ConnectorVorlet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/BlockStream.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TestPod.h"
#include "engine/values/VorletKinds.h"

namespace ConnectorVorletTestFile {
namespace {

using namespace Vorlet;

namespace {

// The buffer starts at zero, so the bytes behind each text are 0 and two records can be compared
// whole. strcpy checks no length: a password must fit its field with its terminator.
std::vector<uint8_t> Record(const char* password) {
    std::vector<uint8_t> r(kConnectorRecordSize, 0);
    std::strcpy(reinterpret_cast<char*>(&r[ConnectorOffsets::Name]), "Sales");
    std::strcpy(reinterpret_cast<char*>(&r[ConnectorOffsets::Host]), "db.example");
    std::strcpy(reinterpret_cast<char*>(&r[ConnectorOffsets::User]), "ann");
    std::strcpy(reinterpret_cast<char*>(&r[ConnectorOffsets::Password]), password);
    // Non-zero bytes outside the text fields, so a whole-record comparison also notices when
    // dropping the password disturbs other settings.
    r[ConnectorOffsets::Port] = 0x38;
    r[ConnectorOffsets::OdbcDriver] = 'X';
    return r;
}

std::unique_ptr<ConnectorVorlet> NewConnector() {
    VorletSpec spec;
    spec.type = 0x2000;
    spec.subtype = 1;
    auto c = std::make_unique<ConnectorVorlet>(spec);
    c->AddBlocks(1, 0);
    return c;
}

// Searches the raw bytes of the first block, without the text's terminator; std::search answers
// the end when nothing matches. The connector must have at least one block.
bool BlockHolds(ConnectorVorlet& c, const char* text) {
    const uint8_t* d = c.BlockList()[0]->data;
    return std::search(d, d + kBlockSize, text, text + std::strlen(text)) != d + kBlockSize;
}

TEST(ConnectorVorletTest, WithoutDataBlockSettingsFail) {
    VorletSpec spec;
    spec.type = 0x2000;
    // No AddBlocks as in NewConnector, so there is no place for the record and both calls must
    // answer false.
    ConnectorVorlet c(spec);
    std::vector<uint8_t> r = Record("x");
    EXPECT_FALSE(c.SetSettings(r.data()));
    EXPECT_FALSE(c.GetSettings(r.data()));
}

TEST(ConnectorVorletTest, PasswordIsDroppedUnlessSaveWasAsked) {
    auto c = NewConnector();
    std::vector<uint8_t> in = Record("s3cret-pass");
    ASSERT_TRUE(c->SetSettings(in.data()));
    EXPECT_FALSE(BlockHolds(*c, "s3cret-pass"));
    // Filled with 0xEE so that a byte GetSettings leaves unwritten differs from the expected
    // record.
    std::vector<uint8_t> out(kConnectorRecordSize, 0xEE);
    ASSERT_TRUE(c->GetSettings(out.data(), "key"));
    std::vector<uint8_t> expected = Record("");
    EXPECT_EQ(out, expected);
    const uint8_t* d = c->BlockList()[0]->data;
    EXPECT_TRUE(std::all_of(d + kConnectorRecordSize, d + kBlockSize, [](uint8_t v) { return v == 0; }));
    // Asked to save, but no key in the settings: still nothing kept.
    ConnectorPasswordPolicy noKey;
    noKey.save = true;
    ASSERT_TRUE(c->SetSettings(in.data(), noKey));
    EXPECT_FALSE(BlockHolds(*c, "s3cret-pass"));
}

TEST(ConnectorVorletTest, SavedPasswordIsObfuscatedAndNeedsTheKey) {
    auto c = NewConnector();
    std::vector<uint8_t> in = Record("s3cret-pass");
    ConnectorPasswordPolicy policy;
    policy.save = true;
    policy.key = "settings-key";
    ASSERT_TRUE(c->SetSettings(in.data(), policy));
    EXPECT_FALSE(BlockHolds(*c, "s3cret-pass"));
    std::vector<uint8_t> out(kConnectorRecordSize);
    ASSERT_TRUE(c->GetSettings(out.data(), "settings-key"));
    EXPECT_EQ(out, in);
    // Reading without a key succeeds with an empty password. A wrong key succeeds as well; the
    // test only asks that the result differs from the input, not what the password field then
    // holds.
    ASSERT_TRUE(c->GetSettings(out.data()));
    EXPECT_EQ(out, Record(""));
    ASSERT_TRUE(c->GetSettings(out.data(), "other-key"));
    EXPECT_NE(out, in);
}

TEST(ConnectorVorletTest, CopiesNeverCarryThePassword) {
    TestPod pod;
    ObjectTableEntry a, b;
    a.id = 0x51;
    b.id = 0x52;
    a.type = b.type = 0x2000;
    pod.File(a);
    pod.File(b);
    ConnectorVorlet source(a, &pod, pod.table.get());
    ASSERT_EQ(source.AddBlocks(1, 0), 1u);
    ConnectorPasswordPolicy policy;
    policy.save = true;
    policy.key = "k";
    std::vector<uint8_t> in = Record("s3cret-pass");
    ASSERT_TRUE(source.SetSettings(in.data(), policy));
    source.FlushBlocks(false, false);
    ConnectorVorlet target(b, &pod, pod.table.get());
    ASSERT_EQ(source.CopyContentTo(&target), 2u);
    std::vector<uint8_t> out(kConnectorRecordSize);
    ASSERT_TRUE(target.GetSettings(out.data(), "k"));
    EXPECT_EQ(out, Record(""));
    // The settings record lies in the second of the two blocks, hence the kBlockSize offset. The
    // stored password field is checked byte by byte, because an empty text from GetSettings only
    // proves that its first byte is 0.
    std::vector<uint8_t> stored(2 * kBlockSize);
    ASSERT_TRUE(target.Open(Vorlet::Vorlet::kRead, 0));
    ASSERT_EQ(target.ReadBlocks(0, 2, stored.data()), 2u);
    EXPECT_TRUE(std::all_of(stored.begin() + kBlockSize + ConnectorOffsets::Password,
                            stored.begin() + kBlockSize + ConnectorOffsets::Port,
                            [](uint8_t v) { return v == 0; }));
}

}  // namespace

// The pod clones and copies objects as plain objects; a connector among them still loses
// its saved password, while the original keeps it.
TEST(ConnectorVorletTest, PodClonesAndCopiesNeverCarryThePassword) {
    TempFolder dir, otherDir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir, 20000));
    auto other = OpenPod(DescribePod(PodStorageKinds::File, otherDir, 20000));
    ASSERT_TRUE(pod && other);
    ConnectorPasswordPolicy policy;
    policy.save = true;
    policy.key = "k";
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Connector;
    spec.subtype = ConnectorSubtypes::DatabaseConnector;
    spec.name = "C";
    VorletID id = 0;
    {
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        auto* connector = dynamic_cast<ConnectorVorlet*>(made.get());
        ASSERT_TRUE(connector);
        // A connector created by the pod takes settings without a call to AddBlocks.
        ASSERT_TRUE(connector->SetSettings(Record("s3cret-pass").data(), policy));
        id = connector->Id();
    }
    auto passwordOf = [](Pod& p, VorletID v) {
        std::unique_ptr<Vorlet::Vorlet> handle = p.GetVorlet(v, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
        auto* connector = dynamic_cast<ConnectorVorlet*>(handle.get());
        std::vector<uint8_t> out(kConnectorRecordSize);
        // A marker instead of an empty text: otherwise a connector that failed to open would pass
        // for one whose password was dropped.
        if (!connector || !connector->GetSettings(out.data(), "k")) return std::string("<unreadable>");
        return std::string(reinterpret_cast<const char*>(&out[ConnectorOffsets::Password]));
    };
    const VorletID clone = pod->CloneVorletById(id, true, false, nullptr);
    ASSERT_NE(clone, 0u);
    EXPECT_EQ(passwordOf(*pod, clone), "");
    {
        std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(id, 0, 0);
        ASSERT_EQ(other->CopyVorlet(source.get(), false), 1u);
    }
    EXPECT_EQ(passwordOf(*other, id), "");
    // Checked last: it shows that there was a password to lose and that neither cloning nor
    // copying cleared it in the source.
    EXPECT_EQ(passwordOf(*pod, id), "s3cret-pass");
}

}  // namespace
}  // namespace ConnectorVorletTestFile
