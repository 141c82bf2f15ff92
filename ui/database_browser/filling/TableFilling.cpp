/*
 * Turns table definitions into database tables and starts the background threads that fill them
 * from files, the clipboard or generated rows. Tables come from one helper, which also adds them
 * to the current database. A load or generator is kept in a list here from its start until its
 * finished signal arrives back on the GUI thread, where the matching end handler takes it out. The
 * table is marked in use at the start and released in that handler, so the two calls must stay
 * paired. When several files go into one table, the end of one load starts the next.
 */
#include "ui/database_browser/filling/TableFilling.h"

#include <QGuiApplication>
#include <QTreeWidget>
#include <algorithm>

#include "app/common/DateTimeFormatDlg.h"
#include "app/common/MessageBox.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/ValueList.h"
#include "engine/values/WorkQueue.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/table_load/LoadDBTableThread.h"
#include "import_export/table_load/TableImportOptions.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/DefinitionList.h"
#include "ui/database_browser/tables/DropExpansion.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/definitions/CreateTestDBTableDlg.h"

namespace {

const char kDefaultDateTimeFormat[] = "yyyy-MM-ddThh:mm:ss";

// Asks the window system for the keys held at this moment, not the state as of the last event Qt
// handled.
bool ShiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// A definition as a table is made of it: columns, size class (its stored object's), name.
struct DefinitionParts {
    std::vector<ColumnRecord> columns;
    int sizeClass = 0;
    std::string name;
    bool found = false;
};

// Copies what a table needs out of the stored definition, so the result stays as it was when a
// dialog edits the definition later. Callers read again after such a dialog.
DefinitionParts ReadDefinition(Pod* pod, VorletID id) {
    DefinitionParts parts;
    Database::TableDefinition definition(id, pod);
    parts.found = definition.GetId() != 0;
    definition.GetColumns(&parts.columns);
    parts.sizeClass = definition.SizeClass();
    parts.name = definition.Name();
    return parts;
}

}  // namespace

// With an empty format each DATETIME column is asked for in turn, and the dialog opens with the
// previous answer. If the first of three is accepted with "apply to all", the other two get the
// same format without a question. Cancelling does not stop the questions: the next column is asked
// again, starting from the default.
void SetDateTimeFormats(const std::shared_ptr<Database::DBTable>& table, const std::string& format) {
    if (!table) return;
    QString current = QString::fromStdString(format);
    bool applyToAll = false;
    for (uint16_t position = 0; position < table->ColumnCount(); ++position) {
        TagColumn* column = table->FindColumn(table->GetColumnNumber(position));
        if (!column || column->ValueType() != DataType::DATETIME) continue;
        if (format.empty() && !applyToAll) {
            DateTimeFormatDlg dialog(
                QStringLiteral("Set DATETIME format for column: %1").arg(QString::fromStdString(column->Name())),
                current, false, true);
            if (dialog.exec() == QDialog::Accepted) {
                current = dialog.GetFormat();
                applyToAll = dialog.GetApplyToAll();
            } else {
                current = QLatin1String(kDefaultDateTimeFormat);
            }
        }
        column->SetDateTimeFormat(current.toStdString());
    }
}

// The files of one combined load, handed out one at a time to its loaders.
struct TableFilling::FileQueue {
    QStringList files;
    int next = 0;
    // The next file; empty when none is left.
    QString Take() { return next < files.size() ? files.at(next++) : QString(); }
};

// One running loader; with a queue, it is one lane of a combined load, which takes the
// queue's next file when it ends.
class TableFilling::Load {
public:
    std::shared_ptr<Database::DBTable> table;
    std::shared_ptr<const TableImportOptions> options;
    std::shared_ptr<FileQueue> queue;
    bool singleWorker = false;
    bool showProgress = false;
    std::unique_ptr<LoadDBTableThread> thread;
};

