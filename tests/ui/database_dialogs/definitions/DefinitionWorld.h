#pragma once
// What the tests of the definition dialogs share: a file pod that can be reopened (a memory
// pod keeps no object content past its handle), dictionaries, the callers' type list and
// widgets found by object name.

#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "support/TempFolder.h"

namespace DefinitionWorld {

template <typename T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child) qWarning("no child %s", name);
    return child;
}

inline void Press(QObject* dialog, const char* button) { Child<QPushButton>(dialog, button)->click(); }

// The names the databases tab passes, STRING first.
inline QStringList TypeNames() {
    std::vector<std::string> names;
    ListDataTypeNames(names);
    QStringList out;
    for (const std::string& n : names) out.append(QString::fromStdString(n));
    return out;
}

class FilePod {
public:
    FilePod() {
        description.kind = PodStorageKinds::File;
        description.path = folder.File("definitions.pod");
        description.blockCount = 20000;
        Open();
    }
    Pod* get() const { return pod.get(); }
    Pod* operator->() const { return pod.get(); }
    explicit operator bool() const { return pod != nullptr; }
    // Flushes, closes and opens the pod again from its file.
    bool Reopen() {
        if (pod) pod->Flush(false);
        pod.reset();
        return Open();
    }

private:
    bool Open() {
        Database::DBTable::Register();
        auto made = std::make_unique<Pod>(description, 0, 0, 1);
        if (made->Open()) pod = std::move(made);
        return pod != nullptr;
    }
    TempFolder folder;
    PodDescription description;
    std::unique_ptr<Pod> pod;
};

// A public dictionary of values of that type; 0 when it could not be made.
inline VorletID MakeDictionary(Pod& pod, const std::string& name, DataType type, uint32_t tagNumber) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::DictionaryValues;
    spec.tagId = tagNumber | (uint64_t{static_cast<uint8_t>(type)} << 32);
    spec.name = name;
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    if (!made) return 0;
    made->Flush(false);
    return made->Id();
}

}  // namespace DefinitionWorld
