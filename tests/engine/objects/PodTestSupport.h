#pragma once
// Pods of every storage kind in a temporary folder, and small helpers the pod tests share.

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "support/TempFolder.h"

// A pod description of the kind inside folder; FOLDER pods ask for fewer blocks than 1 GB.
inline PodDescription DescribePod(PodStorageKind kind, const TempFolder& folder, uint64_t blocks = 0) {
    PodDescription d;
    d.kind = kind;
    d.blockCount = blocks;
    d.blocksPerFile = kind == PodStorageKinds::FileSet ? 100000 : 0;
    switch (kind) {
    case PodStorageKinds::File: d.path = folder.File("pod.vb"); break;
    case PodStorageKinds::FileSet: d.path = folder.File("podset"); break;
    case PodStorageKinds::Folder: d.path = folder.File("podfolder"); break;
    default: break;
    }
    return d;
}

inline std::unique_ptr<Pod> OpenPod(const PodDescription& d, Platform::Env* env = nullptr, int options = 0) {
    auto pod = std::make_unique<Pod>(d, options, 0, 1, nullptr, env);
    if (!pod->Open()) return nullptr;
    return pod;
}

inline std::set<MarkerRecord> MarkersOf(Pod& pod, uint16_t mask) {
    std::set<MarkerRecord> out;
    pod.GetMarkers(out, mask, 0, 0, 0);
    return out;
}

// Entries in the pod's mount table.
inline uint32_t MountEntries(Pod& pod) { return pod.MountTable() ? pod.MountTable()->Count() : 0; }

// A spec of one class, type and subtype; the rest as a new spec has it.
inline Vorlet::VorletSpec SpecOf(VorletClass c, uint16_t type, uint16_t subtype, uint32_t initialBlocks = 0) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = c;
    spec.type = type;
    spec.subtype = subtype;
    spec.initialBlocks = initialBlocks;
    return spec;
}

// A test with one open pod of the kind in a temporary folder.
template <PodStorageKind Kind = PodStorageKinds::File>
class OpenPodTest : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(Kind, dir));
        ASSERT_TRUE(pod);
    }
    TempFolder dir;
    std::unique_ptr<Pod> pod;
};
