/*
 * Builds table definitions from the header of a CSV file, from the keys of JSON data, from
 * clipboard text or from randomly typed test columns. CreateDefinition asks for the source and
 * hands over to one method per source, which asks for a name, fills a local TableDefinition and
 * passes it to SaveAndList. That step stores it in the tab's pod and adds it to the current
 * database. A JSON file that already holds table definitions is loaded directly instead. An id of
 * 0 means that there is no single new definition to return.
 */
#include "ui/database_browser/filling/DefinitionDerivation.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"
#include "app/config/ConfigTables.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Env.h"
#include "engine/values/NameTables.h"
#include "import_export/parse/DBParser.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/parse/JsonDBParser.h"
#include "import_export/table_load/ImportSideDlgs.h"
#include "ui/database_browser/filling/TestDataEngine.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/DefinitionList.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/definitions/CreateDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/CreateTableDefinitionDlg.h"
#include "ui/database_dialogs/definitions/CreateTestDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"

namespace {

const QString kUniqueHint = QStringLiteral("Could not add column '%1'. (Hint: Column names must be unique).");

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The column id holds the number in its low 32 bits and the type above them: number 3 with a type
// of value 2 gives 0x200000003. The type is cast before the shift, so that the shift happens at
// the width of ColumnId.
ColumnRecord MakeColumn(uint32_t number, DataType type, const std::string& name) {
    return ColumnRecord(static_cast<ColumnId>(number) | (static_cast<ColumnId>(type) << 32), name);
}

// The header's first line of a file, as the reader splits it: null when the file cannot be
// opened, empty when its first line is blank.
bool ReadCsvHeader(const QString& path, const QString& delimiter, std::vector<std::string>* fields) {
    fields->clear();
    const QString firstLine = PeekFileLines(path, 1);
    // A blank first line ends here with false and leaves fields empty.
    if (firstLine.trimmed().isEmpty()) return false;
    if (delimiter.isEmpty()) {
        // No delimiter: the whole line is one name.
        fields->push_back(firstLine.trimmed().toStdString());
        return true;
    }
    QString failure;
    std::unique_ptr<Platform::File> file = OpenImportFile(path, &failure);
    if (!file) return false;
    CsvDBParser parser({}, nullptr);
    // Only the first character of the delimiter counts. at(0) needs a non-empty string, which the
    // return above guarantees.
    parser.SetDelimiter(delimiter.at(0));
    // The parser takes over the file. Delimiter and device are set before Prepare, and Prepare has
    // to succeed before a record is read.
    parser.SetDevice(std::move(file));
    if (!parser.Prepare(&failure)) return false;
    bool atEnd = false;
    ImportError error;
    return parser.NextFields(fields, &atEnd, &error);
}

}  // namespace

// Cuts the text at its first line break and splits the rest at the separator. Quotes have no
// meaning here, so a separator inside quotes splits too.
std::vector<std::string> SplitClipboardHeader(const QString& text, const QString& delimiter) {
    QString line = text;
    const int lineEnd = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    // A break at index 0 does not cut. The loop then takes line breaks as separators, so "\na;b"
    // split at ";" gives "", "a" and "b".
    if (lineEnd >= 1) line.truncate(lineEnd);
    // A null separator matches nothing in the loop, so without a delimiter the whole line becomes
    // one name.
    const QChar separator = delimiter.isEmpty() ? QChar() : delimiter.at(0);
    std::vector<std::string> parts;
    QString part;
    for (const QChar c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (!separator.isNull() && c == separator)) {
            parts.push_back(part.toStdString());
            part.clear();
        } else {
            part.append(c);
        }
    }
    // The last part has no separator after it and is added here. The result thus has at least one
    // entry, and "a;" gives "a" and "".
    parts.push_back(part.toStdString());
    return parts;
}

DefinitionDerivation::DefinitionDerivation(DatabasesTab& tab) : tab(tab) {}

// The top left corner of the definitions tree in screen coordinates, or the point (0, 0) when
// there is no tree.
QPoint DefinitionDerivation::DialogPosition() const {
    QWidget* tree = tab.DefinitionsTree();
    return tree ? tree->mapToGlobal(QPoint(0, 0)) : QPoint();
}

