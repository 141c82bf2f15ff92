/*
 * Keeps a view of a table as a list of row keys and a list of shared column objects, and answers
 * cell, text and distinct-value requests from them. A request turns its row position into a key
 * through KeyAt and its column number into a TagColumn through Find, then asks that column about
 * the key. Reads that can report a failure share one order: take a read mark, load the links and
 * values, read, then ask the column what failed since the mark. Temporary columns get a number
 * from NextTempNumber and join through AppendTempColumn. Because column objects are shared between
 * sets, dropping a sort cache here is felt by other sets too.
 */
#include "engine/database/DBResultSet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "engine/database/ColumnFill.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/AsciiText.h"
#include "engine/values/DateTimeFormatter.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// Loads the column's objects a read uses (links, values): one holding items that does
// not load would read as empty. Ok when they loaded, else why not.
Platform::Status LoadForRead(TagColumn* c, bool links, bool values) {
    // A missing object or one without items counts as loaded, so an empty column is no failure.
    // When the load fails but the object gives no reason, a generic text names the part, so the
    // status is still a failure.
    auto load = [c](Vorlet::TagVorlet* object, const char* part) {
        if (!object || object->ItemCount() == 0 || object->EnsureLoaded()) return Platform::Status();
        const Platform::Status why = object->ReadBackFailure();
        return Platform::Status::IOError("Column " + c->Name() + " cannot be read: " +
                                         (why.IsOk() ? std::string("its ") + part + " did not load" : why.Message()));
    };
    // The values are tried after the links have loaded, so the first failure is the one reported.
    Platform::Status why = links ? load(c->Links(), "links") : Platform::Status();
    if (why.IsOk() && values) why = load(c->Values(), "values");
    return why;
}

}  // namespace

// Loads the columns into the table but leaves columns_ empty; AddTableColumn adds them one by one.
// The multi-valued flag is therefore taken from the table's columns here, with an empty list
// standing for the table's whole column order.
DBResultSet::DBResultSet(const std::vector<uint32_t>& columnNumbers, std::shared_ptr<DBTable> table)
    : table_(std::move(table)) {
    if (!table_) return;
    table_->LoadColumns(columnNumbers);
    const std::vector<uint32_t> numbers = columnNumbers.empty() ? table_->ColumnOrder() : columnNumbers;
    for (uint32_t n : numbers) {
        const TagColumn* c = table_->FindColumn(n);
        if (c && c->IsMultiValued()) anyMultiValued_ = true;
    }
}

// The parent is kept as a plain pointer that GetDepth and MarkChanged follow, so it must outlive
// such calls on the child. Pod, formats and the whole-table flag are not taken over. With
// intersect, parent rows 5, 2, 9 and keys 9, 4, 9 give the child rows 9, 9.
DBResultSet::DBResultSet(DBResultSet* parent, const std::vector<uint64_t>* keys, bool intersect) : parent_(parent) {
    if (!parent) return;
    table_ = parent->table_;
    name_ = parent->name_;
    for (const SetColumn& c : parent->columns_) columns_.push_back({c.record, c.column, 0});
    if (keys && intersect) {
        // The parent's rows stand in display order, and binary_search needs them ascending, hence
        // the sorted copy.
        const std::vector<uint64_t> parentRows = parent->SortedRows();
        for (uint64_t k : *keys)
            if (std::binary_search(parentRows.begin(), parentRows.end(), k)) rowKeys_.push_back(k);
    } else if (keys) {
        rowKeys_ = *keys;
    }
    for (const SetColumn& c : columns_) {
        if (c.column->IsMultiValued()) anyMultiValued_ = true;
    }
    // The caches dropped here sit in column objects the parent uses as well; the parent's own
    // sortMode marks stay as they are.
    ClearSortState();
}

// Has to run in the destructor body, while columns_ still holds its column objects.
DBResultSet::~DBResultSet() { ClearSortState(); }

