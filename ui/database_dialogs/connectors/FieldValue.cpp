#include "ui/database_dialogs/connectors/FieldValue.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/values/ValueReader.h"

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

enum class Kind { Text, Integer, Unsigned, Floating, Boolean, DateTime, Date, Bytes };

Kind KindOf(const QVariant& field) {
    switch (static_cast<QMetaType::Type>(field.userType())) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar: return Kind::Integer;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: return Kind::Unsigned;
        case QMetaType::Double:
        case QMetaType::Float: return Kind::Floating;
        case QMetaType::Bool: return Kind::Boolean;
        case QMetaType::QDateTime: return Kind::DateTime;
        case QMetaType::QDate: return Kind::Date;
        case QMetaType::QByteArray: return Kind::Bytes;
        default: return Kind::Text;
    }
}

// UTF-16 to UTF-8 straight into out, without the QByteArray and std::string copies of
// toStdString().
void Utf8Of(const QString& text, std::string* out) {
    const ushort* p = text.utf16();
    const ushort* const end = p + text.size();
    out->resize(static_cast<size_t>(text.size()) * 3);
    char* d = &(*out)[0];
    char* const start = d;
    while (p != end) {
        const uint32_t u = *p++;
        if (u < 0x80) {
            *d++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<char>(0xC0 | (u >> 6));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *d++ = static_cast<char>(0xE0 | (u >> 12));
            *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
            const uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
            *d++ = static_cast<char>(0xF0 | (c >> 18));
            *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *d++ = '?';  // a surrogate without its pair
        }
    }
    out->resize(static_cast<size_t>(d - start));
}

// The field's own text: what a text column stores and what a refused field shows.
void TextOf(const QVariant& field, Kind kind, std::string* out) {
    switch (kind) {
        case Kind::Bytes: {
            const QByteArray bytes = field.toByteArray();
            out->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
            return;
        }
        case Kind::DateTime: return Utf8Of(field.toDateTime().toString(Qt::ISODateWithMs), out);
        case Kind::Boolean: out->assign(field.toBool() ? "1" : "0"); return;
        default: return Utf8Of(field.toString(), out);
    }
}

bool WholeInt64(double x, int64_t* n) {
    if (!(x >= -kTwoTo63 && x < kTwoTo63) || std::trunc(x) != x) return false;
    *n = static_cast<int64_t>(x);
    return true;
}

// A signed 64-bit number from an integer field; false past the range.
bool IntegerOf(const QVariant& field, Kind kind, int64_t* n) {
    if (kind == Kind::Integer) {
        *n = field.toLongLong();
        return true;
    }
    const qulonglong u = field.toULongLong();
    if (u > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) return false;
    *n = static_cast<int64_t>(u);
    return true;
}

// Local date-times to milliseconds since 1970 UTC, equal to QDateTime::toMSecsSinceEpoch.
// That call goes through mktime, and glibc re-reads the zone file on each call when TZ is
// unset; a fetch converts a date-time per row. So the offset is kept per local day, and
// only for a day whose conversion is one plain shift: its start and the next day's convert
// exactly a day apart and the zone's offset stays the same, sampled every three hours from
// a day before to a day after, so no clock change (a time skipped or repeated) comes near.
// Any other day, or a date-time not in local time, is converted exactly each time.
class LocalDayOffsets {
public:
    bool ToMs(const QDateTime& at, int64_t* ms) {
        if (at.timeSpec() != Qt::LocalTime) return false;
        const QDate day = at.date();
        // Qt converts years past time_t's range through a stand-in year.
        if (day.year() < 1971 || day.year() > 2036) return false;
        const int64_t key = day.toJulianDay();
        CheckZone();
        Slot& slot = slots_[static_cast<size_t>(key) % kSlots];
        if (slot.key != key) {
            slot.key = key;
            slot.offset = PlainShift(day);
        }
        if (slot.offset == kNoShift) return false;
        *ms = LocalMs(day, at.time().msecsSinceStartOfDay()) - slot.offset;
        return true;
    }

private:
    static constexpr int64_t kHour = 3600000;
    static constexpr int64_t kDay = 24 * kHour;
    static constexpr int64_t kNoShift = std::numeric_limits<int64_t>::min();
    static constexpr size_t kSlots = 1024;
    struct Slot {
        int64_t key = -1;
        int64_t offset = 0;
    };

