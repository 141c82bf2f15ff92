// Query processing of a result set: the filter tree evaluated column by column into sorted
// key lists, AND/OR merges, IN lists and dictionary lists.
#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/System.h"
#include "engine/values/AsciiText.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr uint32_t kInListChunk = 1000;
constexpr size_t kSkipStep = 1000;

// Gives key lists the ascending, duplicate-free form that MergeKeyLists walks: {5, 3, 5} becomes
// {3, 5}. The check spares a list already in order the sort; unique drops equal neighbours only,
// so it has to come after.
void SortUnique(std::vector<uint64_t>* keys) {
    if (!std::is_sorted(keys->begin(), keys->end())) std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

// The operators a range search over one column's values can answer: value comparisons.
// IS NULL concerns rows without values and Match any every row with one, neither of which
// a search of the values can see; IN goes through its list.
bool RangeOperator(uint8_t op) {
    // The first test leans on the numeric order of CompareOp: an enumerator added between Equals
    // and LessEqual would be taken for a range operator here.
    return (op >= static_cast<uint8_t>(CompareOp::Equals) && op <= static_cast<uint8_t>(CompareOp::LessEqual)) ||
           op == static_cast<uint8_t>(CompareOp::MatchRegex);
}

// The one order behind the halving step, the skip cursor and the removal walk. Each of them is
// valid only on lists sorted in an order that agrees with this one.
bool SortedBefore(const Value& a, const Value& b) { return SortOrderLess(a, b, true); }

// Same data type and, for text, the same bytes; numbers by value.
bool InListEqual(const Value& a, const Value& b) {
    // Equality is derived from the order: neither value sorts before the other. The type test
    // keeps values of different types apart even where the order ranks neither first.
    return a.Type() == b.Type() && !SortedBefore(a, b) && !SortedBefore(b, a);
}

}  // namespace

// ProcessQuery's result is not passed on, so a set that is not null does not mean the query ran. A
// load or read failure stays recorded in the set's readFailure_.
std::unique_ptr<DBResultSet> DBTable::CreateResultSet(DBQuery* query) {
    if (!query) return nullptr;
    ActivityScope activity(pod_, "CreateResultSet", kActivityEvent);
    // A table no shared pointer owns has no reference to hand out: no set rather than a
    // throw across the engine's boundary.
    std::shared_ptr<DBTable> self = weak_from_this().lock();
    if (!self) return nullptr;
    std::vector<int> used;
    query->GetUsedColumns(&used);
    std::vector<uint32_t> numbers;
    // Numbers of zero or less name no column and are dropped before the cast, which would turn -1
    // into 4294967295.
    for (int n : used)
        if (n > 0) numbers.push_back(static_cast<uint32_t>(n));
    auto set = std::make_unique<DBResultSet>(numbers, std::move(self));
    // Set before the query runs, because ProcessInList returns without keys when pod_ is null.
    set->SetPod(pod_);
    set->ProcessQuery(query);
    return set;
}

// Notes the read state of the set's own columns and then of the table's loaded ones, so that
// ReadFailureSince can later tell failures of one operation from earlier ones. A column in both
// groups is marked twice, which only repeats its check. The marks borrow the column pointers and
// must not outlive the columns.
DBResultSet::ReadMarks DBResultSet::TakeReadMarks() const {
    ReadMarks marks;
    auto take = [&marks](TagColumn* c) {
        const TagColumn::ReadMark mark = c->TakeReadMark();
        marks.columns.push_back({c, mark.links, mark.values});
    };
    for (const SetColumn& c : columns_)
        if (c.column) take(c.column.get());
    if (table_) {
        std::vector<TagColumn*> loaded;
        table_->GetLoadedColumnsInOrder(&loaded);
        for (TagColumn* c : loaded) take(c);
    }
    return marks;
}

// Returns the first failure in mark order. An OK status covers the marked columns only: a column
// loaded after the marks were taken is not checked.
Platform::Status DBResultSet::ReadFailureSince(const ReadMarks& marks) const {
    for (const ReadMarks::Mark& m : marks.columns) {
        Platform::Status why = m.column->ReadFailureSince(TagColumn::ReadMark{m.links, m.values});
        if (!why.IsOk()) return why;
    }
    return Platform::Status();
}

