#pragma once
// The parameters of one value transformation: filled by a dialog, handed to the engine
// whole and discarded afterwards. It lives only in memory and is never stored in a pod,
// but it is copied byte for byte between layers, so its size is fixed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

struct TransformationSpec {
    static constexpr size_t kParameterCount = 10;
    static constexpr size_t kParameterBytes = 20;
    static constexpr size_t kSourceColumnCount = 10;
    static constexpr size_t kResultNameBytes = 100;
    static constexpr size_t kFilterTextBytes = 103;
    static constexpr size_t kFallbackTextBytes = 100;
    static constexpr size_t kRecordBytes = 4000;

    // Zero-filled, then count 1, position 0, substitution table 0, otherRows 0,
    // splitCount 1 and intoNewColumn 1.
    TransformationSpec();

    // A parameter text read up to its NUL and never past its field; empty for an index
    // outside 0..9.
    std::string Parameter(size_t index) const;
    // Stores a parameter, cut to 19 bytes at a UTF-8 boundary; false when cut or when the
    // index is outside 0..9.
    bool SetParameter(size_t index, const std::string& text);
    // The date-time format of Convert, read with the same bound.
    std::string DateFormat() const;
    bool SetDateFormat(const std::string& text);

    uint32_t code;                                 // a Transformation
    char parameters[kParameterCount][kParameterBytes];  // 0 is operand A, 1 operand B
    uint16_t position;                             // letter count, Remove count, Split(3) cut
    uint64_t substitutionTable;                    // VorletID of ReplaceList's two-column table
    uint8_t reserved[100];
    uint8_t count;                                 // columns that Combine joins
    uint32_t sourceColumns[kSourceColumnCount];
    uint8_t splitCount;                            // parts that the splits make
    char resultNames[kSourceColumnCount][kResultNameBytes];
    uint8_t intoNewColumn;                         // 1: new columns, old ones kept
    uint8_t filterOn;
    uint8_t filterNegate;
    uint8_t filterOperator;                        // a CompareOp
    char filterText[kFilterTextBytes];
    uint32_t otherRows;                            // 0 old value, 1 nothing, 2 fallback
    char fallbackText[kFallbackTextBytes];
    uint8_t targetType;                            // the DataType Convert converts to
    uint8_t resultSetFlag;
    char dateFormat[2426];                         // to the end of the record
};

static_assert(sizeof(TransformationSpec) == TransformationSpec::kRecordBytes, "TransformationSpec is 4000 bytes");
static_assert(std::is_trivially_copyable<TransformationSpec>::value, "TransformationSpec is copied whole");
