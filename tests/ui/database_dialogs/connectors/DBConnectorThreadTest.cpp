// The row fetch from an outside database into a table: every cell as the sqlite3 library
// reads it, values by driver type, the progress protocol, an error part-way, a target column
// that does not load, Cancel and shutdown during a long fetch, and another writer into the
// same table.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ui/database_dialogs/OdbcFixture.h"
#include "ui/database_dialogs/connectors/FieldValue.h"
#include "engine/database/RowInsertContext.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"

using namespace OdbcFixture;
using FixtureTables::Column;

namespace {

// Splits an offset of several days into a whole day and the milliseconds within it, in
// localDateTimesEqualQtsConversion.
constexpr int64_t kDayMs = 86400000;
constexpr int kMixedRows = 100000;
// Large enough that a cancel sent after the first progress report still arrives before the last
// row. Tests that need fewer rows of the same file narrow it with a WHERE on id.
constexpr int kLongRows = 1000000;

// The texts of the mixed file, by row; null for NULL.
const char* const kTexts[] = {nullptr, "", "O'Brien \"quoted\"", "a,b,c", "tab\there", "line\nbreak\r\n",
                              "東京都 中文", "e\xCC\x81 combining", "emoji \xF0\x9F\x98\x80 four bytes", "plain"};

// The text carries no zone, so whoever reads it back has to know it is UTC; ReadWithLibrary
// appends a Z for that reason.
QString DateTimeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Short texts declare a length (see FillLong).
bool FillMixed(sqlite3* db) {
    if (!Exec(db, "CREATE TABLE mixed(id BIGINT, t VARCHAR(40), r REAL, b BOOLEAN, d DATETIME)")) return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO mixed VALUES(?,?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (int64_t i = 1; ok && i <= kMixedRows; ++i) {
        // The ids spread over nearly the whole signed 64-bit range with alternating sign, so a
        // driver that passes them through a double or 32 bits would be noticed. The largest
        // magnitude, at row 100,000, is 9223372036854700000, still below the limit of
        // 9223372036854775807. No two rows share an id, which makes it usable as the key for
        // comparison.
        sqlite3_bind_int64(insert, 1, i * 92233720368547LL * (i % 2 ? 1 : -1));
        const char* text = kTexts[i % 10];
        if (text) {
            // Rows ending in 1 keep the plain empty string, so '' and NULL both occur in the file.
            // From 2 on the row number is appended: row 12 holds the O'Brien text followed by 12,
            // and so no two of these texts are equal.
            const std::string t = std::string(text) + (i % 10 > 1 ? " " + std::to_string(i) : std::string());
            sqlite3_bind_text(insert, 2, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        } else {
            // NULL has to be bound explicitly, because sqlite3_reset keeps the bindings and the
            // previous row's text would otherwise be stored again.
            sqlite3_bind_null(insert, 2);
        }
        // The NULL periods 7, 13 and 17 share no factor with one another or with the ten texts, so
        // NULLs meet in varying combinations. The reals run from -50 to 74.875 in steps of an
        // eighth, which binary floating point holds exactly.
        if (i % 7 == 0) sqlite3_bind_null(insert, 3);
        else sqlite3_bind_double(insert, 3, (i % 1000) * 0.125 - 50);
        if (i % 13 == 0) sqlite3_bind_null(insert, 4);
        else sqlite3_bind_int(insert, 4, static_cast<int>(i % 2));
        if (i % 17 == 0) {
            sqlite3_bind_null(insert, 5);
        } else {
            // Steps of 61.001 seconds change the minute, second and millisecond from row to row:
            // row 1 is 2023-11-14 22:14:21.001. The byte array dies at the end of this block,
            // before the step, so SQLite is told to copy it.
            const QByteArray d = DateTimeText(1700000000000LL + i * 61001).toUtf8();
            sqlite3_bind_text(insert, 5, d.constData(), d.size(), SQLITE_TRANSIENT);
        }
        // A failed step ends the loop through ok, and the statement is still finalized below.
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return ok;
}

// One row as the library reads it: texts and NULLs as stored.
struct LibraryRow {
    std::string text;  // NULL and '' both empty
    // Text has no such flag, since the comparison treats NULL and '' as one; for the other columns
    // a NULL must stay distinct from 0, false and the epoch.
    bool hasReal = false, hasBool = false, hasWhen = false;
    double real = 0;
    bool flag = false;
    int64_t when = 0;
};

// Gives the reference for the fetch test without going through Qt's SQL driver. The calls are not
// checked one by one: a failed open or prepare yields too few rows, and a repeated id overwrites
// its entry, so the caller's check of the map's size catches both.
std::map<int64_t, LibraryRow> ReadWithLibrary(const QString& file) {
    std::map<int64_t, LibraryRow> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, t, r, b, d FROM mixed", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        LibraryRow r;
        if (const unsigned char* t = sqlite3_column_text(select, 1)) r.text = reinterpret_cast<const char*>(t);
        // The type is asked before the value is read, because SQLite leaves the type undefined
        // once a column was converted.
        r.hasReal = sqlite3_column_type(select, 2) != SQLITE_NULL;
        r.real = sqlite3_column_double(select, 2);
        r.hasBool = sqlite3_column_type(select, 3) != SQLITE_NULL;
        r.flag = sqlite3_column_int(select, 3) != 0;
        if (const unsigned char* d = sqlite3_column_text(select, 4)) {
            QString text = QString::fromUtf8(reinterpret_cast<const char*>(d));
            // Turns the stored "2023-11-14 22:14:21.001" into "2023-11-14T22:14:21.001Z", which Qt
            // reads as UTC with milliseconds whatever the zone of the process.
            text[10] = QLatin1Char('T');
            r.hasWhen = true;
            r.when = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODateWithMs).toMSecsSinceEpoch();
        }
        rows[sqlite3_column_int64(select, 0)] = r;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// A declared length: the driver sizes the buffer it fills for each fetched text by the
// column's size, and for TEXT that buffer, zeroed for every value, made a fetch of these
// rows take minutes under the sanitizers.
bool FillLong(sqlite3* db) {
    // One recursive statement counts from 1 to kLongRows, so SQLite makes the rows itself and id n
    // goes with "note n". The longest text, "note 1000000", has 12 characters and fits the
    // declared 32.
    return Exec(db, "CREATE TABLE t(id INTEGER, note VARCHAR(32))") &&
           Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(kLongRows) + ") INSERT INTO t SELECT i, 'note ' || i FROM n");
}

// More than the 4,000 distinct codes: rows 4,001 to 6,000 repeat the codes of rows 1 to 2,000, so
// a key on that column must leave exactly 4,000 rows.
constexpr int kRepeatedRows = 6000;

// Few distinct texts (equal but for case, a four-byte character, '' and NULL), a text per
// row, a text over 3,999 bytes every third row, codes that repeat after 4,000 rows. Only the
// long texts' column is TEXT (see FillLong).
bool FillRepeated(sqlite3* db) {
    if (!Exec(db, "CREATE TABLE r(id BIGINT, region VARCHAR(16), note VARCHAR(16), big TEXT, code VARCHAR(16))"))
        return false;
    // The literal is split before the d because a hex escape takes in as many hex digits as
    // follow, and d is one.
    const char* const regions[] = {"Nord", "NORD", "nord", "S\xC3\xBC" "d \xF0\x9F\x98\x80", "", nullptr};
    // Built from a three-byte character, the text stops at 5,001 bytes, the first multiple of
    // three that reaches 5,000. A cut at a byte limit therefore has multi-byte characters to deal
    // with.
    std::string big;
    while (big.size() < 5000) big += "\xE2\x82\xAC";
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?,?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (int i = 1; ok && i <= kRepeatedRows; ++i) {
        // A quarter of the rows, 1,500 of them, share "same", while the others have a note of
        // their own. The column so mixes a heavily shared value with values used once.
        const std::string note = i % 4 == 0 ? "same" : "note " + std::to_string(i);
        // Long texts come in two forms that differ in their last byte alone: row 3 ends in 1, row
        // 6 in 0. The short ones repeat with four endings.
        const std::string text = i % 3 == 0 ? big + std::to_string(i % 2) : "short " + std::to_string(i % 4);
        const std::string code = "code " + std::to_string(i % 4000);
        sqlite3_bind_int64(insert, 1, i);
        // The region literals outlive the statement, so SQLite may use them in place; the strings
        // built in the loop are copied.
        if (const char* region = regions[i % 6]) sqlite3_bind_text(insert, 2, region, -1, SQLITE_STATIC);
        else sqlite3_bind_null(insert, 2);
        sqlite3_bind_text(insert, 3, note.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, code.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return ok;
}

// A table's rows by id (each column's values, sorted) and each column's value and link counts.
std::vector<std::string> DescribeById(Database::DBTable& table) {
    // Ordered by id and not by row key, because two tables filled in different ways need not give
    // a row the same key. Descriptions of equal tables then match line by line.
    std::map<int64_t, std::string> rows;
    std::vector<uint64_t> keys;
    table.GetRowKeys(keys);
    for (uint64_t key : keys) {
        std::string line;
        for (uint32_t column : table.ColumnOrder()) {
            // A column can hold several values for one key. Their order is no part of the
            // comparison, so the texts are sorted before they are joined.
            std::vector<std::unique_ptr<Value>> values;
            table.FindColumn(column)->GetValuesOfKey(key, values);
            std::vector<std::string> texts;
            for (const auto& v : values) texts.push_back(v->ToText(nullptr));
            std::sort(texts.begin(), texts.end());
            line += " " + std::to_string(column) + "=";
            for (const std::string& t : texts) line += "[" + t + "]";
        }
        // A row without an id is listed under -1. Appending instead of assigning makes two rows
        // with the same id show up as one longer line, where an assignment would hide the first.
        const std::unique_ptr<Value> id = table.GetRowValue(1, key);
        rows[id ? id->ToInt64() : -1] += line;
    }
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(std::to_string(row.first) + ":" + row.second);
    // The counts reveal what cell texts cannot: a text stored once and linked 1,500 times reads
    // the same as 1,500 separate copies, but has a different value count.
    for (uint32_t column : table.ColumnOrder()) {
        TagColumn* c = table.FindColumn(column);
        out.push_back("column " + std::to_string(column) + " values " + std::to_string(c->Values()->ValueCount()) +
                      " links " + std::to_string(c->Links()->LinkCount()));
    }
    return out;
}

// The reports a worker sends its tab, as they arrive on the GUI thread.
class ProgressLog : public QObject {
public:
    // Must be called before the run starts, since a signal sent with nobody connected is lost.
    // With the log as context object, reports from the worker thread are queued to the log's
    // thread, so the lists need no lock, and they arrive only while the event loop runs.
    void Watch(DBConnectorThread* worker) {
        connect(worker, &ProgressThread::progressStartSignal, this, [this](const QString& f) { Add("start", f); });
        connect(worker, &ProgressThread::progressSetMaxSignal, this, [this](int n) { Add("max", QString::number(n)); });
        connect(worker, &ProgressThread::progressUpdateSignal, this, [this](int n) {
            Add("update", QString::number(n));
            updates.push_back(n);
        });
        connect(worker, &ProgressThread::progressDoneSignal, this, [this](const QString& t) { Add("done", t); });
        connect(worker, &ProgressThread::progressErrorSignal, this, [this](const QString& t) { Add("error", t); });
        connect(worker, &ProgressThread::hideProgressCtrlsAfterSignal, this,
                [this](int s) { Add("hide", QString::number(s)); });
    }
    // The kinds of report in order, runs of updates as one.
    QStringList Kinds() const {
        // Start, max, update, update, done becomes start, max, update, done. Other kinds are not
        // merged, so a second done or error makes a comparison with the expected list fail.
        QStringList out;
        for (const QString& e : events) {
            const QString kind = e.section(QLatin1Char(':'), 0, 0);
            if (out.isEmpty() || out.back() != kind || kind != QLatin1String("update")) out.append(kind);
        }
        return out;
    }
    // Finds the first report of the kind. The part from the second section on keeps later colons:
    // "done:Rows added: 5" gives "Rows added: 5". Without such a report the result is a null
    // string, which compares equal to an empty one.
    QString Text(const char* kind) const {
        for (const QString& e : events) {
            if (e.startsWith(QLatin1String(kind) + QLatin1Char(':'))) return e.section(QLatin1Char(':'), 1);
        }
        return QString();
    }
    QStringList events;
    // The same numbers as the update events, kept as integers so that tests can check their order
    // and the last one.
    std::vector<int> updates;

private:
    void Add(const char* kind, const QString& text) { events.append(QLatin1String(kind) + QLatin1Char(':') + text); }
};

// Null when the pod makes no table or an object of another type, so callers verify the result
// before use.
std::shared_ptr<Database::DBTable> NewTable(Pod& pod, const std::string& name, const std::vector<ColumnRecord>& columns) {
    return std::dynamic_pointer_cast<Database::DBTable>(pod.CreateDBTable(name, columns, 0, nullptr));
}

// A cell that is missing and a cell that holds a NULL value count as the same thing in the
// comparisons.
bool Empty(const std::unique_ptr<Value>& v) { return !v || v->IsNull(); }

}  // namespace

// The source files are made once in initTestCase and then only read, while each fetch test fills
// tables in a memory pod of its own. A fetch runs on a worker thread; the test turns the event
// loop with the QTRY macros until the host has its stats, then compares the table, the stats and
// the logged reports.
class DBConnectorThreadTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder;
    // Paths inside the temporary folder, which removes the files with the test object. An empty
    // path means the file could not be made.
    QString mixed, longFile, failing, repeated;

    // Opens a fetch of sql into table, reports watched; false when it did not start.
    bool StartFetch(RemoteDbConnection& connection, ProgressLog& log, std::shared_ptr<Database::DBTable> table,
                    const QString& sql) {
        // The order matters: the worker is taken from the opened connection, and it is watched
        // before the query starts so that its first report is not missed.
        if (!connection.Open()) return false;
        log.Watch(connection.Worker());
        return connection.RunRemoteQuery(std::move(table), sql, 0, 0);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(RegisterSqliteDriver());
        mixed = MakeSqliteFile(folder.filePath(QStringLiteral("mixed.db")), FillMixed);
        longFile = MakeSqliteFile(folder.filePath(QStringLiteral("long.db")), FillLong);
        // Row 50,000 holds the smallest 64-bit integer. Storing it succeeds, but abs() of it has
        // no 64-bit result, so a query with abs(v) delivers 49,999 rows and then fails with an
        // integer overflow.
        failing = MakeSqliteFile(folder.filePath(QStringLiteral("failing.db")), [](sqlite3* db) {
            return Exec(db, "CREATE TABLE t(v INTEGER)") &&
                   Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                            "INSERT INTO t SELECT CASE WHEN i = 50000 THEN -9223372036854775807 - 1 ELSE i END FROM n");
        });
        repeated = MakeSqliteFile(folder.filePath(QStringLiteral("repeated.db")), FillRepeated);
        QVERIFY(!mixed.isEmpty() && !longFile.isEmpty() && !failing.isEmpty() && !repeated.isEmpty());
    }

    void fieldsByDriverType_data() {
        QTest::addColumn<QVariant>("field");
        QTest::addColumn<int>("type");
        // The enum travels as int, which QTest can store without registering a metatype. For a
        // field that does not fit, the value column expects the field's own content back, and an
        // empty value means that the output is not looked at.
        QTest::addColumn<int>("result");  // FieldResult
        QTest::addColumn<QString>("value");
        const int cell = int(FieldResult::Cell), empty = int(FieldResult::Empty), invalid = int(FieldResult::Invalid);
        const int boolean = int(DataType::BOOLEAN), integer = int(DataType::INTEGER), when = int(DataType::DATETIME);
        QTest::newRow("NULL") << QVariant(QVariant::LongLong) << integer << empty << "";
        QTest::newRow("empty text") << QVariant(QString()) << int(DataType::STRING) << empty << "";
        QTest::newRow("bool 0 is false") << QVariant(0) << boolean << cell << "false";
        QTest::newRow("bool 1") << QVariant(qlonglong(1)) << boolean << cell << "true";
        QTest::newRow("bool driver bool") << QVariant(false) << boolean << cell << "false";
        QTest::newRow("bool 2 does not fit") << QVariant(2) << boolean << invalid << "2";
        QTest::newRow("bool word") << QVariant(QStringLiteral("no")) << boolean << cell << "false";
        QTest::newRow("bool other text") << QVariant(QStringLiteral("maybe")) << boolean << invalid << "maybe";
        QTest::newRow("64-bit integer") << QVariant(qlonglong(-9223372036854775807LL)) << integer << cell
                                        << "-9223372036854775807";
        // The value is 9223372036854775808, one more than the largest signed 64-bit integer. It
        // must come back as its own digits and not wrapped to a negative number.
        QTest::newRow("unsigned past 63 bits") << QVariant(qulonglong(1) << 63) << integer << invalid
                                               << "9223372036854775808";
        QTest::newRow("whole double to integer") << QVariant(3.0) << integer << cell << "3";
        QTest::newRow("fraction to integer") << QVariant(2.5) << integer << invalid << "2.5";
        QTest::newRow("text integer strict") << QVariant(QStringLiteral("12x")) << integer << invalid << "12x";
        QTest::newRow("date-time keeps ms")
            << QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC)) << when << cell << "1700000000123";
        // The text names no zone and is read as local time, as localDateTimesEqualQtsConversion
        // shows, so the expected number holds where the process runs in UTC.
        QTest::newRow("date-time text with ms") << QVariant(QStringLiteral("2023-11-14 22:13:20.123")) << when << cell
                                                << "1700000000123";
        QTest::newRow("date-time text not a date") << QVariant(QStringLiteral("soon")) << when << invalid << "soon";
        QTest::newRow("number is no date-time") << QVariant(5) << when << invalid << "5";
        // The payload counts hundredths: 12.345 is 1,234.5 of them, rounded to 1235.
        QTest::newRow("currency from double") << QVariant(12.345) << int(DataType::CURRENCY) << cell << "1235";
        QTest::newRow("double from text") << QVariant(QStringLiteral("-0.5")) << int(DataType::DOUBLE) << cell
                                          << "-0.5";
    }
    void fieldsByDriverType() {
        QFETCH(QVariant, field);
        QFETCH(int, type);
        QFETCH(QString, value);
        Value out;
        QTEST(int(FieldToValue(field, static_cast<DataType>(type), &out)), "result");
        if (value.isEmpty()) return;
        QString got;
        // The branch follows the type the output really has and not the one asked for, since a
        // misfit may come back as text. A boolean sits in the low byte of the payload; integers,
        // date-times and currency are read as a signed 64-bit number.
        if (out.Type() == DataType::BOOLEAN) got = (out.PayloadBits() & 0xFF) ? "true" : "false";
        else if (out.Type() == DataType::STRING) got = QString::fromStdString(out.Text());
        else if (out.Type() == DataType::DOUBLE) got = QString::number(out.ToDouble());
        else got = QString::number(static_cast<qlonglong>(out.PayloadBits()));
        QCOMPARE(got, value);
    }

