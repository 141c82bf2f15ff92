/*
 * Gives object kinds, their subtypes and their attributes as bit codes, so that one integer can
 * hold a single code or a mask of several. A type is one bit of a 16-bit word, and a subtype is a
 * bit whose meaning depends on that type: 1 is Audio under File but RecordList under Set. A
 * subtype therefore has to travel with its type. Attributes are a separate 32-bit word that does
 * not depend on the type. The aliases are plain integers, so the compiler does not notice a code
 * of one group used in place of another.
 */
#pragma once
// Stored codes of object kinds: the type bit, the subtype bits within each type and the
// attribute bits of every object-table entry. Entries, object headers, queries and the name
// tables all read and write these; no other place defines them.

#include <cstdint>

using VorletType = uint16_t;
using VorletAttribute = uint32_t;
using MarkerEvent = uint16_t;

namespace VorletTypes {
// All 16 bits, so an AND with any type below is nonzero. The types below use up every bit of the
// word: a further one would need a wider VorletType.
constexpr VorletType AnyType = 0xFFFF;
constexpr VorletType Activator = 0x8000;
constexpr VorletType Configuration = 0x4000;
constexpr VorletType Connector = 0x2000;
constexpr VorletType File = 0x1000;
constexpr VorletType Link = 0x0800;
constexpr VorletType Marker = 0x0400;
constexpr VorletType MediaPoints = 0x0200;
constexpr VorletType Policy = 0x0100;
constexpr VorletType Reference = 0x0080;
constexpr VorletType Schema = 0x0040;
// Stands outside the alphabetical order that the other types follow from the highest bit down;
// sorting it into place would change the codes of its neighbours.
constexpr VorletType Lock = 0x0020;
constexpr VorletType Set = 0x0010;
constexpr VorletType Tag = 0x0008;
constexpr VorletType Trigger = 0x0004;
constexpr VorletType Utility = 0x0002;
constexpr VorletType Workflow = 0x0001;
}  // namespace VorletTypes

// Overlaps every subtype bit of every type. It equals AnyType in value but belongs to the subtype
// word.
constexpr uint16_t kAnySubtype = 0xFFFF;

// The subtypes of a Marker: the event it records.
namespace MarkerEvents {
// Each event is its own bit, so events combine by OR: Create | Sync is 5, and an AND with Sync
// then gives 4.
constexpr MarkerEvent Create = 1;
constexpr MarkerEvent Backup = 2;
constexpr MarkerEvent Sync = 4;
constexpr MarkerEvent Time = 8;
constexpr MarkerEvent MountDismount = 0x10;
constexpr MarkerEvent Install = 0x20;
constexpr MarkerEvent Purge = 0x40;
constexpr MarkerEvent Record = 0x80;
constexpr MarkerEvent ImportExport = 0x100;
constexpr MarkerEvent Scan = 0x200;
constexpr MarkerEvent Index = 0x400;
}  // namespace MarkerEvents

namespace ConnectorSubtypes {
constexpr uint16_t DatabaseConnector = 1;
}  // namespace ConnectorSubtypes

namespace FileSubtypes {
constexpr uint16_t Audio = 1;
constexpr uint16_t Document = 2;
constexpr uint16_t Image = 4;
constexpr uint16_t Message = 8;
constexpr uint16_t Script = 0x10;
constexpr uint16_t Software = 0x20;
constexpr uint16_t StructuredData = 0x40;
constexpr uint16_t Text = 0x80;
constexpr uint16_t Video = 0x100;
// The values from 0x200 to 0x2000 have no name here; the last two codes take the top bits of the
// 16-bit word.
constexpr uint16_t Special = 0x4000;
constexpr uint16_t Unknown = 0x8000;
}  // namespace FileSubtypes

namespace LinkSubtypes {
// Not the type of the same name: this is 1 within its own namespace, while VorletTypes::Link is
// 0x0800.
constexpr uint16_t Link = 1;
constexpr uint16_t Mapper = 2;
}  // namespace LinkSubtypes

namespace SchemaSubtypes {
constexpr uint16_t FileFormats = 1;
constexpr uint16_t TagDefinitions = 2;
constexpr uint16_t DBColumnDefinitions = 4;
constexpr uint16_t DBTableColumns = 8;
constexpr uint16_t DBQueryColumns = 0x10;
constexpr uint16_t DataTransformation = 0x20;
}  // namespace SchemaSubtypes

