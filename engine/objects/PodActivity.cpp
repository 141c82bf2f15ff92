// The pod's activity log: markers on the pod's own time line.
#include <cstring>
#include <memory>

#include "engine/objects/Pod.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/values/Random.h"
#include "engine/values/StoredBytes.h"

namespace {
constexpr uint32_t kRandomTagRange = 1000;
constexpr size_t kMarkerNameField = 100;
}  // namespace

uint16_t Pod::LogEvent(uint16_t eventCode, uint16_t tag, const std::string& text) {
    // Tag 0 asks for a random one from 1 to 1000: a draw of 2999 leaves 999 and gives 1000. The
    // result is never 0, which would again mean no tag.
    if (tag == 0) tag = static_cast<uint16_t>(NextRandom32() % kRandomTagRange + 1);
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = VorletTypes::Marker;
    spec.subtype = eventCode;
    auto marker = std::make_unique<Vorlet::MarkerVorlet>(spec);
    {
        std::lock_guard<std::recursive_mutex> guard(marker->objectMutex);
        // The time sits above the low 16 bits and the tag fills them, so neither overlaps the
        // other. Time 5 with tag 7 gives 5 * 65536 + 7 = 327687.
        marker->entry.info = (static_cast<uint64_t>(NowMilliseconds()) << 16) | tag;
        marker->headerDirty = 1;
    }
    marker->AdoptTags(tagManager->NewTagList(0));
    // The name is set only after the marker has been added. The tag is returned even if adding
    // fails, so callers cannot take it as proof of a stored marker.
    if (AddVorlet(marker.get(), true, false, true) && !text.empty()) marker->SetName(text, false);
    return tag;
}

uint16_t Pod::LogMarker(Pod* pod, const std::string& text, uint16_t tag, uint16_t eventCode) {
    if (!pod) return 0;
    // With monitoring off nothing is stored and the tag comes back as given, so a 0 stays 0 and no
    // random tag is drawn.
    if (!pod->monitorPerformance.load(std::memory_order_relaxed)) return tag;
    return pod->LogEvent(eventCode, tag, text);
}

void Pod::GetMarkers(std::set<MarkerRecord>& out, uint16_t eventMask, uint16_t tag, uint64_t fromMs,
                     uint64_t toMs) {
    // LogEvent files markers in the System class, so this is the one table to search.
    Vorlet::TableVorlet* table = systemTable.get();
    if (!table || !table->Table()) return;
    Vorlet::TableBlockManager* manager = table->Table();
    uint32_t segments = manager->SegmentCount();
    for (uint32_t s = 0; s < segments; ++s) manager->Segment(s)->CollectMarkers(out, eventMask, tag, fromMs, toMs);
    // The set orders by created stamp only, so a record's name may be filled in place.
    for (const MarkerRecord& r : out) {
        // A name is itself a tag value, so a record without tags has none to look up.
        if (r.tagCount == 0) continue;
        std::string name = GetVorletName(r.id);
        StoreFixedText(const_cast<MarkerRecord&>(r).name, kMarkerNameField, name);
    }
}
