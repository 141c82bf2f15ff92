/*
 * Generates File objects in a pod on a worker thread. The constructor copies what it needs from
 * the zone and may create the set that collects the results; run then makes one object per turn,
 * adds the zone's tags and randomly picked ones, stores it, fills its blocks and records it in the
 * set. The figures are atomics that run raises as it goes. A cancel request or a failed size
 * reservation ends the loop early, and the closing report still follows.
 */
#include "import_export/file_import/DemoVorletsThread.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "app/shell/BrowserTab.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletKinds.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "import_export/file_import/FileSystemTags.h"

namespace {

constexpr uint32_t kBlockBytes = 4096;
constexpr uint8_t kFill = 0xAA;
constexpr uint8_t kMarker = 0xFF;
constexpr uint16_t kAnySubtypeCode = 0xFFFF;
// What "Any Subtype" stands for: every File category but "Unknown".
constexpr uint16_t kAnySubtypeCategories[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 0x4000};

// Flattens the zone's types into the list that run picks from, looking at the subtype alone.
// Duplicates stay and weigh the pick: "Any Subtype" plus category 1 gives eleven entries, two of
// them 1. The result is never empty, so run can take a remainder by its size.
std::vector<uint16_t> Categories(const std::vector<TypeInfo>& types) {
    std::vector<uint16_t> categories;
    for (const TypeInfo& type : types) {
        if (type.subtype == kAnySubtypeCode) {
            categories.insert(categories.end(), std::begin(kAnySubtypeCategories), std::end(kAnySubtypeCategories));
        } else {
            categories.push_back(type.subtype);
        }
    }
    // A zone without types (one read from a configuration file) accepts every file.
    if (categories.empty()) {
        categories.assign(std::begin(kAnySubtypeCategories), std::end(kAnySubtypeCategories));
    }
    return categories;
}

}  // namespace

DemoVorletsThread::DemoVorletsThread(Pod* pod, BrowserTab* owner, const DropZoneInfo& zone, uint32_t count,
                                     uint32_t blocksPerObject, std::vector<DemoTagValue> tagValues,
                                     uint16_t maxTags)
    : ZoneActivityThread(owner, pod, zone.Name()),
      pod(pod),
      attributes(zone.Settings().attributes),
      types(zone.Settings().types),
      count(count),
      blocksPerObject(blocksPerObject),
      tagValues(std::move(tagValues)),
      maxTags(maxTags) {
    for (const auto& list : zone.Settings().tags) {
        // Deep copies, because run reads them on another thread while the GUI may edit the zone.
        if (list) zoneTags.push_back(std::make_unique<ValueList>(*list));
    }
    if (pod && zone.Settings().createNewFolders) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Set;
        spec.subtype = SetSubtypes::RecordList;
        spec.listKind = VorletListKinds::ImportFileList;
        spec.name = "Demo Vorlet Set";
        demoSet = Vorlet::DowncastHandle<Vorlet::RecordListVorlet>(pod->CreateVorlet(spec));
        if (demoSet) setId = demoSet->Id();
    }
}

// Defined here because the header only declares RecordListVorlet, and destroying demoSet needs the
// complete type.
DemoVorletsThread::~DemoVorletsThread() = default;

// The two branches meet without a jump: 499,999 objects report every 4999, 500,000 every 5000. 250
// objects report every 2, and a million every 5000, which makes 200 reports.
uint32_t DemoVorletsThread::ProgressInterval(uint32_t n) {
    // Below 100 objects the hundredth is 0: every object reports.
    return n >= 500000 ? 5000 : std::max<uint32_t>(1, n / 100);
}

