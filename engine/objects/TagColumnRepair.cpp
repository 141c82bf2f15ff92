// The column check's view of values stored twice, and their merge in the repair. Older code
// could store a number a second time in its chain when a search missed the first (a NaN
// had broken the block's order); links may name either entry, so only the column, which
// sees both objects, can bring them back to one.
#include <algorithm>
#include <map>

#include "engine/objects/TagColumn.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValueLocator.h"
#include "engine/values/IntegrityReport.h"

using namespace Vorlet;

namespace {

// The chain a locator names: equal values in different chains (0.0 and -0.0 differ in their
// bytes, hence in their hash) are two values of the store, not one stored twice.
uint32_t ChainOf(uint64_t locator) {
    return (static_cast<uint32_t>(LocatorHash2Index(locator)) << 8) | LocatorHash1Index(locator);
}

}  // namespace

std::vector<std::vector<size_t>> TagColumn::StoredTwice(const std::vector<std::unique_ptr<Value>>& sorted) {
    std::vector<std::vector<size_t>> groups;
    size_t i = 0;
    while (i < sorted.size()) {
        Value probe(*sorted[i]);
        probe.SetOp(CompareOp::EqualsCaseSensitive);
        probe.SetNegate(false);
        size_t end = i + 1;
        // A NaN equals nothing, so each NaN stays a run of its own.
        while (end < sorted.size() && probe.Compare(*sorted[end]) == 0) ++end;
        if (end - i > 1) {
            std::map<uint32_t, std::vector<size_t>> byChain;
            for (size_t k = i; k < end; ++k) byChain[ChainOf(sorted[k]->Locator())].push_back(k);
            for (auto& [chain, entries] : byChain)
                if (entries.size() > 1) groups.push_back(std::move(entries));
        }
        i = end;
    }
    return groups;
}

uint64_t TagColumn::MergeStoredTwice(IntegrityReport* sub, std::vector<std::unique_ptr<Value>>* sorted) {
    if (!links_ || !values_ || !links_->Usable()) return 0;
    const std::vector<std::vector<size_t>> groups = StoredTwice(*sorted);
    uint64_t linksDropped = 0;
    std::vector<bool> merged(sorted->size(), false);
    for (const std::vector<size_t>& group : groups) {
        Value& kept = *(*sorted)[group[0]];
        const std::vector<LocatorCount> keptOnly{{kept.Locator(), 0xFFFFFFFF}};
        for (size_t k = 1; k < group.size(); ++k) {
            Value* twin = (*sorted)[group[k]].get();
            const uint64_t twinLocator = twin->Locator();
            std::vector<uint64_t> keys;
            links_->Links()->GetKeysForValue(keys, LocatorCount{twinLocator, 0xFFFFFFFF});
            uint32_t moved = 0;
            bool allGone = true;
            for (uint64_t key : keys) {
                if (links_->HasLink(key, &keptOnly)) {
                    // A key linked to both keeps one link (and the reference behind it).
                    if (RemoveLink(key, twin) != 0) {
                        ++linksDropped;
                    } else {
                        allGone = false;
                    }
                    continue;
                }
                uint64_t from = twinLocator, to = kept.Locator();
                if (links_->Relink(key, &from, &to)) {
                    ++moved;
                } else {
                    allGone = false;
                }
            }
            if (moved != 0) {
                uint64_t l = kept.Locator();
                kept.SetRefCount(values_->AdjustReferences(&l, static_cast<int32_t>(moved)));
            }
            // A link the move could not take still names the twin: it stays, and the next
            // check reports it again.
            if (!allGone) continue;
            // The moved links' references went to the kept entry with them; the rest of the
            // twin's count goes with the twin.
            if (std::unique_ptr<Value> left = values_->GetValue(twinLocator)) {
                std::vector<LocatorCount> rest{{twinLocator, std::max<uint32_t>(1, left->RefCount())}};
                values_->DropReferences(rest);
            }
            merged[group[k]] = true;
            ++sub->fixes;
        }
    }
    size_t out = 0;
    for (size_t i = 0; i < sorted->size(); ++i)
        if (!merged[i]) (*sorted)[out++] = std::move((*sorted)[i]);
    sorted->resize(out);
    return linksDropped;
}