    // A driver's local date-time and an ISO text both convert exactly as Qt converts them,
    // under zones with clock changes: the skipped and the repeated hour, the minutes around
    // them, year ends, dates before 1970 and far ahead, milliseconds. Zones take turns, so
    // offsets kept under one zone must not serve another.
    void localDateTimesEqualQtsConversion() {
        const QByteArray savedTz = qgetenv("TZ");
        // A failing check returns from the middle of the loops, so a guard puts the zone back on
        // that way out too. Without tzset the C library may go on using the zone it read before.
        auto restore = qScopeGuard([&] {
            qputenv("TZ", savedTz);
            tzset();
        });
        struct Zone {
            const char* name;
            QDate springDay, autumnDay;  // clock changes in 2021
        };
        // Berlin comes first and again last, after two other zones. An offset remembered by date
        // alone would be right in the first round and wrong in a later one.
        const Zone zones[] = {{"Europe/Berlin", {2021, 3, 28}, {2021, 10, 31}},
                              {"America/New_York", {2021, 3, 14}, {2021, 11, 7}},
                              {"UTC", {2021, 3, 28}, {2021, 10, 31}},
                              {"Europe/Berlin", {2021, 3, 28}, {2021, 10, 31}}};
        for (const Zone& zone : zones) {
            qputenv("TZ", zone.name);
            tzset();
            std::vector<QDateTime> cases;
            auto at = [&](QDate day, int msOfDay) {
                cases.emplace_back(day, QTime::fromMSecsSinceStartOfDay(msOfDay), Qt::LocalTime);
            };
            // Every 7 min 13.457 s over the two days around each clock change and year end.
            for (const QDate& day : {zone.springDay, zone.autumnDay, QDate(2021, 12, 31), QDate(1971, 1, 1),
                                     QDate(2036, 12, 31)}) {
                // The range covers three days beginning one day before the given one: ms 0 is the
                // start of the previous day and ms 86400000 the start of the day itself. That
                // makes 598 times per day listed, 2,990 in a zone.
                for (int64_t ms = 0; ms < 3 * kDayMs; ms += 433457) {
                    at(day.addDays(ms / kDayMs - 1), static_cast<int>(ms % kDayMs));
                }
            }
            // Each hour of the clock-change days, at its first and last millisecond and inside.
            for (const QDate& day : {zone.springDay, zone.autumnDay}) {
                for (int hour = 0; hour < 24; ++hour) {
                    for (int ms : {0, 1, 1799999, 3599999}) at(day, hour * 3600000 + ms);
                }
            }
            // A year hour by hour; then far and early dates.
            for (int hour = 0; hour < 365 * 24; ++hour) {
                // The added part drifts by 997 ms an hour and stays below one hour, so hour 3 is
                // tested at 03:00:02.991 and not on the full hour.
                at(QDate(2021, 1, 1).addDays(hour / 24), (hour % 24) * 3600000 + hour * 997 % 3600000);
            }
            for (const QDate& day : {QDate(1969, 12, 31), QDate(1970, 1, 1), QDate(1950, 6, 15), QDate(1900, 1, 1),
                                     QDate(1583, 1, 1), QDate(2037, 6, 1), QDate(2038, 1, 19), QDate(2100, 7, 1),
                                     QDate(9999, 12, 31)}) {
                for (int ms : {0, 1, 45296789, 86399999}) at(day, ms);
            }
            int converted = 0;
            for (const QDateTime& when : cases) {
                Value out;
                const FieldResult result = FieldToValue(QVariant(when), DataType::DATETIME, &out);
                const QString label = QStringLiteral("%1 %2").arg(QLatin1String(zone.name), when.toString(Qt::ISODateWithMs));
                // A local time that Qt holds invalid, as one inside the skipped spring hour can
                // be, must be refused and not moved to a neighbouring hour.
                if (!when.isValid()) {
                    QVERIFY2(result == FieldResult::Invalid, qPrintable(label));
                    continue;
                }
                QVERIFY2(result == FieldResult::Cell, qPrintable(label));
                QCOMPARE(static_cast<qlonglong>(out.PayloadBits()), static_cast<qlonglong>(when.toMSecsSinceEpoch()));
                const QString text = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
                // The text has lost its offset, so in the repeated autumn hour it may mean another
                // instant than the date-time it came from. The reference is therefore Qt's own
                // reading of the text and not the original value.
                const QDateTime read = QDateTime::fromString(QString(text).replace(10, 1, QLatin1Char('T')), Qt::ISODateWithMs);
                if (!read.isValid()) continue;
                QVERIFY2(FieldToValue(QVariant(text), DataType::DATETIME, &out) == FieldResult::Cell, qPrintable(label));
                QCOMPARE(static_cast<qlonglong>(out.PayloadBits()), static_cast<qlonglong>(read.toMSecsSinceEpoch()));
                ++converted;
            }
            // Of the 11,978 cases in a zone a few may be skipped as invalid. The bound ensures
            // that the loop has not passed by skipping nearly everything.
            QVERIFY(converted > 9000);
        }
    }

