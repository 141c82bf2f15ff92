#pragma once
// The main window's memory of the domains and their pods: filled from the first pod-list
// file that loads, grown by Create Domain and Create Pod, written back when it grew.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Pod;

struct PodEntry {
    QString name;
    QString path;
    int32_t type = 6;        // PodStorageKind; 6 for a kind the reader did not know
    int32_t sizeInGB = 100;  // the reader or the create-pod dialog replaces it
    Pod* pod = nullptr;      // borrowed: the owning Domain handle releases it
};

struct DomainEntry {
    QString domainName;
    std::vector<std::unique_ptr<PodEntry>> pods;
    bool dirty = false;  // created during the run, or a pod was added

    PodEntry* AddPod(std::unique_ptr<PodEntry> entry);
    // Takes a pod entry back out (a pod whose creation failed); false when not found.
    bool RemovePod(const PodEntry* entry);
};

class PodList {
public:
    // files: the pod-list files that passed the probe, in command-line order.
    explicit PodList(const QStringList& files);
    PodList(const PodList&) = delete;
    PodList& operator=(const PodList&) = delete;

    // Loads the domains of the first file that reads; later files are never read. False
    // when none reads.
    bool Load();
    // Null when a domain of that name (exact comparison) exists already.
    DomainEntry* AddDomain(const QString& name, bool dirty);

    // Writes all domains to the file they came from when some entry is dirty. True when
    // nothing had to be written or the write succeeded; otherwise *error names the file
    // and the reason, and the file keeps its old content.
    bool SaveIfDirty(QString* error);

    const std::vector<std::unique_ptr<DomainEntry>>& Domains() const { return domains; }
    DomainEntry* Domain(size_t index) const {
        return index < domains.size() ? domains[index].get() : nullptr;
    }
    const QStringList& Files() const { return files; }
    // The file the domains were loaded from; empty before a successful Load.
    const QString& LoadedFile() const { return loadedFile; }

private:
    QStringList files;
    QString loadedFile;
    std::vector<std::unique_ptr<DomainEntry>> domains;
};
