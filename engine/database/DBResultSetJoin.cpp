// Left outer join of two result sets on one pair of columns.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/JoinMatching.h"
#include "engine/database/JoinPartners.h"
#include "engine/database/UniqueColumnName.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/AsciiText.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;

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
        // A join over values that did not read would answer fewer partners: it fails instead.
        Platform::Status unread;
        other->GetColumnValues(static_cast<int>(theirColumn.record.number), &theirValues, true, &unread);
        if (unread.IsOk()) GetColumnValues(static_cast<int>(mineColumn.record.number), &mine, true, &unread);
        if (!unread.IsOk()) {
            columns_.resize(firstNew);
            lastTempColumn_ = lastTempBefore;
            return false;
        }
        // A stored value no row links any more is no row's join value.
        for (auto* list : {&theirValues, &mine}) {
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [](const std::unique_ptr<Value>& v) { return v->Keys().empty(); }),
                        list->end());
        }
        // Each matched value here, with the lowest row there that holds its partner.
        const std::vector<JoinMatch> found =
            MatchJoinValues(&mine, &theirValues, unmatchedHere, unmatchedOther, JoinValueOrder::SortUnmatched);
        std::vector<PartnerRows> matches;
        matches.reserve(found.size());
        for (const JoinMatch& m : found) matches.push_back({m.partner, &mine[m.here]->Keys()});
        std::vector<uint64_t> partners;
        partners.reserve(matches.size());
        for (const PartnerRows& m : matches) partners.push_back(m.partner);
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
                std::vector<std::unique_ptr<Value>> fill =
                    PartnerValues(theirs[incoming[k]].column.get(), partners, matches, PartnerRead::PartnerLinks);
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
