#include "engine/database/ColumnWiseExport.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/DateTimeFormatter.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

// Calls visit(key, locator, block) for every link of the manager in the order the per-key
// reads meet a key's links: chains by row, then by place, each block in its own order (a
// key's links stand in one column of chains, and slots run row by row). block numbers the
// blocks in that walk from 1. False, at the first block that could not be read back.
template <typename Visit>
bool VisitLinksInChainOrder(Vorlet::LinksBlockManager* links, Visit visit) {
    links->BringInForWalk();
    uint32_t block = 0;
    for (uint32_t slot = 0; slot < links->ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> guard(links->ChainMutex(slot));
        for (Vorlet::StructuredBlock* b : links->Chain(slot)) {
            ++block;
            if (!static_cast<Vorlet::LinksBlock*>(b)->VisitLinks(
                    [&](uint64_t key, uint64_t locator) { visit(key, locator, block); }))
                return false;
        }
    }
    return true;
}

constexpr int32_t kText = 1;
constexpr int32_t kCsv = 2;
constexpr int32_t kJson = 3;
constexpr int32_t kJsonLines = 4;
constexpr int32_t kCustomText = 8;

// A value's share of a field as the row readers and row formats make it: its export text
// (DATETIME as a STRING in the date format, so a null one is an empty text, not a missing
// value), or for JSON its member value. Absent: a null value, or one JSON leaves out.
struct ValueShare {
    std::string text;
    bool present = false;
};

ValueShare ShareOf(const Value& value, DateTimeFormatter* dates, FieldStyle::Kind kind) {
    ValueShare out;
    if (value.Type() == DataType::DATETIME) {
        std::string text = value.IsNull() ? std::string() : dates->Text(value.ToInt64());
        // As a STRING value would keep it.
        if (kind == FieldStyle::Kind::Json || text.size() > Value::kMaxTextBytes) {
            const Value asText = Value::FromText(text, DataType::STRING);
            if (kind == FieldStyle::Kind::Json) {
                out.present = AppendJsonValue(&out.text, asText);
                return out;
            }
            text = asText.Text();
        }
        out.text = std::move(text);
        out.present = true;
        return out;
    }
    if (kind == FieldStyle::Kind::Json) {
        out.present = AppendJsonValue(&out.text, value);
        return out;
    }
    if (value.IsNull()) return out;
    out.text = ExportValueText(value);
    out.present = true;
    return out;
}

FieldStyle StyleOf(const ExportOptions& options) {
    FieldStyle style;
    switch (options.FileTypeCode) {
    case kCsv:
        style.separator = options.valueDelimiter.empty() ? ',' : options.valueDelimiter[0];
        style.multiSeparator = style.separator == ',' ? "|" : ",";
        break;
    case kJson:
    case kJsonLines: style.kind = FieldStyle::Kind::Json; break;
    default:
        style.kind = FieldStyle::Kind::Text;
        style.multiSeparator = options.valueDelimiter == "," ? "|" : ",";
        break;
    }
    return style;
}

}  // namespace

uint32_t ColumnFields::AddField(const std::string& raw) {
    if (style_.kind == FieldStyle::Kind::Csv) {
        AppendCsvField(&text_, raw, style_.separator);
    } else {
        text_ += raw;
    }
    ends_.push_back(text_.size());
    return static_cast<uint32_t>(ends_.size() - 2);
}

Platform::Status ColumnFields::Read(TagColumn* column, const RowsOfKeys& rows, const std::string& dateFormat,
                                    const FieldStyle& style) {
    style_ = style;
    fieldOf_.clear();
    text_.clear();
    ends_.assign(2, 0);  // field 0: empty
    if (!column) return Platform::Status();
    const TagColumn::ReadMark mark = column->TakeReadMark();
    ReadInto(column, rows, dateFormat, style);
    Platform::Status why = column->ReadFailureSince(mark);
    if (!why.IsOk()) fieldOf_.clear();
    return why;
}

