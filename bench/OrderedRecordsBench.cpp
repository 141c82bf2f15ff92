// Ordered record blocks beside a plain std::vector of the same records doing the same
// work: replacing and reading back a list of column records, and adding formats with the
// case-insensitive extension test. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/storage/FormatSchemaBlock.h"
#include "engine/storage/FormatSchemaBlockManager.h"
#include "engine/storage/TagSchemaBlock.h"
#include "engine/storage/TagSchemaBlockManager.h"
#include "engine/values/AsciiText.h"
#include "tests/support/MemoryBlockOwner.h"

namespace {

constexpr size_t kColumns = 256;
// Formats() casts the index to uint16_t for the format ID, so this count must stay at or below
// 65536 for the IDs to stay distinct.
constexpr size_t kFormats = 200;

template <typename Block>
MemoryBlockOwner::Factory BlocksOf() {
    // A null data pointer yields a null block, so the constructor runs just for real memory. The
    // block takes both hashes from its owner, and the unnamed bool is ignored.
    return [](MemoryBlockOwner& owner, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        return data ? std::make_unique<Block>(index, data, owner.Hash1(), owner.Hash2()) : nullptr;
    };
}

std::vector<ColumnRecord> Columns() {
    std::vector<ColumnRecord> columns;
    for (uint32_t n = 1; n <= kColumns; ++n) columns.emplace_back(n, "Column " + std::to_string(n));
    return columns;
}

// The extensions ext0 to ext199 all differ, so a duplicate test finds no match and has to look
// through the whole list.
std::vector<FormatRecord> Formats() {
    std::vector<FormatRecord> formats(kFormats);
    for (size_t i = 0; i < kFormats; ++i) {
        formats[i].formatId = static_cast<uint16_t>(i);
        formats[i].SetExtension("ext" + std::to_string(i));
    }
    return formats;
}

// The manager outlives the timing loop, so from the second iteration on a replace meets the 256
// columns left by the one before. The owner is declared before the manager that points to it and
// is therefore destroyed after it.
void BM_ReplaceAndReadColumns(benchmark::State& state) {
    const std::vector<ColumnRecord> columns = Columns();
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    Vorlet::BlockManagerSpec spec;
    spec.owner = &owner;
    Vorlet::TagSchemaBlockManager m(spec);
    std::vector<ColumnRecord> read;
    for (auto _ : state) {
        m.ReplaceColumnRecords(columns);
        read.clear();
        m.GetColumnRecords(read);
        benchmark::DoNotOptimize(read.data());
    }
    // Doubled because a record is written once and read once: 256 * 2 = 512 records per iteration.
    // sizeof counts the record struct alone, not text it may keep elsewhere. The vector peer uses
    // the same formula, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kColumns * sizeof(ColumnRecord) * 2));
}
BENCHMARK(BM_ReplaceAndReadColumns);

void BM_VectorReplaceAndReadColumns(benchmark::State& state) {
    const std::vector<ColumnRecord> columns = Columns();
    std::vector<ColumnRecord> stored, read;
    for (auto _ : state) {
        stored.clear();
        for (const ColumnRecord& c : columns) stored.push_back(c);
        read.clear();
        for (const ColumnRecord& c : stored) read.push_back(c);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kColumns * sizeof(ColumnRecord) * 2));
}
BENCHMARK(BM_VectorReplaceAndReadColumns);

void BM_AddFormats(benchmark::State& state) {
    const std::vector<FormatRecord> formats = Formats();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh owner and manager per iteration, built off the clock, keep earlier formats from
        // turning later adds into duplicates. Both are destroyed at the end of the iteration with
        // the clock running, the manager first because it is declared last.
        auto owner = std::make_unique<MemoryBlockOwner>(BlocksOf<Vorlet::FormatSchemaBlock>());
        Vorlet::BlockManagerSpec spec;
        spec.owner = owner.get();
        auto m = std::make_unique<Vorlet::FormatSchemaBlockManager>(spec);
        state.ResumeTiming();
        for (const FormatRecord& f : formats) benchmark::DoNotOptimize(m->AddFormat(f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFormats * sizeof(FormatRecord)));
}
BENCHMARK(BM_AddFormats);

void BM_VectorAddFormats(benchmark::State& state) {
    const std::vector<FormatRecord> formats = Formats();
    for (auto _ : state) {
        std::vector<FormatRecord> stored;
        for (const FormatRecord& f : formats) {
            const std::string extension = f.Extension();
            bool duplicate = false;
            // Linear search over what is stored so far. With 200 distinct extensions it never
            // stops early, so an iteration makes 0 + 1 + ... + 199 = 19900 comparisons.
            for (const FormatRecord& s : stored) {
                if (AsciiEqualNoCase(s.Extension(), extension)) {
                    duplicate = true;
                    break;
                }
            }
            if (!duplicate) stored.push_back(f);
        }
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFormats * sizeof(FormatRecord)));
}
BENCHMARK(BM_VectorAddFormats);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The strings must match the registered function names, the block version first and its vector
    // peer second.
    reporter.AddPair("BM_ReplaceAndReadColumns", "BM_VectorReplaceAndReadColumns");
    reporter.AddPair("BM_AddFormats", "BM_VectorAddFormats");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
