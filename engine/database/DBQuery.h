#pragma once
// The in-memory handle of one stored table query: a private query set whose header holds
// the sort, limit, group-by and parameter settings and whose tag 0xD0002 holds the FROM
// name, with a selected-columns trigger and one filter trigger per filter as members.
// The handle loads the query (or creates a new one), lets the query dialogs and the
// browser change it, prints it as SQL and writes the settings, the selection and the
// filters' naming and membership back when it is destroyed.
//
// Cancelling: after RevertChanges the destruction restores the settings, the selection,
// the name, the FROM name and every filter's stored conditions as they were when the
// handle loaded them, keeps the filters RemoveFilter took out, and deletes the objects
// this handle created. Filters taken out by RemoveFilter are deleted only when the
// handle is destroyed without a revert.
//
// Threads: one thread at a time (the GUI thread); the handle is not shared. Failures
// answer false, 0 or an empty text and never throw.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class Pod;
namespace Vorlet {
class DBFilterTriggerVorlet;
class DBColumnsTriggerVorlet;
class DBQueryVorlet;
}  // namespace Vorlet

class DBQuery {
public:
    static constexpr const char* kSelectionNamePrefix = "Selected Columns for DB Query: ";
    static constexpr const char* kFilterNamePrefix = "Conditions for DB Query: ";

    // queryId 0 creates a new query object with its selected-columns object at once;
    // otherwise the stored query is loaded (the handle stays empty when it does not open).
    // With a tableId the columns are the table object's own; otherwise the given records,
    // or, when none are given, those of the query's schema member.
    DBQuery(Pod* pod, VorletID tableId, std::vector<ColumnRecord> columns, VorletID queryId);
    // Why the stored query did not load whole: its object, selection or a filter did not
    // open or did not read, or the columns of its table did not read (the medium's reason
    // then given). A result set of such a handle then fails rather than answer every row or
    // none. Ok otherwise.
    const Platform::Status& LoadFailure() const { return loadFailure; }
    // Writes back, or after RevertChanges restores and deletes what this handle created.
    ~DBQuery();
    DBQuery(const DBQuery&) = delete;
    DBQuery& operator=(const DBQuery&) = delete;

    // ---- naming
    void GetName(std::string* out) const;
    const std::string& Name() const { return name; }
    // No change when equal; unless keepObjectName the query object takes the name too.
    void SetName(const std::string& newName, bool keepObjectName);
    const std::string& SourceTableName() const { return sourceTableName; }
    // True when equal or without a query object; otherwise the outcome of storing it.
    bool SetSourceTableName(const std::string& newName);
    VorletID GetQueryId() const;
    VorletID GetTableId() const { return tableId; }
    // The pod the query lives in (borrowed).
    Pod* GetPod() const { return pod; }

    // ---- columns (out unchanged when no record has the number; the last one wins)
    void GetColumnName(int number, std::string* out) const;
    void GetColumnIdBits(int number, uint64_t* out) const;
    const std::vector<ColumnRecord>& Columns() const { return columns; }

    // ---- selection and settings
    // Replaces the selection (SELECT order; empty = every column) unless both are empty.
    void SetSelectedColumns(std::vector<int> numbers);
    const std::vector<int>& Selection() const { return selection; }
    void SetSort(int column, bool ascendingOrder);
    uint32_t SortColumn() const { return sortColumn; }
    bool Ascending() const { return ascending != 0; }
    void SetGroupBy(int column);
    uint32_t GroupBy() const { return groupBy; }
    void SetLimit(uint32_t rows) { limit = rows; }
    uint32_t Limit() const { return limit; }
    void SetParameterColumn(uint32_t column) { parameterColumn = column; }
    uint32_t ParameterColumn() const { return parameterColumn; }
    // Set by the caller before a parameterised run; UNKNOWN and null in a new handle.
    void SetParameterValue(const Value& value);
    const Value& ParameterValue() const { return parameterValue; }
    // 1: a condition on a multi-valued column matches a row only when all its values do.
    void SetMatchAllValues(uint32_t all) { matchAllValues = all; }
    uint32_t MatchAllValues() const { return matchAllValues; }

    // The column numbers a result set needs: the selection (or every column when it is
    // empty), then the columns the current filter's conditions test, each once.
    void GetUsedColumns(std::vector<int>* out) const;

