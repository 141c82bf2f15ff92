#include "ui/database_dialogs/operations/FormulaGroupTable.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/common/ValueText.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"

namespace {

constexpr AggregateFormula kOrder[] = {AggregateFormula::Sum, AggregateFormula::Average, AggregateFormula::Minimum,
                                       AggregateFormula::Maximum};

bool Ticked(const FormulaChoice& formulas, AggregateFormula formula) {
    switch (formula) {
        case AggregateFormula::Sum: return formulas.sum;
        case AggregateFormula::Average: return formulas.avg;
        case AggregateFormula::Minimum: return formulas.min;
        case AggregateFormula::Maximum: return formulas.max;
    }
    return false;
}

// The shared work record: groups are handed out in batches under the lock.
struct WorkRecord {
    std::mutex lock;
    size_t next = 0;
    size_t count = 0;
    bool Take(size_t* first, size_t* n) {
        std::lock_guard<std::mutex> guard(lock);
        if (next == count) return false;
        *first = next;
        *n = std::min<size_t>(FormulaGroupTable::kBatch, count - next);
        next += *n;
        return true;
    }
};

// One column's links from the groups' rows to payloads: every (key, value) link of those
// rows, with the value's stored payload bits. Read once per column with a single GetValues
// over all the groups' keys, so the workers only look up and add; one read per group and
// column cost a lookup of the links and the values each time (a hundredfold slower over
// 100,000 groups).
class ColumnLinks {
public:
    ColumnLinks(TagColumn* column, const std::vector<uint64_t>& keys) : type_(column->ValueType()) {
        std::vector<std::pair<uint64_t, uint64_t>> links;  // key, payload bits
        {
            std::vector<uint64_t> wanted = keys;
            std::vector<std::unique_ptr<Value>> values;
            if (!wanted.empty()) column->GetValues(&values, true, &wanted, nullptr);
            size_t count = 0;
            for (const auto& v : values) count += v->Keys().size();
            links.reserve(count);
            for (const auto& v : values)
                for (uint64_t key : v->Keys()) links.emplace_back(key, v->PayloadBits());
        }
        if (links.empty()) return;
        // Row keys are mostly dense: an offset per key in the range then; else sorted links.
        uint64_t low = links.front().first;
        uint64_t high = low;
        for (const auto& link : links) low = std::min(low, link.first), high = std::max(high, link.first);
        if (high - low <= 4 * uint64_t{links.size()} + 1024) {
            low_ = low;
            offsets_.assign(static_cast<size_t>(high - low) + 2, 0);
            for (const auto& link : links) ++offsets_[static_cast<size_t>(link.first - low) + 1];
            for (size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
            std::vector<uint32_t> at(offsets_.begin(), offsets_.end() - 1);
            payloads_.resize(links.size());
            for (const auto& link : links) payloads_[at[static_cast<size_t>(link.first - low)]++] = link.second;
        } else {
            std::sort(links.begin(), links.end());
            sorted_ = std::move(links);
        }
    }

    // Appends the payload bits of every link of key.
    void Gather(uint64_t key, std::vector<uint64_t>* out) const {
        if (!offsets_.empty()) {
            if (key < low_ || key - low_ + 1 >= offsets_.size()) return;
            const size_t at = static_cast<size_t>(key - low_);
            out->insert(out->end(), payloads_.begin() + offsets_[at], payloads_.begin() + offsets_[at + 1]);
            return;
        }
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(key, uint64_t{0}));
        for (; it != sorted_.end() && it->first == key; ++it) out->push_back(it->second);
    }

