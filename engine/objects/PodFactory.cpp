// The classes of stored objects by type and subtype: opening existing objects and
// creating new ones. Types whose classes do not exist yet answer null.
#include <memory>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/MapperVorlet.h"
#include "engine/objects/ObjectTagList.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/VorletKinds.h"

using namespace Vorlet;

namespace {



}  // namespace

// Opens a stored object from its table entry in two steps: OpenVorletOfKind picks and builds the
// class, then the handle gets a tag list. The caller owns the handle. Null means that no class is
// matched to the entry's type and subtype.
std::unique_ptr<::Vorlet::Vorlet> Pod::OpenVorlet(const ObjectTableEntry& entry) {
    // The wait comes before any handle is built, so no new handle for the entry exists while it
    // lasts.
    WaitForRegistryWalks();
    std::unique_ptr<::Vorlet::Vorlet> handle = OpenVorletOfKind(entry);
    // The tag list is made for the entry's own ID, which ties it to the stored object. tagManager
    // has to be set before an object of a known kind is opened; an unknown kind never reaches it.
    if (handle) handle->AdoptTags(tagManager->NewTagList(entry.id));
    return handle;
}

// Chooses the class by type first and then, where a type has several classes, by subtype. The
// handle comes back without a tag list, which OpenVorlet adds, so code that wants tags goes
// through OpenVorlet. A kind added here usually needs a matching case in CreateVorlet, or it can
// be opened but not created.
std::unique_ptr<::Vorlet::Vorlet> Pod::OpenVorletOfKind(const ObjectTableEntry& entry) {
    switch (entry.type) {
    case VorletTypes::Workflow: return std::make_unique<WorkflowVorlet>(entry, this);
    case VorletTypes::Utility:
        switch (entry.subtype) {
        case UtilitySubtypes::Bitmap: return std::make_unique<BitmapVorlet>(entry, this);
        case UtilitySubtypes::Table: return std::make_unique<TableVorlet>(entry, this);
        case UtilitySubtypes::ExtentList: return std::make_unique<ExtentListVorlet>(entry, this);
        case UtilitySubtypes::Synchronization: return std::make_unique<SynchronizationVorlet>(entry, this);
        case UtilitySubtypes::TestVorlet: return std::make_unique<TestVorlet>(entry, this);
        default: return nullptr;
        }
    case VorletTypes::Lock: return std::make_unique<LockVorlet>(entry, this);
    case VorletTypes::Reference: return std::make_unique<ReferenceVorlet>(entry, this);
    case VorletTypes::Policy: return std::make_unique<PolicyVorlet>(entry, this);
    case VorletTypes::MediaPoints: return std::make_unique<MediaPointsVorlet>(entry, this);
    case VorletTypes::Marker: return std::make_unique<MarkerVorlet>(entry, this);
    case VorletTypes::Link:
        // Mapper and Link are the two subtypes accepted; the second test turns away anything else
        // instead of opening it as a plain link.
        if (entry.subtype == LinkSubtypes::Mapper) return std::make_unique<MapperVorlet>(entry, this);
        if (entry.subtype != LinkSubtypes::Link) return nullptr;
        return std::make_unique<LinkVorlet>(entry, this);
    case VorletTypes::File: return std::make_unique<FileVorlet>(entry, this);
    case VorletTypes::Connector: return std::make_unique<ConnectorVorlet>(entry, this);
    case VorletTypes::Configuration: return std::make_unique<ConfigurationVorlet>(entry, this);
    case VorletTypes::Activator: return std::make_unique<ActivatorVorlet>(entry, this);
    case VorletTypes::Set:
        switch (entry.subtype) {
        case SetSubtypes::RecordList: return std::make_unique<RecordListVorlet>(entry, this);
        case SetSubtypes::KeyList: return std::make_unique<KeyListVorlet>(entry, this);
        case SetSubtypes::Collection: return std::make_unique<CollectionVorlet>(entry, this);
        case SetSubtypes::Menu: return std::make_unique<MenuVorlet>(entry, this);
        case SetSubtypes::DBTable: return std::make_unique<DBTableVorlet>(entry, this);
        case SetSubtypes::DBQuery: return std::make_unique<DBQueryVorlet>(entry, this);
        case SetSubtypes::RemoteDBQuery: return std::make_unique<RemoteDBQueryVorlet>(entry, this);
        case SetSubtypes::SubstitutionTable: return std::make_unique<SubstitutionTableVorlet>(entry, this);
        default: return nullptr;
        }
    case VorletTypes::Tag:
        // TagList is compared as a whole value, while AnyLinks and AnyValues are bit masks that
        // can each cover several subtypes. The order decides: the exact match wins over both
        // masks, and a subtype with bits in both masks opens as links.
        if (entry.subtype == TagSubtypes::TagList) return std::make_unique<TagListVorlet>(entry, this);
        if (entry.subtype & TagSubtypes::AnyLinks) return std::make_unique<LinksVorlet>(entry, this);
        if (entry.subtype & TagSubtypes::AnyValues) return std::make_unique<ValuesVorlet>(entry, this);
        return nullptr;
    case VorletTypes::Schema:
        switch (entry.subtype) {
        case SchemaSubtypes::FileFormats: return std::make_unique<FormatSchemaVorlet>(entry, this);
        // Four subtypes share one class, which is handed the whole entry and so still has the
        // subtype to tell them apart.
        case SchemaSubtypes::TagDefinitions:
        case SchemaSubtypes::DBColumnDefinitions:
        case SchemaSubtypes::DBTableColumns:
        case SchemaSubtypes::DBQueryColumns: return std::make_unique<TagSchemaVorlet>(entry, this);
        case SchemaSubtypes::DataTransformation: return std::make_unique<TransformationSchemaVorlet>(entry, this);
        default: return nullptr;
        }
    case VorletTypes::Trigger:
        switch (entry.subtype) {
        case TriggerSubtypes::DBQuerySelections: return std::make_unique<DBColumnsTriggerVorlet>(entry, this);
        case TriggerSubtypes::DBQueryFilter: return std::make_unique<DBFilterTriggerVorlet>(entry, this);
        case TriggerSubtypes::TransformationTrigger: return std::make_unique<TransformTriggerVorlet>(entry, this);
        // Drop zones are served by the file import trigger class; the subtype and class names
        // differ here, so search for both when changing either.
        case TriggerSubtypes::DropZone: return std::make_unique<FileImportTriggerVorlet>(entry, this);
        case TriggerSubtypes::QueryDefinition: return std::make_unique<QueryDefinitionVorlet>(entry, this);
        default: return nullptr;
        }
    default: return nullptr;
    }
}

