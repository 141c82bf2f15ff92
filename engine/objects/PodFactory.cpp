// The classes of stored objects by type and subtype: opening existing objects and
// creating new ones. Types whose classes do not exist yet answer null.
#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/values/VorletKinds.h"

using namespace Vorlet;

namespace {



}  // namespace

Vorlet::Vorlet* Pod::OpenVorlet(const ObjectTableEntry& entry) {
    { std::lock_guard<std::mutex> wait(registryMutex); }  // lets a registry walk finish first
    switch (entry.type) {
    case VorletTypes::Workflow: return new WorkflowVorlet(entry, this);
    case VorletTypes::Utility:
        switch (entry.subtype) {
        case UtilitySubtypes::Bitmap: return new BitmapVorlet(entry, this);
        case UtilitySubtypes::Table: return new TableVorlet(entry, this);
        case UtilitySubtypes::ExtentList: return new ExtentListVorlet(entry, this);
        case UtilitySubtypes::Synchronization: return new SynchronizationVorlet(entry, this);
        default: return nullptr;
        }
    case VorletTypes::Lock: return new LockVorlet(entry, this);
    case VorletTypes::Reference: return new ReferenceVorlet(entry, this);
    case VorletTypes::Policy: return new PolicyVorlet(entry, this);
    case VorletTypes::MediaPoints: return new MediaPointsVorlet(entry, this);
    case VorletTypes::Marker: return new MarkerVorlet(entry, this);
    case VorletTypes::Link: return entry.subtype == LinkSubtypes::Link ? new LinkVorlet(entry, this) : nullptr;
    case VorletTypes::File: return new FileVorlet(entry, this);
    case VorletTypes::Connector: return new ConnectorVorlet(entry, this);
    case VorletTypes::Configuration: return new ConfigurationVorlet(entry, this);
    case VorletTypes::Activator: return new ActivatorVorlet(entry, this);
    case VorletTypes::Set:
        switch (entry.subtype) {
        case SetSubtypes::RecordList: return new RecordListVorlet(entry, this);
        case SetSubtypes::KeyList: return new KeyListVorlet(entry, this);
        case SetSubtypes::Collection: return new CollectionVorlet(entry, this);
        case SetSubtypes::Menu: return new MenuVorlet(entry, this);
        default: return nullptr;
        }
    case VorletTypes::Trigger:
    case VorletTypes::Tag:
    case VorletTypes::Schema:
    default: return nullptr;
    }
}

Vorlet::Vorlet* Pod::CreateVorlet(const VorletSpec& spec) {
    Vorlet::Vorlet* handle = nullptr;
    switch (spec.type) {
    case VorletTypes::Utility:
        if (spec.subtype == UtilitySubtypes::Bitmap) handle = new BitmapVorlet(spec);
        else if (spec.subtype == UtilitySubtypes::ExtentList) handle = new ExtentListVorlet(spec);
        break;
    case VorletTypes::Set:
        switch (spec.subtype) {
        case SetSubtypes::RecordList: handle = new RecordListVorlet(spec); break;
        case SetSubtypes::KeyList: handle = new KeyListVorlet(spec); break;
        case SetSubtypes::Collection: handle = new CollectionVorlet(spec); break;
        case SetSubtypes::Menu: handle = new MenuVorlet(spec); break;
        default: break;
        }
        break;
    case VorletTypes::Link:
        if (spec.subtype == LinkSubtypes::Link) handle = new LinkVorlet(spec);
        break;
    case VorletTypes::Connector:
        if (spec.subtype == ConnectorSubtypes::DatabaseConnector) {
            auto* connector = new ConnectorVorlet(spec);
            connector->AddBlocks(1, 0);
            handle = connector;
        }
        break;
    default: break;
    }
    if (!handle) return nullptr;
    if (handle->GetSizeInBlocks() < spec.initialBlocks) handle->SetSizeInBlocks(spec.initialBlocks);
    handle->SetTags(tagManager->NewTagList());
    if (!AddVorlet(handle, true, false, true)) {
        delete handle;
        return nullptr;
    }
    if (!spec.name.empty()) handle->SetName(spec.name, false);
    return handle;
}

VorletID Pod::CreateList(uint16_t listKind, const std::string& name) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RecordList;
    spec.extentListKind = 1;
    spec.tableClass = VorletClasses::Private;
    spec.listKind = listKind;
    spec.name = name;
    Vorlet::Vorlet* handle = CreateVorlet(spec);
    if (!handle) return 0;
    VorletID id = handle->Id();
    delete handle;
    return id;
}

bool Pod::CreateTagList(const std::string& name, const std::vector<ValueList*>& tags) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::TagList;
    spec.name = name;
    Vorlet::Vorlet* handle = CreateVorlet(spec);
    if (!handle) return false;
    for (ValueList* list : tags) {
        if (list && static_cast<uint32_t>(list->id) != 0) handle->AddTag(list, true);
    }
    delete handle;
    return true;
}
