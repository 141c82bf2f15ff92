// The integrity check of one table: its stored objects, their agreement, and every column.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/TagSchemaBlockManager.h"
#include "engine/values/VorletId.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

// Checks one table in stages: the table object and its members, the schema, the agreement of their
// column numbers, the key list, and then the loaded columns on worker threads. Findings go into
// the caller's IntegrityReport as messages, ids and missing keys, while one bool gathers the
// verdict. The order counts: the row keys are placed in the report before the columns are checked,
// and the missing keys are collected only after that. Repair, when the report asks for it, comes
// last and works from those collected keys.
constexpr uint16_t kTableEvent = 0x80;

bool Contains(const std::vector<uint32_t>& list, uint32_t n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

}  // namespace

// Body of one worker thread: it takes index ranges until the queue has none left. Each worker
// makes its own snapshot of the loaded columns, and the extra bound against columns.size() covers
// a snapshot shorter than the count the queue was built with.
void DBTable::CheckColumnsWorker(DBTable* table, WorkQueue& queue, IntegrityReport* report, bool* pass) {
    const std::vector<TagColumn*> columns = table->LoadedColumns();
    uint32_t first = 0, n = 0;
    while (queue.TakeRange(&first, &n)) {
        for (uint32_t i = first; i < first + n && i < columns.size(); ++i) {
            if (!columns[i]->CheckIntegrity(report)) {
                // All workers share this one bool, so it is written under checkMutex_. Workers
                // only ever lower it, so the order in which they finish does not matter.
                std::lock_guard<std::mutex> guard(table->checkMutex_);
                *pass = false;
            }
            // Runs for a column that failed its check as well, and outside the lock.
            columns[i]->RefreshMultiValued();
        }
    }
}

std::vector<std::string> DBTable::UnloadedColumns() const {
    std::vector<std::string> out;
    const auto objects = ColumnObjects();
    std::vector<ColumnRecord> columns;
    {
        // The records are copied so that columnMutex_ is not held during the FindColumn calls and
        // the text building below.
        std::lock_guard<std::mutex> guard(columnMutex_);
        columns = schemaColumns_;
    }
    for (const ColumnRecord& c : columns) {
        if (FindColumn(c.number)) continue;
        auto it = objects.find(c.number);
        // In each pair, first is the links object and second the values object, with 0 for one
        // that is not listed. A pair (0, 57) gives "lists no links object"; when both are set yet
        // FindColumn has nothing, what remains is that an object did not open.
        const char* why = it == objects.end() || (it->second.first == 0 && it->second.second == 0)
                              ? "the table lists no objects for it"
                          : it->second.first == 0  ? "the table lists no links object for it"
                          : it->second.second == 0 ? "the table lists no values object for it"
                                                   : "its links or values object cannot be opened";
        out.push_back("Column " + std::to_string(c.number) + " (" + c.Name() + ") cannot be loaded: " + why);
    }
    return out;
}

// An OK status means that every schema column is loaded. Otherwise only the first unloaded column
// is spelled out and the rest are counted: with three of them the text ends in "(and 2 more
// columns)".
Platform::Status DBTable::ColumnLoadFailure() const {
    if (!tableObject_ || !schema_)
        return Platform::Status::IOError("Table \"" + name_ + "\": its table object or schema did not open.");
    const std::vector<std::string> unloaded = UnloadedColumns();
    if (unloaded.empty()) return Platform::Status();
    return Platform::Status::IOError("Table \"" + name_ + "\": " + unloaded.front() +
                                     (unloaded.size() > 1 ? " (and " + std::to_string(unloaded.size() - 1) +
                                                                " more columns)"
                                                          : std::string()));
}

// Loads nothing itself, so CheckIntegrity calls LoadColumns first; otherwise columns not yet asked
// for would be reported as well.
bool DBTable::CheckColumnsLoaded(IntegrityReport* report) {
    const std::vector<std::string> unloaded = UnloadedColumns();
    for (const std::string& message : unloaded) report->AddMessage(message);
    return unloaded.empty();
}