TableFilling::TableFilling(DatabasesTab& tab) : tab(tab), derivation(tab) {}

// Requests go to all threads before the first wait, so they wind down side by side and the wait is
// about that of the slowest, not the sum. The flag is set first so that an ending lane does not
// start another file.
TableFilling::~TableFilling() {
    stopping = true;
    for (auto& load : loads) load->thread->RequestStop();
    for (auto& generator : generators) generator->RequestStop();
    for (auto& load : loads) load->thread->wait();
    for (auto& generator : generators) generator->wait();
}

// An unknown name gives an empty function, which the caller can test for. The handlers capture
// this object and must not be called after it is gone.
std::function<void()> TableFilling::ActionHandler(const QString& name) {
    if (name == QLatin1String("actionCreate_Definition")) return [this] { derivation.CreateDefinition(); };
    if (name == QLatin1String("actionCreate_DB_Table")) return [this] { CreateTableAction(); };
    return {};
}

void TableFilling::OnDropFilesOntoTableDefinitionList(QTreeWidgetItem* targetItem, const QStringList& fileList) {
    QStringList files;
    DropExpansion(tab.Services().Dialogs().folderScan).CollectDroppedFiles(fileList, &files);
    if (files.size() >= 2) {
        // Largest first, files of equal size in their dropped order. In a combined load the lanes
        // then begin with the big files, so one of them is not left to run alone at the end.
        std::stable_sort(files.begin(), files.end(),
                         [](const QString& a, const QString& b) { return FileSize(a) > FileSize(b); });
    }
    if (targetItem) CreateTablesFromDefinition(targetItem, files);
    else CreateDefinitionsFromFiles(files);
}

// The definition's tags go to the new table along with its columns. Expects the tab to have a pod.
std::shared_ptr<Database::DBTable> TableFilling::CreateTableOf(VorletID definition, const std::string& name,
                                                               const std::vector<ColumnRecord>& columns,
                                                               int sizeClass, const QString& title,
                                                               const QString& error) {
    Pod* pod = tab.TabPod();
    std::vector<std::unique_ptr<ValueList>> tags;
    pod->GetVorletTags(definition, tags);
    // These pointers borrow from the lists above, which must live until CreateDBTable has
    // returned.
    std::vector<ValueList*> tagPointers;
    for (const auto& list : tags) tagPointers.push_back(list.get());
    // The cast gives null both when the pod made nothing and when it made an object of another
    // type; either way the error box is shown.
    auto table =
        std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(name, columns, sizeClass, &tagPointers));
    if (!table) {
        Inform(&tab, title, error);
        return nullptr;
    }
    tab.Services().AddToCurrentDatabase(table->TableObjectId());
    return table;
}

