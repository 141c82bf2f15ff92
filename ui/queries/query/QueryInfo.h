#pragma once
// The user-interface record of one object query: its name and its criteria, and the bridge
// to the query object of a pod that stores them. GUI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "engine/objects/QueryDefinition.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletId.h"

class Pod;

class QueryInfo : public QWidget {
    Q_OBJECT
public:
    QueryInfo();
    explicit QueryInfo(const QString& name);
    ~QueryInfo() override;

    void AddAttributes(uint32_t bits, bool include);
    void ClearAttributes(bool include);
    // Appends in order; entries already listed stay, duplicates included.
    void AddTypes(std::vector<TypeInfo> types, bool include);
    void ClearTypes(bool include);
    // Slots 0..2; any other slot changes nothing. Tag 0 marks the slot empty.
    void SetMandatoryTag(int slot, uint32_t tagNumber, uint8_t minimum, uint8_t maximum);

    // Fills the definition from the query object (the name stays); the query-object ID
    // becomes id. False, with the record unchanged, without a pod or when id names no query
    // object of the pod.
    bool Read(Pod* pod, VorletID id);
    // Stores the definition in the query object. False, with nothing written, without a pod
    // or when id names no query object of the pod.
    bool Write(Pod* pod, VorletID id);

    QString name;
    QueryDefinition definition;
};

Q_DECLARE_METATYPE(QueryInfo*)
