/*
 * Writes a table as CSV in two parallel phases: first each export column is turned into ready-made
 * field texts, one per distinct value or joined group, then workers string the fields of row
 * ranges together and hand them to the writer as numbered chunks. The phases meet in the column
 * field objects, which are filled by one worker each and only read once all columns are done. The
 * key-to-row table is shared read-only by the column workers and freed before rows are built.
 */
#include "engine/database/CsvColumnExport.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/DateTimeFormatter.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

const char kStandardDateFormat[] = "yyyy-MM-ddThh:mm:ss";

struct ChainLink {
    uint64_t key;
    uint64_t locator;
    uint32_t block;  // place of its block in the walk
};

// Every link of the manager in the order the per-key reads meet a key's links: chains by
// row, then by place, each block in its own order (a key's links stand in one column of
// chains, and slots run row by row).
void LinksInChainOrder(Vorlet::LinksBlockManager* links, std::vector<ChainLink>* out) {
    uint32_t block = 0;
    for (uint32_t slot = 0; slot < links->ChainSlotCount(); ++slot) {
        // The slot's mutex is held while its whole chain is walked, and only one slot is locked at
        // a time.
        std::lock_guard<std::mutex> guard(links->ChainMutex(slot));
        for (Vorlet::StructuredBlock* b : links->Chain(slot)) {
            // Numbers run on across slots, so two links have the same number only if they came
            // from the same block.
            ++block;
            static_cast<Vorlet::LinksBlock*>(b)->VisitLinks(
                [&](uint64_t key, uint64_t locator) { out->push_back(ChainLink{key, locator, block}); });
        }
    }
}

