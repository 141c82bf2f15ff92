/*
 * Translates between numeric codes and display names for types, subtypes, attributes, classes,
 * events and list kinds. The constructor fills lists of code and name pairs, and the lookups scan
 * them from the front, so a code or name that stood twice would give its first entry. Subtype
 * lists are picked by an index that TypeFlagToIndex derives from the type's flag. On top of this,
 * one pair of functions reads and writes type descriptions whose parts are separated by '|', and
 * another does the same for column constraints, without using the tables.
 */
#include "engine/values/NameTables.h"

// The bound is fixed at seven: an eighth name needs it raised, and a shorter list would leave null
// pointers at the end.
const char* const kAttributeColumnNames[7] = {"Vorlet ID", "Vorlet Type", "Vorlet Subtype",
                                              ".vorlet.Name", "Tags", "Blocks", "Miscellaneous"};

namespace {

// The result points into the list, so it is valid only while the list is unchanged; null means
// that no entry has the code.
const NameEntry* FindCode(const NameList& list, uint32_t code) {
    for (const NameEntry& e : list) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

// Exact and case-sensitive: "folder" does not find "Folder".
const NameEntry* FindName(const NameList& list, const std::string& name) {
    for (const NameEntry& e : list) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

// An unknown code gives an empty string, so callers can append the result without a check.
std::string NameOf(const NameList& list, uint32_t code) {
    const NameEntry* e = FindCode(list, code);
    return e ? e->name : std::string();
}

// Puts the "Any Subtype" entry ahead of the given ones, so every list built here can name
// kAnySubtype whatever its type.
NameList WithAnySubtype(std::initializer_list<NameEntry> entries) {
    NameList list{{kAnySubtype, "Any Subtype"}};
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
}

}  // namespace

// Expects exactly one flag; 0, 0x8000 and combined flags give index 0. The order is not that of
// the bits, as 0x0020 has index 5 between 0x0800 and 0x0400, so a shift or bit count cannot
// replace the switch. The results choose the places in subtypes_ and must stay in step with the
// constructor.
uint16_t TypeFlagToIndex(uint16_t type) {
    switch (type) {
        case 0x4000: return 1;
        case 0x2000: return 2;
        case 0x1000: return 3;
        case 0x0800: return 4;
        case 0x0020: return 5;
        case 0x0400: return 6;
        case 0x0200: return 7;
        case 0x0100: return 8;
        case 0x0080: return 9;
        case 0x0040: return 10;
        case 0x0010: return 11;
        case 0x0008: return 12;
        case 0x0004: return 13;
        case 0x0002: return 14;
        case 0x0001: return 15;
        default: return 0;
    }
}

NameTables::NameTables() {
    namespace E = MarkerEvents;
    // The same event codes come again in subtypes_[6], under names ending in " Event"; a new event
    // needs an entry in both lists.
    events_ = {{E::Time, "Time"},       {E::Purge, "Purge"},
               {E::Create, "Create"},   {E::MountDismount, "Mount/Dismount"},
               {E::Install, "Install"}, {E::Backup, "Backup"},
               {E::Record, "Record"},   {E::ImportExport, "Import/Export"},
               {E::Sync, "Sync"},       {E::Scan, "Scan"},
               {E::Index, "Index"}};
    // The code is stored with each name, so the order is free. Code 0 is a real class here:
    // ClassName(0) gives "Public", while ClassName(4) gives an empty string.
    classes_ = {{1, "Private"}, {0, "Public"}, {2, "Semi-Private"}, {3, "System"}};

    static const char* const kAttributes[30] = {
        "Activated",       "Appendable",   "Blocks Managed", "Bootable",       "Circular Stream",
        "Composite",       "Compressed",   "Deleted",        "Derived",        "Disposable",
        "Encrypted",       "Extent",       "Immutable",      "Link ID Masks",  "Mem-cached",
        "Metered",         "Multiple Tags", "Partitioned",   "Point Generator", "Prepended",
        "Quarantined",     "Read Protected", "Replicant",    "Self-Destruct",  "Single Copy",
        "Sparse",          "Tiny Stream",  "Unique Elements", "Versioned",     "Write Protected"};
    // The position of a name decides its bit: "Activated" is 0x1, "Blocks Managed" 0x4,
    // "Encrypted" 0x400. A name inserted in the middle would shift the bits of all names after it.
    // Bits 30 and 31 get no entry.
    for (uint32_t i = 0; i < 30; ++i) attributes_.push_back({1u << i, kAttributes[i]});

    namespace T = VorletTypes;
    types_ = {{T::AnyType, "Any Type"},
              {T::Activator, "Activator"},
              {T::Configuration, "Configuration"},
              {T::Connector, "Connector"},
              {T::File, "File"},
              {T::Link, "Link"},
              {T::Lock, "Lock"},
              {T::Marker, "Marker"},
              {T::MediaPoints, "Media Points"},
              {T::Policy, "Policy"},
              {T::Reference, "Reference"},
              {T::Schema, "Schema"},
              {T::Set, "Set"},
              {T::Tag, "Tag"},
              {T::Trigger, "Trigger"},
              {T::Utility, "Utility"},
              {T::Workflow, "Workflow"}};

    // The indexes from here on are results of TypeFlagToIndex: a type of 0x2000 reads subtypes_[2]
    // and 0x1000 reads subtypes_[3]. A list stored under another index would name the subtypes of
    // the wrong type. Index 0, which stands for unrecognised types, is not filled here.
    subtypes_[2] = WithAnySubtype({{ConnectorSubtypes::DatabaseConnector, "Database Connector"}});
    namespace F = FileSubtypes;
    subtypes_[3] = WithAnySubtype({{F::Audio, "Audio"},
                                   {F::Document, "Document"},
                                   {F::Image, "Image"},
                                   {F::Message, "Message"},
                                   {F::Script, "Script"},
                                   {F::Software, "Software"},
                                   {F::StructuredData, "Structured Data"},
                                   {F::Text, "Text"},
                                   {F::Video, "Video"},
                                   {F::Special, "Special"},
                                   {F::Unknown, "Unknown"}});
    subtypes_[4] = WithAnySubtype({{LinkSubtypes::Link, "Link"}, {LinkSubtypes::Mapper, "Mapper"}});
    // Reached from type 0x0400, which TypeFlagToIndex maps to 6.
    subtypes_[6] = WithAnySubtype({{E::Time, "Time Event"},
                                   {E::Purge, "Purge Event"},
                                   {E::MountDismount, "Mount/Dismount Event"},
                                   {E::Install, "Install Event"},
                                   {E::Backup, "Backup Event"},
                                   {E::Record, "Record Event"},
                                   {E::ImportExport, "Import/Export Event"},
                                   {E::Sync, "Sync Event"},
                                   {E::Scan, "Scan Event"},
                                   {E::Index, "Index Event"},
                                   {E::Create, "Create Event"}});
    namespace Sc = SchemaSubtypes;
    subtypes_[10] = WithAnySubtype({{Sc::FileFormats, "File Formats"},
                                    {Sc::TagDefinitions, "Tag Definitions"},
                                    {Sc::DBColumnDefinitions, "DB Column Definitions"},
                                    {Sc::DBTableColumns, "DB Table Columns"},
                                    {Sc::DBQueryColumns, "DB Query Columns"},
                                    {Sc::DataTransformation, "Data Transformation"}});
    namespace S = SetSubtypes;
    subtypes_[11] = WithAnySubtype({{S::Collection, "Collection"},
                                    {S::DBTable, "DB Table"},
                                    {S::RecordList, "Vorlet List"},
                                    {S::KeyList, "Key List"},
                                    {S::Logger, "Logger"},
                                    {S::Menu, "Menu"},
                                    {S::DBQuery, "DB Query"},
                                    {S::RemoteDBQuery, "DB Remote Query"},
                                    {S::SubstitutionTable, "Substitution Table"}});
    namespace G = TagSubtypes;
    subtypes_[12] = WithAnySubtype({{G::TagLinks, "Tag Links"},
                                    {G::TagValues, "Tag Values"},
                                    {G::DBColumnLinks, "DB Column Links"},
                                    {G::DBColumnValues, "DB Column Values"},
                                    {G::IndexLinks, "Index Links"},
                                    {G::IndexValues, "Index Values"},
                                    {G::LogEntryLinks, "Log Entry Links"},
                                    {G::LogEntryValues, "Log Entry Values"},
                                    {G::DictionaryValues, "Dictionary Values"},
                                    {G::TagList, "Tag List"}});
    namespace R = TriggerSubtypes;
    subtypes_[13] = WithAnySubtype({{R::DBQuerySelections, "DB Query Selections"},
                                    {R::DBQueryFilter, "DB Query Filter"},
                                    {R::LogQuery, "Log Query"},
                                    {R::LogTrigger, "Log Trigger"},
                                    {R::TransformationTrigger, "Transformation Trigger"},
                                    {R::DropZone, "Drop Zone"},
                                    {R::QueryDefinition, "Query Definition"}});
    namespace U = UtilitySubtypes;
    subtypes_[14] = WithAnySubtype({{U::Bitmap, "Bitmap"},
                                    {U::Table, "Meta-data Table"},
                                    {U::ExtentList, "Extent List"},
                                    {U::Synchronization, "Synchronization"},
                                    {U::TestVorlet, "Test Vorlet"},
                                    {U::LogElements, "Log Elements"}});

    // Codes are neither in order nor without gaps: 2 has no entry, so ListKindName(2) gives an
    // empty string.
    listKinds_ = {{3, "Catalog"},       {1, "Database"},   {4, "Folder"},
                  {10, "Import File List"}, {5, "Drop Zone List"}, {6, "Index"},
                  {7, "Photo Album"},   {8, "Play List"},  {9, "Query List"}};
}

// Counts entries, not distinct names: "Any Subtype" is counted once for each subtype list that
// holds it.
size_t NameTables::EntryCount() const {
    size_t n = events_.size() + classes_.size() + attributes_.size() + types_.size() + listKinds_.size();
    for (const NameList& list : subtypes_) n += list.size();
    return n;
}

std::string NameTables::ClassName(uint8_t cls) const { return NameOf(classes_, cls); }
std::string NameTables::TypeName(uint16_t type) const { return NameOf(types_, type); }
// The same subtype code can mean different things under different types, so the type chooses the
// list before the code is looked up.
std::string NameTables::SubtypeName(uint16_t type, uint16_t subtype) const {
    return NameOf(subtypes_[TypeFlagToIndex(type)], subtype);
}
std::string NameTables::EventName(uint16_t event) const { return NameOf(events_, event); }
std::string NameTables::ListKindName(uint16_t kind) const { return NameOf(listKinds_, kind); }
std::string NameTables::AttributeName(uint32_t bit) const { return NameOf(attributes_, bit); }

// Takes no type: the lists are searched in index order and the first match in any of them wins. A
// subtype name therefore has to be unique across all lists for its code to be found reliably. 0
// means not found.
uint16_t NameTables::SubtypeCode(const std::string& name) const {
    if (name.empty()) return 0;
    for (const NameList& list : subtypes_) {
        if (const NameEntry* e = FindName(list, name)) return static_cast<uint16_t>(e->code);
    }
    return 0;
}

// Keeps empty parts, so positions stay meaningful: "a||b" gives "a", "" and "b", and a trailing
// bar gives a last empty part. The result has at least one element even for an empty text, which
// lets ParseTypeInfo read parts[0] unchecked.
std::vector<std::string> NameTables::SplitTypeInfoText(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Reads one description of the form type|subtype|third, where the later parts may be absent. The
// outcome is all or nothing: a part that cannot be resolved resets t to its default state, so a
// caller never sees a type with a half-read remainder. An empty text gives that same default
// state.
void NameTables::ParseTypeInfo(TypeInfo& t, const FileFormatLookup* formats,
                               const std::string& text) const {
    t = TypeInfo{};
    if (text.empty()) return;
    std::vector<std::string> parts = SplitTypeInfoText(text);
    // Needed because t is filled in step by step; a later failure has to undo the type and subtype
    // already stored.
    auto fail = [&t] { t = TypeInfo{}; };

    const NameEntry* type = parts[0].empty() ? nullptr : FindName(types_, parts[0]);
    if (!type || type->code == 0) return fail();
    t.type = static_cast<uint16_t>(type->code);

    if (parts.size() >= 2) {
        // A bar with nothing after it, as in "File|", yields an empty name and so code 0, which
        // fails the whole text.
        t.subtype = SubtypeCode(parts[1]);
        if (t.subtype == 0) return fail();
    }
    if (parts.size() >= 3) {
        // What the third part means depends on the type. For a File it is an extension, looked up
        // together with the subtype, and it cannot be resolved without formats. For a Set of
        // subtype 1 it is a list kind, so "Folder" stores 4. For other types it is ignored, as are
        // parts after the third.
        if (t.type == VorletTypes::File) {
            t.third = formats ? formats->FormatIdByExtension(t.subtype, parts[2]) : 0;
            if (t.third == 0) return fail();
        } else if (t.type == VorletTypes::Set && t.subtype == 1) {
            const NameEntry* kind = FindName(listKinds_, parts[2]);
            if (!kind) return fail();
            t.third = static_cast<uint16_t>(kind->code);
        }
    }
}

// Writes entries in the form ParseTypeInfo reads, but joined by ", ". ParseTypeInfo splits at bars
// only, so it takes a single entry, not the joined text.
void DescribeTypes(std::string& text, const FileFormatLookup* formats, const NameTables& tables,
                   const std::vector<TypeInfo>& list) {
    text.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const TypeInfo& t = list[i];
        if (i > 0) text += ", ";
        text += tables.TypeName(t.type);
        // Without a subtype the entry ends after the type name, even when third is set, since
        // third is read in the light of the subtype.
        if (t.subtype == 0) continue;
        text += "|";
        text += tables.SubtypeName(t.type, t.subtype);
        if (t.type == VorletTypes::File && t.third != 0) {
            text += "|";
            if (formats) text += formats->FormatExtensionText(t.subtype, t.third);
        } else if (t.type == VorletTypes::Set && t.subtype == 1) {
            text += "|";
            text += tables.ListKindName(t.third);
        }
    }
}

// Names the set bits from the lowest up: mask 0x5 gives "Activated, Blocks Managed", and mask 0
// gives an empty text.
void DescribeAttributes(std::string& text, const NameTables& tables, uint32_t mask) {
    text.clear();
    bool first = true;
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t bit = 1u << i;
        if (!(mask & bit)) continue;
        if (!first) text += ", ";
        first = false;
        text += tables.AttributeName(bit);
    }
}

std::vector<std::string> ConstraintNames(ColumnConstraint constraints) {
    std::vector<std::string> names;
    // Asks for all bits of PrimaryKey, not just one of them, and comes first in the chain so that
    // a full key is reported as "PK" alone. At most one of PK, NOT_NULL and UNIQUE is listed;
    // CHECK and FOREIGN_KEY are tested separately and can join any of them.
    if ((constraints & ColumnConstraints::PrimaryKey) == ColumnConstraints::PrimaryKey) {
        names.push_back("PK");
    } else if (constraints & ColumnConstraints::NotNull) {
        names.push_back("NOT_NULL");
    } else if (constraints & ColumnConstraints::Unique) {
        names.push_back("UNIQUE");
    }
    if (constraints & ColumnConstraints::Check) names.push_back("CHECK");
    if (constraints & ColumnConstraints::ForeignKey) names.push_back("FOREIGN_KEY");
    return names;
}

// Takes one name in the exact spelling ConstraintNames produces. "PK" returns the whole PrimaryKey
// value, which the full-bits test there recognises again; an unknown name gives 0, which adds
// nothing when combined by OR.
ColumnConstraint ConstraintFromName(const std::string& name) {
    if (name == "NOT_NULL") return ColumnConstraints::NotNull;
    if (name == "UNIQUE") return ColumnConstraints::Unique;
    if (name == "PK") return ColumnConstraints::PrimaryKey;
    if (name == "CHECK") return ColumnConstraints::Check;
    if (name == "FOREIGN_KEY") return ColumnConstraints::ForeignKey;
    return 0;
}
