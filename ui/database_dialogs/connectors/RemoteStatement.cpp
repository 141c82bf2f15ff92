/*
 * Turns a query into text with placeholders plus the values to bind to them. StatementOfQuery gets
 * both from the query, and BoundParameters goes through the parameters in order, letting
 * AskedInPlace swap in the asked value and BoundValueOf convert the rest. The asked value goes
 * into the value list and never into the text.
 */
#include "ui/database_dialogs/connectors/RemoteStatement.h"

#include <QDateTime>
#include <string>

#include "engine/database/DBQuery.h"

namespace {

const std::string kAskMarker = "<ASK>";

// The asked text as a LIKE pattern takes it literally.
std::string LikeLiteral(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // "50%_a" becomes "50\%\_a". Going byte by byte does not harm UTF-8, whose multi-byte
        // characters contain no ASCII bytes.
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The parameter with the asked value in place of the marker; null when it holds none.
QVariant AskedInPlace(const Value& parameter, const Value* asked) {
    if (parameter.Type() != DataType::STRING || !asked) return {};
    const std::string& text = parameter.Text();
    // A parameter that is nothing but the marker takes the asked value in its own type, so an
    // INTEGER is bound as a number and not as text.
    if (text == kAskMarker) return BoundValueOf(*asked);
    const size_t at = text.find(kAskMarker);
    if (at == std::string::npos) return {};
    // A pattern around the marker ("%<ASK>%"): the asked text goes in escaped.
    const std::string askedText = asked->Type() == DataType::STRING ? asked->Text() : asked->ToText(nullptr);
    std::string pattern = text;
    // Only the first marker is replaced: "%<ASK>%" with the asked text "5%" gives "%5\%%", where
    // the outer signs remain wildcards.
    pattern.replace(at, kAskMarker.size(), LikeLiteral(askedText));
    return QString::fromStdString(pattern);
}

}  // namespace

QVariant BoundValueOf(const Value& value) {
    // A typed null is still a valid QVariant, so BoundParameters can tell an asked NULL from "no
    // marker found", which is an invalid one.
    if (value.IsNull()) return QVariant(QVariant::String);
    switch (value.Type()) {
        case DataType::STRING:
        case DataType::CHAR: return QString::fromStdString(value.Type() == DataType::STRING ? value.Text()
                                                                                          : value.ToText(nullptr));
        case DataType::INTEGER: return QVariant(static_cast<qlonglong>(value.ToInt64()));
        case DataType::VORLETID: return QVariant(static_cast<qlonglong>(value.PayloadBits()));
        // Only the low byte decides; higher payload bits are ignored.
        case DataType::BOOLEAN: return QVariant((value.PayloadBits() & 0xFF) != 0);
        case DataType::CURRENCY: return QVariant(value.ToDouble());
        case DataType::DATETIME: return QDateTime::fromMSecsSinceEpoch(value.ToInt64(), Qt::UTC);
        case DataType::FLOAT:
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return QVariant(value.ToDouble());
        default: return QString::fromStdString(value.ToText(nullptr));
    }
}

std::vector<QVariant> BoundParameters(const std::vector<std::unique_ptr<Value>>& parameters, const Value* asked) {
    std::vector<QVariant> values;
    values.reserve(parameters.size());
    for (const std::unique_ptr<Value>& p : parameters) {
        QVariant inPlace = AskedInPlace(*p, asked);
        // One value per parameter, in the same order, because placeholders are matched by
        // position.
        values.push_back(inPlace.isValid() ? std::move(inPlace) : BoundValueOf(*p));
    }
    return values;
}

RemoteStatement StatementOfQuery(const DBQuery& query, uint16_t filter, const Value* asked) {
    std::string text;
    std::vector<std::unique_ptr<Value>> parameters;
    query.GetSqlStatement(&text, &parameters, filter);
    RemoteStatement statement;
    statement.text = QString::fromStdString(text);
    statement.values = BoundParameters(parameters, asked);
    return statement;
}