    DataType Type() const { return type_; }

private:
    DataType type_;
    uint64_t low_ = 0;
    std::vector<uint32_t> offsets_;  // dense: links of key low_ + i at [offsets_[i], offsets_[i + 1])
    std::vector<uint64_t> payloads_;
    std::vector<std::pair<uint64_t, uint64_t>> sorted_;  // sparse keys
};

// payloads: the worker's scratch list, reused from group to group.
void ComputeGroup(const Value& group, const std::vector<TagColumn*>& columns, const std::vector<ColumnLinks>& links,
                  const FormulaChoice& formulas, std::vector<uint64_t>* payloads, FormulaGroupRow* row) {
    row->cells.clear();
    row->cells.reserve(static_cast<size_t>(formulas.Count()) * columns.size());
    uint8_t bytes[8];
    for (size_t c = 0; c < columns.size(); ++c) {
        const DataType type = links[c].Type();
        // Each row's links are looked up once per column, not once per formula.
        payloads->clear();
        for (uint64_t key : group.Keys()) links[c].Gather(key, payloads);
        for (AggregateFormula formula : kOrder) {
            if (!Ticked(formulas, formula)) continue;
            NumberAggregate aggregate(formula, type);
            for (uint64_t bits : *payloads) {
                StoreU64(bytes, 0, bits);
                aggregate.TakeStored(bytes, 1);
            }
            row->cells.push_back(
                FormulaGroupTable::ResultText(aggregate, formula, type, columns[c]->GetNumberFormat()));
        }
    }
    ++row->timesComputed;
}

// Every group's row keys, sorted, each once. Row keys are mostly dense: a bit per key of
// their range then, else a sort.
std::vector<uint64_t> AllKeys(const std::vector<Value*>& groups) {
    size_t count = 0;
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    for (const Value* group : groups) {
        count += group->Keys().size();
        for (uint64_t key : group->Keys()) low = std::min(low, key), high = std::max(high, key);
    }
    std::vector<uint64_t> keys;
    if (count == 0) return keys;
    if (high - low <= 64 * uint64_t{count}) {
        std::vector<uint64_t> bits(static_cast<size_t>((high - low) / 64) + 1, 0);
        for (const Value* group : groups)
            for (uint64_t key : group->Keys()) bits[(key - low) / 64] |= uint64_t{1} << ((key - low) % 64);
        keys.reserve(count);
        for (size_t word = 0; word < bits.size(); ++word) {
            if (bits[word] == 0) continue;
            for (uint32_t bit = 0; bit < 64; ++bit)
                if (bits[word] >> bit & 1) keys.push_back(low + word * 64 + bit);
        }
        return keys;
    }
    keys.reserve(count);
    for (const Value* group : groups) keys.insert(keys.end(), group->Keys().begin(), group->Keys().end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

struct Inputs {
    const std::vector<Value*>* groups;
    const std::vector<TagColumn*>* columns;
    const std::vector<ColumnLinks>* links;
    const FormulaChoice* formulas;
};

void Work(WorkRecord* work, const Inputs* in, std::vector<FormulaGroupRow>* rows) {
    size_t first = 0;
    size_t n = 0;
    std::vector<uint64_t> payloads;
    while (work->Take(&first, &n)) {
        for (size_t i = first; i < first + n; ++i)
            ComputeGroup(*(*in->groups)[i], *in->columns, *in->links, *in->formulas, &payloads, &(*rows)[i]);
    }
}

}  // namespace

uint32_t FormulaGroupTable::ThreadCount(size_t groups, uint32_t workers) {
    const size_t byGroups = groups / kBatch + 1;
    return static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(workers, byGroups)));
}

Value FormulaGroupTable::Zero(DataType type) {
    if (type == DataType::INTEGER || type == DataType::CURRENCY || type == DataType::DATETIME)
        return Value::FromInt64(0, type);
    if (type == DataType::FLOAT) return Value::FromFloat(0);
    return Value::FromDouble(0, type);
}

QString FormulaGroupTable::ResultText(const NumberAggregate& aggregate, AggregateFormula formula, DataType type,
                                      const NumberFormat* format) {
    const bool summing = formula == AggregateFormula::Sum || formula == AggregateFormula::Average;
    if (aggregate.Count() == 0 && !summing) return QString();
    if (summing && aggregate.Overflowed()) return QStringLiteral("overflow");
    Value out = Zero(summing && type == DataType::FLOAT ? DataType::DOUBLE : type);
    aggregate.Finish(&out);
    return ValueToQString(&out, format);
}

uint32_t FormulaGroupTable::Compute(const std::vector<Value*>& groups, const std::vector<TagColumn*>& columns,
                                    const FormulaChoice& formulas, uint32_t workers,
                                    std::vector<FormulaGroupRow>* rows, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    rows->clear();
    // The links of every group's rows, read before any worker starts and only read after.
    std::vector<uint64_t> keys = AllKeys(groups);
    std::vector<ColumnLinks> links;
    links.reserve(columns.size());
    for (TagColumn* column : columns) {
        const TagColumn::ReadMark mark = column->TakeReadMark();
        links.emplace_back(column, keys);
        Platform::Status why = column->ReadFailureSince(mark);
        if (why.IsOk()) continue;
        if (failure) *failure = std::move(why);
        return 0;
    }
    keys = std::vector<uint64_t>();
    rows->assign(groups.size(), FormulaGroupRow());
    const Inputs in{&groups, &columns, &links, &formulas};

    WorkRecord work;
    work.count = groups.size();
    const uint32_t wanted = ThreadCount(groups.size(), workers);
    if (wanted <= 1) {
        Work(&work, &in, rows);
        return 1;
    }
    std::vector<std::thread> threads;
    threads.reserve(wanted);
    for (uint32_t i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back(Work, &work, &in, rows);
        } catch (const std::system_error&) {
            break;  // what is left is done below
        }
    }
    Work(&work, &in, rows);
    for (std::thread& t : threads) t.join();
    return threads.empty() ? 1 : static_cast<uint32_t>(threads.size());
}
