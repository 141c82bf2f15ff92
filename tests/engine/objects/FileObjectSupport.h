#pragma once
// File objects for pod tests: the factory makes no File class from a spec, so tests store
// them as the file import does.

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockSize.h"

// A public file object holding exactly content (the tail of its last block filled with
// other bytes); its ID, or 0 when it cannot be stored.
inline VorletID StoreFileObject(Pod& pod, const std::string& content) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = FileSubtypes::Document;
    auto v = std::make_unique<Vorlet::FileVorlet>(spec);
    v->AdoptTags(pod.Tags()->NewTagList(0));
    if (!pod.AddVorlet(v.get(), true, false, true)) return 0;
    if (!content.empty()) {
        const uint32_t blocks = static_cast<uint32_t>((content.size() + kBlockSize - 1) / kBlockSize);
        std::string padded = content;
        padded.resize(size_t{blocks} * kBlockSize, '\x5A');
        if (!v->Open(Vorlet::Vorlet::kWrite, 0) || v->WriteBlocks(0, blocks, padded.data()) != blocks) return 0;
        if (!v->SetSizeInBytes(content.size())) return 0;
        v->Close();
    }
    return v->Id();
}
