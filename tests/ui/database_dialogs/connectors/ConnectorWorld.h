#pragma once
// A pod in a temporary folder with one database, settings in that folder, and the fixture
// database for the connector dialogs and the table selector. FILE pods, because the
// connector is read back through new handles.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppPaths.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_dialogs/OdbcFixture.h"

namespace ConnectorWorld {

inline std::unique_ptr<Pod> OpenPod(const QString& path, PodStorageKind kind, Platform::Env* env = nullptr) {
    Database::DBTable::Register();
    PodDescription d;
    d.kind = kind;
    d.path = QFile::encodeName(path).toStdString();
    d.blockCount = 50000;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, env);
    if (!pod->Open()) return nullptr;
    return pod;
}

// Settings go to a folder of the test's own while it lives.
class World {
public:
    explicit World(PodStorageKind kind = PodStorageKinds::File, Platform::Env* env = nullptr) {
        QDir(folder.path()).mkpath(QStringLiteral("settings"));
        AppPaths::SetSettingsRoot(folder.filePath(QStringLiteral("settings")));
        pod = OpenPod(folder.filePath(kind == PodStorageKinds::Folder ? QStringLiteral("podfolder")
                                                                         : QStringLiteral("pod.vb")),
                      kind, env);
        if (!pod) return;
        database = pod->CreateList(VorletListKinds::Database, "Default Database");
        // A view keeps its outside table's name in this tag, which a pod's configuration defines.
        pod->AddTagDefinition(".query.from",
                              (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber,
                              true);
    }
    ~World() {
        pod.reset();
        AppPaths::SetSettingsRoot(QString());
    }
    QString Path(const QString& name) const { return folder.filePath(name); }

    // The members of the database.
    std::vector<VorletRecord> DatabaseMembers() const {
        std::vector<VorletRecord> out;
        pod->GetSetRecords(database, out);
        return out;
    }

    QTemporaryDir folder;
    std::unique_ptr<Pod> pod;
    VorletID database = 0;
};

}  // namespace ConnectorWorld
