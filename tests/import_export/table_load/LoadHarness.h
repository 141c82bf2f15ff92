#pragma once
// A pod, a table and a stand-in for the databases tab: runs loads to their end with the
// event loop turning, and keeps what they reported.

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/WorkQueue.h"
#include "import_export/table_load/LoadDBTableThread.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "import_export/table_load/TableImportOptions.h"
#include "support/TempFolder.h"

// Stands in for the databases tab: the owner of the loads and their observer.
class TestTab : public BrowserTab, public LoadTableObserver {
    Q_OBJECT
public:
    TestTab() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    void OnTabActivated(int) override {}

    std::vector<std::unique_ptr<TableInsertStats>> stats;
    QStringList errors;
    QStringList done;
    int tableListUpdates = 0;
    std::vector<uint64_t> addedToDatabase;

    void UpdateTableList() override { ++tableListUpdates; }
    void AddToCurrentDatabase(uint64_t tableId) override { addedToDatabase.push_back(tableId); }
    void TableInsertDone(std::unique_ptr<TableInsertStats> received) override { stats.push_back(std::move(received)); }

public Q_SLOTS:
    void OnError(const QString& text) { errors << text; }
    void OnDone(const QString& text) {
        done << text;
        // The load has ended: cut its wait before hiding the progress controls.
        if (auto* thread = qobject_cast<ProgressThread*>(sender())) thread->RequestStop();
    }
};

// While it lives, loads cut raw input into 64 KiB units and a queue of more than a thousand
// rows adds a consumer: a few thousand rows make several units and run several consumers
// side by side, as a file of millions does. They do whatever the machine's speed: the
// worker count is four, and a load's first consumer takes no unit until the queue, left
// untaken, has passed a thousand rows and started a second (it passes them before the
// producer first waits for the queue to drain, at two thousand).
struct SmallLoadUnits {
    SmallLoadUnits() {
        LoadDBTableThread::OverrideUnitSizesForTests(64 << 10, 1000);
        LoadDBTableThread::HoldFirstConsumerForTests(true);
        OverrideWorkerThreadCountForTests(4);
    }
    ~SmallLoadUnits() {
        OverrideWorkerThreadCountForTests(0);
        LoadDBTableThread::HoldFirstConsumerForTests(false);
        LoadDBTableThread::OverrideUnitSizesForTests(0, 0);
    }
    SmallLoadUnits(const SmallLoadUnits&) = delete;
    SmallLoadUnits& operator=(const SmallLoadUnits&) = delete;
};

struct LoadOutcome {
    int32_t rowsAdded = 0;
    int consumers = 0;
    QStringList errors;
    QString done;
    int tableListUpdates = 0;
    std::vector<uint64_t> addedToDatabase;  // tables the load made, such as its reject table
    std::unique_ptr<TableInsertStats> stats;
};

struct ColumnSpec {
    std::string name;
    DataType type;
    bool primaryKey = false;
};