    static int64_t LocalMs(const QDate& day, int64_t msOfDay) {
        return (day.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kDay + msOfDay;
    }

    // The day's offset (local minus UTC) when it is one plain shift, else kNoShift.
    static int64_t PlainShift(const QDate& day) {
        const QDateTime start(day, QTime(0, 0), Qt::LocalTime);
        const QDateTime end(day.addDays(1), QTime(0, 0), Qt::LocalTime);
        if (!start.isValid() || !end.isValid()) return kNoShift;
        const int64_t from = start.toMSecsSinceEpoch();
        const int64_t to = end.toMSecsSinceEpoch();
        const int64_t offset = LocalMs(day, 0) - from;
        if (to - from != kDay) return kNoShift;
        auto offsetAt = [](int64_t utc) {
            return QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime).offsetFromUtc() * int64_t{1000};
        };
        if (offsetAt(to - 1) != offset) return kNoShift;
        for (int64_t utc = from - kDay; utc <= to + kDay; utc += 3 * kHour) {
            if (offsetAt(utc) != offset) return kNoShift;
        }
        return offset;
    }

    // The offsets belong to the zone they were taken in: a changed TZ starts them over. (Not
    // tzname or timezone: every conversion on another thread rewrites them as it goes.) The
    // system zone is read once per thread, so a fetch keeps the one it started with.
    void CheckZone() {
        const char* env = std::getenv("TZ");
        if (zoneKnown_ && hasEnv_ == (env != nullptr) && (!env || env_ == env)) return;
        for (Slot& slot : slots_) slot = Slot();
        zoneKnown_ = true;
        hasEnv_ = env != nullptr;
        env_ = env ? env : "";
    }

    Slot slots_[kSlots];
    bool zoneKnown_ = false;
    bool hasEnv_ = false;
    std::string env_;
};

int64_t ToMsSinceEpoch(const QDateTime& at) {
    thread_local LocalDayOffsets offsets;
    int64_t ms = 0;
    return offsets.ToMs(at, &ms) ? ms : at.toMSecsSinceEpoch();
}

// ISO date-time text, local time; the fraction keeps its milliseconds.
bool DateTimeTextToMs(QString text, int64_t* ms) {
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return false;
    *ms = ToMsSinceEpoch(at);
    return true;
}

FieldResult Strict(const std::string& text, DataType type, Value* out) {
    std::string reason;
    if (!ReadValueText(text, type, "yyyy-MM-ddThh:mm:ss", out, &reason)) return FieldResult::Invalid;
    out->SetOp(CompareOp::Equals);
    return FieldResult::Cell;
}

FieldResult Integral(const QVariant& field, Kind kind, DataType type, const std::string& text, Value* out) {
    int64_t n = 0;
    bool ok = false;
    if (kind == Kind::Integer || kind == Kind::Unsigned) ok = IntegerOf(field, kind, &n);
    else if (kind == Kind::Floating) ok = WholeInt64(field.toDouble(), &n);
    else if (kind == Kind::Boolean) ok = (n = field.toBool() ? 1 : 0, true);
    else return Strict(text, type, out);
    if (!ok) return FieldResult::Invalid;
    *out = Value::FromInt64(n, type, CompareOp::Equals);
    return FieldResult::Cell;
}

FieldResult Currency(const QVariant& field, Kind kind, const std::string& text, Value* out) {
    int64_t hundredths = 0;
    if (kind == Kind::Integer || kind == Kind::Unsigned) {
        int64_t n = 0;
        if (!IntegerOf(field, kind, &n) || n > INT64_MAX / 100 || n < INT64_MIN / 100) return FieldResult::Invalid;
        hundredths = n * 100;
    } else if (kind == Kind::Floating) {
        const double x = std::round(field.toDouble() * 100.0);
        if (!WholeInt64(x, &hundredths)) return FieldResult::Invalid;
    } else {
        return Strict(text, DataType::CURRENCY, out);
    }
    *out = Value::FromInt64(hundredths, DataType::CURRENCY, CompareOp::Equals);
    return FieldResult::Cell;
}

