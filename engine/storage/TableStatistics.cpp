#include "engine/storage/TableStatistics.h"

#include "engine/storage/Extent.h"
#include "engine/values/NameTables.h"

namespace {

uint32_t FileKindRow(uint16_t subtype) {
    switch (subtype) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        case 8: return 4;
        case 16: return 5;
        case 32: return 6;
        case 64: return 7;
        case 128: return 8;
        case 256: return 9;
        case 0x4000: return 10;
        default: return 0;
    }
}

}  // namespace

void TableStatistics::Add(const ObjectTableEntry& e) {
    using namespace VorletTypes;
    ++entries;
    blocks += e.blockCount;
    tagTotal += e.tagCount;
    switch (e.Class()) {
        case VorletClasses::Public: ++publicEntries; publicBlocks += e.blockCount; break;
        case VorletClasses::Private: ++privateEntries; privateBlocks += e.blockCount; break;
        case VorletClasses::SemiPrivate: ++semiPrivateEntries; semiPrivateBlocks += e.blockCount; break;
        default: ++systemEntries; systemBlocks += e.blockCount; break;
    }
    if (e.type != File) ++otherObjects;
    switch (e.type) {
        case Activator: ++activators; break;
        case Configuration: ++configurations; break;
        case Connector: ++connectors; break;
        case Link: ++links; break;
        case Lock: ++locks; break;
        case Marker: ++markers; break;
        case MediaPoints: ++mediaPoints; break;
        case Policy: ++policies; break;
        case Reference: ++references; break;
        case Tag: ++tagObjects; break;
        case Workflow: ++workflows; break;
        case Schema:
            ++schemas;
            if (e.subtype == 8) ++tables;
            break;
        case Trigger:
            ++triggers;
            if (e.subtype == 32) ++triggers32;
            if (e.subtype == 64) ++triggers64;
            break;
        case Utility:
            ++utilities;
            switch (e.subtype) {
                case 1: ++bitmaps; break;
                case 2: ++utilityTables; break;
                case 4: ++extentLists; break;
                case 8: ++syncObjects; break;
                case 16: ++testObjects; break;
                default: break;
            }
            break;
        case Set:
            ++sets;
            switch (e.subtype) {
                case 4: ++tables; break;
                case 16: ++collections; break;
                case 32: ++menus; break;
                case 64: ++tableQueries; break;
                default:
                    if (e.ListKind() == VorletListKinds::Database) ++databaseLists;
                    else if (e.ListKind() == VorletListKinds::Folder) ++folderLists;
                    else ++otherLists;
                    break;
            }
            break;
        case File: {
            ++fileObjects;
            TableFileKindRow& row = fileKinds[FileKindRow(e.subtype)];
            ++row.count;
            row.tags += e.tagCount;
            row.blocks += e.blockCount;
            break;
        }
        default: break;
    }
    for (size_t i = 0; i < sizeof kStatisticsAttributeBits / sizeof kStatisticsAttributeBits[0]; ++i) {
        int bit = kStatisticsAttributeBits[i];
        if (bit >= 0 && (e.attributes >> bit) & 1) ++attributes[i];
    }
    if (e.tagCount > 0) ++tagged;
    if (e.blockCount > 0) {
        switch (ExtentKind(e.extent)) {
            case ExtentKinds::Unfragmented: ++unfragmented; break;
            case ExtentKinds::SmallList: ++smallList; break;
            case ExtentKinds::MediumList: ++mediumList; break;
            default: ++largeList; break;
        }
    }
}