VorletID DefinitionDerivation::SaveAndList(Database::TableDefinition& definition) {
    Pod* pod = tab.TabPod();
    // Without a pod, or when saving fails, the current database is left untouched. The id is read
    // only after a successful save.
    if (!pod || !definition.Save(pod)) return 0;
    const VorletID id = definition.GetId();
    tab.Services().AddToCurrentDatabase(id);
    return id;
}

void DefinitionDerivation::CreateDefinition() {
    CreateTableDefinitionDlg dialog;
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.GetFromFile()) {
        const QStringList chosen = Ui::ChooseFile(&tab, Ui::FileDialogKind::OpenFile,
                                                  QStringLiteral("Create a table definition from a file"),
                                                  QStringLiteral("C:\\"), ImportFileFilter());
        if (!chosen.isEmpty()) {
            const QString path = chosen.first();
            // The suffix alone chooses the reader, in upper case so that "data.csv" and "DATA.CSV"
            // go the same way.
            const QString suffix = FileSuffix(path).toUpper();
            if (suffix == QLatin1String("CSV")) CreateDefinitionFromCsvFile(path);
            else if (suffix == QLatin1String("JSON")) CreateDefinitionFromJsonFile(path, kFileTypeJson);
            else if (suffix == QLatin1String("JSONL")) CreateDefinitionFromJsonFile(path, kFileTypeJsonLines);
            else Inform(&tab, QStringLiteral("Create definition from file"), QStringLiteral("Format not yet implemented."));
        }
    } else if (dialog.GetFromClipboard()) {
        const int format = dialog.GetClipboardFormat();
        // The empty path marks the clipboard case: CreateDefinitionFromJson then sets no file on
        // the parser.
        if (format == kFileTypeJson) CreateDefinitionFromJson(std::string(), QString(), kFileTypeJson);
        else if (format == kFileTypeCsv) CreateDefinitionFromClipboardCsv();
        else Inform(&tab, QStringLiteral("Create definition from clipboard"), QStringLiteral("Format not yet implemented."));
    } else if (dialog.GetFromScratch()) {
        tab.Definitions().EditDefinition(0);
    } else if (dialog.GetTestDefinition()) {
        CreateTestDefinition();
    }
    // Runs even when no file was chosen or the chosen path gave no definition; only cancelling the
    // first dialog skips it. The CSV paths do not refresh the list themselves and rely on this
    // call.
    tab.Definitions().RefreshDefinitionList();
}

// Column numbers come from the position in the header, so names left out leave gaps. For "id", "",
// "id", "name" the first gets number 1, the blank is passed over silently, the second "id" is
// counted as skipped and "name" gets number 4.
void DefinitionDerivation::AddHeaderColumns(Database::TableDefinition& definition,
                                            const std::vector<std::string>& names) {
    bool yesToAll = false;
    int skipped = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "\"\"") continue;
        // A name that meets an earlier one only after the cut to the record's length is a
        // duplicate like any other.
        if (definition.AddColumn(MakeColumn(static_cast<uint32_t>(i + 1), DataType::STRING, name), 0xFFFF)) continue;
        ++skipped;
        // After Yes to All the names are still counted for the closing message, but no longer
        // asked about. Both answers skip the name; neither stops the loop.
        if (yesToAll) continue;
        const auto answer =
            Ui::ShowMessageBox(&tab, QStringLiteral("Add Column"),
                               kUniqueHint.arg(QString::fromStdString(name)) + QStringLiteral(" Skip?"),
                               QMessageBox::Information, QMessageBox::Yes | QMessageBox::YesToAll);
        if (answer == QMessageBox::YesToAll) yesToAll = true;
    }
    if (skipped > 0)
        Inform(&tab, QStringLiteral("Duplicate Column Names"), QStringLiteral("Skipped %1 names.").arg(skipped));
}

