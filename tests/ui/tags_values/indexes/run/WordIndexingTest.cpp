// The word scanner over reads of content, and whole indexing runs over a memory pod.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FixtureTables.h"
#include "engine/objects/MapperVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"
#include "support/TempFolder.h"
#include "ui/tags_values/indexes/IndexRun.h"
#include "ui/tags_values/indexes/VorletIndex.h"
#include "ui/tags_values/indexes/WordScanner.h"

namespace WordIndexingTestFile {
namespace {

using Hits = std::vector<std::pair<std::string, uint64_t>>;

// One row of the scanner table: the content, how it is cut into reads, the limits and the words
// expected with their offsets. An empty reads list hands the whole content over in a single last
// read. The limits are inclusive, as LimitsExactly shows.
struct ScanCase {
    const char* name;
    std::string content;
    std::vector<size_t> reads;  // lengths of the reads before the last; the last takes the rest
    uint64_t base;
    uint16_t minLength;
    uint16_t maxLength;
    Hits expected;
};

// Feeds the content to one scanner read by read and returns the words in the order they were
// reported. With "xx abcdefgh" and reads {5, 3}, the scanner gets "xx ab", "cde" and then the
// remaining "fgh", at base + 0, base + 5 and base + 8. The lengths in reads must not add up to
// more than the content, or the last length would wrap around.
Hits ScanAll(const ScanCase& c) {
    Hits hits;
    WordScanner scanner(c.minLength, c.maxLength,
                        [&](const std::string& word, uint64_t offset) { hits.emplace_back(word, offset); });
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.content.data());
    size_t at = 0;
    for (size_t length : c.reads) {
        // The last argument says that more content follows, so a word touching the end of this
        // read is held back until the next one. The offset passed is that of the read's first
        // byte, counted from base.
        scanner.Scan(bytes + at, length, c.base + at, true);
        at += length;
    }
    // Passing false closes the content, so a word that reaches the last byte is reported here
    // without a call to EndPending. This read may be empty when the reads already cover
    // everything.
    scanner.Scan(bytes + at, c.content.size() - at, c.base + at, false);
    return hits;
}

// This comes to 4505600000, above the 4294967296 that 32 bits can hold, so an offset cut to 32
// bits anywhere in the scanner would show up as a wrong hit.
constexpr uint64_t kHighBase = uint64_t{1100000} * 4096;

// Offsets count bytes, not characters: the two-byte letter in Utf8SplitsWord sits at 2 and 3, so
// "ve" starts at 4. In TooLongAcrossReads "abcdef" arrives as "abc" and "def", each within the
// limit of 4, yet neither may be reported because the whole word has six letters.
// ControlBytesAndNul passes an explicit length of 7, since the NUL would otherwise end the string,
// and splits its literal so that "d" is not read as part of the hex escape.
const ScanCase kScanCases[] = {
    {"PunctuationAndDigits", "Hello, world 42", {}, 0, 1, 200, {{"Hello", 0}, {"world", 7}, {"42", 13}}},
    {"DefaultLimits", "Hello, world 42", {}, 0, 5, 200, {{"Hello", 0}, {"world", 7}}},
    {"Apostrophe", "don't", {}, 0, 1, 200, {{"don", 0}, {"t", 4}}},
    {"Utf8SplitsWord", "na\xC3\xAFve", {}, 0, 1, 200, {{"na", 0}, {"ve", 4}}},
    {"CaseKept", "The the", {}, 0, 1, 200, {{"The", 0}, {"the", 4}}},
    {"LimitsExactly", "ab abc abcde abcdef", {}, 0, 3, 5, {{"abc", 3}, {"abcde", 7}}},
    {"WordAcrossReads", "foo barbaz qux", {7}, 0, 1, 200, {{"foo", 0}, {"barbaz", 4}, {"qux", 11}}},
    {"WordAcrossThreeReads", "xx abcdefgh", {5, 3}, 0, 1, 200, {{"xx", 0}, {"abcdefgh", 3}}},
    {"WordEndingOnReadEnd", "foo bar baz", {7}, 0, 1, 200, {{"foo", 0}, {"bar", 4}, {"baz", 8}}},
    {"TooLongAcrossReads", "abcdef gh", {3}, 0, 1, 4, {{"gh", 7}}},
    {"ControlBytesAndNul", std::string("a\0b\tc\x7f" "d", 7), {}, 0, 1, 200, {{"a", 0}, {"b", 2}, {"c", 4}, {"d", 6}}},
    {"OffsetsAbove32Bits", "  alpha beta", {6}, kHighBase, 1, 200, {{"alpha", kHighBase + 2}, {"beta", kHighBase + 8}}},
    {"NothingButSeparators", " ,.;\xC3\xA9 ", {3}, 0, 1, 200, {}},
};

class WordScannerTest : public ::testing::TestWithParam<ScanCase> {};

// Comparing whole vectors checks the order of the reports as well as the words and offsets, and
// also fails on a word reported twice.
TEST_P(WordScannerTest, WordsAndOffsets) { EXPECT_EQ(ScanAll(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, WordScannerTest, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A plain test beside the parameterised ones, which are registered under the prefix "Cases/". It
// needs calls that ScanAll does not make.
TEST(WordScannerTest, DroppedPendingWordIsNotReported) {
    Hits hits;
    WordScanner scanner(1, 200, [&](const std::string& word, uint64_t offset) { hits.emplace_back(word, offset); });
    const std::string text = "one two";
    // The text ends in "two" with more content announced, so "two" stays pending while "one" has
    // already been reported at the space.
    scanner.Scan(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, true);
    scanner.DropPending();
    // Would report a word that was still pending. After DropPending there is none, so the hits
    // stay at "one".
    scanner.EndPending();
    EXPECT_EQ(hits, (Hits{{"one", 0}}));
}

// ---- whole runs

struct Document {
    VorletID id = 0;
    std::string text;
};

// A private File object holding bytes, its last block padded with padding.
VorletID MakeFile(Pod& pod, uint16_t subtype, const std::string& bytes, char padding = 0) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::File;
    spec.subtype = subtype;
    auto v = std::make_unique<Vorlet::FileVorlet>(spec);
    // An id of 0 stands for failure here and at the later return. The object is added before it is
    // opened, as it has to belong to the pod before blocks are written to it.
    if (!pod.AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return 0;
    // Rounds up to whole blocks: 0 bytes take none, 11 bytes take one, 4096 still one and 4097
    // two.
    const uint32_t blocks = static_cast<uint32_t>((bytes.size() + 4095) / 4096);
    std::string padded = bytes;
    padded.resize(size_t{blocks} * 4096, padding);
    // Whole blocks are written, then the size is set to the unpadded length, which leaves the
    // padding on disk but outside the file's bytes. An empty file skips the write and just gets
    // its size set.
    if ((blocks && v->WriteBlocks(0, blocks, padded.data()) != blocks) || !v->SetSizeInBytes(bytes.size())) return 0;
    return v->Id();
}

// Answers a default record when the pod returns none for the id, so a bad id does not stop the
// caller here.
VorletRecord RecordOf(Pod& pod, VorletID id) {
    std::vector<VorletRecord> records;
    pod.GetVorletRecords({id}, records);
    return records.empty() ? VorletRecord{} : records.front();
}

// The stored words with their positions, read back from the index's objects.
std::map<std::string, std::vector<uint64_t>> StoredWords(Pod& pod, VorletID listId) {
    std::map<std::string, std::vector<uint64_t>> out;
    auto list = pod.GetVorlet(listId);
    if (!list) return out;
    std::vector<VorletID> values, links;
    list->GetMembers(values, VorletTypes::Tag, TagSubtypes::IndexValues);
    list->GetMembers(links, VorletTypes::Tag, TagSubtypes::IndexLinks);
    // An index is expected to have exactly one values object and one links object. Otherwise the
    // map stays empty, and the callers' checks on words or counts fail instead of reading the
    // wrong object.
    if (values.size() != 1 || links.size() != 1) return out;
    TagColumn column(Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod.GetVorlet(links[0])),
                     Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod.GetVorlet(values[0])));
    std::vector<std::unique_ptr<Value>> words;
    Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod.GetVorlet(values[0]))->GetValues(words, nullptr);
    for (auto& word : words) {
        // Fills the word's keys through the column. GetValues supplies the words, and their
        // positions are looked up here one word at a time.
        column.GetKeysOfValue(word.get(), {}, 0xFFFFFFFF);
        auto& keys = out[word->Text()];
        keys = word->Keys();
        // Worker threads store positions in no fixed order, so they are sorted to let two indexes
        // be compared with a plain equality.
        std::sort(keys.begin(), keys.end());
    }
    return out;
}

// Gives each test its own memory pod. The indexes and runs take it as a raw pointer, so the pod
// has to outlive them; the tests hold them in locals that end before the fixture does.
class IndexRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        pod = FixtureTables::MemoryPod();
        ASSERT_TRUE(pod);
    }
    // The worker count is set outside the fixture object, so it is put back here to keep one
    // test's setting from reaching the next.
    void TearDown() override { OverrideWorkerThreadCountForTests(0); }

    // Keeps the order of the ids, one row for each, as the records are fetched singly rather than
    // in one request.
    std::vector<VorletRecord> Rows(const std::vector<VorletID>& ids) {
        std::vector<VorletRecord> rows;
        for (VorletID id : ids) rows.push_back(RecordOf(*pod, id));
        return rows;
    }
    void BatchedRunEqualsWordByWordAdds(size_t batchWords);

    std::unique_ptr<Pod> pod;
};

