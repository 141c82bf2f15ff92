#pragma once
// Dictionaries for the UI tests: a values object of type Tag, subtype Dictionary Values,
// filled with values read from texts; the handle is released and the pod flushed, as
// the dictionaries tab leaves a dictionary it made.

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace DictionaryFixture {

// A file pod in dir, with the table factory registered; null when it does not open.
inline std::unique_ptr<Pod> FilePod(const QTemporaryDir& dir, const QString& fileName = QStringLiteral("pod.vb")) {
    Database::DBTable::Register();
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = dir.filePath(fileName).toStdString();
    description.blockCount = 20000;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, nullptr);
    if (!pod->Open()) return nullptr;
    return pod;
}

// The new dictionary's id; 0 when it could not be made or a value was refused.
inline VorletID MakeDictionary(Pod& pod, VorletClass storeClass, const std::string& name, DataType type,
                               const std::vector<std::string>& texts, uint32_t tagNumber = 90) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = storeClass;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::DictionaryValues;
    spec.name = name;
    spec.tagId = tagNumber | (uint64_t{static_cast<uint8_t>(type)} << 32);
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    auto* values = dynamic_cast<Vorlet::ValuesVorlet*>(made.get());
    if (!values) return 0;
    for (const std::string& text : texts) {
        Value v = Value::FromText(text, type);
        if (!values->AddValue(&v, false)) return 0;
    }
    const VorletID id = made->Id();
    made.reset();
    pod.Flush(false);
    return id;
}

}  // namespace DictionaryFixture
