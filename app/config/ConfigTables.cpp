/*
 * Moves table definitions and database connectors between a pod and JSON files, in both
 * directions. The readers build objects in the pod one array element at a time and collect IDs, so
 * an element that fails is passed over and the others still go in. The writers go the other way:
 * they open the objects by ID, gather the whole document in memory and hand it to WriteDocument,
 * which replaces the file in one step. The small name converters at the top come in pairs, one for
 * each direction, and must be changed together.
 */
#include "app/config/ConfigTables.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <memory>

#include "app/common/MessageBox.h"
#include "app/config/ConfigJson.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace {

// Indexed by the size class code, so the order carries meaning: both conversions below rely on it,
// and "LARGE" sits at 0 as the fallback.
const char* const kSizeClassNames[] = {"LARGE", "TINY", "SMALL", "MEDIUM", "HUGE", "ENORMOUS"};

Database::TableSizeClass SizeClassFromName(const QJsonValue& value) {
    const QString name = value.toString();
    // Starts at 1 because code 0 needs no match: "LARGE", a missing value and an unknown word all
    // end at the fallback below. "HUGE" matches at 4.
    for (int code = 1; code < 6; ++code) {
        if (name == QLatin1String(kSizeClassNames[code])) return code;
    }
    return Database::TableSizeClasses::Large;
}

QString SizeClassName(Database::TableSizeClass sizeClass) {
    // Keeps the index inside the six names; a code of 9, say, is written as "LARGE".
    if (sizeClass < 1 || sizeClass > 5) sizeClass = 0;
    return QString::fromLatin1(kSizeClassNames[sizeClass]);
}

// Bits are or-ed together, so order and repeats do not matter: ["UNIQUE", "NOT_NULL", "UNIQUE"]
// gives the same byte as ["NOT_NULL", "UNIQUE"]. Unknown words are ignored, and a missing array
// gives 0.
uint8_t ConstraintsFromNames(const QJsonValue& value) {
    uint8_t bits = 0;
    for (const QJsonValue& element : value.toArray()) {
        const QString name = element.toString();
        if (name == QLatin1String("NOT_NULL"))
            bits |= ColumnConstraints::NotNull;
        else if (name == QLatin1String("UNIQUE"))
            bits |= ColumnConstraints::Unique;
        else if (name == QLatin1String("PK"))
            bits |= ColumnConstraints::PrimaryKey;
        else if (name == QLatin1String("CHECK"))
            bits |= ColumnConstraints::Check;
        else if (name == QLatin1String("FOREIGN_KEY"))
            bits |= ColumnConstraints::ForeignKey;
    }
    return bits;
}

// Counterpart of ConstraintsFromNames. A primary key is written as "PK" without NOT_NULL or UNIQUE
// beside it, while CHECK and FOREIGN_KEY are added independently of that choice.
QJsonArray ConstraintNameList(uint8_t bits) {
    QJsonArray names;
    if (IsPrimaryKeyConstraint(bits)) {
        names.append(QStringLiteral("PK"));
    } else {
        if (bits & ColumnConstraints::NotNull) names.append(QStringLiteral("NOT_NULL"));
        if (bits & ColumnConstraints::Unique) names.append(QStringLiteral("UNIQUE"));
    }
    if (bits & ColumnConstraints::Check) names.append(QStringLiteral("CHECK"));
    if (bits & ColumnConstraints::ForeignKey) names.append(QStringLiteral("FOREIGN_KEY"));
    return names;
}

QString FieldText(const char* field, size_t size) {
    return QString::fromStdString(LoadFixedText(field, size));
}

// Writes the document over the file: the old content is replaced whole, or kept when the
// write fails. ownerOnly makes the new file mode 0600 before anything is written to it.
bool WriteDocument(const QString& path, const QJsonObject& top, bool ownerOnly) {
    // QSaveFile collects the output in a temporary file and puts it in place of the target only at
    // commit(), so the early returns below leave the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // Must be done before write(), or the text would lie for a moment in a file that others may be
    // able to read.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // A short write counts as a failure too; committing it would replace a complete file with a
    // cut-off one.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The offset counts bytes from the start of the record, and kConnectorTextSize bytes from there
// must lie inside it. A missing key or a value that is not a string is stored as an empty text.
void StoreConnectorText(uint8_t* record, size_t offset, const QJsonObject& object,
                        const char* key) {
    StoreFixedText(reinterpret_cast<char*>(record + offset), Vorlet::kConnectorTextSize,
                   object.value(QLatin1String(key)).toString().toStdString());
}

QString ConnectorText(const uint8_t* record, size_t offset) {
    return FieldText(reinterpret_cast<const char*>(record + offset), Vorlet::kConnectorTextSize);
}

}  // namespace

