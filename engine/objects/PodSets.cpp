// Set membership through the pod, and the store self-test.
#include <algorithm>
#include <memory>

#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"

using namespace Vorlet;

namespace {

constexpr int kTestPasses = 10;

}  // namespace

// A missing object and one that is not a SetVorlet both end as a null cast, hence false.
bool Pod::AddSetMember(VorletID set, VorletID member) {
    if (set == 0) return false;
    std::unique_ptr<::Vorlet::Vorlet> handle(GetVorlet(set, VorletTypes::Set, 0));
    auto* s = dynamic_cast<SetVorlet*>(handle.get());
    return s && s->AddMember(member);
}

bool Pod::RemoveSetMember(VorletID set, VorletID member) {
    if (set == 0) return false;
    std::unique_ptr<::Vorlet::Vorlet> handle(GetVorlet(set, VorletTypes::Set, 0));
    auto* s = dynamic_cast<SetVorlet*>(handle.get());
    return s && s->RemoveMember(member);
}

// True means the set exists, not that records were added: a set that is no RecordListVorlet leaves
// out unchanged.
bool Pod::GetSetRecords(VorletID set, std::vector<VorletRecord>& out) {
    if (set == 0) return false;
    std::unique_ptr<::Vorlet::Vorlet> handle(GetVorlet(set, VorletTypes::Set, 0));
    if (!handle) return false;
    if (auto* list = dynamic_cast<RecordListVorlet*>(handle.get())) list->GetRecords(out, 0, 0);
    return true;
}

// Returns keys added plus keys read back correctly, capped at UINT32_MAX. A count of 5 adds 50
// keys over the ten passes, so a full success gives 100. The test set stays in the pod afterwards.
uint32_t Pod::RunTest(uint64_t count) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::KeyList;
    auto list = std::make_unique<KeyListVorlet>(spec);
    if (!AddVorlet(list.get(), true, true, true)) return 0;
    list->SetName("Test", false);
    const VorletID id = list->Id();

    uint64_t n = 0;
    uint64_t next = 1;
    for (int pass = 0; pass < kTestPasses; ++pass) {
        for (uint64_t i = 0; i < count; ++i)
            if (list->AddKey(next++)) ++n;
        list->FlushBlocks(false, false);
        // The handle is dropped before the set is opened again, so the next pass works on a newly
        // obtained one.
        list.reset();
        std::unique_ptr<::Vorlet::Vorlet> reopened(GetVorlet(id, VorletTypes::Set, SetSubtypes::KeyList));
        if (!dynamic_cast<KeyListVorlet*>(reopened.get())) return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
        // The static cast relies on the dynamic cast just tested on the same pointer.
        list.reset(static_cast<KeyListVorlet*>(reopened.release()));
    }
    std::vector<uint64_t> keys;
    list->GetKeys(keys);
    std::sort(keys.begin(), keys.end());
    const uint64_t checked = std::min<uint64_t>(next - 1, keys.size());
    // Sorted keys must read 1, 2, 3 and so on; if key 3 is missing, only the first two positions
    // match.
    for (uint64_t i = 0; i < checked; ++i)
        if (keys[i] == i + 1) ++n;
    return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}
