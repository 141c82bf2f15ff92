/*
 * Passes finds and stores on to the pod, answering 0 or false itself when there is no pod.
 */
#include "ui/queries/query/QueryPod.h"

#include "engine/objects/Pod.h"
#include "ui/queries/query/QueryInfo.h"

uint64_t QueryPod::FindVorlets(const std::vector<QueryDefinition*>& definitions, std::vector<VorletRecord>& out) {
    return pod ? pod->FindVorlets(definitions, out) : 0;
}

bool QueryPod::AddVorlet(Vorlet::Vorlet* handle) {
    return pod && handle && pod->AddVorlet(handle, true, true, true);
}

// Needs no null check here: QueryInfo::Write answers false without a pod.
bool QueryPod::WriteDefinition(QueryInfo& info, VorletID id) { return info.Write(pod, id); }