VorletID DefinitionDerivation::CreateDefinitionFromCsvFile(const QString& path, QString* delimiter) {
    // The file is read as it is: lone carriage returns end lines for the reader too.
    QFile probe(path);
    // An unreadable or empty file ends here, before the dialog appears. The probe is closed again
    // because the header reader opens the file itself.
    if (!probe.open(QIODevice::ReadOnly) || probe.size() == 0) return 0;
    probe.close();
    CreateDBDefinitionDlg dialog(path, QString::fromStdString(FileBaseName(path.toStdString(), false)),
                                 DialogPosition());
    if (dialog.exec() != QDialog::Accepted) return 0;
    std::vector<std::string> names;
    if (!ReadCsvHeader(path, dialog.GetDelimiter(), &names)) return 0;
    // The optional output is written only once the header has been read, so on the earlier returns
    // the caller's value stays as it was.
    if (delimiter) *delimiter = dialog.GetDelimiter();
    // The limit applies to the raw header, before blanks and duplicates are dropped: kMaxColumns +
    // 1 names are refused even if one of them is blank.
    if (names.size() > static_cast<size_t>(kMaxColumns)) {
        Inform(&tab, QStringLiteral("Create definition from file"),
               QStringLiteral("Error: The definition exceeds the maximum number of columns (%1).").arg(kMaxColumns));
        return 0;
    }
    Database::TableDefinition definition(dialog.GetName().toStdString());
    AddHeaderColumns(definition, names);
    if (dialog.GetUseFirstLineAsTemplate()) {
        // The editor changes this local definition through the pointer, so it has to run before
        // the save below.
        EditDBDefinitionDlg editor(tab.TabPod(), tab.DataTypeNames(), &definition, true, &tab);
        editor.exec();
    }
    return SaveAndList(definition);
}

VorletID DefinitionDerivation::CreateDefinitionFromJsonFile(const QString& path, int mode) {
    VorletID id = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Only plain JSON is tested for table definitions; JSON Lines goes straight to column
        // discovery.
        if (mode == kFileTypeJson && IsTablesJson(&file)) {
            std::vector<VorletID> ids;
            LoadTableDefinitionsJson(&file, ids, tab.TabPod());
            // Such a file can bring several definitions, so each one is added to the current
            // database and the method still returns 0.
            for (VorletID each : ids) tab.Services().AddToCurrentDatabase(each);
        } else {
            // Closed first, since CreateDefinitionFromJson opens the path anew.
            file.close();
            id = CreateDefinitionFromJson(FileBaseName(path.toStdString(), false), path, mode);
        }
    }
    tab.Definitions().RefreshDefinitionList();
    return id;
}

VorletID DefinitionDerivation::CreateDefinitionFromJson(const std::string& defaultName, const QString& path,
                                                        int mode) {
    const QString parseTitle = QStringLiteral("Unable to parse Json data");
    // The parser keeps a pointer to this vector and fills it, so the vector is declared first and
    // outlives the parser.
    std::vector<JsonColumn> found;
    JsonDBParser parser(&found, false, true, static_cast<FileTypeCode>(mode), nullptr);
    QString errorText;
    if (!path.isEmpty()) {
        std::unique_ptr<Platform::File> file = OpenImportFile(path, &errorText);
        if (!file) {
            Inform(&tab, parseTitle, errorText);
            return 0;
        }
        parser.SetDevice(std::move(file));
    }
    if (!parser.Prepare(&errorText)) {
        Inform(&tab, parseTitle, errorText);
        return 0;
    }
    parser.DiscoverColumns(kSampleRecords);
    QString root;
    const QStringList keyPaths = parser.GetKeyPaths();
    if (!keyPaths.isEmpty()) {
        ChooseJsonRootDlg chooser(keyPaths);
        // Cancelling, or choosing an empty root, keeps the columns of the first discovery and
        // leaves root empty.
        if (chooser.exec() == QDialog::Accepted && !chooser.GetRoot().isEmpty()) {
            root = chooser.GetRoot();
            // A second discovery starts from the beginning of the data: rewind, prepare, set the
            // root, then empty the vector so that columns found outside the root do not remain
            // among the results.
            parser.Rewind();
            if (!parser.Prepare(&errorText)) {
                Inform(&tab, parseTitle, errorText);
                return 0;
            }
            parser.SetRootPath(root);
            found.clear();
            parser.DiscoverColumns(kSampleRecords);
        }
    }
    if (found.empty()) {
        Inform(&tab, root, QStringLiteral("No columns found below the given root object"));
        return 0;
    }
    // The order is by UTF-8 bytes, so "B" comes before "a" and "a.10" before "a.2". Each column
    // carries its id along, so sorting does not renumber anything.
    std::sort(found.begin(), found.end(),
              [](const JsonColumn& a, const JsonColumn& b) { return a.keyPath.toStdString() < b.keyPath.toStdString(); });
    CreateDBDefinitionDlg dialog(QString(), QString::fromStdString(defaultName), DialogPosition());
    if (dialog.exec() != QDialog::Accepted) return 0;
    VorletID id = 0;
    {
        // The definition's handle is written when it goes, so the root tag is added after.
        Database::TableDefinition definition(dialog.GetName().toStdString());
        definition.SetSizeClass(Database::TableSizeClasses::Large);
        for (const JsonColumn& column : found) {
            // A refused column is reported and left out, and the others are still added.
            if (!definition.AddColumn(ColumnRecord(column.columnId, column.keyPath.toStdString()), 0xFFFF))
                Inform(&tab, QStringLiteral("Add Column"), kUniqueHint.arg(column.keyPath));
        }
        id = SaveAndList(definition);
    }
    if (id != 0 && !root.isEmpty()) tab.Definitions().SetJsonRoot(id, root);
    return id;
}

