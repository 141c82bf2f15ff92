#pragma once
// The engine's vocabulary: codes of store classes, object types and subtypes, attributes,
// marker events and list kinds, each with the name the user interface lists it under.
// Type and subtype codes are a stored format (object-table entries, header blocks, queries).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"

using VorletListKind = uint16_t;
using ColumnConstraint = uint8_t;

namespace VorletListKinds {
constexpr VorletListKind Database = 1;
constexpr VorletListKind Catalog = 3;
constexpr VorletListKind Folder = 4;
constexpr VorletListKind DropZoneList = 5;
constexpr VorletListKind Index = 6;
constexpr VorletListKind PhotoAlbum = 7;
constexpr VorletListKind PlayList = 8;
constexpr VorletListKind QueryList = 9;
constexpr VorletListKind ImportFileList = 10;
}  // namespace VorletListKinds

namespace ColumnConstraints {
constexpr ColumnConstraint NotNull = 1;
constexpr ColumnConstraint Unique = 2;
constexpr ColumnConstraint PrimaryKey = 3;
constexpr ColumnConstraint Check = 4;
constexpr ColumnConstraint ForeignKey = 8;
}  // namespace ColumnConstraints

// Column names of object attributes in object lists.
extern const char* const kAttributeColumnNames[7];

struct NameEntry {
    uint32_t code = 0;
    std::string name;
};
using NameList = std::vector<NameEntry>;

// One entry of a type list in queries and drop zones (8 bytes when stored).
struct TypeInfo {
    uint16_t type = 0;
    uint16_t subtype = 0;  // 0 = any
    uint16_t third = 0;    // File: a file-format id; Set|Vorlet List: a list kind
    uint16_t zero = 0;
};
static_assert(sizeof(TypeInfo) == 8, "TypeInfo is stored as 8 bytes");

// What the type-list texts need of a pod's file formats; the pod's format manager answers.
class FileFormatLookup {
public:
    virtual ~FileFormatLookup() = default;
    // The id of the format of that file subtype whose extension matches (ignoring case), or 0.
    virtual uint16_t FormatIdByExtension(uint16_t fileSubtype, const std::string& extension) const = 0;
    // The extension text of that format, or "" when unknown.
    virtual std::string FormatExtensionText(uint16_t fileSubtype, uint16_t formatId) const = 0;
};

// Index of a type's subtype list: 1..15 for the single-bit types below Activator, else 0.
uint16_t TypeFlagToIndex(uint16_t type);

class NameTables {
public:
    NameTables();

    void ListClasses(NameList& out) const { out = classes_; }
    void ListTypes(NameList& out) const { out = types_; }
    void ListAttributes(NameList& out) const { out = attributes_; }
    void ListEvents(NameList& out) const { out = events_; }
    void ListListKinds(NameList& out) const { out = listKinds_; }
    void ListSubtypes(uint16_t type, NameList& out) const { out = subtypes_[TypeFlagToIndex(type)]; }

    std::string ClassName(uint8_t cls) const;
    std::string TypeName(uint16_t type) const;
    std::string SubtypeName(uint16_t type, uint16_t subtype) const;
    std::string EventName(uint16_t event) const;
    std::string ListKindName(uint16_t kind) const;
    std::string AttributeName(uint32_t bit) const;

    // First exact (case-sensitive) match over subtype lists 0..15 in index order; 0 when none.
    uint16_t SubtypeCode(const std::string& name) const;

    static std::vector<std::string> SplitTypeInfoText(const std::string& text);

    // Reads "Type|Subtype|Third". On any failure t is all zeros (callers test t.type == 0);
    // an empty text also gives zeros. formats may be null (no formats known).
    void ParseTypeInfo(TypeInfo& t, const FileFormatLookup* formats, const std::string& text) const;

    size_t EntryCount() const;

private:
    NameList events_;
    NameList classes_;
    NameList attributes_;
    NameList types_;
    NameList subtypes_[16];
    NameList listKinds_;
};

// "Type|Subtype|Third" entries joined by ", ".
void DescribeTypes(std::string& text, const FileFormatLookup* formats, const NameTables& tables,
                   const std::vector<TypeInfo>& list);
// Names of the set attribute bits, ascending, joined by ", " (unnamed bits add an empty name).
void DescribeAttributes(std::string& text, const NameTables& tables, uint32_t mask);

// Names of the constraint bits in ascending order ("NOT_NULL", "UNIQUE", "CHECK",
// "FOREIGN_KEY"); NOT_NULL and UNIQUE together are named "PK" alone.
std::vector<std::string> ConstraintNames(ColumnConstraint constraints);
// One constraint name to its bits ("PK" sets both NOT_NULL and UNIQUE); 0 when unknown.
ColumnConstraint ConstraintFromName(const std::string& name);