void DemoVorletsThread::run() {
    if (count == 0 || !pod) return;
    const std::vector<uint16_t> categories = Categories(types);

    std::vector<uint8_t> block(kBlockBytes, kFill);
    uint32_t markerAt = 0;
    // A generator of this run alone: the engine's ID generator is not disturbed.
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    // Widened to 64 bits so that the sums with j and i * j below do not wrap at 32 bits.
    auto next = [&random] { return static_cast<uint64_t>(random() & 0x7FFFFFFF); };
    ActivityScope scope(pod, "Create TestVorlets", 128);
    const uint32_t tagPicks = std::min<uint32_t>(maxTags, static_cast<uint32_t>(tagValues.size()));

    // Marks the string values holding a '%' once, before the loop, so that the text is not
    // searched again for every object.
    std::vector<bool> numbered(tagValues.size(), false);
    for (size_t i = 0; i < tagValues.size(); ++i) {
        const Value* value = tagValues[i].second.get();
        numbered[i] = value && value->Type() == DataType::STRING &&
                      value->ToText(nullptr).find('%') != std::string::npos;
    }

    ProgressStart(QStringLiteral(" Creating vorlet:  %v  out of:  %L1").arg(count));
    // The progress protocol counts in int, so the maximum and the later updates are capped at
    // INT32_MAX.
    ProgressSetMax(static_cast<int>(std::min<uint32_t>(count, INT32_MAX)));
    const uint32_t interval = ProgressInterval(count);
    const uint64_t digestKey = pod->GetTagDefinition(kDigestTagNumber);
    uint64_t substitution = 1;

    for (uint32_t j = 0; j < count; ++j) {
        const uint64_t J = j + next();
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::File;
        // With the ten default categories and J = 23 the index is 3, which is category 8.
        spec.subtype = categories[J % categories.size()];
        spec.attributes = attributes;
        auto object = std::make_unique<Vorlet::FileVorlet>(spec);
        if (pod->Tags()) object->AdoptTags(pod->Tags()->NewTagList(0));
        for (const auto& list : zoneTags) {
            const ValueList copy(*list);
            object->AddTag(&copy, true);
        }
        if (tagPicks != 0) {
            const uint64_t k = (next() + j) % tagPicks;
            for (uint64_t i = 0; i < k; ++i) {
                // Picks are independent, so the same pool entry can be drawn more than once for
                // one object.
                const size_t pick = static_cast<size_t>((next() + i * j) % tagValues.size());
                const Value* source = tagValues[pick].second.get();
                if (!source) continue;
                ValueList list(&tagValues[pick].first);
                auto value = std::make_unique<Value>(Value::FromValue(*source));
                // QString::arg puts the running number in place of the lowest-numbered marker:
                // "Item %1" becomes "Item 3" on the third turn of the loop. The pool's own value
                // keeps its marker, because only the copy is changed.
                if (numbered[pick]) {
                    value->SetFromText(QString::fromStdString(value->ToText(nullptr))
                                           .arg(static_cast<qulonglong>(substitution))
                                           .toStdString());
                }
                list.AddUnique(std::move(value));
                object->AddTag(&list, true);
            }
        }

        bool stop = false;
        if (pod->AddVorlet(object.get(), true, false, true)) {
            const uint32_t made = created.fetch_add(1) + 1;
            // The cancel flag is looked at only here, so with an interval of 5000 up to that many
            // more objects can be made after the user cancels. The object at hand is already in
            // the pod and counted.
            if (made % interval == 0) {
                if (IsCancelled()) {
                    stop = true;
                } else {
                    ProgressUpdate(static_cast<int>(std::min<uint32_t>(made, INT32_MAX)));
                }
            }
            if (!stop && blocksPerObject != 0) {
                // Moves the single marker byte: the old position gets the fill byte back before
                // the new one is set. The content of an object's blocks therefore differs from the
                // next object's by the marker position alone, and J = 5000 puts the marker at byte
                // 904.
                block[markerAt] = kFill;
                markerAt = static_cast<uint32_t>(J % kBlockBytes);
                block[markerAt] = kMarker;
                if (!object->SetSizeInBytes(static_cast<uint64_t>(blocksPerObject) * kBlockBytes)) {
                    stop = true;
                } else {
                    blockCount += blocksPerObject;
                    if (object->Open(Vorlet::Vorlet::kWrite, 0)) {
                        for (uint32_t b = 0; b < blocksPerObject; ++b) {
                            object->WriteBlock(b, block.data());
                            // Hashed in step with the writing, so the digest below covers all
                            // blocks in order.
                            object->HashBlocks(block.data(), 1);
                        }
                        object->Close();
                        ValueList digest(&digestKey);
                        digest.AddUnique(std::make_unique<Value>(Value::FromText(
                            object->Digest().HexDigest(), DataType::STRING, CompareOp::EqualsCaseSensitive)));
                        if (digestKey != 0) object->AddTag(&digest, true);
                    }
                }
            }
            // Recorded after the tags and blocks, so the record is built from the object's entry
            // as it stands at the end of its turn.
            if (!stop && demoSet) demoSet->AddRecord(VorletRecord::FromEntry(object->Entry()), false);
        } else {
            ++refused;
        }
        // Read before the reset, which frees the object and its entry.
        tagCount += object->Entry().tagCount;
        object.reset();
        // Raised on refused objects too, so the numbers in tag texts can have gaps.
        ++substitution;
        if (stop) break;
    }

    ProgressDone(QStringLiteral("Created %L1 Test Vorlets").arg(created.load()));
    // Releases the set and the tag copies as soon as the loop is over, not only when the thread
    // object is destroyed.
    demoSet.reset();
    zoneTags.clear();
    tagValues.clear();
    if (refused.load() != 0) AddActivity(QStringLiteral("Error Count %L1").arg(refused.load()));
    ShowTiming(static_cast<int>(scope.ElapsedMs()));
    AddActivity(QStringLiteral("Created %L1 vorlets with %L2 tags and %L3 blocks.")
                    .arg(created.load())
                    .arg(static_cast<qulonglong>(tagCount.load()))
                    .arg(static_cast<qulonglong>(blockCount.load())));
    HideProgressCtrlsAfter(3);
}
