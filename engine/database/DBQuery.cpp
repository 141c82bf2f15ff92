#include "engine/database/DBQuery.h"

#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TriggerVorlets.h"

DBQuery::DBQuery(Pod* pod, VorletID tableId, std::vector<ColumnRecord> columns, VorletID queryId)
    : columns(std::move(columns)), queryId(queryId), tableId(tableId), pod(pod) {}

DBQuery::~DBQuery() = default;

void DBQuery::GetName(std::string* out) const {
    if (out) *out = name;
}

void DBQuery::SetName(const std::string& newName, bool) { name = newName; }

bool DBQuery::SetSourceTableName(const std::string& newName) {
    sourceTableName = newName;
    return true;
}

VorletID DBQuery::GetQueryId() const { return queryId; }

void DBQuery::GetColumnName(int, std::string*) const {}
void DBQuery::GetColumnIdBits(int, uint64_t*) const {}

void DBQuery::SetSelectedColumns(std::vector<int> numbers) { selection = std::move(numbers); }

void DBQuery::SetSort(int column, bool ascendingOrder) {
    sortColumn = static_cast<uint32_t>(column);
    ascending = ascendingOrder ? 1 : 0;
}

void DBQuery::SetGroupBy(int column) { groupBy = static_cast<uint32_t>(column); }

void DBQuery::SetParameterValue(const Value& value) { parameterValue = Value(value); }

void DBQuery::GetUsedColumns(std::vector<int>* out) const {
    if (out) *out = selection;
}

uint16_t DBQuery::GetFilterCount() const { return static_cast<uint16_t>(filters.size()); }

bool DBQuery::GetFilterConditions(uint16_t, std::vector<FilterCondition>*) const { return false; }
bool DBQuery::SetCurrentFilter(uint16_t) { return false; }
int DBQuery::AddFilter(int, const ColumnId*) { return 0; }
bool DBQuery::RemoveFilter(uint16_t) { return false; }
void DBQuery::GetCondition(FilterCondition* out, int) const {
    if (out) *out = FilterCondition();
}
bool DBQuery::RemoveCondition(int) { return false; }
int DBQuery::SplitCondition(int) { return 0; }
bool DBQuery::UpdateCondition(int, const FilterCondition&) { return false; }
bool DBQuery::SetRemoteColumns(const std::vector<ColumnRecord>&) { return false; }
void DBQuery::RevertChanges() { discarded = 1; }
uint32_t DBQuery::Flush() { return 0; }
void DBQuery::GetSqlText(std::string* out, uint16_t) const {
    if (out) out->clear();
}
void DBQuery::GetSqlStatement(std::string* out, std::vector<std::unique_ptr<Value>>* parameters, uint16_t) const {
    if (out) out->clear();
    if (parameters) parameters->clear();
}
