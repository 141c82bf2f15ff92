// Column transformations: TransformValues on the workers beside one thread applying the
// same transformation to the same values, and a whole-column transform into a new column
// beside a plain copy of the column into new objects (the same reads and writes without
// the change). Both sides run in the same iteration; setup and clean-up are not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The fixed seed gives the same texts in every run. Each text is letters followed by its index, so
// no two are equal even if their letters are.
std::vector<std::string> Texts(size_t n) {
    std::mt19937_64 rng(11);
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string t;
        // 6 to 25 letters before the index.
        const size_t len = 6 + rng() % 20;
        // Upper and lower case are mixed at random, so nearly every text has something for
        // Uppercase to change.
        for (size_t j = 0; j < len; ++j) t += static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
        out.push_back(t + std::to_string(i));
    }
    return out;
}

TransformationSpec Uppercase() {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::Uppercase);
    return spec;
}

// ---- values in memory: the workers against one thread

void MeasureValues(benchmark::State& state, bool workers) {
    // The million texts are made once and shared by both variants, so they transform the same
    // input.
    static const std::vector<std::string> texts = Texts(1000000);
    // Nothing is stored in this column; it is there to call TransformValues on. Its ID has the
    // STRING type above bit 32 and number 5 below.
    TagColumn column((uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 5, "bench", 0);
    TransformationSpec spec = Uppercase();
    uint64_t changed = 0;
    for (auto _ : state) {
        // The transformation changes values in place, so each iteration needs fresh ones; values
        // already in upper case would leave nothing to do.
        std::vector<Value> values;
        values.reserve(texts.size());
        for (const std::string& t : texts) values.push_back(Value::FromText(t, DataType::STRING));
        std::vector<Value*> view;
        view.reserve(values.size());
        for (Value& v : values) view.push_back(&v);
        // The clock starts after the values and pointers are built, and only this span is reported
        // through SetIterationTime.
        const Clock::time_point t0 = Clock::now();
        if (workers) {
            changed += column.TransformValues(&view, &spec);
        } else {
            // The same work on the calling thread alone, counting changed values as the worker
            // variant does.
            for (Value* v : view) changed += TransformValue(*v, spec) ? 1 : 0;
        }
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    benchmark::DoNotOptimize(changed);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
}

void BM_TransformValues(benchmark::State& state) { MeasureValues(state, true); }
void BM_TransformValuesOneThread(benchmark::State& state) { MeasureValues(state, false); }

// ---- a stored column: transform into a new column against a plain copy

constexpr uint64_t kRows = 200000;

// A file pod in a scratch folder with one filled column, shared by the transform and the copy. The
// constructor stops at the first failure and leaves a message in error; an empty error means the
// fixture is usable, and callers must check it first.
struct ColumnFixture {
    std::string folder;
    std::unique_ptr<Pod> pod;
    std::unique_ptr<TagColumn> column;
    std::string error;

    ColumnFixture() {
        // mkdtemp replaces the six X's in this buffer with a unique suffix, so the string must be
        // writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-transform-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made) {
            error = "no scratch folder";
            return;
        }
        // Set only once the folder exists; the destructor takes an empty name to mean there is
        // nothing to remove.
        folder = made;
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = folder + "/transform.vb";
        d.blockCount = 2000000;
        pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            error = pod->OpenError();
            return;
        }
        column = MakeColumn(ColumnId(9));
        if (!column) {
            error = "the column was not made";
            return;
        }
        // Half as many texts as rows, so every text is carried by two keys: keys 1 and 100001 both
        // take texts[0].
        const std::vector<std::string> texts = Texts(kRows / 2);
        for (uint64_t key = 1; key <= kRows; ++key) {
            Value v = Value::FromText(texts[(key - 1) % texts.size()], DataType::STRING);
            v.AddKey(key);
            column->AddValue(&v, false, false);
        }
        // The fill is flushed as part of the setup, before either benchmark starts its clock.
        column->FlushObjects(false);
    }
    // The order matters: the column uses objects of the pod, and the pod uses a file in the
    // folder, so they go in that sequence.
    ~ColumnFixture() {
        column.reset();
        pod.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    static uint64_t ColumnId(uint32_t number) {
        return (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | number;
    }
    // Makes the two objects a column consists of, its links and its values, under one tag ID. The
    // spec is reused, with only the hash sizes and the subtype changed in between. Returns null if
    // either object is missing; otherwise the column takes over both handles.
    std::unique_ptr<TagColumn> MakeColumn(uint64_t id) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Tag;
        spec.tagId = id;
        spec.hash1 = spec.hash2 = 10;
        spec.subtype = TagSubtypes::DBColumnLinks;
        auto links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod->CreateVorlet(spec));
        spec.hash1 = spec.hash2 = 25;
        spec.subtype = TagSubtypes::DBColumnValues;
        auto values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->CreateVorlet(spec));
        if (!links || !values) return nullptr;
        return std::make_unique<TagColumn>(std::move(links), std::move(values));
    }
    // Deletes a made column's objects from the pod.
    void Drop(std::unique_ptr<TagColumn> made) {
        if (!made) return;
        // The IDs must be read while the column still exists. It is then released before the pod
        // deletes the objects, so no handle of the column outlives them.
        const VorletID links = made->Links()->Id(), values = made->Values()->Id();
        made.reset();
        pod->DeleteVorlet(links, false);
        pod->DeleteVorlet(values, false);
    }
};

ColumnFixture& Column() {
    // Built on first use, so a run filtered to the in-memory benchmarks never creates the pod;
    // destroyed at program exit.
    static ColumnFixture fixture;
    return fixture;
}

void BM_TransformColumn(benchmark::State& state) {
    ColumnFixture& f = Column();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    TransformationSpec spec = Uppercase();
    for (auto _ : state) {
        int changed = 0;
        const Clock::time_point t0 = Clock::now();
        // The source column is left in place and the result comes back as new columns, so every
        // iteration can start from the same data.
        std::vector<std::unique_ptr<TagColumn>> made = f.column->Transform(f.pod.get(), nullptr, &spec, &changed,
                                                                           nullptr);
        // The time is taken before the result is checked and dropped, so neither is counted.
        state.SetIterationTime(Seconds(t0, Clock::now()));
        if (made.size() != 1) {
            state.SkipWithError("the transform made no column");
            return;
        }
        // Deleting the result each time keeps the copies from piling up in the pod over the
        // iterations.
        f.Drop(std::move(made[0]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows));
}

void BM_CopyColumn(benchmark::State& state) {
    ColumnFixture& f = Column();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        // Creating the target column is timed because the transform has to create one too. Number
        // 10 keeps it apart from the source column, number 9.
        std::unique_ptr<TagColumn> copy = f.MakeColumn(ColumnFixture::ColumnId(10));
        if (copy) {
            f.column->CopyValuesTo(copy.get());
            // The flush is inside the timed span, so the copy's figure includes writing out its
            // objects.
            copy->FlushObjects(false);
        }
        state.SetIterationTime(Seconds(t0, Clock::now()));
        if (!copy) {
            state.SkipWithError("the copy was not made");
            return;
        }
        f.Drop(std::move(copy));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows));
}

// With manual time, the library reports and picks its iteration count from the SetIterationTime
// values, so every completed iteration must set one.
BENCHMARK(BM_TransformValues)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TransformValuesOneThread)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TransformColumn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CopyColumn)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The first ratio shows the gain from the workers, the second the cost of transforming over
    // merely copying.
    reporter.AddPair("BM_TransformValues", "BM_TransformValuesOneThread");
    reporter.AddPair("BM_TransformColumn", "BM_CopyColumn");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