    void fetchEqualsLibraryReading_data() {
        QTest::addColumn<QString>("driverType");
        QTest::newRow("QODBC") << "QODBC";
        QTest::newRow("QODBC3") << "QODBC3";
    }
    void fetchEqualsLibraryReading() {
        QFETCH(QString, driverType);
        BoxScript boxes;
        auto pod = FixtureTables::MemoryPod(400000);
        auto table = NewTable(*pod, "mixed", {Column(1, DataType::INTEGER, "id"), Column(2, DataType::STRING, "t"),
                                              Column(3, DataType::DOUBLE, "r"), Column(4, DataType::BOOLEAN, "b"),
                                              Column(5, DataType::DATETIME, "d")});
        QVERIFY(table);
        ProgressWorld world;
        RecordingHost host(world.tab.get());
        ConnectionParams p = SqliteParams(mixed, driverType);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT id, t, r, b, d FROM mixed")));
        QTRY_VERIFY_WITH_TIMEOUT(host.stats, 300000);
        // The stats may be there before the last queued reports have been delivered, so the test
        // waits for five kinds before it compares them.
        QTRY_COMPARE(log.Kinds().size(), 5);
        QCOMPARE(log.Kinds(), (QStringList{"start", "max", "update", "done", "hide"}));
        QCOMPARE(log.Text("start"), QStringLiteral(" Fetching:  %v"));
        QVERIFY2(log.Text("done").startsWith(QStringLiteral("Rows added: ")), qPrintable(log.Text("done")));
        QCOMPARE(log.Text("hide"), QStringLiteral("3"));
        // With 100,000 rows at most 12 updates are accepted, about one for every 10,000 rows, so
        // reports cannot flood the GUI thread.
        QVERIFY(log.updates.size() <= static_cast<size_t>(kMixedRows / 10000 + 2));
        QCOMPARE(log.updates.back(), kMixedRows);
        QVERIFY(std::is_sorted(log.updates.begin(), log.updates.end()));
        QCOMPARE(host.events, (QStringList{"tables", "stats"}));
        QCOMPARE(host.stats->rowsAdded.load(), uint32_t(kMixedRows));
        QCOMPARE(host.stats->invalidValues.load(), 0u);
        QCOMPARE(host.stats->invalidRows.load(), 0u);

        const std::map<int64_t, LibraryRow> expected = ReadWithLibrary(mixed);
        QCOMPARE(expected.size(), size_t(kMixedRows));
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QCOMPARE(keys.size(), size_t(kMixedRows));
        // As many keys as expected rows, each id known and none met twice: together these prove
        // that no row is missing, which a count alone would not.
        std::set<int64_t> seen;
        for (uint64_t key : keys) {
            const std::unique_ptr<Value> id = table->GetRowValue(1, key);
            QVERIFY(!Empty(id));
            const auto it = expected.find(id->ToInt64());
            QVERIFY2(it != expected.end(), qPrintable(QString::number(id->ToInt64())));
            QVERIFY(seen.insert(id->ToInt64()).second);
            const LibraryRow& want = it->second;
            const std::unique_ptr<Value> text = table->GetRowValue(2, key), real = table->GetRowValue(3, key),
                                         flag = table->GetRowValue(4, key), when = table->GetRowValue(5, key);
            QCOMPARE(Empty(text) ? std::string() : text->Text(), want.text);
            QCOMPARE(!Empty(real), want.hasReal);
            if (want.hasReal) QCOMPARE(real->ToDouble(), want.real);
            QCOMPARE(!Empty(flag), want.hasBool);
            if (want.hasBool) QCOMPARE((flag->PayloadBits() & 0xFF) != 0, want.flag);
            QCOMPARE(!Empty(when), want.hasWhen);
            if (want.hasWhen) QCOMPARE(static_cast<qlonglong>(when->ToInt64()), static_cast<qlonglong>(want.when));
        }
        QCOMPARE(boxes.Unanswered(), 0);
    }

