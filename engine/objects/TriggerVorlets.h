#pragma once
// Trigger objects: the stored definitions other parts of the system run. A table query
// keeps its selected columns in a column trigger and its filter in filter triggers; a drop
// zone and an object query each keep one plain block; the transformation trigger carries
// no data. GetBlockManager answers null for every trigger: owners reach a column
// trigger's records through Manager().
//
// Stored data is untrusted: a filter whose conditions do not form a valid prefix tree, or
// a drop-zone block whose type count exceeds its room, is refused with a reason
// (ReadFailure) and never read past its fields. A refused filter opens read-only.
//
// Locks: the filter members are guarded by objectMutex, which is never held while the
// block manager runs (it may grow the object under blockListMutex, which comes first).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/FileImportDefinition.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/objects/Vorlet.h"
#include "engine/platform/Status.h"
#include "engine/storage/DBFilterBlockManager.h"
#include "engine/storage/SimpleBlockManager.h"
#include "engine/storage/TagSchemaBlockManager.h"
#include "engine/values/ConditionTree.h"
#include "engine/values/FilterCondition.h"

namespace Vorlet {

class TriggerVorlet : public ManagedVorlet {
public:
    using ManagedVorlet::ManagedVorlet;
    ~TriggerVorlet() override = 0;

    // The base gives the empty text.
    virtual void GetDescription(std::string& out);
    // Why stored content was refused when read; Ok when nothing was.
    Platform::Status ReadFailure() const;

protected:
    void RefuseStored(const std::string& reason);

    std::string description;  // guarded by objectMutex; empty until computed

private:
    Platform::Status readFailure;  // guarded by objectMutex
};

// The columns of the table a query reads: the column record and two words of the query's
// own, copied as they are.
using TriggerColumnMap = FilterColumnMap;

class DBTriggerVorlet : public TriggerVorlet {
public:
    using TriggerVorlet::TriggerVorlet;
    ~DBTriggerVorlet() override = 0;

    // Inserts or overwrites each given column; columns not given stay.
    virtual void SetColumns(const TriggerColumnMap& given);
    TriggerColumnMap Columns() const;
    // The table object the owning query reads (the entry's info word; 0 = none).
    VorletID TableId() const;
    void SetTableId(VorletID table);

protected:
    TriggerColumnMap columns;  // guarded by objectMutex
};

class DBColumnsTriggerVorlet : public DBTriggerVorlet {
public:
    explicit DBColumnsTriggerVorlet(const VorletSpec& spec);
    DBColumnsTriggerVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~DBColumnsTriggerVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    TagSchemaBlockManager* Manager() { return manager_.get(); }

    // "SELECT *" or "SELECT " + the stored column names joined by ",", then " FROM " + the
    // name of the table whose ID the entry's info word holds. Names are SQL identifiers
    // (quoted when they need it); this is a display text, never run. Computed once.
    void GetDescription(std::string& out) override;

private:
    std::unique_ptr<TagSchemaBlockManager> manager_;
};

class DBFilterTriggerVorlet : public DBTriggerVorlet {
public:
    explicit DBFilterTriggerVorlet(const VorletSpec& spec);
    DBFilterTriggerVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~DBFilterTriggerVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    DBFilterBlockManager* Manager() { return manager_.get(); }

    // Empty without conditions, else the tree's SQL text with the current column names.
    void GetDescription(std::string& out) override;
    // The columns, then the tree and description rebuilt over them.
    void SetColumns(const TriggerColumnMap& given) override;

    // With conditions: replaces the object's conditions (an empty vector empties them).
    // Always rebuilds the tree and empties the description; the changed flag is untouched.
    void SetConditions(const std::vector<FilterCondition>* given = nullptr);
    // An array that is not a valid prefix tree is refused (false) and nothing changes;
    // otherwise the conditions are replaced and marked for writing.
    bool SetFilterTree(const std::vector<FilterCondition>& given);
    // Turns the last condition with the id into an OR group of it and a copy; answers the
    // group's id, 0 when no condition has the id.
    uint16_t AddConditionGroup(uint16_t id);
    // The index of the last condition with the id; 0xFFFF when none.
    uint16_t FindCondition(uint16_t id) const;
    std::vector<FilterCondition> Conditions() const;
    uint16_t HighestId() const;
    bool Changed() const;

    // Writes the conditions first when they were changed here (the flag stays set), then
    // the blocks. A handle whose stored filter was refused writes nothing.
    uint32_t FlushBlocks(bool keepPartial, bool stamp) override;
    // Why the last flush could not store every condition (the object could not grow); Ok
    // when it could.
    Platform::Status WriteFailure() const;

    // The test the stored and the given arrays must pass: a valid prefix tree (an empty
    // array is one) of at most 65535 entries. reason says why not.
    static bool IsValidFilter(const std::vector<FilterCondition>& conditions, std::string* reason);

private:
    // The caller holds objectMutex.
    void RebuildLocked();

    std::unique_ptr<DBFilterBlockManager> manager_;
    std::vector<FilterCondition> conditions;  // guarded by objectMutex, prefix order
    std::unique_ptr<ConditionTree> tree;      // over conditions and columns
    uint16_t highestId = 0;
    uint8_t changed = 0;
    Platform::Status writeFailure;  // guarded by objectMutex
};

class TransformBlockManager : public SimpleBlockManager {
public:
    using SimpleBlockManager::SimpleBlockManager;
};

class FileImportBlockManager : public SimpleBlockManager {
public:
    using SimpleBlockManager::SimpleBlockManager;
};

class QueryBlockManager : public SimpleBlockManager {
public:
    using SimpleBlockManager::SimpleBlockManager;
};

// Base of the triggers that keep one block of their own kind; a new object gets it at once.
class SingleBlockTriggerVorlet : public TriggerVorlet {
public:
    using TriggerVorlet::TriggerVorlet;
    ~SingleBlockTriggerVorlet() override = 0;

protected:
    // Takes the manager and loads the stored block or, for a new object, adds it.
    void Start(std::unique_ptr<SimpleBlockManager> manager, bool isNewObject);
    // The data block, null when the object has none.
    VorletBlock* DataBlock();
    // Copies the 4096-byte image into the data block; false without one or read-only.
    bool WriteImage(const uint8_t* image);
    // The data block's bytes; false without one.
    bool ReadImage(uint8_t* image);

    std::unique_ptr<SimpleBlockManager> manager_;
};

class TransformTriggerVorlet : public SingleBlockTriggerVorlet {
public:
    explicit TransformTriggerVorlet(const VorletSpec& spec);
    TransformTriggerVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TransformTriggerVorlet() override;
    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
};

class FileImportTriggerVorlet : public SingleBlockTriggerVorlet {
public:
    explicit FileImportTriggerVorlet(const VorletSpec& spec);
    FileImportTriggerVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~FileImportTriggerVorlet() override;
    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;

    // False without a block, and for more type entries than the block has room for.
    bool SetDefinition(const FileImportDefinition& definition);
    // The stored definition (defaults without a block); null, with ReadFailure() set, when
    // the stored type count exceeds its room.
    std::unique_ptr<FileImportDefinition> GetDefinition();
};

class QueryDefinitionVorlet : public SingleBlockTriggerVorlet {
public:
    explicit QueryDefinitionVorlet(const VorletSpec& spec);
    QueryDefinitionVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~QueryDefinitionVorlet() override;
    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;

    // False without a block, or when the definition does not fit its stored form.
    bool SetDefinition(const QueryDefinition& definition);
    // A new definition without a block; otherwise the stored one.
    std::unique_ptr<QueryDefinition> GetDefinition();
};

}  // namespace Vorlet
