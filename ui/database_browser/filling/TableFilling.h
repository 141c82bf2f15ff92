#pragma once
// Tables made from table definitions and filled, for the databases tab: the Create Table
// action (an empty or clipboard-loaded table, or a test table of generated rows), files
// dropped onto a definition (one table per file, or one for all of them) and files dropped
// onto the empty definitions tree (a definition derived from each file first). The loads
// and generators it starts report to the tab; the unit owns them, and stops and waits for
// them when it goes. GUI thread only.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"
#include "ui/database_browser/filling/DefinitionDerivation.h"
#include "ui/database_browser/filling/TestTableThread.h"

class DatabasesTab;
class QTreeWidgetItem;
struct TableImportOptions;
namespace Database {
class DBTable;
}

// Asks for the DATETIME format of each loaded DATETIME column of the table (format empty;
// "Apply format to all DATETIME columns" stops the questions), or gives each the format.
// A cancelled question gives that column "yyyy-MM-ddThh:mm:ss".
void SetDateTimeFormats(const std::shared_ptr<Database::DBTable>& table, const std::string& format);

class TableFilling {
public:
    static constexpr int kMaxColumns = 4096;

    explicit TableFilling(DatabasesTab& tab);
    // Stops every load and generator it started and waits for them.
    ~TableFilling();

    std::function<void()> ActionHandler(const QString& name);
    DefinitionDerivation& Derivation() { return derivation; }

    void OnDropFilesOntoTableDefinitionList(QTreeWidgetItem* targetItem, const QStringList& fileList);
    void CreateTableAction();
    void CreateTablesFromDefinition(QTreeWidgetItem* definitionItem, const QStringList& files);
    void CreateDefinitionsFromFiles(const QStringList& files);
    void CreateTestTable(QTreeWidgetItem* definitionItem, const QString& name, const TestTableRequest& request);

    // Loads and generators started and not yet ended.
    size_t Running() const { return loads.size() + generators.size(); }
    // The done text and rows taken of the generator that ended last.
    QString LastGeneratorText() const { return lastGeneratorText; }
    uint64_t LastGeneratorRows() const { return lastGeneratorRows; }

private:
    class Load;
    struct FileQueue;
    // The new table of a definition, in the pod and the current database; null after the
    // error box under title (text: error).
    std::shared_ptr<Database::DBTable> CreateTableOf(VorletID definition, const std::string& name,
                                                     const std::vector<ColumnRecord>& columns, int sizeClass,
                                                     const QString& title, const QString& error);
    void StartLoad(const std::shared_ptr<Database::DBTable>& table,
                   const std::shared_ptr<const TableImportOptions>& options, const QString& file, bool singleWorker,
                   bool showProgress, const std::shared_ptr<FileQueue>& queue);
    void StartCombinedLoads(const std::shared_ptr<Database::DBTable>& table,
                            const std::shared_ptr<const TableImportOptions>& options, bool singleWorker);
    void LoadEnded(Load* load);
    void GeneratorEnded(TestTableThread* generator);

    DatabasesTab& tab;
    DefinitionDerivation derivation;
    bool stopping = false;
    std::vector<std::unique_ptr<Load>> loads;
    std::vector<std::unique_ptr<TestTableThread>> generators;
    QString lastGeneratorText;
    uint64_t lastGeneratorRows = 0;
};