    // A field's text is what Qt's own UTF-8 conversion gives, surrogates without a pair too.
    void fieldTextIsQtsUtf8() {
        // A high surrogate followed by a letter, a low one without a high one, a proper pair, and
        // a high one at the very end. The last text of the list is that final unit alone.
        const ushort lone[] = {'a', 0xD800, 'b', 0xDC00, 0xD83D, 0xDE00, 0xDBFF};
        const QString texts[] = {QString(), QStringLiteral("plain"), QString::fromUtf8("S\xC3\xBC" "d \xE6\x9D\xB1 \xF0\x9F\x98\x80"),
                                 QString::fromUtf16(lone, 7), QString::fromUtf16(lone + 6, 1)};
        // The string is reused for each text, beginning with a null one, so a conversion that
        // appends or leaves the old content in place fails at once.
        std::string out = "left over";
        for (const QString& text : texts) {
            FieldText(QVariant(text), &out);
            const QByteArray want = text.toUtf8();
            QCOMPARE(QByteArray::fromStdString(out), want);
        }
        FieldText(QVariant(QVariant::String), &out);
        QVERIFY(out.empty());
    }

    // Equal texts of a batch go in as one value: the table is what one insert per row of
    // values made cell by cell gives, with a text primary key refusing repeated codes, a
    // column of one value per row and a column with a reference limit (none of them shared).
    void fetchWithSharedTextsEqualsRowByRow_data() {
        QTest::addColumn<bool>("codeIsKey");
        QTest::addColumn<bool>("limits");
        QTest::newRow("plain") << false << false;
        QTest::newRow("text primary key") << true << false;
        QTest::newRow("single-value and limited columns") << false << true;
    }
    void fetchWithSharedTextsEqualsRowByRow() {
        QFETCH(bool, codeIsKey);
        QFETCH(bool, limits);
        const QString sql = QStringLiteral("SELECT id, region, note, big, code FROM r");
        auto pod = FixtureTables::MemoryPod(400000);
        std::shared_ptr<Database::DBTable> tables[2];
        for (int t = 0; t < 2; ++t) {
            tables[t] = NewTable(*pod, t ? "byrow" : "fetched",
                                 {Column(1, DataType::INTEGER, "id"), Column(2, DataType::STRING, "region"),
                                  Column(3, DataType::STRING, "note"), Column(4, DataType::STRING, "big"),
                                  Column(5, DataType::STRING, "code", codeIsKey ? ColumnConstraints::PrimaryKey : 0)});
            QVERIFY(tables[t]);
            QCOMPARE(tables[t]->PrimaryKeyColumn(), codeIsKey ? 5 : 0);
            if (limits) {
                // Both settings are made before the first row and on both tables alike. The limit
                // of 2 is far below the 1,500 rows whose note is "same", so that text needs more
                // than one stored value.
                tables[t]->FindColumn(2)->SetMultipleValuesAllowed(false);
                tables[t]->FindColumn(3)->Values()->SetReferenceLimit(2);
            }
        }
        RecordingHost host;
        ConnectionParams p = SqliteParams(repeated);
        {
            // The block ends the connection and its log before the second reading of the same file
            // begins.
            RemoteDbConnection connection(pod.get(), &p, &host);
            ProgressLog log;
            QVERIFY(StartFetch(connection, log, tables[0], sql));
            QTRY_VERIFY_WITH_TIMEOUT(host.stats, 300000);
        }

        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        {
            // The handle and its query live in this inner block because removeDatabase expects no
            // copy of the connection to be in use any more.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("row by row"));
            db.setDatabaseName(SettingsOf(p, QStringLiteral("row by row")).databaseName);
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.setForwardOnly(true);
            QVERIFY(query.exec(sql));
            const DataType types[] = {DataType::INTEGER, DataType::STRING, DataType::STRING, DataType::STRING,
                                      DataType::STRING};
            while (query.next()) {
                // Sized before the loop, since the cells keep pointers to these values and a
                // growing vector would move them. Empty and misfit fields add no cell.
                std::vector<Value> values(5);
                std::vector<Database::InsertCellPair> cells;
                for (int c = 0; c < 5; ++c) {
                    if (FieldToValue(query.value(c), types[c], &values[c]) == FieldResult::Cell) {
                        cells.emplace_back(c + 1, &values[c]);
                    }
                }
                uint64_t key = 0;
                // The result is not checked here: with the text primary key the 2,000 repeated
                // codes are meant to be refused, and the row count below confirms it.
                tables[1]->InsertRow(&key, cells, &context, nullptr);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("row by row"));

        QCOMPARE(tables[1]->RowCount(), uint64_t(codeIsKey ? 4000 : kRepeatedRows));
        QCOMPARE(tables[0]->RowCount(), tables[1]->RowCount());
        QCOMPARE(host.stats->rowsAdded.load(), uint32_t(tables[1]->RowCount()));
        QCOMPARE(host.stats->textsCut.load(), context.stats->textsCut.load());
        // The long texts went in cut, as texts of their own.
        std::vector<uint64_t> keys;
        tables[0]->GetRowKeys(keys);
        size_t longest = 0;
        for (uint64_t key : keys) {
            const std::unique_ptr<Value> big = tables[0]->GetRowValue(4, key);
            if (!Empty(big)) longest = std::max(longest, big->Text().size());
        }
        // The source texts have at least 5,002 bytes. The upper bound shows they were cut, the
        // lower one that a long text was stored at all and not dropped.
        QVERIFY(longest > 3000 && longest <= Vorlet::kMaxStoredTextBytes);
        QCOMPARE(host.stats->invalidValues.load(), 0u);
        // Line by line equality covers the cells of each row and also the value and link counts,
        // so the fetch has to share equal texts just as single inserts do.
        const std::vector<std::string> fetched = DescribeById(*tables[0]), byRow = DescribeById(*tables[1]);
        QCOMPARE(fetched.size(), byRow.size());
        for (size_t i = 0; i < fetched.size(); ++i) QCOMPARE(fetched[i], byRow[i]);
    }

    // A driver error part-way through the rows is no complete run.
    void errorPartWayIsReported() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();  // the tab shows the error
        auto pod = FixtureTables::MemoryPod();
        auto table = NewTable(*pod, "t", {Column(1, DataType::INTEGER, "v")});
        ProgressWorld world;
        RecordingHost host(world.tab.get());
        ConnectionParams p = SqliteParams(failing);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT abs(v) FROM t")));
        QTRY_VERIFY_WITH_TIMEOUT(host.stats, 60000);
        QTRY_COMPARE(log.Kinds(), (QStringList{"start", "max", "update", "error", "hide"}));
        QVERIFY2(log.Text("error").contains(QStringLiteral("overflow"), Qt::CaseInsensitive), qPrintable(log.Text("error")));
        // Rows fetched before the error stay in the table. The row that raised it is counted as
        // one invalid row, and the last progress report agrees with the rows added.
        QCOMPARE(table->RowCount(), 49999u);
        QCOMPARE(host.stats->rowsAdded.load(), 49999u);
        QCOMPARE(host.stats->invalidRows.load(), 1u);
        QCOMPARE(log.updates.back(), 49999);
    }