// Loads the columns the query reads, chooses the columns of the set, fills rowKeys_, then sorts
// and cuts it. The order counts: sorting needs the sort column in the set, and the limit must cut
// rows already sorted. False means there was no table or query, or that readFailure_ holds the
// reason.
bool DBResultSet::ProcessQuery(DBQuery* query) {
    ActivityScope activity(pod_, "ProcessQuery", kActivityEvent);
    if (!table_ || !query) return false;
    name_ = query->Name();
    readFailure_ = query->LoadFailure();
    if (!readFailure_.IsOk()) return false;
    // A column the query reads that did not load would leave its filter without rows.
    std::vector<int> used;
    query->GetUsedColumns(&used);
    for (int n : used) {
        // Passed over are numbers that name no column, numbers without id bits in the table, and
        // columns that load. Only a column the table knows but cannot load ends the query.
        if (n <= 0 || table_->GetColumnIdBits(static_cast<uint32_t>(n)) == 0 || table_->LoadColumn(static_cast<uint32_t>(n)))
            continue;
        readFailure_ = table_->ColumnReadFailure(static_cast<uint32_t>(n));
        // A failed load without a recorded reason gets a general one; otherwise readFailure_ would
        // read as OK beside a false result.
        if (readFailure_.IsOk()) readFailure_ = Platform::Status::IOError("Column " + std::to_string(n) + " could not be opened.");
        return false;
    }

    const std::vector<int>& selection = query->Selection();
    if (static_cast<uint16_t>(selection.size()) != 0) {
        for (int n : selection) {
            // Selected numbers the table does not know are left out, so the set can end up with
            // fewer columns than the selection names.
            if (n > 0 && table_->GetColumnIdBits(static_cast<uint32_t>(n)) != 0) AddTableColumn(n);
        }
    } else {
        // Without a selection the set takes the table's columns by position, passing over
        // positions that give number 0.
        const uint16_t count = table_->ColumnCount();
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t n = table_->GetColumnNumber(i);
            if (n != 0) AddTableColumn(static_cast<int>(n));
        }
    }

    // Emptied before the filter runs: ProcessInList reads an empty rowKeys_ as the whole table,
    // and keys left from an earlier query could confine an IN list to them.
    rowKeys_.clear();
    if (query->GetFilterCount() > 0) {
        std::vector<FilterCondition> conditions;
        // A flat list with each group ahead of its left and right subtrees, which is the order
        // EvaluateFilterNode consumes.
        query->GetFilterConditions(0, &conditions);
        const bool anyLeaf = std::any_of(conditions.begin(), conditions.end(),
                                         [](const FilterCondition& c) { return c.nodeKind == kFilterCondition; });
        // A tree of groups without a leaf has nothing to evaluate and leaves rowKeys_ empty. Only
        // a query without any filter takes all the table's rows.
        if (anyLeaf) {
            const uint32_t parameterColumn = query->ParameterColumn();
            if (parameterColumn != 0) {
                // Only the first entry on the parameter column receives the parameter value; later
                // ones on that column keep their own literals.
                for (FilterCondition& c : conditions) {
                    if (c.columnNumber != static_cast<int32_t>(parameterColumn)) continue;
                    c.SetLiteralFromText(query->ParameterValue().ToText(nullptr), FilterCondition::kDefaultDateFormat);
                    break;
                }
            }
            std::vector<uint64_t> keys;
            uint16_t cursor = 0;
            // Taken right before the evaluation, after the loads above, so that a block that fails
            // to read during the search shows as a failure and not as a shorter list. The keys
            // reach rowKeys_ only once the check has passed.
            const ReadMarks marks = TakeReadMarks();
            EvaluateFilterNode(&keys, &conditions, &cursor, query->MatchAllValues() == 1);
            readFailure_ = ReadFailureSince(marks);
            if (!readFailure_.IsOk()) return false;
            rowKeys_.swap(keys);
        }
    } else {
        holdsWholeTable_ = true;
        table_->GetRowKeys(rowKeys_);
        if (!std::is_sorted(rowKeys_.begin(), rowKeys_.end())) std::sort(rowKeys_.begin(), rowKeys_.end());
    }

    if (!rowKeys_.empty()) {
        const uint32_t sortColumn = query->SortColumn();
        // A sort column that is not part of the set is ignored, and the rows keep the order they
        // have.
        if (sortColumn != 0 && Find(static_cast<int>(sortColumn))) {
            ActivityScope sorting(pod_, "Sort", kActivityEvent);
            SortRowsBy(static_cast<int>(sortColumn), query->Ascending() ? 1 : 2);
        }
        const uint32_t limit = query->Limit();
        // Coming after the sort, the cut keeps the first rows in sort order: a limit of 10 leaves
        // 10 of 25 rows. A limit of 0 means no limit.
        if (limit != 0 && limit < rowKeys_.size()) rowKeys_.resize(limit);
    }
    return true;
}

