/*
 * Moves a drop zone's settings between memory and its stored trigger object. Load and Store both
 * open the object through OpenZoneObject and check its class before touching anything. Load also
 * takes over the object's tag lists, while Store writes the definition alone.
 */
#include "import_export/file_import/DropZoneInfo.h"

#include <memory>
#include <vector>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/VorletKinds.h"

DropZoneInfo::DropZoneInfo(const QString& zoneName) : QWidget(nullptr), name(zoneName) {}

DropZoneInfo::~DropZoneInfo() = default;

namespace {

// Asks for the drop-zone type and subtype along with the ID; a null pod or ID 0 gives null, which
// the callers' dynamic_cast passes on as null.
std::unique_ptr<Vorlet::Vorlet> OpenZoneObject(Pod* pod, VorletID id) {
    if (!pod || id == 0) return nullptr;
    return pod->GetVorlet(id, VorletTypes::Trigger, TriggerSubtypes::DropZone);
}

}  // namespace

bool DropZoneInfo::Load(Pod* pod, VorletID objectId) {
    std::unique_ptr<Vorlet::Vorlet> object = OpenZoneObject(pod, objectId);
    auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(object.get());
    if (!trigger) return false;
    // Fetched before the first member is assigned, so a failure here leaves the zone as it was.
    std::unique_ptr<FileImportDefinition> stored = trigger->GetDefinition();
    if (!stored) return false;
    id = objectId;
    settings.attributes = stored->attributes;
    settings.types = stored->types;
    settings.fileSystemTags = stored->fileSystemTags;
    settings.ignoreDuplicates = stored->ignoreDuplicates;
    settings.createNewFolders = stored->createNewFolders;
    settings.addToFolder = stored->addToFolder;
    settings.copyDataStream = stored->copyDataStream;
    settings.createSha1 = stored->createSha1;
    settings.tags.clear();
    std::vector<std::unique_ptr<ValueList>> tags;
    trigger->GetTags(tags, nullptr);
    for (auto& list : tags) {
        // The low 32 bits of a list's ID are the tag number. The name tag is left out because
        // settings.tags are copied onto the objects made through the zone, which would otherwise
        // all carry the zone's name.
        if (list && static_cast<uint32_t>(list->id) != Vorlet::kNameTagNumber) settings.tags.push_back(std::move(list));
    }
    return true;
}

bool DropZoneInfo::Store(Pod* pod, VorletID objectId) {
    std::unique_ptr<Vorlet::Vorlet> object = OpenZoneObject(pod, objectId);
    auto* trigger = dynamic_cast<Vorlet::FileImportTriggerVorlet*>(object.get());
    if (!trigger) return false;
    id = objectId;
    // More types than the stored form holds are refused, not stored in part.
    return trigger->SetDefinition(settings);
}

QString DropZoneInfo::ToolTip(Pod* pod) const {
    return QStringLiteral("Drop Zone:  ") + name + QLatin1Char('\n') +
           QString::fromStdString(settings.GetDescription(pod));
}