void DBResultSet::SetNumberFormat(const NumberFormat& format) { numberFormat_ = std::make_unique<NumberFormat>(format); }

void DBResultSet::GetFormatsText(std::string* out) const {
    if (!out) return;
    out->clear();
    if (!dateTimeFormat_.empty()) *out += "DATETIME format: " + dateTimeFormat_;
    if (numberFormat_) *out += "\nNumber format: " + numberFormat_->SampleText();
}

int DBResultSet::GetDepth() const {
    int depth = 1;
    for (const DBResultSet* p = parent_; p; p = p->parent_) ++depth;
    return depth;
}

// The walk goes upwards, so children made from this set do not learn of the change.
void DBResultSet::MarkChanged() {
    for (DBResultSet* s = this; s; s = s->parent_) s->changed_ = true;
}

// ---- columns

const DBResultSet::SetColumn* DBResultSet::Find(int number) const {
    for (const SetColumn& c : columns_)
        if (static_cast<int>(c.record.number) == number) return &c;
    return nullptr;
}

DBResultSet::SetColumn* DBResultSet::Find(int number) {
    return const_cast<SetColumn*>(static_cast<const DBResultSet*>(this)->Find(number));
}

std::vector<ColumnRecord> DBResultSet::ColumnRecords() const {
    std::vector<ColumnRecord> out;
    out.reserve(columns_.size());
    for (const SetColumn& c : columns_) out.push_back(c.record);
    return out;
}

int DBResultSet::GetColumnNumber(uint16_t position) const {
    return position < columns_.size() ? static_cast<int>(columns_[position].record.number) : 0;
}

TagColumn* DBResultSet::FindColumn(int number) const {
    const SetColumn* c = Find(number);
    return c ? c->column.get() : nullptr;
}

bool DBResultSet::AddTableColumn(int number) {
    // Tested before the cast, since a negative number would turn into a large unsigned one.
    if (!table_ || number <= 0) return false;
    TagColumn* column = table_->FindColumn(static_cast<uint32_t>(number));
    if (!column) return false;
    // The shared column may still hold a sort order made for another set's rows. Adding a number
    // twice gives two entries: Find answers the first, RemoveColumn drops both.
    column->ClearSortCache();
    // The alias shares the table's ownership: the column lives as long as the table does.
    columns_.push_back({table_->GetColumnRecord(static_cast<uint32_t>(number)),
                        std::shared_ptr<TagColumn>(table_, column), 0});
    return true;
}

void DBResultSet::GetColumnName(std::string* out, int number) const {
    if (!out) return;
    const SetColumn* c = Find(number);
    *out = c ? c->column->Name() : std::string();
}

DataType DBResultSet::GetColumnType(int number) const {
    const SetColumn* c = Find(number);
    return c ? c->column->ValueType() : DataType::UNKNOWN;
}

// A temporary column is destroyed here when no other set holds it. The rows keep their order, and
// the multi-valued flag is not recomputed.
void DBResultSet::RemoveColumn(int number) {
    columns_.erase(std::remove_if(columns_.begin(), columns_.end(),
                                  [number](const SetColumn& c) { return static_cast<int>(c.record.number) == number; }),
                   columns_.end());
}

void DBResultSet::ClearSortState() {
    for (SetColumn& c : columns_) {
        c.sortMode = 0;
        c.column->ClearSortCache();
    }
}