// Prefers the set's own column and falls back to the table's, so an IN filter can name a column
// the set does not show. Null when neither has it.
TagColumn* DBResultSet::QueryColumn(int number) const {
    if (TagColumn* c = FindColumn(number)) return c;
    return table_ && number > 0 ? table_->FindColumn(static_cast<uint32_t>(number)) : nullptr;
}

// Walks the flat list once. A leaf gives a key list; a group waits in pending for its left and
// then its right list; a finished list climbs until a group still lacks its right side. With A, B
// and C on different columns, the list AND, OR, A, B, C pushes both groups, keeps A as the OR's
// left, merges B into it, hands that to the AND as its left and merges C: (A OR B) AND C.
void DBResultSet::EvaluateFilterNode(std::vector<uint64_t>* out, const std::vector<FilterCondition>* conditions,
                                     uint16_t* cursor, bool matchAllValues) {
    if (!out || !conditions || !cursor) return;
    const std::vector<FilterCondition>& list = *conditions;
    const size_t n = list.size();
    // An explicit stack: stored trees may nest deeper than the thread's stack allows.
    struct Pending {
        int kind;
        bool haveLeft;
        std::vector<uint64_t> left;
    };
    std::vector<Pending> pending;
    std::vector<uint64_t> result;
    for (;;) {
        result.clear();
        bool descended = false;
        // Past the end of the list a missing operand counts as an empty result. Waiting groups
        // still complete that way, and the loop ends.
        if (*cursor < n) {
            const FilterCondition& node = list[(*cursor)++];
            if (node.nodeKind == kFilterCondition) {
                switch (node.Op()) {
                    case CompareOp::IsNull:
                        if (table_) table_->GetNullKeys(node.columnNumber, &result, node.negate == 1);
                        break;
                    case CompareOp::In: ProcessInList(&node, &result); break;
                    default: {
                        TagColumn* column = table_ && node.columnNumber > 0
                                                ? table_->FindColumn(static_cast<uint32_t>(node.columnNumber))
                                                : nullptr;
                        // A leaf whose column is not found yields no keys: an AND above it comes
                        // out empty, an OR passes its other side through.
                        if (!column) break;
                        Value operand = ConditionOperand(node);
                        column->FindKeysByCondition(&result, &operand, matchAllValues, nullptr);
                        // The merge needs ascending keys, and a row that matches through several
                        // of its values must count once.
                        SortUnique(&result);
                        break;
                    }
                }
            } else if (size_t{*cursor} + 1 < n) {
                // The cursor already stands behind the group, so these are its operands, looked at
                // but not consumed. A group with fewer than two entries after it fails the test
                // above and counts as empty.
                const FilterCondition& a = list[*cursor];
                const FilterCondition& b = list[*cursor + 1];
                TagColumn* column = table_ && a.columnNumber > 0
                                        ? table_->FindColumn(static_cast<uint32_t>(a.columnNumber))
                                        : nullptr;
                // Two comparisons on one column of single values: one search of its values.
                // A multi-valued row could meet each leaf through a different value, so such
                // columns take the two lists and the merge.
                if (a.nodeKind == kFilterCondition && b.nodeKind == kFilterCondition &&
                    a.columnNumber == b.columnNumber && RangeOperator(a.op) && RangeOperator(b.op) && column &&
                    !column->IsMultiValued()) {
                    // For x > 10 AND x < 20 both operands go into one search, and the cursor then
                    // steps over the two leaves so that they are not evaluated again.
                    Value first = ConditionOperand(a);
                    Value second = ConditionOperand(b);
                    std::vector<Value*> operands = {&first, &second};
                    column->FindKeysForValues(&result, &operands, node.nodeKind == kFilterAnd, nullptr);
                    SortUnique(&result);
                    *cursor = static_cast<uint16_t>(*cursor + 2);
                } else {
                    pending.push_back({node.nodeKind, false, {}});
                    descended = true;
                }
            }
        }
        if (descended) continue;
        // Hand the finished subtree up until a group still needs its right side.
        while (!pending.empty()) {
            Pending& top = pending.back();
            // The first list to reach a group is its left side. Climbing stops there, because the
            // right subtree comes next in the list.
            if (!top.haveLeft) {
                top.left.swap(result);
                top.haveLeft = true;
                break;
            }
            std::vector<uint64_t> merged;
            // An empty side settles the group without a walk: AND gives nothing, any other kind
            // gives the other side whole, so {} OR {4, 7} is {4, 7}.
            if (!top.left.empty() && !result.empty()) {
                MergeKeyLists(&top.left, &result, top.kind, &merged);
            } else if (top.kind != kFilterAnd) {
                merged.swap(top.left.empty() ? result : top.left);
            }
            result.swap(merged);
            pending.pop_back();
        }
        // No waiting group means the root's list is complete; entries behind the root's subtree
        // are not read.
        if (pending.empty()) break;
    }
    out->insert(out->end(), result.begin(), result.end());
}

