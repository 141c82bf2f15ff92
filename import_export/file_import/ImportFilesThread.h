#pragma once
// The worker behind one drop on a drop zone: runs the search and the import of a
// FileImporter in its own thread and reports to the tab that owns it, the progress through
// the ProgressThread protocol and the activity lines through addItemToActivityListSignal.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/FileImportDefinition.h"
#include "import_export/file_import/ZoneActivityThread.h"

class FileImporter;
class Pod;
namespace Platform {
class Env;
}

class ImportFilesThread : public ZoneActivityThread {
    Q_OBJECT
public:
    // Call on the GUI thread: every setting of the zone is copied now, so the tab may
    // edit, reload or delete the zone while the run goes on. Files that cannot be made into
    // objects are appended to errorList under the owner's mutex; errorList and pod must
    // outlive the thread. The starter calls start() at once.
    ImportFilesThread(Pod* pod, BrowserTab* owner, QStringList* errorList, const QString& zoneName,
                      const FileImportDefinition& zone, std::vector<std::string> paths,
                      Platform::Env* env = nullptr);
    ~ImportFilesThread() override;

    // The run's figures; read once the thread has finished.
    const FileImporter& Importer() const { return *importer; }

protected:
    void run() override;

private:
    class Reporter;
    void AddFileError(const std::string& path);

    Pod* pod;
    QStringList* errorList;
    std::vector<std::string> paths;
    std::unique_ptr<FileImporter> importer;
};
