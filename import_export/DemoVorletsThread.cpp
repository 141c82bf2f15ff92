/*
 * Takes the name, attributes and types it needs from the zone at construction; run has an empty
 * body.
 */
#include "import_export/DemoVorletsThread.h"

#include "import_export/DropZoneInfo.h"

DemoVorletsThread::DemoVorletsThread(Pod* pod, BrowserTab* owner, const DropZoneInfo& zone, uint32_t count,
                                     uint32_t blocksPerObject, std::vector<DemoTagValue> tagValues,
                                     uint16_t maxTags)
    : ProgressThread(owner),
      pod(pod),
      zoneName(zone.Name()),
      attributes(zone.Settings().attributes),
      types(zone.Settings().types),
      count(count),
      blocksPerObject(blocksPerObject),
      tagValues(std::move(tagValues)),
      maxTags(maxTags) {}

DemoVorletsThread::~DemoVorletsThread() = default;

// 2000 items give a step of 20; anything below 200, zero included, gives 1, so the result can be
// used as a divisor.
uint32_t DemoVorletsThread::ProgressInterval(uint32_t n) { return n >= 500000 ? 5000 : std::max<uint32_t>(1, n / 100); }

void DemoVorletsThread::run() {}

void DemoVorletsThread::AddActivity(const QString&) {}
