#pragma once
// Schema objects: lists of fixed-size descriptions kept in ordered record blocks (column
// and tag definitions, file formats), the data-transformation schema over plain blocks,
// and the test object over a double-hash manager. The entry's info word keeps the record
// count in bits 0-15; a table schema keeps its size class in bits 16-31 and a format
// schema its file kind in bits 48-63.
//
// Reading operations load the blocks first and answer false when that fails; nothing
// throws. Blocks are guarded by the managers' locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/VorletKinds.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/FormatRecord.h"
#include "engine/storage/FormatSchemaBlockManager.h"
#include "engine/storage/ScatteredBlockManager.h"
#include "engine/storage/SimpleBlockManager.h"
#include "engine/storage/TagSchemaBlockManager.h"
#include "engine/values/ColumnRecord.h"

namespace Vorlet {


class SchemaVorlet : public ManagedVorlet {
public:
    using ManagedVorlet::ManagedVorlet;
    ~SchemaVorlet() override = 0;

    // Record count (info bits 0-15).
    uint16_t ColumnCount() const;
    void SetColumnCount(uint16_t count);
    // Stores the records on the blocks held (no load first); false, count unchanged, when
    // there is no ordered manager or one record was refused.
    bool AddColumns(const std::vector<ColumnRecord>& records);
    // Empties the records, count 0, blocks written.
    bool ClearColumns();
    // Every record, sorted by position when any is non-zero, else by column number.
    bool GetColumns(std::vector<ColumnRecord>& out);
    bool GetColumnName(int32_t columnNumber, std::string& out);
    // The first record with that column number, read from the blocks.
    bool FindColumn(uint32_t columnNumber, ColumnRecord& out);
    uint16_t GetSizeClass() const;
    void SetSizeClass(uint16_t sizeClass);
    // One line per column: name, data type, primary key mark; maxLines > 0 cuts with "\n...".
    void GetDescription(std::string& out, int maxLines);
    // Loads every block once; false when the blocks cannot be loaded.
    bool EnsureBlocksLoaded();

protected:
    OrderedBlockManager* Ordered();
};

class TagSchemaVorlet : public SchemaVorlet {
public:
    explicit TagSchemaVorlet(const VorletSpec& spec);
    TagSchemaVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TagSchemaVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager_.get(); }
    TagSchemaBlockManager* Manager() { return manager_.get(); }

private:
    std::unique_ptr<TagSchemaBlockManager> manager_;
};

class FormatSchemaVorlet : public SchemaVorlet {
public:
    explicit FormatSchemaVorlet(const VorletSpec& spec);
    FormatSchemaVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~FormatSchemaVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager_.get(); }
    FormatSchemaBlockManager* Manager() { return manager_.get(); }

    uint16_t FileKind() const;
    void SetFileKind(uint16_t kind);
    // Every record in block and slot order; nothing when the blocks cannot load.
    void GetFormats(std::vector<FormatRecord>& out);
    // The first record with that id overwritten in place; false when none, or when another
    // record has the new extension.
    bool ReplaceFormat(const FormatRecord& record);

private:
    std::unique_ptr<FormatSchemaBlockManager> manager_;
};

class TransformationBlockManager : public SimpleBlockManager {
public:
    using SimpleBlockManager::SimpleBlockManager;
};

class TransformationSchemaVorlet : public SchemaVorlet {
public:
    explicit TransformationSchemaVorlet(const VorletSpec& spec);
    TransformationSchemaVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TransformationSchemaVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager_.get(); }

private:
    std::unique_ptr<TransformationBlockManager> manager_;
};

class TestBlockManagerDoubleHash : public DoubleHashBlockManager {
public:
    explicit TestBlockManagerDoubleHash(const BlockManagerSpec& spec) : DoubleHashBlockManager(spec) {}
    ~TestBlockManagerDoubleHash() override;
};

// Only ever opened; all blocks are loaded at open.
class TestVorlet : public UtilityVorlet {
public:
    TestVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TestVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager_.get(); }
    // The manager's check, then the managed-object check; both always run.
    bool CheckIntegrity(IntegrityReport* report) override;

private:
    std::unique_ptr<TestBlockManagerDoubleHash> manager_;
};

}  // namespace Vorlet
