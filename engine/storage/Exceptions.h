#pragma once
// Exceptions that the storage layer throws and catches within itself; each becomes a false
// result before it could reach a caller outside.

#include <cstdint>
#include <stdexcept>

namespace Exceptions {

// An object-table entry whose ID the block already holds.
class DuplicateEntryException : public std::runtime_error {
public:
    explicit DuplicateEntryException(uint64_t id)
        : std::runtime_error("duplicate object-table entry"), id(id) {}
    uint64_t id;
};

}  // namespace Exceptions
