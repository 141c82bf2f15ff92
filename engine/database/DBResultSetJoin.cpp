// Left outer join of two result sets on one pair of columns.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/JoinMatching.h"
#include "engine/database/UniqueColumnName.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/SortedKeySet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/AsciiText.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr uint32_t kNoValue = 0xFFFFFFFFu;

// A join value here that found its partner: the row there that lends its values, and the
// rows here that receive them.
struct Match {
    uint64_t partner;
    const std::vector<uint64_t>* rowsHere;
};

// For each match, a copy of the value source holds for its partner row (the first of a
// row of several), carrying the rows here. partners: every match's partner, sorted.
std::vector<std::unique_ptr<Value>> PartnerValues(TagColumn* source, std::vector<uint64_t>& partners,
                                                  const std::vector<Match>& matches) {
    std::vector<std::unique_ptr<Value>> out;
    out.reserve(matches.size());
    auto give = [&out](std::unique_ptr<Value> v, const std::vector<uint64_t>& rows) {
        v->MutableKeys() = rows;
        v->SetRefCount(static_cast<uint32_t>(rows.size()));
        out.push_back(std::move(v));
    };
    if (partners.empty()) return out;
    if (source->IsMultiValued()) {
        for (const Match& m : matches)
            if (std::unique_ptr<Value> v = source->GetValue(m.partner)) give(std::move(v), *m.rowsHere);
        return out;
    }
    // One walk over the links rather than a lookup per partner row; each partner row finds
    // its value through its slot among the partners, without sorting the rows.
    std::vector<std::unique_ptr<Value>> held;
    source->GetValues(&held, true, &partners, nullptr);
    const SortedKeySet rows(partners);
    std::vector<uint32_t> heldAt(rows.SlotCount(), kNoValue);
    for (uint32_t i = 0; i < held.size(); ++i) {
        for (uint64_t key : held[i]->Keys()) {
            const size_t slot = rows.Slot(key);
            if (slot != SortedKeySet::kNone && heldAt[slot] == kNoValue) heldAt[slot] = i;
        }
        held[i]->MutableKeys().clear();
    }
    // The last match of a value takes it; the ones before take copies.
    std::vector<uint32_t> uses(held.size(), 0);
    std::vector<uint32_t> from(matches.size(), kNoValue);
    for (size_t m = 0; m < matches.size(); ++m) {
        const size_t slot = rows.Slot(matches[m].partner);
        if (slot == SortedKeySet::kNone || heldAt[slot] == kNoValue) continue;
        from[m] = heldAt[slot];
        ++uses[from[m]];
    }
    for (size_t m = 0; m < matches.size(); ++m) {
        const uint32_t i = from[m];
        if (i == kNoValue) continue;
        give(--uses[i] == 0 ? std::move(held[i]) : std::make_unique<Value>(*held[i]), *matches[m].rowsHere);
    }
    return out;
}

}  // namespace