// Walks both lists side by side, AND keeping common keys and any other kind the union. {1, 4, 9}
// and {4, 9, 12} give {4, 9} for AND and {1, 4, 9, 12} otherwise. Both inputs may be reordered in
// place, and the output is appended to. A key found in both lists is written once, but a repeat
// within one list can survive the union, so the inputs should be free of duplicates.
void DBResultSet::MergeKeyLists(std::vector<uint64_t>* left, std::vector<uint64_t>* right, int nodeKind,
                                std::vector<uint64_t>* out) {
    if (!left || !right || !out) return;
    const int64_t start = Platform::SteadyNanoseconds();
    if (!std::is_sorted(left->begin(), left->end())) std::sort(left->begin(), left->end());
    if (!std::is_sorted(right->begin(), right->end())) std::sort(right->begin(), right->end());
    // An index walk instead of sentinel keys, so no key value is reserved.
    out->reserve(out->size() + (nodeKind == kFilterAnd ? std::min(left->size(), right->size())
                                                       : left->size() + right->size()));
    size_t i = 0, j = 0;
    const size_t nl = left->size(), nr = right->size();
    if (nodeKind == kFilterAnd) {
        while (i < nl && j < nr) {
            if ((*left)[i] < (*right)[j]) {
                ++i;
            } else if ((*right)[j] < (*left)[i]) {
                ++j;
            } else {
                out->push_back((*left)[i]);
                ++i;
                ++j;
            }
        }
    } else {
        while (i < nl || j < nr) {
            // The bounds are tested ahead of the keys: with the right list used up its key is not
            // read, and the next branch does the same for the left list.
            if (j == nr || (i < nl && (*left)[i] < (*right)[j])) {
                out->push_back((*left)[i++]);
            } else if (i == nl || (*right)[j] < (*left)[i]) {
                out->push_back((*right)[j++]);
            } else {
                out->push_back((*left)[i]);
                ++i;
                ++j;
            }
        }
    }
    // Counted in units of 100 nanoseconds: 2,500,000 ns are shown as 25000.
    const int64_t ticks = (Platform::SteadyNanoseconds() - start) / 100;
    Platform::DebugOutput("Time Elapsed: " + std::to_string(ticks));
}

// Searches the public store before the private one, so a public dictionary hides a private one
// whose name differs at most in ASCII case. The first name match decides: if it does not open as a
// value list the answer is false, with no search for another.
bool DBResultSet::ReadDictionary(const std::string& name, std::vector<std::unique_ptr<Value>>* out) const {
    for (VorletClass storeClass : {VorletClasses::Public, VorletClasses::Private}) {
        std::vector<VorletRecord> records;
        pod_->ListVorlets(storeClass, VorletTypes::Tag, TagSubtypes::DictionaryValues, records);
        for (const VorletRecord& r : records) {
            if (!AsciiEqualNoCase(pod_->GetVorletName(r.id), name)) continue;
            std::unique_ptr<Vorlet::Vorlet> handle = pod_->GetVorlet(r.id, VorletTypes::Tag, TagSubtypes::DictionaryValues);
            // The cast gives null for a null handle as well as for another type, so both end in
            // the same refusal.
            auto* dictionary = dynamic_cast<Vorlet::ValuesVorlet*>(handle.get());
            if (!dictionary) return false;
            dictionary->GetValues(*out, nullptr);
            return true;
        }
    }
    return false;
}