    // A target table whose column does not load takes no row: the fetch stops before the
    // first one and says which column and why.
    void aColumnThatDoesNotLoadStopsTheFetch() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();  // the tab shows the error
        auto pod = FixtureTables::MemoryPod();
        VorletID id = 0;
        {
            auto made = NewTable(*pod, "t", {Column(1, DataType::INTEGER, "id"), Column(2, DataType::STRING, "note")});
            QVERIFY(made);
            id = made->TableObjectId();
            RowInsertContext context;
            Value one = Value::FromInt64(1, DataType::INTEGER);
            uint64_t key = 0;
            // The row has a cell in column 1 only, and the flush follows before the ids of column
            // 2's objects are looked up.
            QVERIFY(made->InsertRow(&key, {{1, &one}}, &context, nullptr));
            made->Flush(false);
            VorletID links = 0, values = 0;
            QVERIFY(made->FindColumnObjects(2, &links, &values));
            // The pod's open table and the test's own pointer are both given up before the
            // deletion, so that GetDBTable has to load the table again and meets the damage.
            QVERIFY(pod->RemoveOpenTable(id));
            made.reset();
            // The damage: the note column's values object is gone from the pod.
            QVERIFY(pod->DeleteVorlet(values, false));
        }
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, true));
        QVERIFY(table);
        ProgressWorld world;
        RecordingHost host(world.tab.get());
        ConnectionParams p = SqliteParams(longFile);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT id, note FROM t WHERE id <= 10")));
        // No update appears among the kinds, which shows that the fetch ended before it reported a
        // row. The single row counted below is the one inserted by hand.
        QTRY_COMPARE_WITH_TIMEOUT(log.Kinds(), (QStringList{"start", "max", "error", "hide"}), 20000);
        const QString error = log.events.filter(QRegularExpression(QStringLiteral("^error:"))).join('\n');
        QVERIFY2(error.contains(QStringLiteral("Column 2 (note) cannot be loaded")), qPrintable(error));
        QCOMPARE(table->RowCount(), 1u);
        QVERIFY(!table->FindColumn(2));
    }

    // A value that does not fit its column is counted with a sample; its cell stays empty.
    void misfitValuesAreCountedNotGuessed() {
        auto pod = FixtureTables::MemoryPod();
        auto table = NewTable(*pod, "t", {Column(1, DataType::BOOLEAN, "flag"), Column(2, DataType::DATETIME, "at")});
        RecordingHost host;
        ConnectionParams p = SqliteParams(longFile);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT id, note FROM t WHERE id <= 3")));
        QTRY_VERIFY(host.stats);
        // Row 1: true and a misfit date; rows 2 and 3 misfit twice: no cell, so no row.
        QCOMPARE(table->RowCount(), 1u);
        // Ids 2 and 3 are no booleans and none of the three notes is a date, which makes two plus
        // three.
        QCOMPARE(host.stats->invalidValues.load(), 5u);
        const SaveTargetColumn* at = host.stats->FindColumn(2);
        QVERIFY(at);
        QCOMPARE(at->samples.size(), size_t(3));
        QCOMPARE(at->samples[0]->Text(), std::string("note 1"));
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QVERIFY(Empty(table->GetRowValue(2, keys[0])));
        QCOMPARE(table->GetRowValue(1, keys[0])->PayloadBits() & 0xFF, 1u);
    }

    // Cancel and shutdown stop a long fetch between rows; what went in is flushed and counted.
    void cancelStopsALongFetch_data() {
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("CancelAndJoinAll") << true;
    }
    void cancelStopsALongFetch() {
        QFETCH(bool, shutdown);
        auto pod = FixtureTables::MemoryPod(400000);
        auto table = NewTable(*pod, "t", {Column(1, DataType::INTEGER, "id"), Column(2, DataType::STRING, "note")});
        ProgressWorld world;
        RecordingHost host(world.tab.get());
        ConnectionParams p = SqliteParams(longFile);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT id, note FROM t")));
        // Becomes null when the worker object is deleted, which the last check waits for.
        QPointer<DBConnectorThread> worker = connection.Worker();
        // Waiting for a first update makes sure that rows have gone in, so the cancel meets a
        // running fetch and not one still starting.
        QTRY_VERIFY_WITH_TIMEOUT(!log.updates.empty(), 60000);
        QElapsedTimer timer;
        timer.start();
        if (shutdown) {
            // Joining blocks the GUI thread until the worker has ended, so the time is taken right
            // after it. The queued reports are delivered later, once the event loop turns again.
            world.controls.workers.CancelAndJoinAll();
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        } else {
            QVERIFY(world.controls.workers.CancelShown());
        }
        QTRY_VERIFY_WITH_TIMEOUT(host.stats, 5000);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE(log.Text("done"), QStringLiteral("Cancelled"));
        QVERIFY(table->RowCount() < uint64_t(kLongRows));
        // The stats, the last progress report and the table itself must name the same number of
        // rows, although the fetch stopped at an unforeseen point.
        QCOMPARE(uint64_t(host.stats->rowsAdded.load()), table->RowCount());
        QCOMPARE(uint64_t(log.updates.back()), table->RowCount());
        QTRY_VERIFY(!worker);
    }

    // Another writer beside the fetch: every row of both, no key twice.
    void anotherWriterSharesNoKey() {
        auto pod = FixtureTables::MemoryPod(400000);
        auto table = NewTable(*pod, "t", {Column(1, DataType::INTEGER, "id"), Column(2, DataType::STRING, "note")});
        RecordingHost host;
        ConnectionParams p = SqliteParams(longFile);
        RemoteDbConnection connection(pod.get(), &p, &host);
        ProgressLog log;
        QVERIFY(StartFetch(connection, log, table, QStringLiteral("SELECT id, note FROM t WHERE id <= 100000")));
        // The lambda holds its own shared pointer to the table and its own insert context, so the
        // thread shares nothing but the table with the fetch.
        std::thread writer([table] {
            RowInsertContext context;
            for (int64_t i = 1; i <= 10000; ++i) {
                // Negative ids keep the writer's rows apart from the fetched ids 1 to 100,000, so
                // that a lost row of either side changes the count of distinct ids.
                Value id = Value::FromInt64(-i, DataType::INTEGER, CompareOp::Equals);
                uint64_t key = 0;
                table->InsertRow(&key, {{1, &id}}, &context, nullptr);
            }
        });
        // Joined before a check that could return from the test, because destroying a thread that
        // is still joinable ends the process. The fetch goes on meanwhile on its own thread.
        writer.join();
        QTRY_VERIFY_WITH_TIMEOUT(host.stats, 300000);
        // The writer's 10,000 rows are in the table's count but not in these stats, which belong
        // to the fetch.
        QCOMPARE(host.stats->rowsAdded.load(), 100000u);
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QCOMPARE(keys.size(), size_t(110000));
        QCOMPARE(std::set<uint64_t>(keys.begin(), keys.end()).size(), keys.size());
        std::set<int64_t> ids;
        for (uint64_t key : keys) ids.insert(table->GetRowValue(1, key)->ToInt64());
        QCOMPARE(ids.size(), size_t(110000));
        QCOMPARE(*ids.begin(), int64_t(-10000));
        QCOMPARE(*ids.rbegin(), int64_t(100000));
    }
};

VB_APP_TEST(DBConnectorThreadTest)
#include "DBConnectorThreadTest.moc"
