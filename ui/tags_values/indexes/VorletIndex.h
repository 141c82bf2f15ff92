#pragma once
// A word index in a pod: a private index list (a Vorlet List of kind Index) holding a values
// object of the indexed words, a links object from word positions to words and a mapper
// object from file keys to the indexed objects. Word position: file key in bits 40-63, byte
// offset of the word in the object's content in bits 0-39.
//
// Construction makes all four objects at once; when one cannot be made the others are
// deleted again and the index stays empty (Created() false). Destruction gives the three
// members the index name and stores them.
//
// Threads: AddValue, AddWords, AddMapping and Flush may run on several threads at once (the column
// and the objects guard themselves); construction and destruction run alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/MappingBlock.h"
#include "engine/values/VorletId.h"

class Pod;
class TagColumn;
class Value;
namespace Vorlet {
class LinksVorlet;
class MapperVorlet;
class ValuesVorlet;
}  // namespace Vorlet

constexpr int kWordOffsetBits = 40;
constexpr uint64_t kWordOffsetMask = (uint64_t{1} << kWordOffsetBits) - 1;
constexpr uint32_t kFileKeyLimit = uint32_t{1} << 24;

inline uint32_t FileKeyOf(uint64_t position) { return static_cast<uint32_t>(position >> kWordOffsetBits); }
inline uint64_t WordOffsetOf(uint64_t position) { return position & kWordOffsetMask; }

// The mapper's size class for an index over rows objects with data: 1, 3, 5 or 10.
uint8_t IndexSizeClass(size_t rows);

class VorletIndex {
public:
    // pod null: nothing is made.
    VorletIndex(Pod* pod, const std::string& name, uint8_t sizeClass);
    ~VorletIndex();
    VorletIndex(const VorletIndex&) = delete;
    VorletIndex& operator=(const VorletIndex&) = delete;

    // All four objects exist.
    bool Created() const { return listId != 0; }
    VorletID ListId() const { return listId; }
    VorletID MapperId() const;

    // Adds the word (one reference) and links its keys to it; the value stays the
    // caller's. False without objects or when the column refuses it.
    bool AddValue(Value* value);
    // Adds words[i] at each of positions[start[i]..start[i + 1]) (start has one entry more
    // than words), as AddValue of the word with each one position would (positions
    // distinct and new to the index), grouped: each word is looked up once and the links go
    // in key order. The words stay the caller's; answers how many positions were stored.
    int64_t AddWords(const std::vector<Value*>& words, const std::vector<size_t>& start,
                     const std::vector<uint64_t>& positions);
    bool AddMapping(const Vorlet::MappingRecord& record);
    // Writes the cached blocks of the links, values and mapper objects.
    void Flush();

private:
    void DeleteMade();

    Pod* pod;
    std::string name;
    VorletID listId = 0;
    std::unique_ptr<Vorlet::ValuesVorlet> values;
    std::unique_ptr<Vorlet::LinksVorlet> links;
    std::unique_ptr<Vorlet::MapperVorlet> mapper;
    std::unique_ptr<TagColumn> column;  // over links and values, not owning them
};
