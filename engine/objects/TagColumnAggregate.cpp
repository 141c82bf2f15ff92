// Sum, average, minimum and maximum of a tag column, over every stored value or over the
// values of some rows. Reads only: the objects' own locks protect them.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/TagColumn.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/NumberAggregate.h"

std::vector<Vorlet::KeyLocator> TagColumn::LinksOfRows(const std::vector<uint64_t>& keys) {
    // Rows that are more than a small share of the links: one walk over every links block
    // on this thread costs less than the lookups per key, and needs no workers.
    if (!links_ || keys.empty()) return {};
    if (keys.size() * 32 < links_->LinkCount() || !links_->Usable()) return LinksOfKeys(&keys);
    // Row keys are dense in their range: a bitmap over it answers each link in one load
    // (a bitmap of a few hundred bits per key at most; sparser keys are searched).
    const uint64_t low = keys.front(), span = keys.back() - low + 1;
    const bool bitmap = span / 256 <= keys.size();
    std::vector<uint64_t> bits(bitmap ? span / 64 + 1 : 0, 0);
    if (bitmap)
        for (uint64_t k : keys) bits[(k - low) / 64] |= uint64_t{1} << ((k - low) % 64);
    const auto wanted = [&](uint64_t key) {
        if (!bitmap) return std::binary_search(keys.begin(), keys.end(), key);
        return key >= low && key - low < span && ((bits[(key - low) / 64] >> ((key - low) % 64)) & 1) != 0;
    };
    std::vector<Vorlet::KeyLocator> pairs;
    pairs.reserve(keys.size());
    // A block that cannot be read back ends the walk; the caller's read mark tells it so.
    for (Vorlet::StructuredBlock* block : links_->Links()->BlocksForWalk()) {
        if (!static_cast<Vorlet::LinksBlock*>(block)->VisitLinks([&](uint64_t key, uint64_t locator) {
                if (wanted(key)) pairs.emplace_back(key, locator);
            }))
            break;
    }
    if (!multiValued_.load()) {
        // One link per key, as the lookups answer for a single-valued column.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end(),
                                [](const Vorlet::KeyLocator& a, const Vorlet::KeyLocator& b) { return a.first == b.first; }),
                    pairs.end());
    }
    return pairs;
}

uint32_t TagColumn::ComputeAggregate(int formula, Value* result, std::vector<uint64_t>* rows,
                                     Platform::Status* failure) {
    if (!result || formula < 0 || formula > 3) {
        if (failure) *failure = Platform::Status::InvalidArgument("Unknown formula for column " + name_);
        return 0;
    }
    if (!IsNumericType(ValueType())) {
        if (failure) *failure = Platform::Status::InvalidArgument("Column " + name_ + " is not numeric");
        return 0;
    }
    if (values_ && values_->ValueCount() == 0) return 0;  // nothing stored: nothing taken
    if (!values_ || !values_->Usable()) {
        // A values object that did not read is the medium's failure, not damage.
        const std::string text = "The values of column " + name_ + " cannot be read";
        if (failure) {
            *failure = values_ && values_->ReadBackFailures() != 0
                           ? Platform::Status::IOError(text + ": " + values_->ReadBackFailure().Message())
                           : Platform::Status::Corruption(text);
        }
        return 0;
    }
    const ReadMark mark = TakeReadMark();
    const AggregateFormula kind = static_cast<AggregateFormula>(formula);
    const bool summing = kind == AggregateFormula::Sum || kind == AggregateFormula::Average;
    NumberAggregate aggregate(kind, ValueType());
    aggregate.TakeStart(*result);

    // Each value comes with the number of rows that carry it: its reference count over the
    // whole column, its links from the rows otherwise.
    const bool whole = !rows || rows->empty();
    uint64_t visited = 0;
    if (whole && !summing) {
        // Each block's least and greatest stand for its entries: minimum and maximum take a
        // value once whatever its references, and the answer counts the entries held.
        visited = values_->Values()->VisitNumberExtremes(
            [&](uint64_t, uint32_t references, const uint8_t* payload) { aggregate.TakeStored(payload, references); });
    } else if (whole) {
        values_->Values()->VisitNumbers([&](uint64_t, uint32_t references, const uint8_t* payload) {
            aggregate.TakeStored(payload, references);
            ++visited;
        });
    } else {
        std::vector<uint64_t> keys = *rows;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());  // a row counts once
        std::vector<Vorlet::KeyLocator> links = LinksOfRows(keys);
        std::vector<uint64_t> locators;
        locators.reserve(links.size());
        for (const Vorlet::KeyLocator& l : links) locators.push_back(l.second);
        std::vector<Vorlet::KeyLocator>().swap(links);
        std::sort(locators.begin(), locators.end());
        // (locator, rows) of each distinct value, by locator.
        std::vector<std::pair<uint64_t, uint32_t>> counts;
        for (size_t i = 0; i < locators.size();) {
            size_t end = i;
            while (end < locators.size() && locators[end] == locators[i]) ++end;
            counts.emplace_back(locators[i], static_cast<uint32_t>(end - i));
            i = end;
        }
        // Many values: one pass over the stored entries beats a lookup per value.
        if (counts.size() * 8 >= values_->ValueCount()) {
            values_->Values()->VisitNumbers([&](uint64_t locator, uint32_t, const uint8_t* payload) {
                auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(locator, uint32_t{0}));
                if (it == counts.end() || it->first != locator) return;
                aggregate.TakeStored(payload, it->second);
                ++visited;
            });
        } else {
            for (const auto& [locator, count] : counts) {
                std::unique_ptr<Value> v = values_->GetValue(locator);
                if (!v) continue;
                aggregate.Take(*v, count);
                ++visited;
            }
        }
    }

    // A block that did not come back would make the answer short: the formula fails instead.
    Platform::Status unread = ReadFailureSince(mark);
    if (!unread.IsOk()) {
        if (failure) *failure = std::move(unread);
        return 0;
    }
    aggregate.Finish(result);
    if (aggregate.Overflowed() && failure)
        *failure = Platform::Status::InvalidArgument("The " + std::string(formula == 0 ? "sum" : "average") +
                                                     " of column " + name_ + " does not fit its type");
    const uint64_t answer = whole && summing ? aggregate.Count() : visited;
    return static_cast<uint32_t>(std::min<uint64_t>(answer, 0xFFFFFFFFu));
}
