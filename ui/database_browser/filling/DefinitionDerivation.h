#pragma once
// The databases tab's Create Definition action and the derivations behind it: table
// definitions from the header line of a CSV file, from a JSON sample (a file or the
// clipboard), from CSV text on the clipboard, from scratch in the editor, or as a test
// definition of generated columns. Each derivation saves the new definition into the tab's
// pod and adds it to the current database. The source files are only read. GUI thread only.

#include <QPoint>
#include <QString>
#include <string>
#include <vector>

#include "engine/values/VorletId.h"

class DatabasesTab;
namespace Database {
class TableDefinition;
}

// The names of the first line of clipboard text split at the delimiter, CR and LF, each
// character taken literally, empty parts kept, nothing trimmed. Text that starts with a
// line break is split whole.
std::vector<std::string> SplitClipboardHeader(const QString& text, const QString& delimiter);

class DefinitionDerivation {
public:
    static constexpr int kMaxColumns = 4096;
    // The JSON sample read per discovery pass.
    static constexpr size_t kSampleRecords = 10000;

    explicit DefinitionDerivation(DatabasesTab& tab);

    // The Create Definition action.
    void CreateDefinition();
    // 0 when nothing was created. delimiter, when given, receives the delimiter the user
    // read the header with.
    VorletID CreateDefinitionFromCsvFile(const QString& path, QString* delimiter = nullptr);
    // mode 3 one JSON document, 4 JSON Lines. 0 when nothing was created or the file was a
    // whole definitions file (whose definitions are imported).
    VorletID CreateDefinitionFromJsonFile(const QString& path, int mode);
    // From a JSON sample of the file (empty path: the clipboard).
    VorletID CreateDefinitionFromJson(const std::string& defaultName, const QString& path, int mode);
    // From the first line of CSV text on the clipboard.
    VorletID CreateDefinitionFromClipboardCsv();
    VorletID CreateTestDefinition();

private:
    QPoint DialogPosition() const;
    // Saves the definition into the tab's pod and adds it to the current database; its ID.
    VorletID SaveAndList(Database::TableDefinition& definition);
    // A CSV header's names as columns 1, 2... (an empty name leaves its number unused).
    void AddHeaderColumns(Database::TableDefinition& definition, const std::vector<std::string>& names);

    DatabasesTab& tab;
};
