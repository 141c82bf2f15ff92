#pragma once
// Fills a pod with generated File objects that look as if dropped on one zone: its types,
// attribute flags and tags, a random pick of given tag values and optional content blocks.
// Reports through the ProgressThread protocol and the owner's activity list.

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletId.h"
#include "import_export/file_import/ZoneActivityThread.h"

class DropZoneInfo;
class Pod;
namespace Vorlet {
class RecordListVorlet;
}

// One entry of the random tag pool: the tag key (DataType in bits 32-39) and its value.
using DemoTagValue = std::pair<uint64_t, std::unique_ptr<Value>>;

class DemoVorletsThread : public ZoneActivityThread {
    Q_OBJECT
public:
    // Call on the GUI thread: the zone is read here only (name, attributes, types, copies of
    // its tag lists), so it may change or go while the run goes on. When the zone creates new
    // folders, the "Demo Vorlet Set" is created in the pod now. The thread owns tagValues and
    // frees them with itself. pod must outlive the thread.
    DemoVorletsThread(Pod* pod, BrowserTab* owner, const DropZoneInfo& zone, uint32_t count,
                      uint32_t blocksPerObject, std::vector<DemoTagValue> tagValues, uint16_t maxTags);
    ~DemoVorletsThread() override;

    // The run's figures; read once the thread has finished.
    uint32_t Created() const { return created.load(); }
    uint32_t Refused() const { return refused.load(); }
    uint64_t TagCount() const { return tagCount.load(); }
    uint64_t BlockCount() const { return blockCount.load(); }
    // The "Demo Vorlet Set", 0 when the zone does not create folders or it could not be made.
    VorletID SetId() const { return setId; }
    // Created objects between two progress reports.
    static uint32_t ProgressInterval(uint32_t count);

protected:
    void run() override;

private:
    Pod* pod;
    uint32_t attributes;
    std::vector<TypeInfo> types;
    std::vector<std::unique_ptr<ValueList>> zoneTags;
    uint32_t count;
    uint32_t blocksPerObject;
    std::vector<DemoTagValue> tagValues;
    uint16_t maxTags;
    std::unique_ptr<Vorlet::RecordListVorlet> demoSet;
    VorletID setId = 0;

    std::atomic<uint32_t> created{0};
    std::atomic<uint32_t> refused{0};
    std::atomic<uint64_t> tagCount{0};
    std::atomic<uint64_t> blockCount{0};
};
