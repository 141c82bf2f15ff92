// The storage description of a table for the browser's "Properties" action.
#include <string>

#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/ScatteredBlockManager.h"
#include "engine/values/NumberFormat.h"

namespace Database {

namespace {

// Storage numbers of one stored object. The zero defaults are what the text shows for an object
// that is not there.
struct ObjectFigures {
    uint32_t blocks = 0;
    uint32_t fragments = 0;
    uint32_t hash1 = 0;
    uint32_t hash2 = 0;
    uint32_t depth = 0;
};

// A null pod or object yields all zeros, so callers pass their pointers on unchecked. Depth is
// read only when the object's block manager is a ScatteredBlockManager; with another manager it
// stays 0 while the other figures are still filled.
ObjectFigures FiguresOf(Pod* pod, Vorlet::ManagedVorlet* object) {
    ObjectFigures f;
    if (!pod || !object) return f;
    f.blocks = pod->GetVorletSize(object->Id());
    f.fragments = pod->GetFragmentCount(object->Id());
    f.hash1 = object->Hash1();
    f.hash2 = object->Hash2();
    if (auto* manager = dynamic_cast<Vorlet::ScatteredBlockManager*>(object->GetBlockManager())) {
        f.depth = manager->maxChainLength.load();
    }
    return f;
}

std::string HashAndDepth(const ObjectFigures& f) {
    return "   Hash: " + std::to_string(f.hash1) + " x " + std::to_string(f.hash2) + "   Depth: " + std::to_string(f.depth);
}

}  // namespace

// The block count is widened before the multiplication: 1,048,576 blocks of 4096 bytes are
// 4,294,967,296 bytes, one more than 32 bits can hold.
std::string FormatBlockStats(uint32_t blocks, uint32_t fragments) {
    return "Blocks: " + FormatCount(blocks) + "   Bytes: " + FormatCount(uint64_t{blocks} * 4096) +
           "   Fragments: " + FormatCount(fragments);
}

// Builds the text in a local string and hands it over at the end, so out changes only once the
// report is complete. LoadColumns runs first because the column count and order are read after it.
// A null out returns before that.
void DBTable::GetPropertiesText(std::string* out) {
    if (!out) return;
    LoadColumns({});
    std::string text = "Table: " + name_ + " (Type: " + TableSizeClassName(sizeClass_) + ")\n";

    const ObjectFigures keys = FiguresOf(pod_, keyList_.get());
    text += "Keys: " + FormatCount(RowCount()) + "   " + FormatBlockStats(keys.blocks, keys.fragments) +
            "   Hash: " + std::to_string(keys.hash1) + "   Depth: " + std::to_string(keys.depth) + "\n";
    // The sums start from the key list, so the totals line covers it along with the values and
    // links of the columns.
    uint64_t totalBlocks = keys.blocks, totalFragments = keys.fragments;

    text += "Columns: " + std::to_string(LoadedColumnCount()) + "\n";
    const std::vector<uint32_t> order = ColumnOrder();
    for (uint32_t number : order) {
        const ColumnRecord record = GetColumnRecord(number);
        text += "   " + record.Name() + " (" + DataTypeName(static_cast<DataType>(record.dataType)) + ")\n";
        TagColumn* column = FindColumn(number);
        Vorlet::ValuesVorlet* values = column ? column->Values() : nullptr;
        Vorlet::LinksVorlet* links = column ? column->Links() : nullptr;
        // Values and links are reported as a pair: when either is missing, or there is no pod,
        // both lines show zeros.
        const bool both = pod_ && values && links;
        const ObjectFigures v = both ? FiguresOf(pod_, values) : ObjectFigures();
        const ObjectFigures l = both ? FiguresOf(pod_, links) : ObjectFigures();
        const uint32_t valueCount = both ? values->ValueCount() : 0;
        const uint32_t linkCount = both ? links->LinkCount() : 0;
        text += "      Values: " + FormatGroupedNumber(static_cast<int>(valueCount)) + "   " +
                FormatBlockStats(v.blocks, v.fragments) + HashAndDepth(v) + "\n";
        text += "      Links: " + FormatGroupedNumber(static_cast<int>(linkCount)) + "   " +
                FormatBlockStats(l.blocks, l.fragments) + HashAndDepth(l) + "\n";
        totalBlocks += uint64_t{v.blocks} + l.blocks;
        totalFragments += uint64_t{v.fragments} + l.fragments;
    }
    text += "Totals -->  " + FormatBlockStats(static_cast<uint32_t>(totalBlocks), static_cast<uint32_t>(totalFragments));
    *out = std::move(text);
}

}  // namespace Database