void ColumnFields::ReadInto(TagColumn* column, const RowsOfKeys& rows, const std::string& dateFormat,
                            const FieldStyle& style) {
    if (!column->Links() || !column->Links()->Usable() || !column->Values() || !column->Values()->Usable()) return;
    Vorlet::LinksBlockManager* linksManager = column->Links()->Links();
    Vorlet::ValuesBlockManager* valuesManager = column->Values()->Values();
    if (!linksManager || !valuesManager) return;
    const uint32_t n = rows.RowCount();
    fieldOf_.assign(n, 0);
    DateTimeFormatter dates(ExportDateFormat(*column, dateFormat));

    // The links of the export's rows in walk order, each with the ordinal of its value, and
    // how many each row has.
    struct RowLink {
        uint32_t row;
        uint32_t block;
        uint32_t value;
    };
    std::vector<RowLink> links;
    links.reserve(std::min<size_t>(column->Links()->LinkCount(), size_t{n} * 2));
    std::vector<uint32_t> start(size_t{n} + 1, 0);
    LocatorOrdinals ordinals(std::min<size_t>(column->Values()->ValueCount(), links.capacity()) + 1);
    std::vector<uint64_t> locators;  // by ordinal
    const bool linksRead = VisitLinksInChainOrder(linksManager, [&](uint64_t key, uint64_t locator, uint32_t block) {
        const uint32_t row = rows.RowOf(key);
        if (row == RowsOfKeys::kNone) return;
        bool fresh = false;
        const uint32_t value = ordinals.Find(locator, &fresh);
        if (fresh) locators.push_back(locator);
        links.push_back(RowLink{row, block, value});
        ++start[row + 1];
    });
    if (!linksRead) return;  // the caller reports the failure

    // Each value used, decoded and printed once: from a walk of the stored values when
    // most of them are used (a lookup searches its block entry by entry), else one by one
    // in locator order.
    bool several = false;
    for (uint32_t r = 0; r < n && !several; ++r) several = start[r + 1] > 1;
    // A value's own text is kept only for joining the values of rows that have several.
    std::vector<ValueShare> texts(several ? locators.size() : 0);
    std::vector<uint32_t> singleField(locators.size(), 0);
    std::vector<uint8_t> found(locators.size(), 0);
    auto take = [&](uint32_t ordinal, const Value& v) {
        ValueShare t = ShareOf(v, &dates, style.kind);
        if (t.present && !t.text.empty()) singleField[ordinal] = AddField(t.text);
        if (several) texts[ordinal] = std::move(t);
        found[ordinal] = 1;
    };
    if (locators.size() >= column->Values()->ValueCount() / 8) {
        valuesManager->BringInForWalk();
        std::vector<std::unique_ptr<Value>> held;
        for (uint32_t slot = 0; slot < valuesManager->ChainSlotCount(); ++slot) {
            {
                std::lock_guard<std::mutex> guard(valuesManager->ChainMutex(slot));
                for (Vorlet::StructuredBlock* b : valuesManager->Chain(slot))
                    static_cast<Vorlet::ValuesBlock*>(b)->CollectValues(held, nullptr);
            }
            for (const std::unique_ptr<Value>& v : held) {
                uint32_t ordinal = 0;
                if (ordinals.Lookup(v->Locator(), &ordinal) && !found[ordinal]) take(ordinal, *v);
            }
            held.clear();
        }
    }
    {
        std::vector<std::pair<uint64_t, uint32_t>> missing;
        for (uint32_t i = 0; i < locators.size(); ++i)
            if (!found[i] && locators[i] != 0) missing.emplace_back(locators[i], i);
        std::sort(missing.begin(), missing.end());
        for (const auto& [locator, ordinal] : missing)
            if (std::unique_ptr<Value> v = valuesManager->ValueByLocator(locator)) take(ordinal, *v);
    }

    for (uint32_t r = 0; r < n; ++r) start[r + 1] += start[r];
    if (!several) {
        for (const RowLink& l : links) fieldOf_[l.row] = singleField[l.value];
        return;
    }
    // Rows with several links: the links by row, each row's in walk order.
    std::vector<RowLink> byRow(links.size());
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const RowLink& l : links) byRow[fill[l.row]++] = l;
    }
    std::vector<RowLink>().swap(links);
    const bool multiValued = column->IsMultiValued();
    const bool json = style.kind == FieldStyle::Kind::Json;
    const std::string multiSeparator = json ? std::string(", ") : style.multiSeparator;
    std::string joined;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t first = start[r], end = start[r + 1];
        if (first == end) continue;
        if (end - first == 1) {
            fieldOf_[r] = singleField[byRow[first].value];
            continue;
        }
        joined.clear();
        uint32_t filled = 0;
        for (uint32_t j = first; j < end; ++j) {
            // A single-valued column answers a key with the links of the first block holding it.
            if (!multiValued && byRow[j].block != byRow[first].block) continue;
            const ValueShare& t = texts[byRow[j].value];
            if (!t.present) continue;
            if (filled != 0) joined += multiSeparator;
            joined += t.text;
            ++filled;
        }
        // Several JSON values of a column are an array.
        if (json && filled > 1) joined = "[ " + joined + " ]";
        if (!joined.empty()) fieldOf_[r] = AddField(joined);
    }
}