class LoadHarness {
public:
    explicit LoadHarness(Platform::Env* env = nullptr) : env_(env) {
        Database::DBTable::Register();
        PodDescription description;
        description.kind = PodStorageKinds::File;
        description.path = folder.File("load.pod");
        description.blockCount = 200000;
        pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, env);
        pod->Open();
    }

    std::shared_ptr<Database::DBTable> MakeTable(const std::string& name, const std::vector<ColumnSpec>& specs) {
        std::vector<ColumnRecord> columns;
        uint32_t number = 0;
        for (const ColumnSpec& spec : specs) {
            const uint8_t constraints = spec.primaryKey ? ColumnConstraints::PrimaryKey : 0;
            columns.emplace_back(++number | (uint64_t{static_cast<uint8_t>(spec.type)} << 32) |
                                     (uint64_t{constraints} << 40),
                                 spec.name);
        }
        return std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable(name, columns, Database::TableSizeClasses::Medium, nullptr));
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string path = folder.File(name);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Starts one load per file at once and runs them to their end.
    std::vector<LoadOutcome> RunLoads(std::shared_ptr<Database::DBTable> table,
                                      std::shared_ptr<const TableImportOptions> options,
                                      const std::vector<std::string>& files, bool singleWorker,
                                      const std::function<void(LoadDBTableThread*)>& whileRunning = nullptr) {
        TestTab tab;
        std::vector<std::unique_ptr<LoadDBTableThread>> threads;
        for (const std::string& file : files) {
            auto thread = std::make_unique<LoadDBTableThread>(&tab, table, options, QString::fromStdString(file),
                                                              singleWorker, true, &tab, env_);
            QObject::connect(thread.get(), &ProgressThread::progressErrorSignal, &tab, &TestTab::OnError);
            QObject::connect(thread.get(), &ProgressThread::progressDoneSignal, &tab, &TestTab::OnDone);
            threads.push_back(std::move(thread));
        }
        for (auto& thread : threads) thread->start();
        for (auto& thread : threads) {
            while (!thread->wait(5)) {
                QCoreApplication::processEvents();
                if (whileRunning) whileRunning(thread.get());
            }
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        std::vector<LoadOutcome> outcomes;
        for (size_t i = 0; i < threads.size(); ++i) {
            LoadOutcome outcome;
            outcome.rowsAdded = threads[i]->RowsAdded();
            outcome.consumers = threads[i]->ConsumersStarted();
            outcomes.push_back(std::move(outcome));
        }
        // One load: its texts and stats are its own.
        if (threads.size() == 1) {
            outcomes[0].errors = tab.errors;
            outcomes[0].done = tab.done.isEmpty() ? QString() : tab.done.back();
            outcomes[0].tableListUpdates = tab.tableListUpdates;
            outcomes[0].addedToDatabase = tab.addedToDatabase;
            if (!tab.stats.empty()) outcomes[0].stats = std::move(tab.stats.back());
        }
        threads.clear();
        return outcomes;
    }

    LoadOutcome RunLoad(std::shared_ptr<Database::DBTable> table, const TableImportOptions& options,
                        const std::string& file, bool singleWorker = true,
                        const std::function<void(LoadDBTableThread*)>& whileRunning = nullptr) {
        auto shared = std::make_shared<const TableImportOptions>(options);
        return std::move(RunLoads(table, shared, {file}, singleWorker, whileRunning)[0]);
    }

    // Makes the load read every record itself, record by record, as a row limit makes it
    // (this one is never reached); without it the consumers read the raw records.
    static void ReadByProducer(TableImportOptions* options) { options->maxRows = 1 << 30; }

    // Gives the DATETIME column at position its own format; false when there is none.
    static bool SetDateTimeFormat(Database::DBTable& table, uint16_t position, const std::string& format) {
        table.LoadColumns({});
        TagColumn* column = table.FindColumn(table.GetColumnNumber(position));
        if (column == nullptr) return false;
        column->SetDateTimeFormat(format);
        return true;
    }

    // The row's values of the column as texts, sorted and joined by '+' (the values of a
    // multi-valued cell come in no set order); empty for none.
    static std::string CellText(TagColumn* column, uint64_t key) {
        std::vector<std::unique_ptr<Value>> values;
        if (column) column->GetValuesOfKey(key, values);
        std::vector<std::string> texts;
        for (const auto& value : values) {
            if (value && !value->IsNull()) texts.push_back(value->ToText(nullptr));
        }
        std::sort(texts.begin(), texts.end());
        std::string text;
        for (size_t t = 0; t < texts.size(); ++t) text += (t ? "+" : "") + texts[t];
        return text;
    }

    // Every row as its cells' texts (CellText) joined by '|'; the rows sorted (consumers
    // take row keys as they insert).
    static std::vector<std::string> SortedRows(Database::DBTable& table) {
        std::vector<uint64_t> keys;
        table.GetRowKeys(keys);
        std::vector<std::string> rows;
        for (uint64_t key : keys) {
            std::string row;
            for (uint16_t i = 0; i < table.ColumnCount(); ++i) {
                if (i != 0) row += '|';
                row += CellText(table.FindColumn(table.GetColumnNumber(i)), key);
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Every row as its cells' texts joined by '|', in row-key order.
    static std::vector<std::string> Rows(Database::DBTable& table) {
        std::vector<uint64_t> keys;
        table.GetRowKeys(keys);
        std::sort(keys.begin(), keys.end());
        return RowsOfKeys(table, keys);
    }

    // The rows of keys, in their order, each as its cells' texts joined by '|'.
    static std::vector<std::string> RowsOfKeys(Database::DBTable& table, const std::vector<uint64_t>& keys) {
        std::vector<std::string> rows;
        for (uint64_t key : keys) {
            std::string row;
            for (uint16_t i = 0; i < table.ColumnCount(); ++i) {
                if (i != 0) row += '|';
                std::unique_ptr<Value> value = table.GetRowValue(table.GetColumnNumber(i), key);
                if (value && !value->IsNull()) row += value->ToText(nullptr);
            }
            rows.push_back(row);
        }
        return rows;
    }

    TempFolder folder;
    std::unique_ptr<Pod> pod;

private:
    Platform::Env* env_;
};
