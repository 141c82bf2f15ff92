/*
 * Moves a fixed-size settings record between the caller's buffer and the object's first data
 * block. Reading and writing both go through DataBlock and pass the password field through the
 * same XOR stream, so one routine both encodes and decodes it. The byte right after the password
 * says whether the field holds encoded text, so the two must change together. Constructors build
 * the block manager first, since DataBlock finds nothing without it.
 */
#include "engine/objects/ConnectorVorlet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/values/ObjectDigest.h"
#include "engine/values/StoredBytes.h"

namespace Vorlet {

namespace {

// XORs the password field with a key stream drawn from the object digest of the key and
// a counter. Obfuscation only: anyone with the settings' key can reverse it.
void ApplyKeyStream(uint8_t* field, const std::string& key) {
    std::vector<uint8_t> piece(Sha1::kBlockBytes, 0);
    // The last 8 bytes of the piece are kept clear of the key so that the counter has room; key
    // bytes beyond the piece size less 8 have no effect.
    size_t keyBytes = std::min(key.size(), piece.size() - 8);
    std::memcpy(piece.data(), key.data(), keyBytes);
    // Each digest covers as many bytes as it has hex pairs. With 20-byte SHA-1 digests the
    // 256-byte field takes 13 rounds, the last using 16 bytes.
    for (uint32_t counter = 0, done = 0; done < kConnectorTextSize; ++counter) {
        StoreU32(piece.data(), piece.size() - 4, counter);
        Sha1 digest;
        digest.HashBlocks(piece.data(), 1);
        std::string hex = digest.HexDigest();
        for (size_t i = 0; i + 1 < hex.size() && done < kConnectorTextSize; i += 2, ++done) {
            uint8_t byte = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
            field[done] ^= byte;
        }
    }
}

}  // namespace

ConnectorVorlet::ConnectorVorlet(const VorletSpec& spec) : ManagedVorlet(spec) { MakeManager(); }

ConnectorVorlet::ConnectorVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : ManagedVorlet(e, p, block) {
    MakeManager();
}

// Blocks are released while the manager still exists; a base destructor could no longer reach this
// class's overrides.
ConnectorVorlet::~ConnectorVorlet() {
    ReleaseBlocks();
    manager.reset();
}

void ConnectorVorlet::MakeManager() {
    BlockManagerSpec spec;
    spec.owner = this;
    manager = std::make_unique<SimpleBlockManager>(spec);
    manager->LoadBlocks(-1);
}

std::unique_ptr<VorletBlock> ConnectorVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    return data ? std::make_unique<ConnectorBlock>(index, data) : nullptr;
}

// The manager's first block wins; the object's own list is consulted, under its lock, only when
// the manager has none. The pointer stays owned by whichever list held it.
VorletBlock* ConnectorVorlet::DataBlock() {
    if (!manager) return nullptr;
    std::vector<VorletBlock*> list = manager->Blocks();
    if (list.empty()) {
        std::lock_guard<std::mutex> guard(blockListMutex);
        if (!blocks.empty()) return blocks.front()->HasData() ? blocks.front().get() : nullptr;
        return nullptr;
    }
    return list.front()->HasData() ? list.front() : nullptr;
}

bool ConnectorVorlet::GetSettings(void* out, const std::string& key) {
    VorletBlock* b = DataBlock();
    if (!b || !out) return false;
    auto* record = static_cast<uint8_t*>(out);
    if (!b->ReadBytes(0, record, kConnectorRecordSize)) return false;
    const bool obfuscated = record[ConnectorOffsets::Reserved] == 1;
    uint8_t* password = record + ConnectorOffsets::Password;
    if (obfuscated && !key.empty()) {
        ApplyKeyStream(password, key);
        // Decoding may leave any value in the last byte, so the terminator is put back.
        password[kConnectorTextSize - 1] = 0;
    } else {
        std::memset(password, 0, kConnectorTextSize);
    }
    record[ConnectorOffsets::Reserved] = 0;
    return true;
}

bool ConnectorVorlet::SetSettings(const void* in, const ConnectorPasswordPolicy& policy) {
    VorletBlock* b = DataBlock();
    if (!b || !in || IsReadOnly()) return false;
    std::vector<uint8_t> image(kBlockSize, 0);
    std::memcpy(image.data(), in, kConnectorRecordSize);
    uint8_t* password = image.data() + ConnectorOffsets::Password;
    // Terminated before encoding, so the closing zero is encoded along with the text.
    password[kConnectorTextSize - 1] = 0;
    image[ConnectorOffsets::Reserved] = 0;
    if (policy.save && !policy.key.empty() && password[0] != 0) {
        ApplyKeyStream(password, policy.key);
        image[ConnectorOffsets::Reserved] = 1;
    } else {
        std::memset(password, 0, kConnectorTextSize);
    }
    return b->WriteBytes(0, image.data(), kBlockSize);
}

bool ConnectorVorlet::DropSavedPassword() {
    VorletBlock* b = DataBlock();
    if (!b || IsReadOnly()) return false;
    // One byte more than the password, to take in the mark: a mark left over zeros would make
    // GetSettings decode them into noise.
    const std::vector<uint8_t> zeros(kConnectorTextSize + 1, 0);
    return b->WriteBytes(ConnectorOffsets::Password, zeros.data(), zeros.size());
}

void ConnectorVorlet::ContentCopied() {
    // A copy gets the settings, never the saved password.
    if (manager) manager->LoadBlocks(-1);
    VorletBlock* b = DataBlock();
    if (!b) return;
    // The password and the obfuscation mark after it, in one change.
    static_assert(ConnectorOffsets::Password + kConnectorTextSize == ConnectorOffsets::Reserved,
                  "adjacent fields");
    const std::vector<uint8_t> zeros(kConnectorTextSize + 1, 0);
    b->WriteBytes(ConnectorOffsets::Password, zeros.data(), zeros.size());
    FlushBlocks(false, false);
    if (Stream()) {
        std::vector<uint8_t> block(kBlockSize);
        if (IsOpenForWrite() && b->ReadBytes(0, block.data(), kBlockSize))
            WriteBlock(b->Index(), block.data());
    }
}

}  // namespace Vorlet