bool DBResultSet::Join(const DBResultSet* other, const std::vector<JoinPair>& pairs,
                       std::vector<std::unique_ptr<Value>>* unmatchedHere,
                       std::vector<std::unique_ptr<Value>>* unmatchedOther) {
    if (!other || pairs.empty()) return false;
    for (const JoinPair& p : pairs) {
        if (p.here >= columns_.size() || p.there >= other->columns_.size()) return false;
        if (columns_[p.here].record.dataType != other->columns_[p.there].record.dataType) return false;
    }
    // A copy, so that joining a set with itself does not see its own new columns.
    const std::vector<SetColumn> theirs = other->columns_;
    std::vector<size_t> incoming;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const bool joined = std::any_of(pairs.begin(), pairs.end(), [i](const JoinPair& p) { return p.there == i; });
        if (!joined) incoming.push_back(i);
    }

    // A new name must also stay clear of the names the later incoming columns bring along.
    auto incomingHas = [&](const std::string& name, size_t self) {
        for (size_t i : incoming) {
            if (i != self && AsciiEqualNoCase(theirs[i].record.Name(), name)) return true;
        }
        return false;
    };
    const int lastTempBefore = lastTempColumn_;
    const uint16_t sizeClass = table_ ? static_cast<uint16_t>(table_->SizeClass()) : 0;
    std::vector<SetColumn> added;
    for (size_t i : incoming) {
        ColumnRecord record = theirs[i].record;
        const std::string own = record.Name();
        const std::string name = UniqueColumnName(own, [&](const std::string& candidate) {
            if (NameTaken(candidate)) return true;
            for (const SetColumn& a : added)
                if (AsciiEqualNoCase(a.record.Name(), candidate)) return true;
            return candidate != own && incomingHas(candidate, i);
        });
        const uint32_t number = static_cast<uint32_t>(NextTempNumber());
        record.SetId((record.Id() & ~ColumnId{0xFFFFFFFF}) | number);
        record.SetName(name);
        auto column = std::make_shared<TagColumn>(record.Id(), name, sizeClass);
        if (!column->Links() || !column->Values()) {
            lastTempColumn_ = lastTempBefore;
            return false;
        }
        added.push_back({record, std::move(column), 0});
    }
    const size_t firstNew = columns_.size();
    for (SetColumn& c : added) columns_.push_back(std::move(c));

    ActivityScope activity(pod_, "Join", kActivityEvent);
    bool severalPerRow = false;
    if (pairs.size() == 1) {
        const SetColumn& mineColumn = columns_[pairs[0].here];
        const SetColumn& theirColumn = theirs[pairs[0].there];
        std::vector<std::unique_ptr<Value>> theirValues, mine;
        other->GetColumnValues(static_cast<int>(theirColumn.record.number), &theirValues, true);
        GetColumnValues(static_cast<int>(mineColumn.record.number), &mine, true);
        // A stored value no row links any more is no row's join value.
        for (auto* list : {&theirValues, &mine}) {
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [](const std::unique_ptr<Value>& v) { return v->Keys().empty(); }),
                        list->end());
        }
        // Each matched value here, with the lowest row there that holds its partner.
        const std::vector<JoinMatch> found =
            MatchJoinValues(&mine, &theirValues, unmatchedHere, unmatchedOther, JoinValueOrder::SortUnmatched);
        std::vector<Match> matches;
        matches.reserve(found.size());
        for (const JoinMatch& m : found) matches.push_back({m.partner, &mine[m.here]->Keys()});
        std::vector<uint64_t> partners;
        partners.reserve(matches.size());
        for (const Match& m : matches) partners.push_back(m.partner);
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());

        // A row of one join value meets one partner: its links are new, so they go in as a
        // batch. A row of several may meet the same value twice: each link is made once.
        severalPerRow = mineColumn.column->IsMultiValued();
        // The columns are filled independently of each other, one worker per column.
        const uint32_t count = static_cast<uint32_t>(incoming.size());
        WorkQueue queue(count, 1);
        RunWorkers(std::min(WorkerThreadCount(), count), [&](uint32_t) {
            uint32_t k = 0, n = 0;
            while (queue.TakeRange(&k, &n)) {
                std::vector<uint64_t> rows = partners;
                std::vector<std::unique_ptr<Value>> fill = PartnerValues(theirs[incoming[k]].column.get(), rows, matches);
                TagColumn* target = columns_[firstNew + k].column.get();
                if (severalPerRow) {
                    for (std::unique_ptr<Value>& v : fill) target->AddValue(v.get(), true, false);
                    continue;
                }
                std::vector<Value*> batch;
                batch.reserve(fill.size());
                for (std::unique_ptr<Value>& v : fill) batch.push_back(v.get());
                target->AddValues(&batch, false, true);
            }
        });
    }
    // Only rows of several join values can have gained several values in a column.
    if (severalPerRow) {
        for (size_t k = firstNew; k < columns_.size(); ++k) columns_[k].column->RefreshMultiValued();
    }
    MarkChanged();
    return true;
}

}  // namespace Database
