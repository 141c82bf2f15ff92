// Exports of tables and result sets through ExportThread, watched through the companion's
// reports: items in order in one file, Cancel between items, empty exports that still end,
// failures reported before the done text, and a replace that leaves nothing of the old file.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/shell/BrowserTab.h"
#include "app/shell/ProgressControls.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableSizeClass.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Env.h"
#include "import_export/table_export/ExportThread.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace {

// These numbers tie the parts together: the same one is used for the column record, for the values
// added to a batch and for the columns of a result set.
constexpr uint32_t kId = 1;
constexpr uint32_t kName = 2;

// Packs the column number into the low 32 bits and the data type above them. The type is widened
// to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
ColumnRecord Column(uint32_t number, DataType type, const std::string& name) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(type)} << 32), name);
}

// Binary mode keeps the line ends exactly as they were written. A missing file gives an empty
// string, so tests that care about the difference ask Exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed query counts as not existing, the same as a file reported missing.
bool Exists(const std::string& path) {
    Platform::FileInfo info;
    return Platform::Env::Default()->GetFileInfo(path, &info) &&
           info.kind != Platform::FileKind::Missing;
}

// The stream closes on return, so the bytes are in place before an export starts.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The CSV lines of rows 1..rows of a table whose names start with prefix.
std::string CsvRows(const std::string& prefix, int rows) {
    std::string out;
    for (int key = 1; key <= rows; ++key) {
        // The line end goes between rows and not after the last: three rows of "b" give
        // "1,b1\n2,b2\n3,b3". Tests that join two tables must add the "\n" between them.
        if (key > 1) out += "\n";
        out += std::to_string(key) + "," + prefix + std::to_string(key);
    }
    return out;
}

// Lines of text that start with prefix followed by a digit.
int LinesOf(const std::string& text, const std::string& prefix) {
    int count = 0;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) {
        // The prefix is looked for right after the first comma, where the Name column starts:
        // "12,b12" counts for "b". The header "Id,Name" does not count for the lower-case prefixes
        // used here.
        size_t comma = line.find(',');
        if (comma != std::string::npos && line.compare(comma + 1, prefix.size(), prefix) == 0)
            ++count;
    }
    return count;
}

// The settings of a plain CSV export. The header is not among them because each list item brings
// its own, and tests that split set maxRowsPerFile themselves.
std::unique_ptr<ExportOptions> CsvOptions() {
    auto options = std::make_unique<ExportOptions>();
    options->FileTypeCode = 2;
    options->valueDelimiter = ",";
    options->rowDelimiter = "\n";
    return options;
}

// Holds the writes of the export's second opening of the target (the second item) until the
// companion was asked to stop, as the tab's Cancel does, and has had time to pass it on.
class CancelInSecondItemEnv : public Platform::EnvWrapper {
public:
    CancelInSecondItemEnv(std::string target)
        : EnvWrapper(Platform::Env::Default()), target(std::move(target)) {}
    // Set by the test and read by the thread that writes, hence atomic. It has to be filled in
    // before the export starts, as the first held write uses it without a check for null.
    std::atomic<ExportProgressThread*> companion{nullptr};

    // Each file is opened by the real environment first; only one opening of the target is then
    // wrapped, and all others pass through unchanged.
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        auto file = EnvWrapper::OpenFile(path, mode, status);
        // The counter stands last on purpose: it rises only for successful openings of the target
        // in OpenExisting mode. The first of these is wrapped, and any later one gets 2 or more
        // and passes through.
        if (!file || path != target || mode != Platform::OpenMode::OpenExisting || ++reopened != 1)
            return file;
        return std::make_unique<Stalling>(std::move(file), this);
    }

private:
    class Stalling : public Platform::FileWrapper {
    public:
        // Keeps a plain pointer to the environment, which therefore has to outlive the files it
        // opened.
        Stalling(std::unique_ptr<Platform::File> file, CancelInSecondItemEnv* env)
            : FileWrapper(std::move(file)), env(env) {}
        bool WriteAt(uint64_t offset, const void* buffer, size_t n) override {
            // exchange returns the old value, so exactly one write asks for the stop and waits,
            // even if several threads write to this file at once.
            if (!stalled.exchange(true)) {
                env->companion.load()->RequestStop();
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            }
            // The held write is carried out after the wait, so its rows do reach the file although
            // the stop was asked for before.
            return FileWrapper::WriteAt(offset, buffer, n);
        }

    private:
        CancelInSecondItemEnv* env;
        std::atomic<bool> stalled{false};
    };
    std::string target;
    std::atomic<int> reopened{0};
};

