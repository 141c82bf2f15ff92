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

// The query's statement (DBQuery::GetSqlStatement over the filter), each parameter bound.
// A parameter holding the literal "<ASK>" takes `asked` instead (its text for a pattern,
// with "%", "_" and "\" escaped as the statement's ESCAPE '\' expects); asked may be null
// when the query asks nothing.
RemoteStatement StatementOfQuery(const DBQuery& query, uint16_t filter, const Value* asked);
