#pragma once
// A pod stand-in for object tests: a FILE medium in a temporary folder (optionally behind a
// fault-injecting Env), a sequential block allocator and one object-table block.

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/objects/PodServices.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/StreamManager.h"
#include "engine/storage/TableBlock.h"
#include "support/TempFolder.h"

class TestPod : public Vorlet::PodServices {
public:
    explicit TestPod(Platform::Env* env = nullptr, uint64_t blocks = 4096, std::string file = "")
        : path_(file.empty() ? folder_.File("pod.vb") : std::move(file)) {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = path_;
        d.blockCount = blocks;
        storage = std::make_unique<PodStorage>(d, env);
        storage->Open();
        allocator.total = storage->BlockCount();
        if (auto* pool = dynamic_cast<BlockStreams::PoolStreamManager*>(storage->PersistentManager()))
            pool->SetAllocator(&allocator);
        tableData.fill(0);
        table = std::make_unique<Vorlet::TableBlock>(0, tableData.data());
    }

    BlockStreams::StreamManager* PersistentManager() override { return storage->PersistentManager(); }
    uint64_t CapacityBlocks() const override { return storage->BlockCount(); }
    uint64_t NextEventStamp() override { return ++events; }
    // The opener when one is set (tests that need object classes), else a plain handle over
    // the entry filed in the table block; null when there is none.
    std::unique_ptr<Vorlet::Vorlet> GetVorlet(uint64_t id) override {
        if (opener) return opener(id);
        ObjectTableEntry e = Stored(id);
        if (id == 0 || e.id != id) return nullptr;
        return std::make_unique<Vorlet::FileVorlet>(e, this, table.get());
    }

    // Files the entry in the table block and answers the stored copy.
    ObjectTableEntry File(const ObjectTableEntry& e) {
        Vorlet::TableEntryHolder holder;
        holder.entry = e;
        table->InsertEntry(&holder);
        return e;
    }
    ObjectTableEntry Stored(uint64_t id) {
        ObjectTableEntry out;
        table->FindEntry(id, &out);
        return out;
    }

    TempFolder folder_;
    std::string path_;
    std::unique_ptr<PodStorage> storage;
    BlockAllocator allocator;
    std::atomic<uint64_t> events{100};
    std::array<uint8_t, 4096> tableData;
    std::unique_ptr<Vorlet::TableBlock> table;
    std::function<std::unique_ptr<Vorlet::Vorlet>(uint64_t id)> opener;
};

// Files the entry and writes the memory object's header and its first blocks - 1 blocks
// into the pod as one run; the caller opens the stored object from pod.Stored(id).
inline bool StoreInPod(TestPod& pod, Vorlet::ManagedVorlet& memory, uint64_t id, uint16_t subtype, uint32_t blocks) {
    ObjectTableEntry e;
    e.id = id;
    e.type = 0x0002;
    e.subtype = subtype;
    pod.File(e);
    // System objects refuse Open: the copy goes through a plain file handle.
    Vorlet::FileVorlet copy(e, &pod, pod.table.get());
    if (!copy.Open(Vorlet::Vorlet::kWrite, 0) || copy.SetSizeInBlocks(blocks) != blocks) return false;
    if (!copy.WriteBlock(0, memory.Header()->data)) return false;
    for (const std::unique_ptr<Vorlet::VorletBlock>& b : memory.BlockList()) {
        if (b->index < blocks && !copy.WriteBlock(b->index, b->data)) return false;
    }
    return copy.Close();
}