    // ---- filters
    uint16_t GetFilterCount() const;
    // False for an index not below the count; else out becomes a copy of its conditions.
    bool GetFilterConditions(uint16_t filter, std::vector<FilterCondition>* out) const;
    // False for an index not below the count (the current filter stays).
    bool SetCurrentFilter(uint16_t filter);
    // -1 when there is none.
    int16_t CurrentFilter() const { return currentFilter; }
    // A new filter of one "Equals" condition on the column, made current; answers 0.
    int AddFilter(int columnNumber, const ColumnId* id);
    // False for an index not below the count. The filter leaves the query at once; its
    // object is deleted when the handle is destroyed without a revert.
    bool RemoveFilter(uint16_t filter);

    // ---- conditions of the current filter (without one: default, false or 0)
    void GetCondition(FilterCondition* out, int id) const;
    // Removes the condition and its parent group node, so the sibling takes the group's
    // place. A group node is refused (false): its subtrees would belong to no node.
    bool RemoveCondition(int id);
    // Turns the condition into a group of it and a copy; the group's id, 0 when unknown.
    int SplitCondition(int id);
    // Leaf onto leaf: column, id word, operator, negate flag and values; group onto group:
    // the node kind. A leaf and a group never replace each other (false).
    bool UpdateCondition(int id, const FilterCondition& condition);

    // ---- remote queries: the column definitions kept in the query's schema member
    bool SetRemoteColumns(const std::vector<ColumnRecord>& records);

    // Takes back the settings and the selection now and marks the handle discarded.
    void RevertChanges();
    // Flushes the query object, the selected-columns object and every filter object;
    // answers the blocks written.
    uint32_t Flush();

    // ---- SQL
    // The display text: SELECT list, FROM, the filter's WHERE text (when the index is
    // below the count), GROUP BY, ORDER BY, LIMIT and ";". Names are SQL identifiers
    // (quoted when they need it) and text literals SQL string literals; never run it.
    void GetSqlText(std::string* out, uint16_t filter) const;
    // The same statement for an outside database to run: every literal of the WHERE part
    // becomes a "?" placeholder and its value is appended to parameters, in placeholder
    // order. Pattern operators bind their pattern ("x%" for starts-with), with "%", "_"
    // and "\" in the literal escaped by "\" (ESCAPE '\'); the ones that ignore case compare
    // UPPER(column) LIKE UPPER(?).
    void GetSqlStatement(std::string* out, std::vector<std::unique_ptr<Value>>* parameters,
                         uint16_t filter) const;

private:
    Vorlet::DBFilterTriggerVorlet* Current() const;
    void GiveColumnMap(Vorlet::DBFilterTriggerVorlet* filter) const;
    // Selection, FROM, WHERE (through where), GROUP BY, ORDER BY, LIMIT.
    template <typename Where>
    void WriteStatement(std::string* out, Where where) const;
    void LoadQuery();
    void CreateQuery();
    void WriteSettings();
    void RestoreFilter(Vorlet::DBFilterTriggerVorlet* filter) const;

    uint8_t discarded = 0;
    uint8_t createdQueryObject = 0;
    uint8_t createdSelectionObject = 0;
    uint8_t createdFilterObject = 0;
    uint8_t selectionChanged = 0;
    uint8_t filtersChanged = 0;
    std::vector<ColumnRecord> columns;
    std::string name;
    std::string sourceTableName;
    uint32_t matchAllValues = 0;
    std::vector<int> savedSelection;
    std::vector<int> selection;
    VorletID queryId = 0;
    VorletID tableId = 0;
    uint32_t sortColumn = 0, savedSortColumn = 0;
    uint8_t ascending = 1, savedAscending = 1;
    uint32_t groupBy = 0, savedGroupBy = 0;
    uint32_t limit = 0, savedLimit = 0;
    uint32_t parameterColumn = 0, savedParameterColumn = 0;
    Value parameterValue;
    Pod* pod = nullptr;
    Platform::Status loadFailure;
    std::unique_ptr<Vorlet::DBQueryVorlet> queryObject;
    std::unique_ptr<Vorlet::DBColumnsTriggerVorlet> selectionObject;
    std::vector<std::unique_ptr<Vorlet::DBFilterTriggerVorlet>> filters;
    int16_t currentFilter = -1;

    // What a revert restores, as loaded.
    std::string savedName;
    std::string savedSourceTableName;
    std::vector<std::pair<VorletID, std::vector<FilterCondition>>> savedConditions;
    // Filters RemoveFilter took out, kept open so a revert can restore them; deleted at
    // a committing destruction.
    std::vector<std::unique_ptr<Vorlet::DBFilterTriggerVorlet>> removedFilters;
    // Filter objects this handle made.
    std::vector<VorletID> createdFilters;
};