// Builds a new object from the spec, then sizes it, gives it tags, adds it to this pod and names
// it, in that order. Fewer kinds can be created than opened: a spec for a file, a lock or a
// utility table, for example, leaves the handle null and returns null. On success the caller owns
// the handle.
std::unique_ptr<::Vorlet::Vorlet> Pod::CreateVorlet(const VorletSpec& spec) {
    std::unique_ptr<::Vorlet::Vorlet> handle;
    switch (spec.type) {
    case VorletTypes::Utility:
        if (spec.subtype == UtilitySubtypes::Bitmap) {
            handle = std::make_unique<BitmapVorlet>(spec);
        } else if (spec.subtype == UtilitySubtypes::ExtentList) {
            handle = std::make_unique<ExtentListVorlet>(spec);
        }
        break;
    case VorletTypes::Set:
        switch (spec.subtype) {
        case SetSubtypes::RecordList: handle = std::make_unique<RecordListVorlet>(spec); break;
        case SetSubtypes::KeyList: handle = std::make_unique<KeyListVorlet>(spec); break;
        case SetSubtypes::Collection: handle = std::make_unique<CollectionVorlet>(spec); break;
        case SetSubtypes::Menu: handle = std::make_unique<MenuVorlet>(spec); break;
        case SetSubtypes::DBTable: handle = std::make_unique<DBTableVorlet>(spec); break;
        case SetSubtypes::DBQuery: handle = std::make_unique<DBQueryVorlet>(spec); break;
        case SetSubtypes::RemoteDBQuery: handle = std::make_unique<RemoteDBQueryVorlet>(spec); break;
        case SetSubtypes::SubstitutionTable: handle = std::make_unique<SubstitutionTableVorlet>(spec); break;
        default: break;
        }
        break;
    case VorletTypes::Link:
        if (spec.subtype == LinkSubtypes::Link) handle = std::make_unique<LinkVorlet>(spec);
        else if (spec.subtype == LinkSubtypes::Mapper) handle = std::make_unique<MapperVorlet>(spec);
        break;
    case VorletTypes::Trigger:
        switch (spec.subtype) {
        case TriggerSubtypes::DBQuerySelections: handle = std::make_unique<DBColumnsTriggerVorlet>(spec); break;
        case TriggerSubtypes::DBQueryFilter: handle = std::make_unique<DBFilterTriggerVorlet>(spec); break;
        case TriggerSubtypes::TransformationTrigger: handle = std::make_unique<TransformTriggerVorlet>(spec); break;
        case TriggerSubtypes::DropZone: handle = std::make_unique<FileImportTriggerVorlet>(spec); break;
        case TriggerSubtypes::QueryDefinition: handle = std::make_unique<QueryDefinitionVorlet>(spec); break;
        default: break;
        }
        break;
    case VorletTypes::Tag:
        // The tests run in the same order as in OpenVorletOfKind, so an object created here is
        // reopened later with the same class. Change both together.
        if (spec.subtype == TagSubtypes::TagList) handle = std::make_unique<TagListVorlet>(spec);
        else if (spec.subtype & TagSubtypes::AnyLinks) handle = std::make_unique<LinksVorlet>(spec);
        else if (spec.subtype & TagSubtypes::AnyValues) handle = std::make_unique<ValuesVorlet>(spec);
        break;
    case VorletTypes::Schema:
        switch (spec.subtype) {
        // Tag definition and file format schemas are missing on purpose of this switch's result:
        // such a spec gets null here, although OpenVorletOfKind opens both kinds.
        case SchemaSubtypes::DBColumnDefinitions:
        case SchemaSubtypes::DBTableColumns:
        case SchemaSubtypes::DBQueryColumns: handle = std::make_unique<TagSchemaVorlet>(spec); break;
        case SchemaSubtypes::DataTransformation: handle = std::make_unique<TransformationSchemaVorlet>(spec); break;
        default: break;
        }
        break;
    case VorletTypes::Connector:
        // Creation is limited to database connectors, while opening accepts a connector of any
        // subtype.
        if (spec.subtype == ConnectorSubtypes::DatabaseConnector) {
            auto connector = std::make_unique<ConnectorVorlet>(spec);
            // Called through the concrete type before the pointer moves into the base handle. It
            // also precedes the size check below, which then compares the spec with the size the
            // connector already has.
            connector->AddBlocks(1, 0);
            handle = std::move(connector);
        }
        break;
    default: break;
    }
    // The one exit for every unmatched type or subtype above: nothing has been added to the pod
    // yet.
    if (!handle) return nullptr;
    // Grows the object and never shrinks it: a size of 1 with initialBlocks 4 is set to 4, while a
    // size of 1 with initialBlocks 0 stays 1.
    if (handle->GetSizeInBlocks() < spec.initialBlocks) handle->SetSizeInBlocks(spec.initialBlocks);
    // The object is not in the pod yet, so its tag list is made for ID 0, where OpenVorlet passes
    // a real ID. It is attached before AddVorlet and before SetName.
    handle->AdoptTags(tagManager->NewTagList(0));
    // If the pod does not take the object, the handle is destroyed on return and the caller sees
    // the same null as for an unknown kind.
    if (!AddVorlet(handle.get(), true, false, true)) return nullptr;
    // Naming follows adding, and an empty name skips it. It has no part in the result: a handle
    // that was added is returned either way.
    if (!spec.name.empty()) handle->SetName(spec.name, false);
    return handle;
}

// Creates a private record list of the given kind and returns its ID, or 0 if CreateVorlet fails.
// The handle is dropped on return, so callers reach the list again through the ID.
VorletID Pod::CreateList(uint16_t listKind, const std::string& name) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RecordList;
    spec.extentListKind = 1;
    spec.tableClass = VorletClasses::Private;
    spec.listKind = listKind;
    spec.name = name;
    std::unique_ptr<::Vorlet::Vorlet> handle = CreateVorlet(spec);
    return handle ? handle->Id() : 0;
}

// Creates a system-class tag list object and puts the given tags on it. True means that the object
// was created, even when tags is empty; false means that it was not, and then no tag is touched.
// The pointers in tags are not deleted here.
bool Pod::CreateTagList(const std::string& name, const std::vector<ValueList*>& tags) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::TagList;
    spec.name = name;
    std::unique_ptr<::Vorlet::Vorlet> handle = CreateVorlet(spec);
    if (!handle) return false;
    for (ValueList* list : tags) {
        // Null entries and lists with ID 0 are passed over without failing the call: given a null,
        // a list with ID 0 and one with ID 7, only the last is added.
        if (list && static_cast<uint32_t>(list->id) != 0) handle->AddTag(list, true);
    }
    return true;
}
