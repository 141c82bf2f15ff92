#pragma once
// The pod operations of the query dialog that change or search the pod, behind one small
// forwarding class: the dialog holds one over its pod, and tests subclass it to count the
// finds or refuse a store without touching the engine. GUI thread only.

#include <cstdint>
#include <vector>

#include "engine/objects/QueryDefinition.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"

class Pod;
class QueryInfo;
namespace Vorlet {
class Vorlet;
}

class QueryPod {
public:
    // pod may be null: every call then finds nothing and stores nothing.
    explicit QueryPod(Pod* pod) : pod(pod) {}
    virtual ~QueryPod() = default;
    QueryPod(const QueryPod&) = delete;
    QueryPod& operator=(const QueryPod&) = delete;

    Pod* GetPod() const { return pod; }

    // Pod::FindVorlets: the hits of every definition; answers how many.
    virtual uint64_t FindVorlets(const std::vector<QueryDefinition*>& definitions, std::vector<VorletRecord>& out);
    // Stores a new object (it gets its ID and its tags are saved); false when refused.
    virtual bool AddVorlet(Vorlet::Vorlet* handle);
    // QueryInfo::Write: the record's definition into the stored query object id.
    virtual bool WriteDefinition(QueryInfo& info, VorletID id);

private:
    Pod* pod;
};