// Works on values first and rows second: MatchInList picks the column's values that are listed, or
// not listed when negated, and their locators are then turned into row keys. Rows are reached only
// through a value, so a row without one appears in neither the plain nor the negated result.
void DBResultSet::ProcessInList(const FilterCondition* condition, std::vector<uint64_t>* out) {
    if (!pod_ || !condition || !out) return;
    TagColumn* column = QueryColumn(condition->columnNumber);
    if (!column) return;
    // Owns the values that matches points into, so it has to live until the locators have been
    // copied out below.
    std::vector<std::unique_ptr<Value>> values;
    column->GetValues(&values, false, nullptr, nullptr);
    std::vector<std::unique_ptr<Value>> literals;
    condition->LiteralValues(literals, true);
    std::vector<Value*> matches;
    MatchInList(&literals, &values, &matches, condition->negate == 1);
    if (matches.empty()) return;
    std::vector<Vorlet::LocatorCount> located;
    located.reserve(matches.size());
    for (const Value* v : matches) located.push_back({v->Locator(), v->RefCount()});
    // An empty rowKeys_ means no rows are chosen yet, as during ProcessQuery, and a set with at
    // least the table's row count needs no restriction. Otherwise only rows of this set are looked
    // at.
    const bool wholeTable = rowKeys_.empty() || (table_ && rowKeys_.size() >= table_->RowCount());
    const std::vector<uint64_t> rows = wholeTable ? std::vector<uint64_t>() : SortedRows();
    std::vector<uint64_t> found;
    column->GetKeysWithValues(&found, &located, wholeTable ? nullptr : &rows);
    // A row holding two listed values of a multi-valued column is still one row.
    SortUnique(&found);
    out->insert(out->end(), found.begin(), found.end());
}

// A literal that names a dictionary is expanded and matched as a list; any other is looked up
// singly. Plain matching adds hits to matches, while negation removes them from values and reports
// what remains: values {1, 2, 3} with literal 2 give {2}, or {1, 3} when negated. The caller's
// values may therefore come back reordered or shortened.
void DBResultSet::MatchInList(std::vector<std::unique_ptr<Value>>* literals,
                              std::vector<std::unique_ptr<Value>>* values, std::vector<Value*>* matches, bool negate) {
    if (!literals || !values || !matches) return;
    // Stays false until the first dictionary needs the order, so plain literals ahead of it search
    // all the values.
    bool sorted = false;
    for (std::unique_ptr<Value>& literal : *literals) {
        if (!literal) continue;
        std::string dictionaryName;
        if (DictionaryReference(literal->ToText(nullptr), &dictionaryName)) {
            std::vector<std::unique_ptr<Value>> listed;
            // A dictionary that cannot be read contributes nothing: no matches when plain, no
            // removals when negated.
            if (!pod_ || !ReadDictionary(dictionaryName, &listed)) continue;
            if (!sorted) {
                SortValues(*values, true, true);
                sorted = true;
            }
            ActivityScope activity(pod_, "ProcessInList", kActivityEvent);
            if (!negate) {
                SortValues(listed, true, true);
                const uint32_t count = static_cast<uint32_t>(listed.size());
                // The workers borrow this queue, the list and the values by reference, so
                // RunWorkers must not return before they are done.
                WorkQueue queue(count, kInListChunk);
                RunWorkers(ThreadsForItems(count, kInListChunk),
                           [&](uint32_t) { InListWorker(&queue, &listed, values, matches); });
            } else {
                // Sorted the other way round than the values, because RemoveListedValues reads the
                // list from its end.
                SortValues(listed, false, true);
                RemoveListedValues(values, &listed);
                // The removal keeps the values ascending (see RemoveListedValues), so the
                // halving step below stays valid.
                sorted = std::is_sorted(values->begin(), values->end(),
                                        [](const std::unique_ptr<Value>& a, const std::unique_ptr<Value>& b) {
                                            return SortedBefore(*a, *b);
                                        });
            }
            continue;
        }
        auto begin = values->begin();
        auto end = values->end();
        if (sorted && !values->empty()) {
            // One comparison halves the search. In {10, 20, 30, 40} the middle is 30: literal 20
            // is sought in the first two, 30 or 35 in the last two.
            auto middle = begin + static_cast<std::ptrdiff_t>(values->size() / 2);
            if (SortedBefore(*literal, **middle)) {
                end = middle;
            } else {
                begin = middle;
            }
        }
        auto found = std::find_if(begin, end, [&](const std::unique_ptr<Value>& v) { return InListEqual(*v, *literal); });
        if (found == end) continue;
        if (negate) {
            values->erase(found);
        } else {
            matches->push_back(found->get());
        }
    }
    if (negate) {
        // Filled only after the last literal, since a pointer taken earlier could belong to a
        // value that a later literal erases.
        matches->clear();
        for (const std::unique_ptr<Value>& v : *values) matches->push_back(v.get());
    }
}