// Stands in for the databases tab.
class ExportOwner : public BrowserTab {
    Q_OBJECT
public:
    // Only the progress controls are given to the base class; the other arguments are null, as an
    // export needs nothing else of the tab here.
    explicit ExportOwner(ProgressControls* controls)
        : BrowserTab(nullptr, nullptr, controls, nullptr) {}
    void OnTabActivated(int) override {}
};

}  // namespace

// Pod and owner are made anew for each test, while the folder, the controls and the table counter
// live for the whole run. That is why each test uses its own file names.
class ExportThreadTest : public QObject {
    Q_OBJECT
private:
    TempFolder folder;
    std::unique_ptr<Pod> pod;
    QProgressBar bar;
    QPushButton cancel;
    QLabel timeLabel;
    // Holds pointers to the three widgets above. The owner is declared after them and so is
    // destroyed first.
    ProgressControls controls;
    std::unique_ptr<ExportOwner> owner;
    QStringList reports;  // "error: ..." and "done: ..." in the order the tab got them
    // Counts on through all tests, so no two tables get the same name.
    int tables = 0;

    // Gives null if the table cannot be made or filled, which the callers check with QVERIFY
    // before using it.
    std::shared_ptr<Database::DBTable> MakeTable(const std::string& prefix, int rows) {
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(
            "T" + std::to_string(++tables),
            {Column(kId, DataType::INTEGER, "Id"), Column(kName, DataType::STRING, "Name")},
            Database::TableSizeClasses::Small, nullptr));
        if (!table) return nullptr;
        // Keys are given in row order, so row n holds id n under key n.
        std::vector<Value> ids, names;
        // The batch is handed addresses of elements of these vectors. Without the space reserved
        // up front, a growing vector would move its elements and leave earlier addresses dangling
        // before InsertRows runs.
        ids.reserve(static_cast<size_t>(rows));
        names.reserve(static_cast<size_t>(rows));
        Database::RowBatch batch;
        for (int key = 1; key <= rows; ++key) {
            ids.push_back(Value::FromInt64(key, DataType::INTEGER));
            names.push_back(Value::FromText(prefix + std::to_string(key), DataType::STRING));
            batch.Add(int32_t(kId), &ids.back());
            batch.Add(int32_t(kName), &names.back());
            batch.EndRow();
        }
        RowInsertContext context;
        std::vector<uint64_t> keys;
        // With no rows the insert is skipped and the empty table is returned. A smaller number of
        // inserted rows than asked for counts as failure.
        if (rows > 0 && table->InsertRows(batch, &context, &keys) != static_cast<uint32_t>(rows))
            return nullptr;
        return table;
    }

    // Must run before the thread starts, or early reports would be missed. With this object as the
    // receiver, signals sent from another thread are queued to the test's own thread, so the list
    // needs no lock and keeps the order of sending.
    void Watch(ExportThread* thread) {
        reports.clear();
        connect(thread->Companion(), &ProgressThread::progressErrorSignal, this,
                [this](const QString& text) { reports << QStringLiteral("error: ") + text; });
        connect(thread->Companion(), &ProgressThread::progressDoneSignal, this,
                [this](const QString& text) { reports << QStringLiteral("done: ") + text; });
    }

    // Starts the export and waits until it has ended and reclaimed itself.
    bool Run(ExportThread* thread) {
        // The thread object deletes itself when done, which turns this pointer null. That is the
        // sign of a finished export, and the plain pointer must not be used after the wait.
        QPointer<ExportThread> guard(thread);
        Watch(thread);
        thread->start(QThread::InheritPriority);
        // The companion hides the controls three seconds after its done text.
        QElapsedTimer waited;
        waited.start();
        while (guard && waited.elapsed() < 60000) QTest::qWait(20);
        // Delivers what is still queued, so that the reports are complete when the caller looks at
        // them.
        QCoreApplication::processEvents();
        // False means that the export had not ended within 60 seconds.
        return !guard;
    }

    // %L1 writes the number with the digit grouping of the default locale, so 303000 becomes
    // "303,000" under an English one. Large counts would not match with a plain %1.
    static QString Done(qlonglong rows) { return QStringLiteral("done: Exported: %L1").arg(rows); }

