/*
 * Keeps a query's criteria in memory and moves them to and from a stored query object. The setters
 * change one side of the definition, include or exclude, while Read and Write both go through
 * OpenQueryObject, so neither touches an object of another kind. Read replaces the whole
 * definition in one step, and only after the stored one has been fetched.
 */
#include "ui/queries/query/QueryInfo.h"

#include <memory>

#include "engine/objects/Pod.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/VorletKinds.h"

namespace {

// Only a stored query object may be read or written: any other object's content is not
// a definition, and writing one there would destroy it. Null when id names none.
std::unique_ptr<Vorlet::QueryDefinitionVorlet> OpenQueryObject(Pod& pod, VorletID id) {
    return Vorlet::DowncastHandle<Vorlet::QueryDefinitionVorlet>(
        pod.GetVorlet(id, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition));
}

}  // namespace

QueryInfo::QueryInfo() : QueryInfo(QString()) {}

QueryInfo::QueryInfo(const QString& name) : QWidget(nullptr), name(name) {}

QueryInfo::~QueryInfo() = default;

// Bits are joined with OR, so repeated calls add up: 0x1 followed by 0x4 leaves 0x5, and adding a
// bit twice changes nothing.
void QueryInfo::AddAttributes(uint32_t bits, bool include) {
    (include ? definition.includeAttributes : definition.excludeAttributes) |= bits;
}

void QueryInfo::ClearAttributes(bool include) {
    (include ? definition.includeAttributes : definition.excludeAttributes) = 0;
}

void QueryInfo::AddTypes(std::vector<TypeInfo> types, bool include) {
    std::vector<TypeInfo>& list = include ? definition.includeTypes : definition.excludeTypes;
    list.insert(list.end(), types.begin(), types.end());
}

void QueryInfo::ClearTypes(bool include) {
    (include ? definition.includeTypes : definition.excludeTypes).clear();
}

void QueryInfo::SetMandatoryTag(int slot, uint32_t tagNumber, uint8_t minimum, uint8_t maximum) {
    // The slot indexes three parallel arrays, so it is checked once before the first of them is
    // written.
    if (slot < 0 || slot >= static_cast<int>(QueryDefinition::kMandatorySlots)) return;
    definition.mandatoryTags[slot] = tagNumber;
    definition.mandatoryMin[slot] = minimum;
    definition.mandatoryMax[slot] = maximum;
}

bool QueryInfo::Read(Pod* pod, VorletID id) {
    std::unique_ptr<Vorlet::QueryDefinitionVorlet> query = pod ? OpenQueryObject(*pod, id) : nullptr;
    std::unique_ptr<QueryDefinition> stored = query ? query->GetDefinition() : nullptr;
    if (!stored) return false;
    definition = std::move(*stored);
    // Must follow the assignment above, which overwrites queryObject along with the other fields.
    definition.queryObject = id;
    return true;
}

bool QueryInfo::Write(Pod* pod, VorletID id) {
    std::unique_ptr<Vorlet::QueryDefinitionVorlet> query = pod ? OpenQueryObject(*pod, id) : nullptr;
    return query && query->SetDefinition(definition);
}