// Three workers share 30 documents while keys are handed out in blocks of 4, so at least eight
// blocks are needed (7 x 4 covers just 28). Two documents given the same key would leave fewer
// than 30 distinct keys under "shared".
TEST_F(IndexRunTest, NarrowKeyBlocksGiveEveryDocumentItsOwnKey) {
    OverrideWorkerThreadCountForTests(3);
    std::vector<VorletID> ids;
    for (int i = 0; i < 30; ++i) ids.push_back(MakeFile(*pod, FileSubtypes::Text, "doc" + std::to_string(i) + " shared"));
    VorletID listId = 0, mapperId = 0;
    int64_t stored = 0;
    {
        // Declared before the run that points to it, so it is destroyed after the run. The
        // enclosing scope ends both before the stored objects are read back, so the checks see
        // what reached the pod.
        VorletIndex index(pod.get(), "words", 1);
        ASSERT_TRUE(index.Created());
        listId = index.ListId();
        mapperId = index.MapperId();
        IndexRun run(pod.get(), Rows(ids), &index, nullptr, 1, 200, {});
        run.SetKeyBlockWidth(4);
        run.Run();
        EXPECT_FALSE(run.KeysExhausted());
        stored = run.WordsStored();
    }
    // Two words in each of 30 documents: its own "docN" and "shared".
    EXPECT_EQ(stored, 60);
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod->GetVorlet(mapperId));
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->MappingCount(), 30u);
    EXPECT_EQ(mapper->GetName(), "words");
    const auto words = StoredWords(*pod, listId);
    ASSERT_EQ(words.count("shared"), 1u);
    std::set<uint32_t> keys;
    for (uint64_t position : words.at("shared")) keys.insert(FileKeyOf(position));
    ASSERT_EQ(keys.size(), 30u);
    // Ties each key to the right document: "docN" occurs once, at offset 0 of document N, so the
    // key in its position must map back to ids[N]. The key field of the mapping found holds the
    // document's id.
    for (int i = 0; i < 30; ++i) {
        const auto& own = words.at("doc" + std::to_string(i));
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(WordOffsetOf(own[0]), 0u);
        EXPECT_EQ(mapper->FindMapping(FileKeyOf(own[0])).key, ids[i]) << i;
    }
}