bool DBResultSet::NameTaken(const std::string& name) const {
    for (const SetColumn& c : columns_) {
        const std::string taken = c.record.Name();
        // Ignoring ASCII case does not change a name's length, so unequal lengths settle the
        // matter without a comparison.
        if (taken.size() == name.size() && AsciiCompareNoCase(taken.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// 0 means no temporary column has been numbered yet. If the table's next number is 8, the set
// hands out 8, 9, 10 and so on, asking the table just the first time. A number stays used up even
// when the column is then not made.
int DBResultSet::NextTempNumber() {
    if (lastTempColumn_ != 0) {
        ++lastTempColumn_;
    } else {
        lastTempColumn_ = table_ ? table_->NextColumnNumber() : 1;
    }
    return lastTempColumn_;
}

int DBResultSet::AppendTempColumn(std::shared_ptr<TagColumn> column, const std::string& name) {
    column->ClearSortCache();
    // The record and the number are read from the column before the push_back below moves the
    // pointer away.
    ColumnRecord record(column->Id(), name);
    const int number = static_cast<int>(column->Number());
    columns_.push_back({record, std::move(column), 0});
    return number;
}

int DBResultSet::AddTempColumn(std::unique_ptr<TagColumn> column, const std::string& name) {
    // Checked before numbering, so a refused column uses up no number.
    if (!column || NameTaken(name)) return 0;
    // Must come before AppendTempColumn, which takes the record's id and the returned number from
    // the column itself.
    column->SetColumnNumber(static_cast<uint32_t>(NextTempNumber()));
    column->SetName(name);
    return AppendTempColumn(std::shared_ptr<TagColumn>(std::move(column)), name);
}

int DBResultSet::CreateTempColumn(ColumnId id, const std::string& name) {
    if (NameTaken(name)) return 0;
    const int number = NextTempNumber();
    // The low 32 bits of the id word carry the column number, the high bits are kept: id
    // 0x0000000700000003 with number 12 becomes 0x000000070000000C.
    id = (id & ~ColumnId{0xFFFFFFFF}) | static_cast<uint32_t>(number);
    const uint16_t sizeClass = table_ ? static_cast<uint16_t>(table_->SizeClass()) : 0;
    auto column = std::make_shared<TagColumn>(id, name, sizeClass);
    if (!column->Links() || !column->Values()) return 0;
    return AppendTempColumn(std::move(column), name);
}

int DBResultSet::AddColumn(NewColumnSpec& spec) {
    const int number = CreateTempColumn(spec.record.Id(), spec.name);
    if (number == 0) return 0;
    TagColumn* target = FindColumn(number);
    TagColumn* source = spec.sourceColumn != 0 ? FindColumn(spec.sourceColumn) : nullptr;
    // Without a source column, or with one the set lacks, the new column stays empty and its
    // number is still the answer.
    if (!source) return number;

    TagColumn* tested = spec.condition.columnNumber != 0 ? FindColumn(spec.condition.columnNumber) : nullptr;
    FillColumnFrom(target, source, tested, spec.condition, dateTimeFormat_);
    return number;
}

// ---- values

bool DBResultSet::KeyAt(uint32_t row, uint64_t* key) const {
    if (row >= rowKeys_.size()) return false;
    *key = rowKeys_[row];
    return true;
}

// Returns a sorted copy, so rowKeys_ keeps the display order.
std::vector<uint64_t> DBResultSet::SortedRows() const {
    std::vector<uint64_t> rows = rowKeys_;
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool DBResultSet::ColumnHasValues(int number) const {
    TagColumn* c = FindColumn(number);
    if (!c) return false;
    // When the set holds the whole table, the column's own value count answers without probing a
    // single row.
    if (holdsWholeTable_) return c->Values() && c->Values()->ValueCount() > 0;
    if (!c->Links() || c->Links()->LinkCount() == 0) return false;
    for (uint64_t key : rowKeys_) {
        uint64_t locator = 0;
        // The locator itself is not used; one linked row is enough to stop the search.
        if (c->Links()->Links()->FindValue(key, &locator)) return true;
    }
    return false;
}

uint32_t DBResultSet::CountUniqueValues(int number) const {
    TagColumn* c = FindColumn(number);
    if (!c) return 0;
    if (holdsWholeTable_) return c->Values() ? c->Values()->ValueCount() : 0;
    if (!c->Links() || rowKeys_.empty()) return 0;
    std::vector<Vorlet::LocatorCount> links;
    // Distinct values are counted through their locators, without reading the values. Rows linked
    // to locators 40, 12, 40 sort to 12, 40, 40, and unique leaves 2.
    c->Links()->Links()->GetLinksForKeys(rowKeys_, links, false);
    std::vector<uint64_t> locators;
    locators.reserve(links.size());
    for (const Vorlet::LocatorCount& l : links) locators.push_back(l.locator);
    std::sort(locators.begin(), locators.end());
    return static_cast<uint32_t>(std::unique(locators.begin(), locators.end()) - locators.begin());
}

void DBResultSet::GetColumnValues(int number, std::vector<std::unique_ptr<Value>>* out, bool withKeys,
                                  Platform::Status* failure) const {
    if (failure) *failure = Platform::Status();
    TagColumn* c = FindColumn(number);
    if (!c || !out) return;
    // The mark must precede the load and the read, so that failures of either are found by
    // ReadFailureSince below.
    const TagColumn::ReadMark mark = c->TakeReadMark();
    Platform::Status why = LoadForRead(c, withKeys, true);
    if (!why.IsOk()) {
        if (failure) *failure = std::move(why);
        return;
    }
    const size_t before = out->size();
    if (!withKeys) {
        c->GetValues(out, false, nullptr, nullptr);
    } else if (holdsWholeTable_) {
        // One walk over the links finds every value's rows; asking value by value costs a
        // search of the links per value.
        c->GetValues(out, true, nullptr, nullptr);
    } else {
        std::vector<uint64_t> rows = SortedRows();
        // Without rows no value could keep a key, so out stays as it was and the failure is Ok.
        if (rows.empty()) return;
        c->GetValues(out, true, &rows, nullptr);
    }
    why = c->ReadFailureSince(mark);
    if (why.IsOk()) return;
    // Values without their rows, or some values missing, would pass for the column's.
    out->resize(before);
    if (failure) *failure = std::move(why);
}

void DBResultSet::FilterValuesToRows(int number, std::vector<std::unique_ptr<Value>>* values) const {
    TagColumn* c = FindColumn(number);
    if (!c || !values) return;
    if (holdsWholeTable_) {
        // An empty key list stands for the whole table here. That is why a set without rows is
        // handled separately below instead of passing its empty list on.
        std::vector<uint64_t> none;
        c->FilterValuesByKeys(values, &none, kNoLimit);
        return;
    }
    std::vector<uint64_t> rows = SortedRows();
    if (rows.empty()) {
        values->clear();
        return;
    }
    if (!c->FilterValuesByKeys(values, &rows, kNoLimit)) values->clear();
}

bool DBResultSet::AddValue(int number, Value* value, bool trackMultiple) {
    TagColumn* c = FindColumn(number);
    if (!c || !value) return false;
    // The caller's value itself is changed: it receives the set's row keys and a matching
    // reference count. A value that brings its own keys is passed on with them, whether or not
    // they are rows of this set.
    if (value->Keys().empty()) {
        value->MutableKeys() = rowKeys_;
        value->SetRefCount(static_cast<uint32_t>(rowKeys_.size()));
    }
    if (!c->AddValue(value, true, trackMultiple)) return false;
    // The added value can change whether some row holds several values, so the column's flag is
    // worked out again.
    c->RefreshMultiValued();
    return true;
}

uint32_t DBResultSet::FillNulls(int number, Value* value) {
    TagColumn* c = FindColumn(number);
    if (!c || !value || value->Type() != c->ValueType()) return 0;
    std::vector<uint64_t> empty;
    c->GetKeysWithoutValue(rowKeys_, &empty);
    if (empty.empty()) return 0;
    // The count is taken before the move below empties the list; it serves as both the reference
    // count and the answer.
    const uint32_t n = static_cast<uint32_t>(empty.size());
    value->MutableKeys() = std::move(empty);
    value->SetRefCount(n);
    return c->AddValue(value, false, false) ? n : 0;
}

int DBResultSet::ReplaceValue(int number, Value* old, Value* replacement) {
    SetColumn* c = Find(number);
    if (!c || !old || !replacement) return 0;
    if (!c->column->ReplaceValue(old, replacement)) return 0;
    // The rows stay where they are, but their order came from the old value, so the set no longer
    // claims to be sorted by this column and the cached order is dropped.
    if (c->sortMode != 0) {
        c->sortMode = 0;
        c->column->ClearSortCache();
    }
    MarkChanged();
    return 1;
}

uint16_t DBResultSet::CountValuesAt(int number, uint32_t row) const {
    TagColumn* c = FindColumn(number);
    uint64_t key = 0;
    if (!c || !KeyAt(row, &key)) return 0;
    return c->CountValuesOfKey(key);
}

std::unique_ptr<Value> DBResultSet::GetValueAt(int number, uint32_t row, Platform::Status* failure) const {
    if (failure) *failure = Platform::Status();
    TagColumn* c = FindColumn(number);
    uint64_t key = 0;
    if (!c || !KeyAt(row, &key)) return nullptr;
    // Without a failure pointer the caller gets null both for an empty cell and for one that could
    // not be read, so the marking and loading are skipped.
    if (!failure) return c->GetValue(key);
    const TagColumn::ReadMark mark = c->TakeReadMark();
    Platform::Status why = LoadForRead(c, true, true);
    std::unique_ptr<Value> v = why.IsOk() ? c->GetValue(key) : nullptr;
    // Asked even when a value came back: a read that failed on the way makes the result unusable,
    // and the value is dropped for null.
    if (why.IsOk()) why = c->ReadFailureSince(mark);
    if (why.IsOk()) return v;
    *failure = std::move(why);
    return nullptr;
}

uint32_t DBResultSet::GetValuesAt(int number, uint32_t row, std::vector<std::unique_ptr<Value>>* out,
                                  Platform::Status* failure) const {
    if (failure) *failure = Platform::Status();
    uint64_t key = 0;
    if (!KeyAt(row, &key)) return 0;
    return GetValuesForKey(number, key, out, failure);
}

// The key is not checked against rowKeys_, so a key outside the set is looked up in the column
// just the same.
uint32_t DBResultSet::GetValuesForKey(int number, uint64_t key, std::vector<std::unique_ptr<Value>>* out,
                                      Platform::Status* failure) const {
    if (failure) *failure = Platform::Status();
    TagColumn* c = FindColumn(number);
    if (!c || !out) return 0;
    if (!failure) return c->GetValuesOfKey(key, *out);
    const TagColumn::ReadMark mark = c->TakeReadMark();
    Platform::Status why = LoadForRead(c, true, true);
    const size_t before = out->size();
    const uint32_t found = why.IsOk() ? c->GetValuesOfKey(key, *out) : 0;
    if (why.IsOk()) why = c->ReadFailureSince(mark);
    if (why.IsOk()) return found;
    // Some of the cell's values would pass for all of them.
    out->resize(before);
    *failure = std::move(why);
    return 0;
}

void DBResultSet::GetValueTextAt(std::string* out, int number, uint32_t row) const {
    if (!out) return;
    out->clear();
    if (!FindColumn(number)) return;
    std::unique_ptr<Value> v = GetValueAt(number, row);
    if (v) GetValueText(out, number, *v);
}

void DBResultSet::GetValueText(std::string* out, int number, const Value& v) const {
    if (!out) return;
    out->clear();
    TagColumn* c = FindColumn(number);
    if (!c) return;
    if (v.Type() == DataType::DATETIME) {
        *out = v.ToDateText(c->HasDateTimeFormat() ? c->DateTimeFormat() : dateTimeFormat_);
        return;
    }
    const NumberFormat* format = c->GetNumberFormat() ? c->GetNumberFormat() : numberFormat_.get();
    *out = v.ToText(format);
}

void DBResultSet::GetValueTexts(int number, const std::vector<RowCell>& cells, std::vector<std::string>* out) const {
    if (!out) return;
    out->assign(cells.size(), std::string());
    TagColumn* c = FindColumn(number);
    if (!c) return;
    const std::string& dateFormat = c->HasDateTimeFormat() ? c->DateTimeFormat() : dateTimeFormat_;
    // Created at the first date that needs it, so a window without dates builds no formatter.
    std::unique_ptr<DateTimeFormatter> dates;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Value* v = cells[i].value.get();
        if (!v) continue;
        // Value::ToDateText's cases: a null value is empty, a date without a format plain.
        if (v->Type() == DataType::DATETIME && !v->IsNull() && !dateFormat.empty()) {
            if (!dates) dates = std::make_unique<DateTimeFormatter>(dateFormat);
            (*out)[i] = dates->Text(v->ToInt64());
            continue;
        }
        GetValueText(&(*out)[i], number, *v);
    }
}

uint32_t DBResultSet::GetRowCells(int number, uint32_t firstRow, uint32_t count, bool withCounts,
                                  std::vector<RowCell>* out) const {
    if (!out) return 0;
    out->clear();
    out->resize(count);
    TagColumn* c = FindColumn(number);
    // Besides answering 0, this keeps the subtraction below from wrapping and the address of
    // rowKeys_[firstRow] in range.
    if (!c || firstRow >= rowKeys_.size()) return 0;
    // With 100 rows, firstRow 90 and count 25, n is 10: out has 25 cells, of which the last 15
    // stay empty.
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(rowKeys_.size() - firstRow));
    std::vector<std::unique_ptr<Value>> values(n);
    std::vector<uint32_t> counts(withCounts ? n : 0);
    const bool linksRead = c->GetValuesOfKeys(&rowKeys_[firstRow], n, values.data(), withCounts ? counts.data() : nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        (*out)[i].value = std::move(values[i]);
        // When the bulk read could not use the links, its counts are not filled in reliably, so
        // each key is counted on its own.
        if (withCounts) (*out)[i].valueCount = linksRead ? counts[i] : c->CountValuesOfKey(rowKeys_[firstRow + i]);
    }
    return n;
}

bool DBResultSet::GetKeysOfValue(int number, Value* value, bool onlyThisSet, Platform::Status* failure) const {
    if (failure) *failure = Platform::Status();
    TagColumn* c = FindColumn(number);
    if (!c || !value) return false;
    const std::vector<uint64_t> rows = onlyThisSet ? SortedRows() : std::vector<uint64_t>();
    // An empty list means the whole table to GetKeysOfValue, so a set without rows must answer
    // here or it would get the table's rows.
    if (onlyThisSet && rows.empty()) {
        value->MutableKeys().clear();
        return false;
    }
    const TagColumn::ReadMark mark = c->TakeReadMark();
    // Just the links are loaded up front; a failure while reading the values is still caught
    // through the mark.
    Platform::Status why = LoadForRead(c, true, false);
    const bool found = why.IsOk() && c->GetKeysOfValue(value, rows, kNoLimit);
    if (why.IsOk()) why = c->ReadFailureSince(mark);
    if (why.IsOk()) return found;
    // The keys read so far (or the ones the value came with) are not the value's rows.
    value->MutableKeys().clear();
    if (failure) *failure = std::move(why);
    return false;
}

// ---- sorting

void DBResultSet::SortRowsBy(int number, int mode) {
    for (SetColumn& c : columns_) {
        if (static_cast<int>(c.record.number) == number) {
            c.column->SortRows(&rowKeys_, mode);
            c.sortMode = mode;
        } else {
            c.sortMode = 0;
        }
    }
}

void DBResultSet::Sort(int number, int mode) {
    // SortRowsBy does not check the mode, so a value outside 0 to 2 is dropped here, leaving rows
    // and remembered modes untouched.
    if (mode < 0 || mode > 2) return;
    ActivityScope activity(pod_, "Sort", kActivityEvent);
    SortRowsBy(number, mode);
}

int DBResultSet::GetSortMode(int number) const {
    const SetColumn* c = Find(number);
    return c ? c->sortMode : 0;
}

}  // namespace Database