bool NeedsQuotes(const std::string& text, char separator) {
    for (char c : text) {
        if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// A value's export text as the row readers make it: DATETIME as a STRING in the date
// format (so a null one is an empty text, not a missing value); null: no text at all.
struct ValueText {
    std::string text;
    // Tells a null from an empty text when values are joined: an empty but present text still
    // counts, so "" and "x" give "|x", while a null and "x" give "x".
    bool present = false;
};

ValueText TextOf(const Value& value, DateTimeFormatter* dates) {
    ValueText out;
    if (value.Type() == DataType::DATETIME) {
        std::string text = value.IsNull() ? std::string() : dates->Text(value.ToInt64());
        // As a STRING value would keep it.
        if (text.size() > Value::kMaxTextBytes) text = Value::FromText(text, DataType::STRING).Text();
        out.text = std::move(text);
        out.present = true;
        return out;
    }
    if (value.IsNull()) return out;
    out.text = ExportValueText(value);
    out.present = true;
    return out;
}

}  // namespace

// Appends one field to the shared text and returns its index. ends_ starts as two zeros, so the
// first call makes it three long and returns 1, the field between ends_[1] and ends_[2]. Quotes
// are doubled inside a quoted field: a"b is stored as "a""b".
uint32_t CsvColumnFields::AddField(const std::string& raw, char separator) {
    if (!NeedsQuotes(raw, separator)) {
        text_ += raw;
    } else {
        text_.push_back('"');
        for (char c : raw) {
            if (c == '"') text_.push_back('"');
            text_.push_back(c);
        }
        text_.push_back('"');
    }
    ends_.push_back(text_.size());
    return static_cast<uint32_t>(ends_.size() - 2);
}

void CsvColumnFields::Read(TagColumn* column, const std::vector<KeyRow>& byKey, uint32_t rows,
                           const std::string& dateFormat, char separator) {
    fieldOf_.clear();
    text_.clear();
    ends_.assign(2, 0);  // field 0: empty
    // Leaving here keeps fieldOf_ empty, unlike a readable column without links, which gets an
    // entry of 0 for every row.
    if (!column || !column->Links() || !column->Links()->Usable() || !column->Values() ||
        !column->Values()->Usable())
        return;
    Vorlet::LinksBlockManager* linksManager = column->Links()->Links();
    Vorlet::ValuesBlockManager* valuesManager = column->Values()->Values();
    if (!linksManager || !valuesManager) return;
    fieldOf_.assign(rows, 0);

    std::vector<ChainLink> links;
    links.reserve(column->Links()->LinkCount());
    LinksInChainOrder(linksManager, &links);
    // The sort must be stable: links of one key stay in walk order, which decides both the first
    // block kept below and the order in which joined values appear.
    std::stable_sort(links.begin(), links.end(), [](const ChainLink& a, const ChainLink& b) { return a.key < b.key; });
    // A single-valued column answers a key with the links of the first block holding it.
    if (!column->IsMultiValued()) {
        size_t kept = 0;
        for (size_t i = 0; i < links.size(); ++i) {
            // The first link of a key is always kept, so links[kept - 1] belongs to the same key
            // when blocks are compared. Links of key 7 in blocks 2, 2 and 5 keep the first two.
            // Compacting in place is sound because kept never passes i, so links[i - 1] still
            // holds its own key.
            if (i == 0 || links[i].key != links[i - 1].key || links[i].block == links[kept - 1].block)
                links[kept++] = links[i];
        }
        links.resize(kept);
    }

    // Each value used, decoded and printed once, in locator order.
    std::vector<uint64_t> locators;
    locators.reserve(links.size());
    for (const ChainLink& l : links) locators.push_back(l.locator);
    std::sort(locators.begin(), locators.end());
    // The sorted, unique list doubles as an index: texts and singleField use the same positions,
    // and the binary searches below rely on each link's locator being present. It is built after
    // the block filter, so values of dropped links are not decoded.
    locators.erase(std::unique(locators.begin(), locators.end()), locators.end());
    std::string format = column->HasDateTimeFormat() ? column->DateTimeFormat() : dateFormat;
    DateTimeFormatter dates(format.empty() ? kStandardDateFormat : format);
    std::vector<ValueText> texts(locators.size());
    std::vector<uint32_t> singleField(locators.size(), 0);
    for (size_t i = 0; i < locators.size(); ++i) {
        std::unique_ptr<Value> v = valuesManager->ValueByLocator(locators[i]);
        if (!v) continue;
        texts[i] = TextOf(*v, &dates);
        // Rows holding just this value share the one stored field. texts keeps the unquoted form,
        // because a joined field is quoted once as a whole: a,b and c become "a,b|c".
        if (texts[i].present && !texts[i].text.empty()) singleField[i] = AddField(texts[i].text, separator);
    }
    auto textOf = [&](uint64_t locator) -> const ValueText& {
        return texts[static_cast<size_t>(std::lower_bound(locators.begin(), locators.end(), locator) -
                                         locators.begin())];
    };

    // Links and rows, both by key.
    const std::string multiSeparator = separator == ',' ? "|" : ",";
    std::string joined;
    size_t r = 0;
    // A merge of two lists in ascending key order, so r only moves forward. Links whose key is not
    // exported are passed over, and rows without links keep field 0.
    for (size_t i = 0; i < links.size();) {
        size_t end = i + 1;
        while (end < links.size() && links[end].key == links[i].key) ++end;
        const uint64_t key = links[i].key;
        while (r < byKey.size() && byKey[r].key < key) ++r;
        if (r < byKey.size() && byKey[r].key == key) {
            uint32_t field = 0;
            if (end - i == 1) {
                field = singleField[static_cast<size_t>(
                    std::lower_bound(locators.begin(), locators.end(), links[i].locator) - locators.begin())];
            } else {
                joined.clear();
                bool filled = false;
                for (size_t j = i; j < end; ++j) {
                    const ValueText& t = textOf(links[j].locator);
                    if (!t.present) continue;
                    if (filled) joined += multiSeparator;
                    joined += t.text;
                    filled = true;
                }
                if (!joined.empty()) field = AddField(joined, separator);
            }
            // A key may be exported more than once; each of its rows gets the same field. Keys 5,
            // 9, 5 sort to rows 0, 2, 1, and the field of key 5 goes to rows 0 and 2.
            for (size_t k = r; k < byKey.size() && byKey[k].key == key; ++k) fieldOf_[byKey[k].row] = field;
        }
        i = end;
    }
}

uint64_t ExportCsvByColumns(const std::vector<uint64_t>& keys, const std::vector<TagColumn*>& columns,
                            const std::vector<ExportColumn>& exportColumns, const std::string& dateFormat,
                            const ExportOptions& options, ExportFileWriter* writer, ExportProgress* progress) {
    if (keys.empty() || !writer) return 0;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    const char separator = options.valueDelimiter.empty() ? ',' : options.valueDelimiter[0];
    const uint32_t workers = progress && progress->workers != 0 ? progress->workers : WorkerThreadCount();
    // Asked only between ranges, so a column or chunk already taken is finished before a worker
    // leaves.
    auto stopped = [&] { return progress && progress->stop.load(); };

    std::vector<CsvColumnFields::KeyRow> byKey(n);
    // Each key remembers its place in keys, so sorting for the merge does not change the order of
    // the output rows.
    for (uint32_t i = 0; i < n; ++i) byKey[i] = {keys[i], i};
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const CsvColumnFields::KeyRow& a, const CsvColumnFields::KeyRow& b) { return a.key < b.key; });

    // The table column of each export column (none: an empty field).
    std::vector<TagColumn*> sources(exportColumns.size(), nullptr);
    for (size_t c = 0; c < exportColumns.size(); ++c) {
        for (TagColumn* column : columns) {
            if (column && static_cast<int32_t>(column->Number()) == exportColumns[c].number) {
                sources[c] = column;
                break;
            }
        }
    }
    std::vector<CsvColumnFields> fields(exportColumns.size());
    {
        // The widest columns first, so no long one is left for the end.
        std::vector<uint32_t> order(exportColumns.size());
        for (uint32_t c = 0; c < order.size(); ++c) order[c] = c;
        auto weight = [&](uint32_t c) {
            return sources[c] && sources[c]->Values() ? sources[c]->Values()->ValueCount() : 0u;
        };
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return weight(a) > weight(b); });
        WorkQueue queue(static_cast<uint32_t>(order.size()), 1);
        // Each column index is handed to one worker, which writes only that element of fields, so
        // no lock is needed.
        RunWorkers(std::max<uint32_t>(1, std::min<uint32_t>(workers, static_cast<uint32_t>(order.size()))),
                   [&](uint32_t) {
                       uint32_t first = 0, count = 0;
                       while (!stopped() && queue.TakeRange(&first, &count)) {
                           for (uint32_t i = first; i < first + count; ++i)
                               fields[order[i]].Read(sources[order[i]], byKey, n, dateFormat, separator);
                       }
                   });
    }
    // A stop may have left columns unread, so return before any row is written with fields
    // missing.
    if (stopped()) return 0;
    std::vector<CsvColumnFields::KeyRow>().swap(byKey);

    // Counts the table's columns, not the exported ones: with 10 table columns and 3 exported,
    // 1000 rows add 10000.
    const uint64_t cellsPerRow = columns.size();
    std::atomic<uint64_t> cellTotal{0};
    // The range size must match the divisor in WriteChunk's chunk number: a range starting at 2 *
    // kCsvColumnChunk is chunk 2.
    WorkQueue queue(n, kCsvColumnChunk);
    RunWorkers(ThreadsForItems(n, kCsvColumnChunk, workers), [&](uint32_t) {
        std::vector<std::string> texts;
        uint32_t first = 0, count = 0;
        while (!stopped() && queue.TakeRange(&first, &count)) {
            // Every chunk taken is written (or refused), so no later chunk waits for it.
            texts.assign(count, std::string());
            for (uint32_t i = 0; i < count; ++i) {
                std::string& row = texts[i];
                for (size_t c = 0; c < fields.size(); ++c) {
                    if (c != 0) row.push_back(separator);
                    fields[c].AppendField(first + i, &row);
                }
            }
            cellTotal += cellsPerRow * count;
            // A refused chunk is already in cellTotal but not in rowsDone. The break ends only
            // this worker; the others go on until their own write is refused, a stop is set or the
            // queue is empty.
            if (!writer->WriteChunk(first / kCsvColumnChunk, texts)) break;
            if (progress) progress->rowsDone += count;
        }
    });
    return cellTotal.load();
}

}  // namespace Database