public:
    ExportThreadTest() {
        controls.progressBar = &bar;
        controls.cancelButton = &cancel;
        controls.timeLabel = &timeLabel;
    }

private Q_SLOTS:
    void initTestCase() { Database::DBTable::Register(); }
    // QtTest calls init before and cleanup after each test function; if a QVERIFY fails here, the
    // test function itself is skipped.
    void init() {
        pod = std::make_unique<Pod>(PodDescription{}, 0, 0, 1);
        QVERIFY(pod->Open());
        owner = std::make_unique<ExportOwner>(&controls);
    }
    void cleanup() {
        // Taken down in the reverse order of init.
        owner.reset();
        pod.reset();
    }

    void threeTablesCancelDuringSecond() {
        BoxScript boxes;
        const std::string target = folder.File("three.csv");
        auto first = MakeTable("a", 3000);
        // More chunks than the workers take at once, so the Cancel leaves some unwritten.
        auto second = MakeTable("b", 300000);
        // Comes after the table during which the stop is asked for, so not a single row of it may
        // be in the file.
        auto third = MakeTable("c", 3000);
        QVERIFY(first && second && third);
        CancelInSecondItemEnv env(target);
        // Only the first item has a header, as CSV names its columns once at the top of the file.
        ExportThread::TableList items{
            {first, QStringLiteral("Id,Name\n")}, {second, QString()}, {third, QString()}};
        auto* thread = new ExportThread(owner.get(), QString::fromStdString(target),
                                        std::move(items), CsvOptions());
        thread->SetEnv(&env);
        // The companion exists only once the thread object does, so it is handed over here, after
        // construction and before Run starts the export.
        env.companion = thread->Companion();
        QVERIFY(Run(thread));

        const std::string text = ReadFile(target);
        QCOMPARE(text.substr(0, 8), std::string("Id,Name\n"));
        QCOMPARE(LinesOf(text, "a"), 3000);
        // How far the second table gets depends on timing, so the number is counted in the file
        // and then compared with the done text, which must report the same rows.
        const int fromSecond = LinesOf(text, "b");
        QVERIFY2(fromSecond < 300000, "the Cancel did not stop the second table");
        QCOMPARE(LinesOf(text, "c"), 0);
        // A Cancel is not an error: the one report is the done text, with the rows written so far.
        QCOMPARE(reports, QStringList{Done(3000 + fromSecond)});
        QVERIFY(boxes.Seen().empty());
        // The first table whole, then the second's rows in order up to the stop.
        QCOMPARE(text.substr(8, CsvRows("a", 3000).size()), CsvRows("a", 3000));
    }

    // Without rows no file is created, not even one with the header alone, but the done text must
    // still come or the tab would wait on.
    void twoEmptyTablesEnd() {
        BoxScript boxes;
        const std::string target = folder.File("empty.csv");
        auto a = MakeTable("a", 0);
        auto b = MakeTable("b", 0);
        QVERIFY(a && b);
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}, {b, QString()}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     CsvOptions())));
        QCOMPARE(reports, QStringList{Done(0)});
        QVERIFY(!Exists(target));
        QVERIFY(boxes.Seen().empty());
    }

    // An empty first item makes no file: the item that does starts it with the first header.
    void emptyFirstItemKeepsTheFirstHeader() {
        BoxScript boxes;
        const std::string target = folder.File("late.csv");
        auto empty = MakeTable("a", 0);
        auto rows = MakeTable("b", 3);
        QVERIFY(empty && rows);
        ExportThread::TableList items{{empty, QStringLiteral("Id,Name\n")}, {rows, QString()}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     CsvOptions())));
        QCOMPARE(reports, QStringList{Done(3)});
        // The second item's own header is empty, so the names in the file can only come from the
        // skipped first item.
        QCOMPARE(ReadFile(target), "Id,Name\n" + CsvRows("b", 3));
        QVERIFY(boxes.Seen().empty());
    }

    void unwritableTargetReported() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // A path below a plain file cannot be made, even by root.
        WriteFile(folder.File("plain"), "x");
        const QString target = QString::fromStdString(folder.File("plain/out.csv"));
        auto a = MakeTable("a", 10);
        QVERIFY(a);
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}};
        QVERIFY(Run(new ExportThread(owner.get(), target, std::move(items), CsvOptions())));
        QCOMPARE(reports.size(), 2);
        // The text after the colon is the system's reason and differs between platforms, so only
        // the fixed part is compared here.
        QVERIFY2(reports[0].startsWith(QStringLiteral("error: Could not write ") + target +
                                       QStringLiteral(": ")),
                 qPrintable(reports[0]));
        // The reason must not be empty: the report has to be longer than the message with nothing
        // after its last colon.
        QVERIFY(reports[0].size() >
                QStringLiteral("error: Could not write : ").size() + target.size());
        // The done text follows the error, so the tab learns of the end also when nothing was
        // written.
        QCOMPARE(reports[1], Done(0));
        // The tab shows the error in a box.
        QCOMPARE(boxes.Seen().size(), size_t{1});
        // mid(7) drops the "error: " that Watch put in front.
        QCOMPARE(boxes.Seen()[0].text, reports[0].mid(7));
    }

    // Lets a large export run into failing writes and checks that the count reported is what
    // really stands in the file.
    void failedWriteCountsRowsWritten() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        const std::string target = folder.File("fails.csv");
        auto a = MakeTable("a", 300000);
        QVERIFY(a);
        FaultEnv env;
        env.failWriteAt = 6;
        env.failLaterWrites = true;
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}};
        auto* thread = new ExportThread(owner.get(), QString::fromStdString(target),
                                        std::move(items), CsvOptions());
        thread->SetEnv(&env);
        QVERIFY(Run(thread));
        // Counted from the file and not fixed in advance, as the number of rows stored before the
        // failure depends on how they are grouped into writes.
        const int written = LinesOf(ReadFile(target), "a");
        QVERIFY(written < 300000);
        QCOMPARE(reports.size(), 2);
        QVERIFY2(
            reports[0].startsWith(
                QStringLiteral("error: Could not write %1: ").arg(QString::fromStdString(target))),
            qPrintable(reports[0]));
        QCOMPARE(reports[1], Done(written));
    }

    void replaceLeavesNoForeignBytes() {
        BoxScript boxes;
        const std::string target = folder.File("replace.csv");
        // Longer than the export, so a file only written over would keep its tail.
        WriteFile(target, std::string(100000, 'Z'));
        auto a = MakeTable("a", 5);
        auto b = MakeTable("b", 3);
        QVERIFY(a && b);
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}, {b, QString()}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     CsvOptions())));
        QCOMPARE(reports, QStringList{Done(8)});
        // The new content is 47 bytes against 100000 old ones, and the comparison covers the whole
        // file. The "\n" in the middle is the row delimiter, written between two items as between
        // two rows.
        QCOMPARE(ReadFile(target), "Id,Name\n" + CsvRows("a", 5) + "\n" + CsvRows("b", 3));
    }

    // The target itself may be replaced, but a further part that already exists may not. The names
    // are checked before anything is written, so the old target survives as well.
    void existingSplitFileStopsEverything() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        const std::string target = folder.File("split.csv");
        const std::string third = folder.File("split_3.csv");
        WriteFile(target, "OLD");
        WriteFile(third, "KEEP");
        auto a = MakeTable("a", 5);  // two rows a file: split.csv, split_2.csv, split_3.csv
        QVERIFY(a);
        auto options = CsvOptions();
        options->maxRowsPerFile = 2;
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     std::move(options))));
        QCOMPARE(reports,
                 (QStringList{
                     QStringLiteral("error: File %1 exists.").arg(QString::fromStdString(third)),
                     Done(0)}));
        // Unchanged although it was to be replaced: no part is touched once one of them is found
        // in the way.
        QCOMPARE(ReadFile(target), std::string("OLD"));
        QVERIFY(!Exists(folder.File("split_2.csv")));
        QCOMPARE(ReadFile(third), std::string("KEEP"));
    }

    void splitFilesWritten() {
        BoxScript boxes;
        const std::string target = folder.File("parts.csv");
        auto a = MakeTable("a", 5);
        QVERIFY(a);
        auto options = CsvOptions();
        options->maxRowsPerFile = 2;
        ExportThread::TableList items{{a, QStringLiteral("Id,Name\n")}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     std::move(options))));
        QCOMPARE(reports, QStringList{Done(5)});
        // Five rows at two a file make three parts, the last with one row. The first keeps the
        // target's name, numbering starts at 2, and each part repeats the header and ends without
        // a line end.
        QCOMPARE(ReadFile(target), std::string("Id,Name\n1,a1\n2,a2"));
        QCOMPARE(ReadFile(folder.File("parts_2.csv")), std::string("Id,Name\n3,a3\n4,a4"));
        QCOMPARE(ReadFile(folder.File("parts_3.csv")), std::string("Id,Name\n5,a5"));
    }

    // Shown result sets, written in list order into one JSON array and left alive.
    void resultSetsInOrder() {
        BoxScript boxes;
        const std::string target = folder.File("sets.json");
        auto table = MakeTable("a", 6);
        QVERIFY(table);
        Database::DBResultSet all({}, table);
        QVERIFY(all.AddTableColumn(kId) && all.AddTableColumn(kName));
        const std::vector<uint64_t> late{5, 6};
        // Deliberately unsorted: the rows must come out in the order of the keys, a2, a1, a3, not
        // in table order.
        const std::vector<uint64_t> early{2, 1, 3};
        Database::DBResultSet first(&all, &late, false);
        Database::DBResultSet second(&all, &early, false);
        auto options = std::make_unique<ExportOptions>();
        options->FileTypeCode = 3;
        options->rowDelimiter = ",\n";
        options->footer = "\n]";
        // The second set's header is the comma that continues the array. The footer is in the
        // options and is written once, after the last set.
        ExportThread::ResultSetList items{{&first, QStringLiteral("[\n")},
                                          {&second, QStringLiteral(",\n")}};
        QVERIFY(Run(new ExportThread(owner.get(), QString::fromStdString(target), std::move(items),
                                     std::move(options))));
        QCOMPARE(reports, QStringList{Done(5)});
        const QByteArray bytes = QByteArray::fromStdString(ReadFile(target));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // A missing or doubled comma between the sets, or a second bracket, would show up here as
        // a parse error.
        QVERIFY2(error.error == QJsonParseError::NoError, bytes.constData());
        QStringList names;
        for (const QJsonValue& row : document.array())
            names << row.toObject().value(QStringLiteral("Name")).toString();
        QCOMPARE(names, (QStringList{"a5", "a6", "a2", "a1", "a3"}));
        // The list holds plain pointers to sets owned by the test, so both must still answer with
        // their 2 and 3 rows after the export.
        QCOMPARE(first.RowCount(), 2u);
        QCOMPARE(second.RowCount(), 3u);
    }

    // Result sets made for the export are destroyed after their turn, also the one a Cancel
    // during the second skipped.
    void madeResultSetsDestroyedAfterCancel() {
        BoxScript boxes;
        const std::string target = folder.File("made.csv");
        auto table = MakeTable("a", 6);
        QVERIFY(table);
        auto parent = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
        QVERIFY(parent->AddTableColumn(kId) && parent->AddTableColumn(kName));
        const std::vector<std::vector<uint64_t>> keys{{1, 2}, {3, 4}, {5, 6}};
        // Taken after the parent is made and before the sets are, so the count can return to this
        // number only when all three sets have let go of the table.
        const long withoutSets = table.use_count();
        ExportThread::OwnedResultSetList items;
        for (const auto& some : keys) {
            // The arguments are evaluated before the item is added, so empty() is true for the
            // first set alone and only that one gets the header.
            items.emplace_back(std::make_unique<Database::DBResultSet>(parent.get(), &some, false),
                               items.empty() ? QStringLiteral("Id,Name\n") : QString());
        }
        // Makes sure the sets do hold the table; otherwise the count check after the export would
        // prove nothing.
        QVERIFY(table.use_count() > withoutSets);
        CancelInSecondItemEnv env(target);
        auto* thread = new ExportThread(owner.get(), QString::fromStdString(target),
                                        std::move(items), CsvOptions());
        thread->SetEnv(&env);
        env.companion = thread->Companion();
        QVERIFY(Run(thread));
        QCOMPARE(table.use_count(), withoutSets);
        // The second set's rows 3 and 4 are there because the held write still goes through. The
        // third set, with 5 and 6, was skipped.
        QCOMPARE(ReadFile(target), "Id,Name\n" + CsvRows("a", 4));
        QCOMPARE(reports, QStringList{Done(4)});
    }
};

VB_APP_TEST(ExportThreadTest)
#include "ExportThreadTest.moc"