// Replaces *out with the distinct row keys that the columns link, in ascending order. An
// unreadable column makes the result false but does not stop the walk, so *out can hold usable
// keys even then. *why is written only on failure.
bool DBTable::LinkedRows(std::vector<uint64_t>* out, std::string* why) const {
    std::vector<uint64_t>& keys = *out;
    keys.clear();
    bool whole = true;
    for (TagColumn* c : LoadedColumns()) {
        if (!c->Links()) continue;
        std::vector<Vorlet::KeyLocator> links;
        // GetLinks must stay on the left of the test: it has to run for every column, while the
        // flag only limits the message to the first failure.
        if (!c->Links()->GetLinks(links) && whole) {
            whole = false;
            const Platform::Status failure = c->Links()->ReadBackFailure();
            *why = "Column " + std::to_string(c->Number()) + " (" + c->Name() + ") links cannot be read" +
                   (failure.IsOk() ? std::string() : ": " + failure.Message());
        }
        for (const Vorlet::KeyLocator& link : links) keys.push_back(link.first);
    }
    // unique drops only neighbouring duplicates, so the sort comes first: 7, 3, 7 becomes 3, 7, 7
    // and then 3, 7.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Neither 0 nor the sentinel is counted as a row, so neither may reach the missing keys.
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](uint64_t k) { return k == 0 || k == kSentinelKey; }),
               keys.end());
    return whole;
}

