#pragma once
// One file format of a format schema: a format id, its file kind and one extension. A
// format with several extensions is stored as several records with the same id and kind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/values/StoredBytes.h"

// The ids of global (public) formats carry this bit; a definitions file's id n is stored as
// (n + kPublicFormatBit) modulo 65536 and shown as the stored id minus it.
constexpr uint16_t kPublicFormatBit = 0x8000;

// Natural alignment gives exactly the stored layout (checked below); the host is
// little-endian (StoredBytes.h), so the record is copied to and from blocks as it is.
struct FormatRecord {
    uint16_t formatId = 0;
    uint16_t fileKind = 0;  // a File subtype bit
    char extension[10] = {};  // without the dot
    char description[50] = {};

    // False when the text had to be cut to fit the field (9 and 49 bytes).
    bool SetExtension(const std::string& text) { return StoreFixedText(extension, sizeof(extension), text); }
    bool SetDescription(const std::string& text) {
        return StoreFixedText(description, sizeof(description), text);
    }
    // Read within the field, so a record from a medium without a NUL is still bounded.
    std::string Extension() const { return LoadFixedText(extension, sizeof(extension)); }
    std::string Description() const { return LoadFixedText(description, sizeof(description)); }
};

static_assert(sizeof(FormatRecord) == 64, "FormatRecord is a 64-byte stored record");
static_assert(offsetof(FormatRecord, fileKind) == 2, "layout");
static_assert(offsetof(FormatRecord, extension) == 4, "layout");
static_assert(offsetof(FormatRecord, description) == 14, "layout");
static_assert(std::is_trivially_copyable<FormatRecord>::value, "format records are copied as bytes");