bool IsTablesJson(QIODevice* device) {
    if (!device || !device->isReadable()) return false;
    if (!device->isSequential() && device->size() - device->pos() > kMaxConfigJsonBytes)
        return false;
    // Parsed here rather than through ReadConfigJson, which would show the error box; a mere test
    // of the content has to stay silent.
    const QByteArray bytes = device->readAll();
    // Reading has used up the data. Without the rewind, a LoadTableDefinitionsJson call on the
    // same device would start at the end and find nothing to parse.
    device->seek(0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    return doc.isObject() && doc.object().value(QStringLiteral("tables")).isArray();
}

int LoadTableDefinitionsJson(QIODevice* device, std::vector<VorletID>& ids, Pod* pod) {
    if (!pod) return static_cast<int>(ids.size());
    // Only a QFile can supply a path for the parse-error box; another kind of device gets an empty
    // label. A null device passes through here and is turned away by ReadConfigJson.
    auto* file = qobject_cast<QFile*>(device);
    QJsonObject top;
    if (ReadConfigJson(device, file ? file->fileName() : QString(), &top) != ConfigJsonRead::Ok)
        return 0;
    for (const QJsonValue& tableValue : top.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject table = tableValue.toObject();
        Database::TableDefinition definition(
            table.value(QStringLiteral("tableName")).toString().toStdString());
        definition.SetSizeClass(SizeClassFromName(table.value(QStringLiteral("tableType"))));
        // Numbers start at 1 and follow the array order. If the second of three columns is
        // refused, the records of the other two carry 1 and 3.
        uint32_t number = 0;
        for (const QJsonValue& columnValue : table.value(QStringLiteral("columns")).toArray()) {
            const QJsonObject column = columnValue.toObject();
            ++number;  // a refused column still uses up its number
            const QString name = column.value(QStringLiteral("columnName")).toString();
            // Type and constraints are held in 64 bits because they are shifted by 32 and 40
            // below, which is undefined for a 32-bit value. The cast to uint8_t keeps the type
            // from reaching into the constraint bits.
            const uint64_t dataType = static_cast<uint8_t>(DataTypeFromName(
                column.value(QStringLiteral("dataType")).toString().toStdString()));
            const uint64_t constraints =
                ConstraintsFromNames(column.value(QStringLiteral("constraints")));
            // The key holds the number in bits 0-31, the data type in bits 32-39 and the
            // constraints in bits 40-47. Number 2, type 5 and constraints 3 give 0x30500000002.
            ColumnRecord record(number | (dataType << 32) | (constraints << 40),
                                name.toStdString());
            StoreFixedText(record.defaultValue, sizeof(record.defaultValue),
                           column.value(QStringLiteral("defaultValue")).toString().toStdString());
            // A refusal costs only this column: after the box the loop goes on, and the table is
            // still saved with the columns that were accepted.
            if (!definition.AddColumn(record, 0xFFFF)) {
                Ui::ShowMessageBox(
                    nullptr, QStringLiteral("Add Column"),
                    QStringLiteral(
                        "Could not add column '%1'. (Hint: Column names must be unique).")
                        .arg(name),
                    QMessageBox::Information);
            }
        }
        if (definition.Save(pod) && definition.GetId() != 0) ids.push_back(definition.GetId());
    }
    return static_cast<int>(ids.size());
}

int SaveTableDefinitionsJson(const QString& path, const std::vector<VorletID>& ids, Pod* pod) {
    if (ids.empty() || !pod) return 0;
    QJsonArray tables;
    int written = 0;
    for (VorletID id : ids) {
        Database::TableDefinition definition(id, pod);
        if (definition.GetId() == 0) continue;  // not a definition of this pod
        std::vector<ColumnRecord> records;
        definition.GetColumns(&records);
        QJsonArray columns;
        for (const ColumnRecord& record : records) {
            QJsonObject column;
            column.insert(QStringLiteral("columnName"),
                          FieldText(record.name, sizeof(record.name)));
            column.insert(
                QStringLiteral("dataType"),
                QString::fromStdString(DataTypeName(static_cast<DataType>(record.dataType))));
            column.insert(QStringLiteral("defaultValue"),
                          FieldText(record.defaultValue, sizeof(record.defaultValue)));
            column.insert(QStringLiteral("formula"),
                          FieldText(record.formula, sizeof(record.formula)));
            // The key is left out when no bit is set; ConstraintsFromNames reads the missing array
            // back as 0.
            if (record.constraints != 0)
                column.insert(QStringLiteral("constraints"),
                              ConstraintNameList(record.constraints));
            columns.append(column);
        }
        QJsonObject table;
        table.insert(QStringLiteral("tableName"), QString::fromStdString(definition.Name()));
        table.insert(QStringLiteral("tableType"), SizeClassName(definition.SizeClass()));
        table.insert(QStringLiteral("columns"), columns);
        tables.append(table);
        ++written;
    }
    QJsonObject top;
    top.insert(QStringLiteral("tables"), tables);
    // The count is answered only once the file has been committed, so a non-zero answer means the
    // tables are in it.
    return WriteDocument(path, top, false) ? written : 0;
}

int LoadConnectorsJson(const QString& path, std::vector<VorletID>& ids, Pod* pod) {
    if (!pod) return static_cast<int>(ids.size());
    QJsonObject top;
    // The two failures answer differently: a file that cannot be opened leaves the caller's count
    // as it was, while a parse error answers 0 even when ids already has entries.
    switch (ReadConfigJson(path, &top)) {
        case ConfigJsonRead::CannotOpen:
            return static_cast<int>(ids.size());
        case ConfigJsonRead::Invalid:
            return 0;
        case ConfigJsonRead::Ok:
            break;
    }
    for (const QJsonValue& value : top.value(QStringLiteral("connectors")).toArray()) {
        const QJsonObject object = value.toObject();
        // The same spec is used again for the view below with only type and subtype changed, so
        // connector and view share their name and the Private class.
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Connector;
        spec.subtype = ConnectorSubtypes::DatabaseConnector;
        spec.name = object.value(QStringLiteral("connectorName")).toString().toStdString();
        std::unique_ptr<Vorlet::Vorlet> created = pod->CreateVorlet(spec);
        auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(created.get());
        if (!connector) continue;
        // "password" is not read: the record keeps none unless the user saves one later.
        uint8_t record[Vorlet::kConnectorRecordSize] = {};
        StoreConnectorText(record, Vorlet::ConnectorOffsets::Name, object, "connectorName");
        StoreConnectorText(record, Vorlet::ConnectorOffsets::Driver, object, "driverName");
        StoreConnectorText(record, Vorlet::ConnectorOffsets::OdbcDriver, object, "odbcDriver");
        StoreConnectorText(record, Vorlet::ConnectorOffsets::Host, object, "hostName");
        StoreConnectorText(record, Vorlet::ConnectorOffsets::Database, object, "databaseName");
        StoreConnectorText(record, Vorlet::ConnectorOffsets::User, object, "userName");
        StoreI32(record, Vorlet::ConnectorOffsets::Port,
                 ConfigInt32(object.value(QStringLiteral("port"))));
        connector->SetSettings(record);
        // Copied out before the handle is released, because the connector object must not be
        // touched after reset().
        const VorletID connectorId = connector->Id();
        created.reset();

        spec.type = VorletTypes::Set;
        spec.subtype = SetSubtypes::RemoteDBQuery;
        std::unique_ptr<Vorlet::Vorlet> view = pod->CreateVorlet(spec);
        auto* set = dynamic_cast<Vorlet::SetVorlet*>(view.get());
        if (!set) continue;
        // The view is a set with the connector as its member. It is the view's ID that goes to the
        // caller, not the connector's.
        set->AddMember(connectorId);
        ids.push_back(set->Id());
    }
    return static_cast<int>(ids.size());
}

int SaveConnectorsJson(const QString& path, const std::vector<VorletID>& ids, Pod* pod,
                       const ConnectorPasswordExport& password) {
    if (ids.empty() || !pod) return 0;
    QJsonArray connectors;
    int written = 0;
    for (VorletID id : ids) {
        // Asking for type and subtype, with the cast behind it, drops the IDs of other objects.
        // The IDs collected by LoadConnectorsJson belong to views of type Set, so they cannot be
        // passed here: this writer needs the IDs of the connectors themselves.
        std::unique_ptr<Vorlet::Vorlet> handle =
            pod->GetVorlet(id, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
        auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
        if (!connector) continue;
        uint8_t record[Vorlet::kConnectorRecordSize] = {};
        // The key goes along only when the password is to be exported. A connector whose settings
        // cannot be read is left out of both the file and the count.
        if (!connector->GetSettings(record, password.include ? password.key : std::string()))
            continue;
        QJsonObject object;
        object.insert(QStringLiteral("connectorName"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::Name));
        object.insert(QStringLiteral("driverName"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::Driver));
        object.insert(QStringLiteral("odbcDriver"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::OdbcDriver));
        object.insert(QStringLiteral("hostName"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::Host));
        object.insert(QStringLiteral("databaseName"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::Database));
        object.insert(QStringLiteral("userName"),
                      ConnectorText(record, Vorlet::ConnectorOffsets::User));
        object.insert(QStringLiteral("port"),
                      static_cast<int>(LoadI32(record, Vorlet::ConnectorOffsets::Port)));
        if (password.include) {
            object.insert(QStringLiteral("password"),
                          ConnectorText(record, Vorlet::ConnectorOffsets::Password));
        }
        connectors.append(object);
        ++written;
    }
    QJsonObject top;
    top.insert(QStringLiteral("connectors"), connectors);
    // password.include also serves as ownerOnly, so the narrowed permissions always go together
    // with a password in the file.
    return WriteDocument(path, top, password.include) ? written : 0;
}
