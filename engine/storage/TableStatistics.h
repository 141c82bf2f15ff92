#pragma once
// Counts over the entries of the object tables for the pod's statistics (classes, types,
// kinds, attributes, fragmentation, file kinds, blocks). The caller zeroes the record; every
// block of every table then adds its entries.
// The checks of the tables live with their classes: ObjectTableEntry::Check,
// TableBlock::CheckIntegrity and TableBlockManager::CheckIntegrity.

#include <cstddef>
#include <cstdint>

#include "engine/storage/ObjectTableEntry.h"

struct TableFileKindRow {
    uint32_t count;
    uint32_t tags;
    uint64_t blocks;
};
static_assert(sizeof(TableFileKindRow) == 16, "file-kind row layout");

// The attribute bits counted by TableStatistics::attributes, in order; -1 marks the two
// counters that nothing counts.
constexpr int kStatisticsAttributeBits[23] = {0,  1,  3,  6,  7,  8,  9,  10, 12, 14, 15, 16,
                                              -1, 18, 19, 20, 21, 22, 23, 24, -1, 28, 29};

struct TableStatistics {
    uint32_t entries;
    uint32_t publicEntries;
    uint32_t privateEntries;
    uint32_t semiPrivateEntries;
    uint32_t systemEntries;
    uint32_t fileObjects;
    uint32_t otherObjects;
    // One counter per type, Activator 0x8000 down to Workflow 1 (File counts in fileObjects).
    uint32_t activators;
    uint32_t configurations;
    uint32_t connectors;
    uint32_t links;
    uint32_t locks;
    uint32_t markers;
    uint32_t mediaPoints;
    uint32_t policies;
    uint32_t references;
    uint32_t schemas;
    uint32_t sets;
    uint32_t tagObjects;
    uint32_t triggers;
    uint32_t utilities;
    uint32_t workflows;
    uint32_t collections;    // Set subtype 16
    uint32_t databaseLists;  // other Set, list kind 1
    uint32_t tableQueries;   // Set subtype 64
    uint32_t tables;         // Set subtype 4, Schema subtype 8
    uint32_t folderLists;    // other Set, list kind 4
    uint32_t notCounted;
    uint32_t otherLists;     // other Set, any other list kind
    uint32_t menus;          // Set subtype 32
    uint32_t bitmaps;        // Utility subtype 1
    uint32_t utilityTables;  // Utility subtype 2
    uint32_t extentLists;    // Utility subtype 4
    uint32_t testObjects;    // Utility subtype 16
    uint32_t triggers32;
    uint32_t triggers64;
    uint32_t syncObjects;    // Utility subtype 8
    uint32_t attributes[23];  // by kStatisticsAttributeBits
    uint32_t tagged;
    uint32_t tagTotal;
    uint32_t unfragmented;
    uint32_t smallList;
    uint32_t mediumList;
    uint32_t largeList;
    uint64_t blocks;
    uint64_t publicBlocks;
    uint64_t privateBlocks;
    uint64_t semiPrivateBlocks;
    uint64_t systemBlocks;
    // Row by File subtype: 1 -> 1, 2 -> 2, ... 256 -> 9, 0x4000 -> 10, any other -> 0.
    TableFileKindRow fileKinds[11];

    // Adds one entry.
    void Add(const ObjectTableEntry& e);
};
static_assert(offsetof(TableStatistics, fileObjects) == 20, "statistics layout");
static_assert(offsetof(TableStatistics, activators) == 28, "statistics layout");
static_assert(offsetof(TableStatistics, workflows) == 84, "statistics layout");
static_assert(offsetof(TableStatistics, collections) == 88, "statistics layout");
static_assert(offsetof(TableStatistics, notCounted) == 108, "statistics layout");
static_assert(offsetof(TableStatistics, syncObjects) == 144, "statistics layout");
static_assert(offsetof(TableStatistics, attributes) == 148, "statistics layout");
static_assert(offsetof(TableStatistics, tagged) == 240, "statistics layout");
static_assert(offsetof(TableStatistics, unfragmented) == 248, "statistics layout");
static_assert(offsetof(TableStatistics, blocks) == 264, "statistics layout");
static_assert(offsetof(TableStatistics, systemBlocks) == 296, "statistics layout");
static_assert(offsetof(TableStatistics, fileKinds) == 304, "statistics layout");
static_assert(sizeof(TableStatistics) == 480, "statistics record is 480 bytes");
