/*
 * Runs one import on its own thread and passes what the importer reports back to the owner tab.
 * The constructor builds the importer up front; run() then drives it through a Reporter on its
 * stack, whose callbacks land in the thread's progress, activity and error methods. When the
 * import returns, run() asks the owner to update its pod list item and lets the progress controls
 * go.
 */
#include "import_export/file_import/ImportFilesThread.h"

#include <QMetaObject>
#include <QMutexLocker>

#include "app/shell/BrowserTab.h"
#include "engine/objects/Pod.h"
#include "import_export/file_import/FileImporter.h"

// Hands the importer's reports to the thread's progress protocol and signals.
class ImportFilesThread::Reporter : public FileImportListener {
public:
    explicit Reporter(ImportFilesThread* thread) : thread(thread) {}
    bool IsCancelled() override { return thread->IsCancelled(); }
    void ProgressStart(const QString& format) override { thread->ProgressStart(format); }
    void ProgressSetMax(int max) override { thread->ProgressSetMax(max); }
    void ProgressUpdate(int value) override { thread->ProgressUpdate(value); }
    void ProgressDone(const QString& text) override { thread->ProgressDone(text); }
    void ShowTiming(int ms) override { thread->ShowTiming(ms); }
    void Activity(const QString& text) override { thread->AddActivity(text); }
    void FileError(const std::string& path) override { thread->AddFileError(path); }

private:
    ImportFilesThread* thread;
};

ImportFilesThread::ImportFilesThread(Pod* pod, BrowserTab* owner, QStringList* errorList, const QString& zoneName,
                                     const FileImportDefinition& zone, std::vector<std::string> paths,
                                     Platform::Env* env)
    : ZoneActivityThread(owner, pod, zoneName),
      pod(pod),
      errorList(errorList),
      paths(std::move(paths)),
      importer(std::make_unique<FileImporter>(pod, zoneName.toStdString(), zone, env)) {}

// The wait belongs in this destructor: paths and importer are destroyed right after its body,
// while run() may still be using them.
ImportFilesThread::~ImportFilesThread() { wait(); }

void ImportFilesThread::AddFileError(const std::string& path) {
    if (!errorList) return;
    // Without an owner the locker gets null and locks nothing.
    BrowserTab* owner = Owner();
    // The tab reads and clears the list on its own thread.
    QMutexLocker guard(owner ? owner->Mutex() : nullptr);
    errorList->append(QString::fromStdString(path));
}

void ImportFilesThread::run() {
    Reporter reporter(this);
    // Without a pod nothing is imported, yet the steps below still run.
    if (pod) importer->Run(paths, &reporter);
    paths.clear();
    BrowserTab* owner = Owner();
    if (owner && owner->metaObject()->indexOfSlot("onUpdatePodListItem()") >= 0) {
        const QMetaObject::Connection c =
            connect(this, SIGNAL(updatePodListItemSignal()), owner, SLOT(onUpdatePodListItem()));
        // Emitted on the worker thread, so the automatic connection queues the call for the
        // owner's thread; the disconnect does not take back a queued call.
        Q_EMIT updatePodListItemSignal();
        disconnect(c);
    }
    HideProgressCtrlsAfter(3);
}
