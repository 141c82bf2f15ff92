#pragma once
// A statement for an outside database: its text with "?" placeholders and the values bound
// to them in order. User values only ever travel as bound values.

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "engine/values/Value.h"

class DBQuery;

struct RemoteStatement {
    QString text;
    std::vector<QVariant> values;  // one per "?", in order; empty: the text runs as it is
};

// The value a placeholder is bound to: STRING as text, INTEGER and VORLETID as 64-bit
// integers, BOOLEAN as bool, CURRENCY (hundredths) and the floating types as double,
// DATETIME as a UTC date-time. A null value binds NULL.
QVariant BoundValueOf(const Value& value);

// The values bound to a statement's parameters, in order, the asked value in place of
// "<ASK>" as StatementOfQuery puts it.
std::vector<QVariant> BoundParameters(const std::vector<std::unique_ptr<Value>>& parameters, const Value* asked);

// The query's statement (DBQuery::GetSqlStatement over the filter), each parameter bound.
// A parameter holding the literal "<ASK>" takes `asked` instead (its text for a pattern,
// with "%", "_" and "\" escaped as the statement's ESCAPE '\' expects); asked may be null
// when the query asks nothing.
RemoteStatement StatementOfQuery(const DBQuery& query, uint16_t filter, const Value* asked);
