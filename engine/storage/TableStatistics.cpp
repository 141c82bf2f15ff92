/*
 * Sorts one object-table entry at a time into running counters: totals, class, type, subtype,
 * attributes and fragmentation. Nothing is reset here, so repeated calls add up over entries,
 * blocks and tables. The groups overlap on purpose of the record's layout, so an entry raises
 * several counters and sums make sense only within a group.
 */
#include "engine/storage/TableStatistics.h"

#include "engine/storage/Extent.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"

namespace {

// Row 0 collects the subtypes not listed, so each file lands in some row and the result stays
// within the 11 rows of fileKinds.
uint32_t FileKindRow(uint16_t subtype) {
    switch (subtype) {
        case FileSubtypes::Audio: return 1;
        case FileSubtypes::Document: return 2;
        case FileSubtypes::Image: return 3;
        case FileSubtypes::Message: return 4;
        case FileSubtypes::Script: return 5;
        case FileSubtypes::Software: return 6;
        case FileSubtypes::StructuredData: return 7;
        case FileSubtypes::Text: return 8;
        case FileSubtypes::Video: return 9;
        case FileSubtypes::Special: return 10;
        default: return 0;
    }
}

}  // namespace

// A public File entry with 3 blocks and 2 tags raises entries, publicEntries, fileObjects, tagged
// and its row's count by 1, the three block sums it belongs to by 3, and tagTotal and the row's
// tags by 2.
void TableStatistics::Add(const ObjectTableEntry& e) {
    using namespace VorletTypes;
    ++entries;
    blocks += e.blockCount;
    tagTotal += e.tagCount;
    // One branch is taken for each entry, so the four class counters add up to entries and their
    // block sums to blocks.
    switch (e.Class()) {
        case VorletClasses::Public: ++publicEntries; publicBlocks += e.blockCount; break;
        case VorletClasses::Private: ++privateEntries; privateBlocks += e.blockCount; break;
        case VorletClasses::SemiPrivate: ++semiPrivateEntries; semiPrivateBlocks += e.blockCount; break;
        default: ++systemEntries; systemBlocks += e.blockCount; break;
    }
    // Together with fileObjects this adds up to entries. A type without a case below is still
    // counted here.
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
            // tables is raised here and for DBTable sets, so it counts objects of both kinds.
            if (e.subtype == SchemaSubtypes::DBTableColumns) ++tables;
            break;
        case Trigger:
            ++triggers;
            if (e.subtype == TriggerSubtypes::DropZone) ++triggers32;
            if (e.subtype == TriggerSubtypes::QueryDefinition) ++triggers64;
            break;
        case Utility:
            ++utilities;
            switch (e.subtype) {
                case UtilitySubtypes::Bitmap: ++bitmaps; break;
                case UtilitySubtypes::Table: ++utilityTables; break;
                case UtilitySubtypes::ExtentList: ++extentLists; break;
                case UtilitySubtypes::Synchronization: ++syncObjects; break;
                case UtilitySubtypes::TestVorlet: ++testObjects; break;
                default: break;
            }
            break;
        case Set:
            ++sets;
            switch (e.subtype) {
                case SetSubtypes::DBTable: ++tables; break;
                case SetSubtypes::Collection: ++collections; break;
                case SetSubtypes::Menu: ++menus; break;
                case SetSubtypes::DBQuery: ++tableQueries; break;
                default:
                    // The list kind is looked at only when the subtype is none of those above, so
                    // a collection is not counted as a folder list as well.
                    if (e.ListKind() == VorletListKinds::Database) ++databaseLists;
                    else if (e.ListKind() == VorletListKinds::Folder) ++folderLists;
                    else ++otherLists;
                    break;
            }
            break;
        // The braces end the scope of row; without them the jump to default would cross its
        // initialisation, which does not compile.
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
        // The sign is tested first, as a shift by -1 is undefined. The counter goes by place in
        // the list, not by bit number: bit 3 is counted in attributes[2] and bit 28 in
        // attributes[21].
        if (bit >= 0 && (e.attributes >> bit) & 1) ++attributes[i];
    }
    if (e.tagCount > 0) ++tagged;
    // Entries without blocks are left out, so the four fragmentation counters add up to the
    // entries that have blocks.
    if (e.blockCount > 0) {
        switch (ExtentKind(e.extent)) {
            case ExtentKinds::Unfragmented: ++unfragmented; break;
            case ExtentKinds::SmallList: ++smallList; break;
            case ExtentKinds::MediumList: ++mediumList; break;
            default: ++largeList; break;
        }
    }
}