VorletID DefinitionDerivation::CreateDefinitionFromClipboardCsv() {
    const QString title = QStringLiteral("Create definition from clipboard");
    QClipboard* clipboard = QApplication::clipboard();
    // The text is fetched before the dialog opens, so a later change of the clipboard does not
    // affect the result.
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) {
        Inform(&tab, title, QStringLiteral("Clipboard is empty."));
        return 0;
    }
    CreateDBDefinitionDlg dialog(QStringLiteral("CLIPBOARD"), QString(), DialogPosition());
    if (dialog.exec() != QDialog::Accepted) return 0;
    Database::TableDefinition definition(dialog.GetName().toStdString());
    const std::vector<std::string> names = SplitClipboardHeader(text, dialog.GetDelimiter());
    if (names.size() > static_cast<size_t>(kMaxColumns)) {
        Inform(&tab, title,
               QStringLiteral("Error: The definition exceeds the maximum number of columns (%1).").arg(kMaxColumns));
        return 0;
    }
    // Unlike AddHeaderColumns, this loop offers blank names to the definition too and reports each
    // refusal on its own. Numbers again follow the position, starting at 1.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!definition.AddColumn(MakeColumn(static_cast<uint32_t>(i + 1), DataType::STRING, names[i]), 0xFFFF))
            Inform(&tab, QStringLiteral("Add Column"), kUniqueHint.arg(QString::fromStdString(names[i])));
    }
    if (dialog.GetUseFirstLineAsTemplate()) {
        EditDBDefinitionDlg editor(tab.TabPod(), tab.DataTypeNames(), &definition, true, &tab);
        editor.exec();
    }
    return SaveAndList(definition);
}

VorletID DefinitionDerivation::CreateTestDefinition() {
    CreateTestDBDefinitionDlg dialog;
    if (dialog.exec() != QDialog::Accepted) return 0;
    static const DataType kDrawn[8] = {DataType::STRING,   DataType::INTEGER,  DataType::DATETIME,
                                       DataType::CURRENCY, DataType::DOUBLE,   DataType::LATITUDE,
                                       DataType::LONGITUDE, DataType::ALTITUDE};
    Database::TableDefinition definition(dialog.GetName().toStdString());
    for (int n = 1; n <= dialog.GetColumnCount(); ++n) {
        const DataType type =
            dialog.GetStringsOnly() ? DataType::STRING : kDrawn[TestDataEngine::Shared().Uniform(0, 9999) % 8];
        // The running number keeps the names distinct, from "Column_1" upwards.
        definition.AddColumn(MakeColumn(static_cast<uint32_t>(n), type, "Column_" + std::to_string(n)), 0xFFFF);
    }
    const VorletID id = SaveAndList(definition);
    tab.Definitions().RefreshDefinitionList();
    return id;
}
