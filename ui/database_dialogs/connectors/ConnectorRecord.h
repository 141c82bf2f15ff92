#pragma once
// The 1800-byte stored settings of a connector as the dialogs see them, and the connection
// parameters a stored connector gives. The layout is ConnectorOffsets' (ConnectorVorlet.h).

#include <QString>
#include <array>
#include <cstdint>

#include "engine/objects/ConnectorVorlet.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"

using ConnectorRecordBytes = std::array<uint8_t, Vorlet::kConnectorRecordSize>;

struct ConnectorFields {
    bool useDomainCredentials = true;
    QString connectorName;
    QString driverName;
    QString odbcDriver;
    QString hostName;
    QString databaseName;
    QString userName;
    QString password;
    int32_t port = 0;  // 0: no port
};

// A text field holds at most this many bytes of UTF-8.
constexpr int kConnectorTextBytes = static_cast<int>(Vorlet::kConnectorTextSize) - 1;

// The record of the fields, every byte no field covers zero. Each text must fit its field
// (callers refuse longer ones first); a longer one is cut at a whole character.
ConnectorRecordBytes RecordOfFields(const ConnectorFields& fields);
// The fields of a record as GetSettings gave it.
ConnectorFields FieldsOfRecord(const ConnectorRecordBytes& record);

// The parameters of a stored connector: each text as stored, the port as decimal text or
// empty when it is 0.
ConnectionParams ParamsOfFields(const ConnectorFields& fields);

// Overwrites a text that held a secret before it is let go.
void WipeText(QString* text);
void WipeRecordPassword(ConnectorRecordBytes* record);