// With a single worker the point of cancellation is exact. Ten documents are offered, and the run
// must stop after the fourth with nothing stored from the others.
TEST_F(IndexRunTest, CancelKeepsFinishedDocumentsAndHonestCount) {
    OverrideWorkerThreadCountForTests(1);
    std::vector<VorletID> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(MakeFile(*pod, FileSubtypes::Document, "alpha bravo charlie"));
    std::atomic<int> asked{0};
    VorletID listId = 0, mapperId = 0;
    int64_t stored = 0;
    {
        VorletIndex index(pod.get(), "cancelled", 1);
        listId = index.ListId();
        mapperId = index.MapperId();
        IndexRun::Reports reports;
        // Answers false four times and true from the fifth call on. Expecting four mapped
        // documents therefore relies on the run asking once per document; asking more often would
        // finish fewer.
        reports.cancelled = [&] { return ++asked > 4; };
        IndexRun run(pod.get(), Rows(ids), &index, nullptr, 1, 200, reports);
        run.Run();
        stored = run.WordsStored();
    }
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod->GetVorlet(mapperId));
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->MappingCount(), 4u);
    // Four finished documents of three words each. The loop below counts the stored positions
    // independently, so the reported count cannot include words that were scanned but never
    // stored.
    EXPECT_EQ(stored, 12);
    size_t positions = 0;
    for (const auto& word : StoredWords(*pod, listId)) positions += word.second.size();
    EXPECT_EQ(static_cast<int64_t>(positions), stored);
}

