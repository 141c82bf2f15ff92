/*
 * Keeps domains and pods in vectors of unique_ptr, so an entry's address stays valid while the
 * lists grow and callers may hold the raw pointers returned here. Load() must succeed before
 * SaveIfDirty() can write, because it decides the target file.
 */
#include "app/pods/PodList.h"

#include "app/pods/PodListFile.h"

PodEntry* DomainEntry::AddPod(std::unique_ptr<PodEntry> entry) {
    pods.push_back(std::move(entry));
    return pods.back().get();
}

// Erasing destroys the entry, so the caller's pointer is dead after a true result.
bool DomainEntry::RemovePod(const PodEntry* entry) {
    for (auto it = pods.begin(); it != pods.end(); ++it) {
        if (it->get() == entry) {
            pods.erase(it);
            return true;
        }
    }
    return false;
}

PodList::PodList(const QStringList& files) : files(files) {}

bool PodList::Load() {
    for (const QString& file : files) {
        // A file that parses but has no domains array also counts as loaded and ends the search.
        if (LoadDomainsJson(file, domains)) {
            loadedFile = file;
            return true;
        }
    }
    return false;
}

DomainEntry* PodList::AddDomain(const QString& name, bool dirty) {
    for (const auto& domain : domains) {
        if (domain->domainName == name) return nullptr;
    }
    auto entry = std::make_unique<DomainEntry>();
    entry->domainName = name;
    entry->dirty = dirty;
    domains.push_back(std::move(entry));
    return domains.back().get();
}

bool PodList::SaveIfDirty(QString* error) {
    bool dirty = false;
    for (const auto& domain : domains) dirty = dirty || domain->dirty;
    if (!dirty) return true;
    // Domains added to a list that never loaded have no file to go to.
    if (loadedFile.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("No pod-list file was loaded, so the new domains were not saved.");
        return false;
    }
    if (!SaveDomainsJson(loadedFile, domains, error)) return false;
    // Cleared after the write succeeded, so a failed save is tried again on the next call.
    for (const auto& domain : domains) domain->dirty = false;
    return true;
}
