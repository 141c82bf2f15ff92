/*
 * Converts a connector between its stored byte record, the dialog's fields and the connection
 * parameters. RecordOfFields and FieldsOfRecord mirror each other, so a new field must be added to
 * both at the same offset. ParamsOfFields goes one way, towards opening a connection.
 */
#include "ui/database_dialogs/connectors/ConnectorRecord.h"

#include <cstring>

#include "engine/values/StoredBytes.h"

namespace Off = Vorlet::ConnectorOffsets;

namespace {

void PutText(ConnectorRecordBytes* record, size_t offset, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    StoreFixedText(reinterpret_cast<char*>(record->data() + offset), Vorlet::kConnectorTextSize,
                   std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString GetText(const ConnectorRecordBytes& record, size_t offset) {
    return QString::fromStdString(
        LoadFixedText(reinterpret_cast<const char*>(record.data() + offset), Vorlet::kConnectorTextSize));
}

}  // namespace

ConnectorRecordBytes RecordOfFields(const ConnectorFields& f) {
    // The braces zero the whole array first; otherwise gaps between fields would carry leftover
    // memory into the stored record.
    ConnectorRecordBytes record{};
    record[Off::UseDomainCredentials] = f.useDomainCredentials ? 1 : 0;
    PutText(&record, Off::Name, f.connectorName);
    PutText(&record, Off::Driver, f.driverName);
    PutText(&record, Off::Host, f.hostName);
    PutText(&record, Off::Database, f.databaseName);
    PutText(&record, Off::User, f.userName);
    PutText(&record, Off::Password, f.password);
    StoreI32(record.data(), Off::Port, f.port);
    PutText(&record, Off::OdbcDriver, f.odbcDriver);
    return record;
}

ConnectorFields FieldsOfRecord(const ConnectorRecordBytes& record) {
    ConnectorFields f;
    f.useDomainCredentials = record[Off::UseDomainCredentials] != 0;
    f.connectorName = GetText(record, Off::Name);
    f.driverName = GetText(record, Off::Driver);
    f.hostName = GetText(record, Off::Host);
    f.databaseName = GetText(record, Off::Database);
    f.userName = GetText(record, Off::User);
    f.password = GetText(record, Off::Password);
    f.port = LoadI32(record.data(), Off::Port);
    f.odbcDriver = GetText(record, Off::OdbcDriver);
    return f;
}

ConnectionParams ParamsOfFields(const ConnectorFields& f) {
    ConnectionParams p;
    p.connectorName = f.connectorName;
    p.driverName = f.driverName;
    p.odbcDriver = f.odbcDriver;
    p.hostName = f.hostName;
    // An empty text makes SettingsOf leave the port at -1, while "0" would set it to 0.
    p.port = f.port == 0 ? QString() : QString::number(f.port);
    p.databaseName = f.databaseName;
    p.userName = f.userName;
    p.password = f.password;
    return p;
}

void WipeText(QString* text) {
    if (!text) return;
    // When this string is the only holder of its characters, fill() overwrites them in place;
    // clear() alone would let the buffer go with the text still in it.
    text->fill(QLatin1Char('\0'));
    text->clear();
}

void WipeRecordPassword(ConnectorRecordBytes* record) {
    // Clears the field's full width, whatever the text's length. Call it only once the record has
    // been stored or decoded, since the password is gone from it afterwards.
    std::memset(record->data() + Off::Password, 0, Vorlet::kConnectorTextSize);
}
