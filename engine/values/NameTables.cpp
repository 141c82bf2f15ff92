#include "engine/values/NameTables.h"

const char* const kAttributeColumnNames[7] = {"Vorlet ID", "Vorlet Type", "Vorlet Subtype",
                                              ".vorlet.Name", "Tags", "Blocks", "Miscellaneous"};

namespace {

const NameEntry* FindCode(const NameList& list, uint32_t code) {
    for (const NameEntry& e : list) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

const NameEntry* FindName(const NameList& list, const std::string& name) {
    for (const NameEntry& e : list) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

std::string NameOf(const NameList& list, uint32_t code) {
    const NameEntry* e = FindCode(list, code);
    return e ? e->name : std::string();
}

NameList WithAnySubtype(std::initializer_list<NameEntry> entries) {
    NameList list{{kAnySubtype, "Any Subtype"}};
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
}

}  // namespace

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
    events_ = {{8, "Time"},           {0x40, "Purge"},   {1, "Create"}, {0x10, "Mount/Dismount"},
               {0x20, "Install"},     {2, "Backup"},     {0x80, "Record"},
               {0x100, "Import/Export"}, {4, "Sync"},    {0x200, "Scan"}, {0x400, "Index"}};
    classes_ = {{1, "Private"}, {0, "Public"}, {2, "Semi-Private"}, {3, "System"}};

    static const char* const kAttributes[30] = {
        "Activated",       "Appendable",   "Blocks Managed", "Bootable",       "Circular Stream",
        "Composite",       "Compressed",   "Deleted",        "Derived",        "Disposable",
        "Encrypted",       "Extent",       "Immutable",      "Link ID Masks",  "Mem-cached",
        "Metered",         "Multiple Tags", "Partitioned",   "Point Generator", "Prepended",
        "Quarantined",     "Read Protected", "Replicant",    "Self-Destruct",  "Single Copy",
        "Sparse",          "Tiny Stream",  "Unique Elements", "Versioned",     "Write Protected"};
    for (uint32_t i = 0; i < 30; ++i) attributes_.push_back({1u << i, kAttributes[i]});

    types_ = {{0xFFFF, "Any Type"},    {0x8000, "Activator"},    {0x4000, "Configuration"},
              {0x2000, "Connector"},   {0x1000, "File"},         {0x0800, "Link"},
              {0x0020, "Lock"},        {0x0400, "Marker"},       {0x0200, "Media Points"},
              {0x0100, "Policy"},      {0x0080, "Reference"},    {0x0040, "Schema"},
              {0x0010, "Set"},         {0x0008, "Tag"},          {0x0004, "Trigger"},
              {0x0002, "Utility"},     {0x0001, "Workflow"}};

    subtypes_[2] = WithAnySubtype({{1, "Database Connector"}});
    subtypes_[3] = WithAnySubtype({{1, "Audio"}, {2, "Document"}, {4, "Image"}, {8, "Message"},
                                   {0x10, "Script"}, {0x20, "Software"}, {0x40, "Structured Data"},
                                   {0x80, "Text"}, {0x100, "Video"}, {0x4000, "Special"},
                                   {0x8000, "Unknown"}});
    subtypes_[4] = WithAnySubtype({{1, "Link"}, {2, "Mapper"}});
    subtypes_[6] = WithAnySubtype({{8, "Time Event"}, {0x40, "Purge Event"},
                                   {0x10, "Mount/Dismount Event"}, {0x20, "Install Event"},
                                   {2, "Backup Event"}, {0x80, "Record Event"},
                                   {0x100, "Import/Export Event"}, {4, "Sync Event"},
                                   {0x200, "Scan Event"}, {0x400, "Index Event"}, {1, "Create Event"}});
    subtypes_[10] = WithAnySubtype({{1, "File Formats"}, {2, "Tag Definitions"},
                                    {4, "DB Column Definitions"}, {8, "DB Table Columns"},
                                    {0x10, "DB Query Columns"}, {0x20, "Data Transformation"}});
    subtypes_[11] = WithAnySubtype({{0x10, "Collection"}, {4, "DB Table"}, {1, "Vorlet List"},
                                    {2, "Key List"}, {8, "Logger"}, {0x20, "Menu"},
                                    {0x40, "DB Query"}, {0x80, "DB Remote Query"},
                                    {0x100, "Substitution Table"}});
    subtypes_[12] = WithAnySubtype({{2, "Tag Links"}, {0x20, "Tag Values"}, {4, "DB Column Links"},
                                    {0x80, "DB Column Values"}, {8, "Index Links"},
                                    {0x40, "Index Values"}, {0x10, "Log Entry Links"},
                                    {0x100, "Log Entry Values"}, {0x200, "Dictionary Values"},
                                    {1, "Tag List"}});
    subtypes_[13] = WithAnySubtype({{1, "DB Query Selections"}, {2, "DB Query Filter"},
                                    {8, "Log Query"}, {4, "Log Trigger"},
                                    {0x10, "Transformation Trigger"}, {0x20, "Drop Zone"},
                                    {0x40, "Query Definition"}});
    subtypes_[14] = WithAnySubtype({{1, "Bitmap"}, {2, "Meta-data Table"}, {4, "Extent List"},
                                    {8, "Synchronization"}, {0x10, "Test Vorlet"},
                                    {0x20, "Log Elements"}});

    listKinds_ = {{3, "Catalog"},       {1, "Database"},   {4, "Folder"},
                  {10, "Import File List"}, {5, "Drop Zone List"}, {6, "Index"},
                  {7, "Photo Album"},   {8, "Play List"},  {9, "Query List"}};
}

size_t NameTables::EntryCount() const {
    size_t n = events_.size() + classes_.size() + attributes_.size() + types_.size() + listKinds_.size();
    for (const NameList& list : subtypes_) n += list.size();
    return n;
}

std::string NameTables::ClassName(uint8_t cls) const { return NameOf(classes_, cls); }
std::string NameTables::TypeName(uint16_t type) const { return NameOf(types_, type); }
std::string NameTables::SubtypeName(uint16_t type, uint16_t subtype) const {
    return NameOf(subtypes_[TypeFlagToIndex(type)], subtype);
}
std::string NameTables::EventName(uint16_t event) const { return NameOf(events_, event); }
std::string NameTables::ListKindName(uint16_t kind) const { return NameOf(listKinds_, kind); }
std::string NameTables::AttributeName(uint32_t bit) const { return NameOf(attributes_, bit); }

uint16_t NameTables::SubtypeCode(const std::string& name) const {
    if (name.empty()) return 0;
    for (const NameList& list : subtypes_) {
        if (const NameEntry* e = FindName(list, name)) return static_cast<uint16_t>(e->code);
    }
    return 0;
}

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

void NameTables::ParseTypeInfo(TypeInfo& t, const FileFormatLookup* formats,
                               const std::string& text) const {
    t = TypeInfo{};
    if (text.empty()) return;
    std::vector<std::string> parts = SplitTypeInfoText(text);
    auto fail = [&t] { t = TypeInfo{}; };

    const NameEntry* type = parts[0].empty() ? nullptr : FindName(types_, parts[0]);
    if (!type || type->code == 0) return fail();
    t.type = static_cast<uint16_t>(type->code);

    if (parts.size() >= 2) {
        t.subtype = SubtypeCode(parts[1]);
        if (t.subtype == 0) return fail();
    }
    if (parts.size() >= 3) {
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

void DescribeTypes(std::string& text, const FileFormatLookup* formats, const NameTables& tables,
                   const std::vector<TypeInfo>& list) {
    text.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const TypeInfo& t = list[i];
        if (i > 0) text += ", ";
        text += tables.TypeName(t.type);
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

ColumnConstraint ConstraintFromName(const std::string& name) {
    if (name == "NOT_NULL") return ColumnConstraints::NotNull;
    if (name == "UNIQUE") return ColumnConstraints::Unique;
    if (name == "PK") return ColumnConstraints::PrimaryKey;
    if (name == "CHECK") return ColumnConstraints::Check;
    if (name == "FOREIGN_KEY") return ColumnConstraints::ForeignKey;
    return 0;
}