FieldResult Floating(const QVariant& field, Kind kind, DataType type, const std::string& text, Value* out) {
    double x = 0;
    if (kind == Kind::Floating) x = field.toDouble();
    else if (kind == Kind::Integer) x = static_cast<double>(field.toLongLong());
    else if (kind == Kind::Unsigned) x = static_cast<double>(field.toULongLong());
    else return Strict(text, type, out);
    if (type == DataType::FLOAT && std::isfinite(x) && std::fabs(x) > FLT_MAX) return FieldResult::Invalid;
    *out = Value::FromDouble(x, type, CompareOp::Equals);
    return FieldResult::Cell;
}

FieldResult Boolean(const QVariant& field, Kind kind, const std::string& text, Value* out) {
    bool b = false;
    if (kind == Kind::Boolean) {
        b = field.toBool();
    } else if (kind == Kind::Integer || kind == Kind::Unsigned) {
        const qlonglong n = field.toLongLong();
        if (n != 0 && n != 1) return FieldResult::Invalid;
        b = n == 1;
    } else if (kind == Kind::Floating) {
        const double x = field.toDouble();
        if (x != 0.0 && x != 1.0) return FieldResult::Invalid;
        b = x == 1.0;
    } else if (!ReadBooleanWord(text, &b)) {
        return FieldResult::Invalid;
    }
    *out = Value::FromBool(b);
    out->SetOp(CompareOp::Equals);
    return FieldResult::Cell;
}

FieldResult DateTime(const QVariant& field, Kind kind, Value* out) {
    int64_t ms = 0;
    if (kind == Kind::DateTime) {
        const QDateTime at = field.toDateTime();
        if (!at.isValid()) return FieldResult::Invalid;
        ms = ToMsSinceEpoch(at);
    } else if (kind == Kind::Date) {
        const QDate day = field.toDate();
        if (!day.isValid()) return FieldResult::Invalid;
        ms = day.startOfDay().toMSecsSinceEpoch();
    } else if (kind == Kind::Text || kind == Kind::Bytes) {
        if (!DateTimeTextToMs(field.toString(), &ms)) return FieldResult::Invalid;
    } else {
        // A bare number says nothing about its epoch or unit.
        return FieldResult::Invalid;
    }
    *out = Value::FromInt64(ms, DataType::DATETIME, CompareOp::Equals);
    return FieldResult::Cell;
}

}  // namespace

FieldResult FieldToValue(const QVariant& field, DataType type, Value* out, std::string* scratch) {
    if (!field.isValid() || field.isNull()) return FieldResult::Empty;
    if (type == DataType::FORMULA || type == DataType::UNKNOWN || static_cast<uint8_t>(type) > 13) {
        return FieldResult::Empty;
    }
    const Kind kind = KindOf(field);
    // Only texts can be empty, and only text columns and texts need the text form: numbers
    // are not printed on the way in.
    const bool textual = kind == Kind::Text || kind == Kind::Bytes;
    std::string own;
    std::string& text = scratch ? *scratch : own;
    text.clear();
    if (textual || type == DataType::STRING || type == DataType::CHAR) {
        TextOf(field, kind, &text);
        if (text.empty()) return FieldResult::Empty;
    }
    FieldResult result = FieldResult::Invalid;
    switch (type) {
        case DataType::STRING:
        case DataType::CHAR:
            *out = Value::FromText(text, type, CompareOp::Equals);
            return FieldResult::Cell;
        case DataType::INTEGER:
        case DataType::VORLETID: result = Integral(field, kind, type, text, out); break;
        case DataType::CURRENCY: result = Currency(field, kind, text, out); break;
        case DataType::FLOAT:
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: result = Floating(field, kind, type, text, out); break;
        case DataType::BOOLEAN: result = Boolean(field, kind, text, out); break;
        case DataType::DATETIME: result = DateTime(field, kind, out); break;
        default: break;
    }
    if (result == FieldResult::Invalid) {
        if (text.empty()) TextOf(field, kind, &text);
        *out = Value::FromText(text, DataType::STRING, CompareOp::Equals);
    }
    return result;
}

void FieldText(const QVariant& field, std::string* out) {
    out->clear();
    if (!field.isValid() || field.isNull()) return;
    TextOf(field, KindOf(field), out);
}