void TableFilling::CreateTablesFromDefinition(QTreeWidgetItem* definitionItem, const QStringList& files) {
    Pod* pod = tab.TabPod();
    if (!definitionItem || !pod) return;
    // Read before the options dialog opens, as the user will have let go of the key by the time it
    // closes. Shift makes the loads single-worker.
    const bool shift = ShiftHeld();
    const VorletID id = TabServices::ItemObjectId(definitionItem);
    DefinitionParts definition = ReadDefinition(pod, id);
    const QString definitionName = QString::fromStdString(definition.name);
    std::shared_ptr<TableImportOptions> options = tab.Services().GetTableImportOptions(
        QStringLiteral("Create Table from definition:  ") + definitionName,
        files.isEmpty() ? definitionName : QStringLiteral("%F"), definition.columns, files,
        tab.Definitions().GetJsonRoot(id), id);
    if (options) {
        // The import dialog may have edited the definition.
        definition = ReadDefinition(pod, id);
        const QString title = QStringLiteral("Create Table Error:");
        const QString error = QStringLiteral("Unable to create the database table.");
        // value() gives an empty string past the end of the list, so a missing name falls back to
        // the definition's: with two names for three files, the third table is named after the
        // definition.
        auto nameAt = [&](int i) {
            const QString chosen = options->tableNames.value(i);
            return (chosen.isEmpty() ? definitionName : chosen).toStdString();
        };
        if (options->combineFiles) {
            auto table = CreateTableOf(id, nameAt(0), definition.columns, definition.sizeClass, title, error);
            if (table) {
                SetDateTimeFormats(table, std::string());
                if (options->importData) StartCombinedLoads(table, options, shift);
            }
        } else if (options->files.isEmpty()) {
            auto table = CreateTableOf(id, nameAt(0), definition.columns, definition.sizeClass, title, error);
            if (table) {
                SetDateTimeFormats(table, std::string());
                // An empty file name stands for the clipboard here. This is the only loader, so it
                // shows the progress.
                if (options->importData && options->fromClipboard) StartLoad(table, options, QString(), shift, true, nullptr);
            }
        } else {
            // Cleared only once a load has started, so the progress goes to the first file that
            // really loads: if the table for file 0 cannot be created, file 1 shows it.
            bool first = true;
            for (int i = 0; i < options->files.size(); ++i) {
                auto table = CreateTableOf(id, nameAt(i), definition.columns, definition.sizeClass, title, error);
                if (!table) continue;
                SetDateTimeFormats(table, std::string());
                if (!options->importData) continue;
                StartLoad(table, options, options->files.at(i), shift, first, nullptr);
                first = false;
            }
        }
    }
    tab.onUpdateTableList();
}