// The text has four words, and "apple" is two of them. The run must report 2, so occurrences
// turned away by the filter do not add to the count.
TEST_F(IndexRunTest, RefusedWordsAreNotCounted) {
    OverrideWorkerThreadCountForTests(2);
    const VorletID id = MakeFile(*pod, FileSubtypes::Text, "apple pear plum apple");
    ValuesFilter filter;
    filter.AddValue(Value::FromText("apple", DataType::STRING, CompareOp::EqualsCaseSensitive));
    VorletIndex index(pod.get(), "fruit", 1);
    IndexRun run(pod.get(), Rows({id}), &index, &filter, 1, 200, {});
    run.Run();
    EXPECT_EQ(run.WordsStored(), 2);
}

TEST_F(IndexRunTest, UnusedBytesAndOtherKindsAreNotScanned) {
    OverrideWorkerThreadCountForTests(2);
    // The file's 8 bytes are followed by 4088 letters z in the same block. A scan running past the
    // file's size would join them to "end", making a word of 4091 letters that exceeds the limit
    // of 200, and "end" would be missing below.
    const VorletID text = MakeFile(*pod, FileSubtypes::Text, "tail end", 'z');
    // Readable words in a file of another subtype: if the run scanned it, the count would be 4
    // instead of 2.
    const VorletID image = MakeFile(*pod, FileSubtypes::Image, "picture words");
    std::mutex progressMutex;
    std::vector<int64_t> progress;
    VorletID listId = 0;
    int64_t blocksRead = 0;
    {
        VorletIndex index(pod.get(), "kinds", 1);
        listId = index.ListId();
        IndexRun::Reports reports;
        // Reported from both workers at once.
        reports.progress = [&](int64_t blocks) {
            std::lock_guard<std::mutex> guard(progressMutex);
            progress.push_back(blocks);
        };
        IndexRun run(pod.get(), Rows({text, image}), &index, nullptr, 1, 200, reports);
        run.Run();
        blocksRead = run.BlocksRead();
        EXPECT_EQ(run.WordsStored(), 2);
    }
    const auto words = StoredWords(*pod, listId);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words.count("tail"), 1u);
    EXPECT_EQ(WordOffsetOf(words.at("end").at(0)), 5u);
    // Each file takes one block, so the total includes the image's block although none of its
    // words are stored.
    EXPECT_EQ(blocksRead, 2);
    EXPECT_FALSE(progress.empty());
}

TEST_F(IndexRunTest, WordAcrossTheReadWindowIsStoredOnce) {
    OverrideWorkerThreadCountForTests(1);
    // The spaces stop three bytes short of a read window, so "abc" falls in the first window and
    // "def" in the next.
    std::string content(size_t{IndexRun::kReadBlocks} * 4096 - 3, ' ');
    content += "abcdef wrap";
    const VorletID id = MakeFile(*pod, FileSubtypes::Text, content);
    VorletID listId = 0;
    {
        VorletIndex index(pod.get(), "window", 1);
        listId = index.ListId();
        IndexRun run(pod.get(), Rows({id}), &index, nullptr, 1, 200, {});
        run.Run();
        // The two words are "abcdef" and "wrap". Cutting at the window would give "abc", "def" and
        // "wrap", a count of 3.
        EXPECT_EQ(run.WordsStored(), 2);
    }
    const auto words = StoredWords(*pod, listId);
    ASSERT_EQ(words.count("abcdef"), 1u);
    EXPECT_EQ(WordOffsetOf(words.at("abcdef").at(0)), uint64_t{IndexRun::kReadBlocks} * 4096 - 3);
}