bool DBTable::CheckIntegrity(IntegrityReport* report) {
    if (!report) return false;
    ActivityScope activity(pod_, "CheckIntegrity", kTableEvent);
    bool pass = true;
    // Ties each message to a failed verdict. It takes no lock and is therefore not handed to the
    // workers, which lower pass under checkMutex_.
    auto fault = [&](const std::string& message) {
        report->AddMessage(message);
        pass = false;
    };

    std::vector<uint32_t> tableNumbers;
    if (tableObject_) {
        if (!tableObject_->CheckContents(report)) {
            report->AddId(tableObject_->Id());
            fault("Table Vorlet has errors");
        }
        for (const ColumnRecord& r : tableObject_->Columns()) tableNumbers.push_back(r.number);
        // A part that is gone leaves its column (or the rows) reading as empty.
        std::vector<VorletRecord> members;
        tableObject_->GetRecords(members, 0, 0);
        for (const VorletRecord& r : members) {
            const std::string part = Vorlet::TablePartName(r);
            if (part.empty() || pod_->HasVorlet(r.id)) continue;
            report->AddId(tableObject_->Id());
            fault("Table member " + VorletIdToText(r.id) + " (" + part + ") does not exist");
        }
    } else {
        fault("Table Vorlet is NULL");
    }
    const uint16_t tableCount = static_cast<uint16_t>(tableNumbers.size());

    std::vector<uint32_t> schemaNumbers;
    int schemaEntries = 0;
    if (schema_) {
        if (!schema_->CheckIntegrity(report)) {
            report->AddId(schema_->Id());
            fault("Schema Vorlet has errors");
        }
        schema_->EnsureBlocksLoaded();
        // Stays 0 when the schema has no manager, so any records read below then show up as a
        // count mismatch.
        uint32_t counted = 0;
        if (schema_->Manager() && !schema_->Manager()->CountEntries(&counted)) {
            const Platform::Status why = schema_->ReadBackFailure();
            fault("Schema Vorlet could not be read" + (why.IsOk() ? std::string() : ": " + why.Message()));
        }
        schemaEntries = static_cast<int>(counted);
        std::vector<ColumnRecord> records;
        schema_->GetColumns(records);
        for (const ColumnRecord& r : records) schemaNumbers.push_back(r.number);
        if (static_cast<int>(records.size()) != schemaEntries) fault("Schema count does not match column count");
    } else {
        fault("Schema Vorlet is NULL");
    }
    // Equal counts do not prove agreement: a table with columns 1, 2 and a schema with 1, 3 pass
    // this test, yet 2 and 3 each raise a fault in the two loops below. That is why membership is
    // tested in both directions.
    if (tableCount != schemaEntries) fault("Table and Schema column counts do not match");
    for (uint32_t n : tableNumbers) {
        if (!Contains(schemaNumbers, n)) fault("At least one column in the schema does not match a column in the table");
    }
    for (uint32_t n : schemaNumbers) {
        if (!Contains(tableNumbers, n)) fault("At least one column in the table does not match a column in the schema");
    }
    activity.Note("Vorlets");

    std::vector<uint64_t> keys;
    if (keyList_) keyList_->GetKeys(keys);
    std::sort(keys.begin(), keys.end());
    // Taken now because keys is moved into the report just below. It is true only for a key list
    // that exists and gave no key; one that is absent gets its own fault.
    const bool keyListEmpty = keyList_ && keys.empty();
    // Missing keys found for another table of the same report are not this table's to add.
    std::vector<uint64_t> earlierMissing;
    {
        std::lock_guard<std::mutex> guard(report->lock);
        report->keys = std::move(keys);
        // The swap leaves report->missingKeys empty, so what it holds after the column stage was
        // listed during this run.
        earlierMissing.swap(report->missingKeys);
    }
    if (keyList_) {
        if (!keyList_->CheckContents(report)) {
            report->AddId(keyList_->Id());
            fault("KeyList Vorlet has errors");
        }
    } else {
        fault("KeyList Vorlet is NULL");
    }
    activity.Note("Keys");

    // The result is not looked at, since the next call works out column by column what is still
    // unloaded and why.
    LoadColumns({});
    const bool columnsLoaded = CheckColumnsLoaded(report);
    if (!columnsLoaded) pass = false;
    const uint32_t columnCount = static_cast<uint32_t>(LoadedColumns().size());
    WorkQueue queue(columnCount, 1);
    // No more workers are asked for than there are columns: 8 available threads and 3 columns give
    // 3.
    RunWorkers(std::min(WorkerThreadCount(), columnCount),
               [&](uint32_t) { CheckColumnsWorker(this, queue, report, &pass); });
    activity.Note("Columns");

    // The links checks test keys against a key list that holds some: one that lost every
    // key passes them, so the rows the columns link are its missing keys.
    if (keyListEmpty) {
        std::vector<uint64_t> linked;
        std::string unread;
        // Keys from the readable columns are still used after a failed read, so both faults can be
        // raised together.
        if (!LinkedRows(&linked, &unread)) fault(unread);
        if (!linked.empty()) {
            report->AddId(keyList_->Id());
            fault("KeyList Vorlet holds no keys, but the columns link " + std::to_string(linked.size()) + " rows");
            for (uint64_t key : linked) report->AddMissingKey(key);
        }
    }

    std::vector<uint64_t> missing;
    {
        std::lock_guard<std::mutex> guard(report->lock);
        // This run's keys stay in missing for the repair, while the report gets the earlier ones
        // back plus those not yet in it. Earlier 5, 9 and now 9, 12 leave 5, 9, 12 in the report,
        // but only 9 and 12 are added to this table.
        missing = std::move(report->missingKeys);
        report->missingKeys = std::move(earlierMissing);
        for (uint64_t key : missing) {
            if (std::find(report->missingKeys.begin(), report->missingKeys.end(), key) == report->missingKeys.end())
                report->missingKeys.push_back(key);
        }
    }
    if (report->repair != 0) {
        // A key list that is gone, or whose stored bytes failed their checks (it takes no
        // key), is made again from the rows the columns link, as for an emptied one.
        if (!keyList_ || keyList_->IsReadOnly()) report->AddFixes(RebuildKeyList(report, columnsLoaded));
        // AddKey also lists the key among the open table's rows and moves the next row key
        // past it. Only keys really added count: one refused or already held is no fix.
        uint32_t added = 0;
        for (uint64_t key : missing) {
            if (AddKey(key)) ++added;
        }
        report->AddFixes(added);
        Flush(false);
    }
    // The verdict describes the table as it was found: a repair does not turn false into true.
    return pass;
}

}  // namespace Database