// Files are handled one by one, with a definition, a dialog and a table for each, until the user
// chooses to combine. From then on the remaining files go into that same table with the same
// options: with a, b and c dropped and combining chosen at a, files b and c are loaded without a
// definition or dialog of their own.
void TableFilling::CreateDefinitionsFromFiles(const QStringList& files) {
    const bool shift = ShiftHeld();
    bool firstLoader = true;
    bool combining = false;
    std::shared_ptr<Database::DBTable> table;
    std::shared_ptr<TableImportOptions> options;
    VorletID definition = 0;
    for (const QString& path : files) {
        bool asCsv = false;
        const FileTypeCode type = FileTypeFromSuffix(path);
        if (type == kFileTypeXls || type == kFileTypeXlsx) {
            Ui::ShowMessageBox(&tab, QStringLiteral("Unsupported type"),
                               QStringLiteral("Note: Use Excel to export data into CSV format"), QMessageBox::Warning);
            continue;
        }
        if (type == kFileTypeCsv) {
            asCsv = true;
        } else if (type != kFileTypeJson && type != kFileTypeJsonLines) {
            const auto answer = Ui::ShowMessageBox(&tab, QStringLiteral("Unknown File Type"),
                                                   QStringLiteral("Treat %1 as a CSV file?").arg(path),
                                                   QMessageBox::Question,
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // No skips just this file. Cancel, or closing the box, ends the whole drop, while
            // tables already made and loads already started stay.
            if (answer == QMessageBox::No) continue;
            if (answer != QMessageBox::Yes) break;
            asCsv = true;
        }
        // The delimiter the header was read with is the one the rows are read with.
        QString delimiter;
        if (!combining) {
            // For JSON the file type code is passed on as the derivation's mode, so the two
            // numberings must agree (3 for one document, 4 for JSON Lines).
            definition = asCsv ? derivation.CreateDefinitionFromCsvFile(path, &delimiter)
                               : derivation.CreateDefinitionFromJsonFile(path, static_cast<int>(type));
            if (definition == 0) continue;
        }
        if (combining) {
            // If the shared table could not be created, the remaining files are passed over
            // without a load.
            if (table) StartLoad(table, options, path, shift, firstLoader, nullptr);
            firstLoader = false;
            continue;
        }
        // Refreshed before the dialog, so the new definition is listed even when the user then
        // cancels and no table is made.
        tab.Definitions().RefreshDefinitionList();
        Pod* pod = tab.TabPod();
        DefinitionParts parts = ReadDefinition(pod, definition);
        options = tab.Services().GetTableImportOptions(
            QStringLiteral("Create Table From Definition"), QString::fromStdString(parts.name), parts.columns,
            QStringList{path}, tab.Definitions().GetJsonRoot(definition), definition, delimiter);
        // Leaves before combining is set, so after a cancelled dialog the next file again gets its
        // own definition.
        if (!options || !options->importData) continue;
        parts = ReadDefinition(pod, definition);
        const QString chosen = options->tableNames.value(0);
        table = CreateTableOf(definition, (chosen.isEmpty() ? QString::fromStdString(parts.name) : chosen).toStdString(),
                              parts.columns, parts.sizeClass, QStringLiteral("Create Table Error:"),
                              QStringLiteral("Unable to create the database table."));
        if (table) {
            tab.onUpdateTableList();
            // What the dialog names: the clipboard, or the files it kept (a file whose
            // classification was cancelled is not among them, and is not loaded).
            const QStringList sources = options->fromClipboard ? QStringList{QString()} : options->files;
            for (const QString& file : sources) {
                StartLoad(table, options, file, shift, firstLoader, nullptr);
                firstLoader = false;
            }
        }
        combining = options->combineFiles;
        firstLoader = false;
    }
}

// Shows one dialog for each selected definition. Cancelling skips that definition only.
void TableFilling::CreateTableAction() {
    const QList<QTreeWidgetItem*> selected = tab.DefinitionsTree()->selectedItems();
    if (selected.isEmpty()) {
        Inform(&tab, QStringLiteral("Create Table"), BrowserTab::kNothingSelected);
        return;
    }
    for (QTreeWidgetItem* item : selected) {
        CreateTestDBTableDlg dialog;
        if (dialog.exec() != QDialog::Accepted) continue;
        if (!dialog.IsTestTable()) {
            CreateTablesFromDefinition(item, QStringList());
            continue;
        }
        TestTableRequest request;
        // Negative entries become 0 before the cast; unclamped, -1 would turn into 4294967295
        // rows.
        request.rows = static_cast<uint32_t>(std::max<int64_t>(dialog.RowCount(), 0));
        request.threads = dialog.ThreadCount();
        request.keyStart = static_cast<uint64_t>(std::max<int64_t>(dialog.KeyStart(), 0));
        request.keyIncrement = static_cast<uint64_t>(std::max<int64_t>(dialog.KeyIncrement(), 0));
        request.nullInterval = dialog.RowsBetweenNulls();
        request.levelInterval = dialog.RowsBetweenLevels();
        request.maxDepth = dialog.MaxLevelDepth();
        CreateTestTable(item, dialog.TableName(), request);
    }
}

void TableFilling::CreateTestTable(QTreeWidgetItem* definitionItem, const QString& name,
                                   const TestTableRequest& request) {
    Pod* pod = tab.TabPod();
    if (!definitionItem || !pod) return;
    const QString title = QStringLiteral("Create Test Table");
    const VorletID id = TabServices::ItemObjectId(definitionItem);
    const DefinitionParts definition = ReadDefinition(pod, id);
    if (definition.columns.size() > static_cast<size_t>(kMaxColumns)) {
        Inform(&tab, title,
               QStringLiteral("Error: The definition exceeds the maximum number of columns (%1).").arg(kMaxColumns));
    } else if (auto table = CreateTableOf(id, name.toStdString(), definition.columns, definition.sizeClass, title,
                                          QStringLiteral("Error: Unable to create the database table."))) {
        // Passing a format gives it to the DATETIME columns without asking.
        SetDateTimeFormats(table, kDefaultDateTimeFormat);
        auto generator = std::make_unique<TestTableThread>(pod, &tab, table, definition.columns, request, &tab);
        TestTableThread* started = generator.get();
        QObject::connect(started, &QThread::finished, &tab, [this, started] { GeneratorEnded(started); },
                         Qt::QueuedConnection);
        tab.Services().UseTable(table->TableObjectId());
        // Listed before it starts, so Running() counts it and the destructor stops it from its
        // first moment.
        generators.push_back(std::move(generator));
        started->start(QThread::InheritPriority);
    }
    tab.onUpdateTableList();
}

// The Load sits on the heap, so the raw pointer held by the finished handler stays valid when the
// vector grows or moves its entries.
void TableFilling::StartLoad(const std::shared_ptr<Database::DBTable>& table,
                             const std::shared_ptr<const TableImportOptions>& options, const QString& file,
                             bool singleWorker, bool showProgress, const std::shared_ptr<FileQueue>& queue) {
    auto load = std::make_unique<Load>();
    load->table = table;
    load->options = options;
    load->queue = queue;
    load->singleWorker = singleWorker;
    load->showProgress = showProgress;
    load->thread = std::make_unique<LoadDBTableThread>(&tab, table, options, file, singleWorker, showProgress, &tab);
    Load* started = load.get();
    // Queued behind the loader's last report to the tab.
    QObject::connect(started->thread.get(), &QThread::finished, &tab, [this, started] { LoadEnded(started); },
                     Qt::QueuedConnection);
    // Called once per load, not per table: a table filled by four lanes is marked four times and
    // released four times.
    tab.Services().UseTable(table->TableObjectId());
    loads.push_back(std::move(load));
    started->thread->start(QThread::InheritPriority);
}

void TableFilling::StartCombinedLoads(const std::shared_ptr<Database::DBTable>& table,
                                      const std::shared_ptr<const TableImportOptions>& options, bool singleWorker) {
    auto queue = std::make_shared<FileQueue>();
    queue->files = options->files;
    // With 4 worker threads and 10 files, four lanes start and LoadEnded hands out the other six;
    // with 8 threads and 3 files there are three lanes. An empty list starts nothing. Only lane 0
    // shows progress.
    const int lanes = std::min<int>(static_cast<int>(WorkerThreadCount()), queue->files.size());
    for (int lane = 0; lane < lanes; ++lane) StartLoad(table, options, queue->Take(), singleWorker, lane == 0, queue);
}

void TableFilling::LoadEnded(Load* load) {
    auto found = std::find_if(loads.begin(), loads.end(), [load](const auto& each) { return each.get() == load; });
    if (found == loads.end()) return;
    // Taken out of the list before anything else, because StartLoad below appends to the same
    // vector and would invalidate the iterator.
    std::unique_ptr<Load> ended = std::move(*found);
    loads.erase(found);
    // The finished signal comes just before the thread has fully ended, and a QThread must not be
    // destroyed while it still runs.
    ended->thread->wait();
    tab.Services().ReleaseTable(ended->table->TableObjectId());
    // A lane of a combined load goes on with the next file unless it was stopped.
    if (!ended->queue || stopping || ended->thread->IsCancelled()) return;
    const QString next = ended->queue->Take();
    // Passes the lane's own settings on, so the lane that showed progress goes on showing it.
    if (!next.isEmpty())
        StartLoad(ended->table, ended->options, next, ended->singleWorker, ended->showProgress, ended->queue);
}

void TableFilling::GeneratorEnded(TestTableThread* generator) {
    auto found = std::find_if(generators.begin(), generators.end(),
                              [generator](const auto& each) { return each.get() == generator; });
    if (found == generators.end()) return;
    std::unique_ptr<TestTableThread> ended = std::move(*found);
    generators.erase(found);
    ended->wait();
    // Read after the wait, when the generator can no longer change them.
    lastGeneratorText = ended->DoneText();
    lastGeneratorRows = ended->RowsInserted();
    tab.Services().ReleaseTable(ended->Table()->TableObjectId());
}