// Words separated by single spaces from a small vocabulary; documents differ in length so
// that the workers finish them out of order. Answers the text and its word count.
std::pair<std::string, int64_t> GeneratedText(uint32_t seed, int words) {
    static const char* const kVocabulary[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                              "hotel", "india", "juliet", "kilo", "lima", "mike", "november"};
    std::string text;
    // The same seed gives the same text, as the arithmetic wraps at 32 bits by definition. Seed 0
    // starts at 1, and the first step gives 1015568748: its upper half, 15496, modulo 14 picks
    // "mike", and the remainder modulo 97 is 88, so the text begins with "mike88".
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < words; ++i) {
        state = state * 1664525u + 1013904223u;
        if (i) text += ' ';
        text += kVocabulary[(state >> 16) % (sizeof(kVocabulary) / sizeof(kVocabulary[0]))];
        // The number is joined to the word without a space, so the scanner sees one word and the
        // count returned stays equal to words. It also means that a bare vocabulary word such as
        // "alpha" is never generated.
        text += std::to_string(state % 97);
    }
    return {text, words};
}

// Cancelled part-way on a pod on file that a second thread flushes every 100 ms: each
// mapped document has all its words stored (and no other document any), the count equals
// the positions stored, and all of it is read back after the pod is opened again.
TEST(IndexRunOnFileTest, CancelWhileThePodFlushes) {
    // This test has no fixture to restore the worker count, so it does that itself once the run is
    // over.
    OverrideWorkerThreadCountForTests(3);
    TempFolder folder;
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = folder.File("index.pod");
    description.blockCount = 200000;
    constexpr int kDocuments = 48;
    std::map<VorletID, int64_t> wordsOf;
    VorletID listId = 0, mapperId = 0;
    int64_t stored = 0;
    uint64_t flushes = 0;
    {
        Pod pod(description, 0, 0, 1, nullptr, nullptr);
        ASSERT_TRUE(pod.Open()) << pod.OpenError();
        std::vector<VorletID> ids;
        for (int i = 0; i < kDocuments; ++i) {
            // Lengths cycle through 1500, 2200, 2900, 3600 and 4300 words. The count is kept under
            // the document's id, to be compared after reopening with the positions found for it.
            const auto [text, words] = GeneratedText(static_cast<uint32_t>(i), 1500 + 700 * (i % 5));
            ids.push_back(MakeFile(pod, FileSubtypes::Text, text));
            ASSERT_NE(ids.back(), 0u);
            wordsOf[ids.back()] = words;
        }
        std::vector<VorletRecord> rows;
        for (VorletID id : ids) rows.push_back(RecordOf(pod, id));

        std::atomic<bool> done{false};
        // Flushes during the run, while the workers are adding words. The flush counter is a plain
        // integer because this thread alone changes it and it is read after the join.
        std::thread flusher([&] {
            while (!done.load()) {
                pod.Flush(true);
                ++flushes;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::atomic<int> asked{0};
        {
            VorletIndex index(&pod, "flushed", 1);
            ASSERT_TRUE(index.Created());
            listId = index.ListId();
            mapperId = index.MapperId();
            IndexRun::Reports reports;
            // Atomic because three workers may ask at once. The first 24 calls answer false,
            // whichever worker makes them, so 24 documents are finished although which ones they
            // are can vary.
            reports.cancelled = [&] { return ++asked > kDocuments / 2; };
            IndexRun run(&pod, rows, &index, nullptr, 1, 200, reports);
            run.Run();
            stored = run.WordsStored();
        }
        done.store(true);
        // The flusher uses the pod by reference, so it has to end before the pod goes out of
        // scope. The flush after it comes once the index and run are gone and picks up what they
        // wrote last.
        flusher.join();
        pod.Flush(false);
        EXPECT_TRUE(pod.LastFailure().IsOk()) << pod.LastFailure().Message();
    }
    OverrideWorkerThreadCountForTests(0);
    // Keeps the test from passing without any flush having taken place.
    EXPECT_GE(flushes, 1u);

    // A second pod over the same description, made after the first was destroyed, so what follows
    // is read from the file and not from the first pod's memory.
    Pod pod(description, 0, 0, 1, nullptr, nullptr);
    ASSERT_TRUE(pod.Open()) << pod.OpenError();
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod.GetVorlet(mapperId));
    ASSERT_TRUE(mapper);
    const uint64_t finished = mapper->MappingCount();
    EXPECT_EQ(finished, static_cast<uint64_t>(kDocuments / 2));
    // Counts positions per document key across all words. As many keys as mappings, each with its
    // document's full word count, means that no document is stored in part and that none without a
    // mapping left words behind.
    std::map<uint32_t, int64_t> positionsOfKey;
    int64_t positions = 0;
    for (const auto& word : StoredWords(pod, listId)) {
        for (uint64_t position : word.second) ++positionsOfKey[FileKeyOf(position)];
        positions += static_cast<int64_t>(word.second.size());
    }
    EXPECT_EQ(positions, stored);
    EXPECT_EQ(positionsOfKey.size(), finished);
    std::set<VorletID> documents;
    for (const auto& [key, count] : positionsOfKey) {
        const VorletID document = mapper->FindMapping(key).key;
        ASSERT_EQ(wordsOf.count(document), 1u) << key;
        EXPECT_EQ(count, wordsOf.at(document)) << document;
        documents.insert(document);
    }
    // Two keys mapped to the same document would make this set smaller than the number of
    // mappings.
    EXPECT_EQ(documents.size(), finished);
}

// Words go into the index in batches (grouped adds, a word's repeats sharing one value);
// the index must equal one made word by word and what the scanner finds in each document:
// the same words, the same positions under each document's key, reference counts equal to
// the positions, the same counts. Batches of a whole document each, and batches of a few
// words, many per document, handed to second-stage threads beside the scan.
TEST_F(IndexRunTest, BatchedRunEqualsWordByWordAdds) {
    for (const size_t batchWords : {IndexRun::kBatchWords, size_t{7}}) {
        SCOPED_TRACE(batchWords);
        BatchedRunEqualsWordByWordAdds(batchWords);
        // A failed ASSERT in the helper returns from the helper alone, so the loop has to check
        // for it before going on to the next batch size.
        if (HasFatalFailure()) return;
    }
}

void IndexRunTest::BatchedRunEqualsWordByWordAdds(size_t batchWords) {
    OverrideWorkerThreadCountForTests(3);
    // Replaces the pod from SetUp, so the second batch size does not find the index and files of
    // the first.
    pod = FixtureTables::MemoryPod();
    ASSERT_TRUE(pod);
    std::vector<VorletID> ids;
    std::map<VorletID, std::string> textOf;
    for (int i = 0; i < 12; ++i) {
        // Words shared between documents, repeated within them, and of each letter case.
        std::string text = "doc" + std::to_string(i) + " " + GeneratedText(static_cast<uint32_t>(i), 300 + 150 * (i % 4)).first;
        // Generated words carry a number, so the bare forms come from this line alone: "alpha" in
        // 12 documents, "Alpha" and "ALPHA" in 6 each. Merging letter cases would show as wrong
        // counts.
        text += i % 2 ? " Alpha ALPHA alpha" : " alpha";
        ids.push_back(MakeFile(*pod, FileSubtypes::Text, text));
        textOf[ids.back()] = text;
    }
    VorletID listId = 0, mapperId = 0;
    int64_t stored = 0;
    {
        VorletIndex index(pod.get(), "batched", 1);
        ASSERT_TRUE(index.Created());
        listId = index.ListId();
        mapperId = index.MapperId();
        IndexRun run(pod.get(), Rows(ids), &index, nullptr, 1, 200, {});
        run.SetBatchWords(batchWords);
        run.Run();
        stored = run.WordsStored();
    }
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod->GetVorlet(mapperId));
    ASSERT_TRUE(mapper);
    const auto batched = StoredWords(*pod, listId);
    // Each document's key, from its own first word, checked against the mapper.
    std::map<VorletID, uint64_t> keyOf;
    // Keys depend on which worker takes which document, so they cannot be predicted. The "docN"
    // marker, present once in each text, reveals the key that the expected positions are then
    // built with.
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto marker = batched.find("doc" + std::to_string(i));
        ASSERT_NE(marker, batched.end()) << i;
        ASSERT_EQ(marker->second.size(), 1u);
        keyOf[ids[i]] = FileKeyOf(marker->second[0]);
        EXPECT_EQ(mapper->FindMapping(FileKeyOf(marker->second[0])).key, ids[i]) << i;
    }
    std::map<std::string, std::vector<uint64_t>> expected;
    int64_t expectedCount = 0;
    for (const auto& [id, text] : textOf) {
        WordScanner scanner(1, 200, [&, key = keyOf[id]](const std::string& word, uint64_t offset) {
            // Builds a position as the index stores it, with the document's key above the word's
            // offset. The key is held in 64 bits so that the shift does not lose its upper bits.
            expected[word].push_back(key << kWordOffsetBits | offset);
            ++expectedCount;
        });
        scanner.Scan(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, false);
        scanner.EndPending();
    }
    // Documents are visited by id, not by key, so a word's positions may be out of order until
    // sorted as StoredWords sorts them.
    for (auto& [word, positions] : expected) std::sort(positions.begin(), positions.end());
    EXPECT_EQ(stored, expectedCount);
    EXPECT_EQ(batched, expected);

    // The same words added one by one, in another order.
    VorletID singleId = 0;
    {
        VorletIndex index(pod.get(), "single", 1);
        ASSERT_TRUE(index.Created());
        singleId = index.ListId();
        // Goes through the words from last to first and adds each position as a value of its own,
        // so repeated words must be joined by the index itself and not by batching.
        for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
            for (uint64_t position : it->second) {
                Value word = Value::FromText(it->first, DataType::STRING, CompareOp::EqualsCaseSensitive);
                word.AddKey(position);
                ASSERT_TRUE(index.AddValue(&word)) << it->first;
            }
        }
    }
    EXPECT_EQ(StoredWords(*pod, singleId), batched);
    // Stored counts: each word's references, the values and links objects' item counts.
    auto countsOf = [&](VorletID list) {
        std::map<std::string, uint32_t> counts;
        auto index = pod->GetVorlet(list);
        std::vector<VorletID> values, links;
        index->GetMembers(values, VorletTypes::Tag, TagSubtypes::IndexValues);
        index->GetMembers(links, VorletTypes::Tag, TagSubtypes::IndexLinks);
        auto valuesObject = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->GetVorlet(values.at(0)));
        auto linksObject = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod->GetVorlet(links.at(0)));
        std::vector<std::unique_ptr<Value>> words;
        valuesObject->GetValues(words, nullptr);
        for (auto& word : words) counts[word->Text()] = word->RefCount();
        // The leading control byte keeps the two totals apart from the words, which in these texts
        // are made of letters and digits.
        counts["\1values"] = valuesObject->ValueCount();
        counts["\1links"] = linksObject->LinkCount();
        return counts;
    };
    const auto counts = countsOf(listId);
    EXPECT_EQ(counts, countsOf(singleId));
    // One link per position and one value per distinct word. The bare "alpha", for instance, is a
    // single value with 12 references and 12 links.
    EXPECT_EQ(counts.at("\1links"), static_cast<uint32_t>(expectedCount));
    EXPECT_EQ(counts.at("\1values"), expected.size());
    for (const auto& [word, positions] : expected) EXPECT_EQ(counts.at(word), positions.size()) << word;
}

// A null pod must not stop the index from being constructed. Created answers false, and both kinds
// of add are refused by their return value.
TEST(VorletIndexTest, WithoutPodNothingIsMade) {
    VorletIndex index(nullptr, "none", 1);
    EXPECT_FALSE(index.Created());
    Value word = Value::FromText("x", DataType::STRING);
    EXPECT_FALSE(index.AddValue(&word));
    EXPECT_FALSE(index.AddMapping(Vorlet::MappingRecord{1, 2, 0, 3}));
}

// Checks both sides of each step: 1000, 10000 and 100000 still belong to the lower class, and one
// more moves to the next, giving 1, 3, 5 and 10.
TEST(VorletIndexTest, SizeClasses) {
    const std::pair<size_t, uint8_t> cases[] = {{1, 1},     {1000, 1},   {1001, 3},   {10000, 3},
                                                {10001, 5}, {100000, 5}, {100001, 10}};
    for (const auto& c : cases) EXPECT_EQ(IndexSizeClass(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace WordIndexingTestFile