bool ExportsByColumns(int32_t type) {
    return type == kText || type == kCsv || type == kJson || type == kJsonLines || type == kCustomText;
}

std::optional<uint64_t> ExportByColumns(const std::vector<uint64_t>& keys, const std::vector<TagColumn*>& columns,
                                        const std::vector<ExportColumn>& exportColumns,
                                        const std::string& dateFormat, const ExportOptions& options,
                                        ExportFileWriter* writer, ExportProgress* progress,
                                        Platform::Status* readFailure) {
    if (!ExportsByColumns(options.FileTypeCode)) return std::nullopt;
    if (keys.empty() || !writer) return 0;
    RowsOfKeys rows;
    if (!rows.Build(keys)) return std::nullopt;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    const FieldStyle style = StyleOf(options);
    const uint32_t workers = progress && progress->workers != 0 ? progress->workers : WorkerThreadCount();
    auto stopped = [&] { return progress && progress->stop.load(); };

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
    std::vector<ColumnFields> fields(exportColumns.size());
    std::vector<Platform::Status> unread(exportColumns.size());
    {
        // The widest columns first, so no long one is left for the end.
        std::vector<uint32_t> order(exportColumns.size());
        for (uint32_t c = 0; c < order.size(); ++c) order[c] = c;
        auto weight = [&](uint32_t c) {
            return sources[c] && sources[c]->Values() ? sources[c]->Values()->ValueCount() : 0u;
        };
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return weight(a) > weight(b); });
        WorkQueue queue(static_cast<uint32_t>(order.size()), 1);
        RunWorkers(std::max<uint32_t>(1, std::min<uint32_t>(workers, static_cast<uint32_t>(order.size()))),
                   [&](uint32_t) {
                       uint32_t first = 0, count = 0;
                       while (!stopped() && queue.TakeRange(&first, &count)) {
                           for (uint32_t i = first; i < first + count; ++i)
                               unread[order[i]] = fields[order[i]].Read(sources[order[i]], rows, dateFormat, style);
                       }
                   });
    }
    if (stopped()) return 0;
    for (Platform::Status& why : unread) {
        if (why.IsOk()) continue;
        if (readFailure) *readFailure = std::move(why);
        return 0;
    }

    // A JSON row's member keys, per column.
    std::vector<std::vector<std::string>> paths;
    if (style.kind == FieldStyle::Kind::Json) {
        for (const ExportColumn& c : exportColumns) paths.push_back(JsonKeyPath(c.header));
    }
    const bool inArray = options.FileTypeCode == kJson;
    auto formatRow = [&](uint32_t row, std::string* out) {
        if (style.kind == FieldStyle::Kind::Json) {
            JsonRowWriter json(out, inArray);
            for (size_t c = 0; c < fields.size(); ++c) {
                size_t size = 0;
                const char* field = fields[c].Field(row, &size);
                if (size != 0) json.Member(paths[c], field, size);
            }
            json.End();
            return;
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c != 0) {
                if (style.kind == FieldStyle::Kind::Csv) {
                    out->push_back(style.separator);
                } else {
                    *out += options.valueDelimiter;
                }
            }
            fields[c].AppendField(row, out);
        }
    };

    const uint64_t cellsPerRow = columns.size();
    std::atomic<uint64_t> cellTotal{0};
    WorkQueue queue(n, kColumnChunk);
    RunWorkers(ThreadsForItems(n, kColumnChunk, workers), [&](uint32_t) {
        std::vector<std::string> texts;
        uint32_t first = 0, count = 0;
        while (!stopped() && queue.TakeRange(&first, &count)) {
            // Every chunk taken is written (or refused), so no later chunk waits for it.
            texts.assign(count, std::string());
            for (uint32_t i = 0; i < count; ++i) formatRow(first + i, &texts[i]);
            cellTotal += cellsPerRow * count;
            if (!writer->WriteChunk(first / kColumnChunk, texts)) break;
            if (progress) progress->rowsDone += count;
        }
    });
    return cellTotal.load();
}

}  // namespace Database
