#pragma once
// A connector object: one data block holding the 1800-byte ConnectorRecord of a
// connection to an outside database. The password is kept only when the user asked to
// save it, and then only obfuscated with a key from the settings; copies of the object
// never carry it.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/SimpleBlockManager.h"
#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

// Stored layout of the record (texts NUL-terminated UTF-8).
namespace ConnectorOffsets {
constexpr size_t UseDomainCredentials = 0;  // u8
constexpr size_t Name = 1;                  // 256
constexpr size_t Driver = 257;              // 256
constexpr size_t Host = 513;                // 256
constexpr size_t Database = 769;            // 256
constexpr size_t User = 1025;               // 256
constexpr size_t Password = 1281;           // 256
constexpr size_t Reserved = 1537;           // 3; the first byte marks an obfuscated password
constexpr size_t Port = 1540;               // i32
constexpr size_t OdbcDriver = 1544;         // 256
constexpr size_t End = 1800;
}  // namespace ConnectorOffsets
constexpr size_t kConnectorTextSize = 256;
constexpr size_t kConnectorRecordSize = 1800;
static_assert(ConnectorOffsets::End == kConnectorRecordSize, "a connector record is 1800 bytes");
static_assert(ConnectorOffsets::OdbcDriver + kConnectorTextSize == kConnectorRecordSize, "record layout");

// Whether, and with which key, the password of a record is kept.
struct ConnectorPasswordPolicy {
    bool save = false;   // the user asked to save the password
    std::string key;     // from the settings; no key = nothing is saved
};

class ConnectorBlock : public StructuredBlock {
public:
    ConnectorBlock(uint32_t index, uint8_t* data) : StructuredBlock(index, data, 1, 1, 1) { structured = 1; }
};

class ConnectorVorlet : public ManagedVorlet {
public:
    explicit ConnectorVorlet(const VorletSpec& spec);
    ConnectorVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~ConnectorVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }

    // Copies the record out. The password comes back only when it was saved and key is
    // the key it was saved with; otherwise its field is empty. False without a data block.
    bool GetSettings(void* out, const std::string& key = std::string());
    // Stores the record; its password is kept (obfuscated) only as the policy allows.
    // False without a data block.
    bool SetSettings(const void* in, const ConnectorPasswordPolicy& policy = ConnectorPasswordPolicy());
    // Clears a saved password (for a copy made as a plain object, which skips
    // ContentCopied); written when the handle is flushed or released. False without a
    // data block.
    bool DropSavedPassword();

protected:
    void ContentCopied() override;

private:
    VorletBlock* DataBlock();
    void MakeManager();

    std::unique_ptr<SimpleBlockManager> manager;
};

}  // namespace Vorlet