namespace SetSubtypes {
constexpr uint16_t RecordList = 1;  // "Vorlet List"
constexpr uint16_t KeyList = 2;
constexpr uint16_t DBTable = 4;
constexpr uint16_t Logger = 8;
constexpr uint16_t Collection = 0x10;
constexpr uint16_t Menu = 0x20;
constexpr uint16_t DBQuery = 0x40;
constexpr uint16_t RemoteDBQuery = 0x80;
// Needs a ninth bit, so a set's subtype does not fit in a byte.
constexpr uint16_t SubstitutionTable = 0x100;
}  // namespace SetSubtypes

namespace TagSubtypes {
constexpr uint16_t TagList = 1;
constexpr uint16_t TagLinks = 2;
constexpr uint16_t DBColumnLinks = 4;
constexpr uint16_t IndexLinks = 8;
constexpr uint16_t LogEntryLinks = 0x10;
constexpr uint16_t TagValues = 0x20;
constexpr uint16_t IndexValues = 0x40;
constexpr uint16_t DBColumnValues = 0x80;
constexpr uint16_t LogEntryValues = 0x100;
constexpr uint16_t DictionaryValues = 0x200;
// Masks for testing a whole family at once: this one is 0x1E and AnyValues is 0x3E0. They share no
// bit, and TagList is in neither. A new link or value subtype has to be added to its mask by hand.
constexpr uint16_t AnyLinks = TagLinks | DBColumnLinks | IndexLinks | LogEntryLinks;
constexpr uint16_t AnyValues = TagValues | IndexValues | DBColumnValues | LogEntryValues | DictionaryValues;
}  // namespace TagSubtypes

namespace TriggerSubtypes {
constexpr uint16_t DBQuerySelections = 1;
constexpr uint16_t DBQueryFilter = 2;
constexpr uint16_t LogTrigger = 4;
constexpr uint16_t LogQuery = 8;
constexpr uint16_t TransformationTrigger = 0x10;
constexpr uint16_t DropZone = 0x20;
constexpr uint16_t QueryDefinition = 0x40;
}  // namespace TriggerSubtypes

namespace UtilitySubtypes {
constexpr uint16_t Bitmap = 1;
constexpr uint16_t Table = 2;  // "Meta-data Table"
constexpr uint16_t ExtentList = 4;
constexpr uint16_t Synchronization = 8;
constexpr uint16_t TestVorlet = 0x10;
constexpr uint16_t LogElements = 0x20;
}  // namespace UtilitySubtypes

// Attribute bits: bit i is the i-th name of the attributes list.
namespace VorletAttributes {
// The bits follow the alphabetical order of the names, and bits 30 and 31 are free. A name
// inserted in the middle would move the bits after it, and entries already stored would then read
// as having other attributes.
constexpr VorletAttribute Activated = 1u << 0;
constexpr VorletAttribute Appendable = 1u << 1;
constexpr VorletAttribute BlocksManaged = 1u << 2;
constexpr VorletAttribute Bootable = 1u << 3;
constexpr VorletAttribute CircularStream = 1u << 4;
constexpr VorletAttribute Composite = 1u << 5;
constexpr VorletAttribute Compressed = 1u << 6;
constexpr VorletAttribute Deleted = 1u << 7;
constexpr VorletAttribute Derived = 1u << 8;
constexpr VorletAttribute Disposable = 1u << 9;
constexpr VorletAttribute Encrypted = 1u << 10;
constexpr VorletAttribute Extent = 1u << 11;
constexpr VorletAttribute Immutable = 1u << 12;  // the object opens for reading only
constexpr VorletAttribute LinkIdMasks = 1u << 13;
constexpr VorletAttribute MemCached = 1u << 14;
constexpr VorletAttribute Metered = 1u << 15;
constexpr VorletAttribute MultipleTags = 1u << 16;
constexpr VorletAttribute Partitioned = 1u << 17;
constexpr VorletAttribute PointGenerator = 1u << 18;
constexpr VorletAttribute Prepended = 1u << 19;
constexpr VorletAttribute Quarantined = 1u << 20;
constexpr VorletAttribute ReadProtected = 1u << 21;
constexpr VorletAttribute Replicant = 1u << 22;
constexpr VorletAttribute SelfDestruct = 1u << 23;
constexpr VorletAttribute SingleCopy = 1u << 24;
constexpr VorletAttribute Sparse = 1u << 25;
constexpr VorletAttribute TinyStream = 1u << 26;
constexpr VorletAttribute UniqueElements = 1u << 27;
constexpr VorletAttribute Versioned = 1u << 28;
constexpr VorletAttribute WriteProtected = 1u << 29;
}  // namespace VorletAttributes
