/*
 * Builds a word index as one list object with three members and passes additions and flushes on to
 * them. The constructor works in a fixed order, list, values, links, mapper, and enters each
 * member in the list as soon as it exists. A failure after the list was made runs DeleteMade, so a
 * non-zero listId means the whole chain succeeded. Words go through the column into values and
 * links, while mapping records go straight to the mapper.
 */
#include "ui/tags_values/indexes/VorletIndex.h"

#include "engine/objects/MapperVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace {

// The tag number sits in the low 32 bits and the data type in the byte above, the layout AddTagDlg
// takes apart with Id() >> 32 & 0xFF.
constexpr uint64_t kWordTagId = 50 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);

Vorlet::VorletSpec MemberSpec(uint16_t type, uint16_t subtype, uint8_t hashSize) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = type;
    spec.subtype = subtype;
    spec.hash1 = hashSize;
    spec.hash2 = hashSize;
    return spec;
}

}  // namespace

// The bounds are inclusive: 1000 rows give 1, 1001 give 3 and 100001 give 10.
uint8_t IndexSizeClass(size_t rows) {
    if (rows <= 1000) return 1;
    if (rows <= 10000) return 3;
    if (rows <= 100000) return 5;
    return 10;
}

VorletIndex::VorletIndex(Pod* pod, const std::string& name, uint8_t sizeClass) : pod(pod), name(name) {
    if (!pod) return;
    Vorlet::VorletSpec listSpec = MemberSpec(VorletTypes::Set, SetSubtypes::RecordList, 16);
    listSpec.name = name;
    listSpec.listKind = VorletListKinds::Index;
    VorletID list = 0;
    if (auto made = pod->CreateVorlet(listSpec)) list = made->Id();
    // Nothing exists yet at this point, so there is nothing for DeleteMade to take back.
    if (list == 0) return;
    listId = list;

    Vorlet::VorletSpec valuesSpec = MemberSpec(VorletTypes::Tag, TagSubtypes::IndexValues, 16);
    valuesSpec.tagId = kWordTagId;
    values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->CreateVorlet(valuesSpec));
    // A member that was made but not accepted by the list is still held in its handle, which is
    // how DeleteMade finds it.
    if (!values || !pod->AddSetMember(listId, values->Id())) {
        DeleteMade();
        return;
    }

    Vorlet::VorletSpec linksSpec = MemberSpec(VorletTypes::Tag, TagSubtypes::IndexLinks, 16);
    linksSpec.tagId = kWordTagId;
    links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod->CreateVorlet(linksSpec));
    if (!links || !pod->AddSetMember(listId, links->Id())) {
        DeleteMade();
        return;
    }

    column = std::make_unique<TagColumn>(links.get(), values.get());

    mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(
        pod->CreateVorlet(MemberSpec(VorletTypes::Link, LinkSubtypes::Mapper, sizeClass)));
    if (!mapper || !pod->AddSetMember(listId, mapper->Id())) {
        DeleteMade();
        return;
    }
}

// The ids are gathered first because dropping the handles loses them. The column goes before the
// objects it points to, and listId is zeroed last because its value is still needed for the
// deletion.
void VorletIndex::DeleteMade() {
    column.reset();
    std::vector<VorletID> made{listId};
    for (Vorlet::Vorlet* handle : {static_cast<Vorlet::Vorlet*>(values.get()),
                                   static_cast<Vorlet::Vorlet*>(links.get()),
                                   static_cast<Vorlet::Vorlet*>(mapper.get())}) {
        if (handle) made.push_back(handle->Id());
    }
    values.reset();
    links.reset();
    mapper.reset();
    for (VorletID id : made) pod->DeleteVorlet(id, false);
    listId = 0;
}

VorletIndex::~VorletIndex() {
    if (!name.empty()) {
        if (values) values->SetName(name, false);
        if (links) links->SetName(name, false);
        if (mapper) mapper->SetName(name, false);
    }
    column.reset();
    values.reset();
    links.reset();
    mapper.reset();
}

VorletID VorletIndex::MapperId() const { return mapper ? mapper->Id() : 0; }

bool VorletIndex::AddValue(Value* value) {
    return column && column->AddValue(value, false, false);
}

int64_t VorletIndex::AddWords(const std::vector<Value*>& words, const std::vector<size_t>& start,
                              const std::vector<uint64_t>& positions) {
    // The size test comes before start.back(), so start has at least two entries there. Two words
    // with start {0, 3, 5} need five positions: the first word takes 0 to 2, the second 3 and 4.
    if (!column || words.empty() || start.size() != words.size() + 1 || start.back() != positions.size()) return 0;
    // One thread: the run's workers add their batches side by side.
    return static_cast<int64_t>(column->AddValuesWithKeys(words, start, positions, 1));
}

bool VorletIndex::AddMapping(const Vorlet::MappingRecord& record) { return mapper && mapper->AddMapping(record); }

void VorletIndex::Flush() {
    if (links) links->FlushBlocks(false, false);
    if (values) values->FlushBlocks(false, false);
    if (mapper) mapper->FlushBlocks(false, false);
}
