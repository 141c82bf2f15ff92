#include "engine/values/DateTimeText.h"

#include <charconv>

#include <QDateTime>
#include <QLocale>

const char kDefaultDateTimeFormat[] = "yyyy-MM-ddThh:mm:ss";
const char kMsSinceEpochFormat[] = "MS_SINCE_EPOCH";

namespace {
// Month and day names must not follow the user's locale: the texts are stored.
const QLocale& EnglishLocale() {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english;
}
}  // namespace

std::string DateTimeToText(int64_t ms, const std::string& format) {
    if (format == kMsSinceEpochFormat) {
        char buffer[24];
        std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), ms);
        return std::string(buffer, r.ptr);
    }
    QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!when.isValid()) return std::string();
    return EnglishLocale().toString(when, QString::fromStdString(format)).toStdString();
}

int64_t TextToDateTime(const std::string& text, const std::string& format) {
    std::string kept = text;
    size_t point = kept.rfind('.');
    if (point != std::string::npos && kept.size() > point + 4) kept.resize(point + 4);
    QDateTime when = EnglishLocale().toDateTime(QString::fromStdString(kept), QString::fromStdString(format));
    if (!when.isValid()) return 0;
    return when.toMSecsSinceEpoch();
}