// Matches its share of the literals against the values, both ascending and only read here. Hits
// collect in a list of the worker's own and are appended under the lock once at the end, so the
// order of matches depends on which worker finishes first; ProcessInList sorts the resulting keys.
void DBResultSet::InListWorker(WorkQueue* queue, const std::vector<std::unique_ptr<Value>>* literals,
                               const std::vector<std::unique_ptr<Value>>* values, std::vector<Value*>* matches) {
    const std::vector<std::unique_ptr<Value>>& v = *values;
    std::vector<size_t> skips;
    // For 2500 values the marks are 0, 1000 and 2000, and a literal between v[1000] and v[2000] is
    // sought from 1000 to 1999 only. Up to 1000 values there are no marks and the scan may run to
    // the end.
    if (v.size() > kSkipStep) {
        for (size_t at = 0; at < v.size(); at += kSkipStep) skips.push_back(at);
    }
    size_t skip = 0;
    size_t scanStart = 0;
    std::vector<Value*> found;
    uint32_t first = 0, count = 0;
    // The literals of one worker arrive ascending (the queue only moves forward), so the
    // skip cursor and the scan start only move forward too.
    while (queue->TakeRange(&first, &count)) {
        for (uint32_t i = first; i < first + count; ++i) {
            const Value& literal = *(*literals)[i];
            while (skip < skips.size() && !SortedBefore(literal, *v[skips[skip]])) scanStart = std::max(scanStart, skips[skip++]);
            // The mark at skip is the first whose value sorts after the literal, so no equal value
            // can stand there or later.
            const size_t scanEnd = skip < skips.size() ? skips[skip] : v.size();
            for (size_t at = scanStart; at < scanEnd; ++at) {
                if (SortedBefore(literal, *v[at])) break;
                if (InListEqual(*v[at], literal)) {
                    found.push_back(v[at].get());
                    // The next literal starts behind the hit, so a repeated literal in this
                    // worker's ranges does not report the same value twice.
                    scanStart = at + 1;
                    break;
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(matchMutex_);
    matches->insert(matches->end(), found.begin(), found.end());
}

// Needs values ascending and list descending. Values {1, 2, 3, 4} with list {4, 2} leave {1, 3}.
// Null list entries are passed over, and the list is empty afterwards.
void DBResultSet::RemoveListedValues(std::vector<std::unique_ptr<Value>>* values,
                                     std::vector<std::unique_ptr<Value>>* list) {
    if (!values || !list) return;
    // Both lists in one ascending walk (the list from its end), keeping what is not
    // listed: linear, and the values stay ascending.
    size_t kept = 0;
    auto next = list->rbegin();
    for (size_t at = 0; at < values->size(); ++at) {
        std::unique_ptr<Value>& v = (*values)[at];
        while (next != list->rend() && (!*next || SortedBefore(**next, *v))) ++next;
        // The list position stays put on a hit, so further values equal to the same entry are
        // dropped too.
        if (next != list->rend() && InListEqual(**next, *v)) continue;
        (*values)[kept++] = std::move(v);
    }
    // Listed values still held in the tail are destroyed here, so no pointer to them may be used
    // afterwards.
    values->resize(kept);
    list->clear();
}

}  // namespace Database
