/*
 * Gives the tests a values or links manager that runs on blocks held in memory. A factory makes
 * the owner wrap its block bytes in the right block class, OwnerSpec hands that owner to a
 * manager, and the two structs tie owner and manager together with matching lifetimes.
 */
#pragma once
// Values and links managers over in-memory owners, for the values, links and scan tests.

#include <memory>
#include <string>

#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlockManager.h"
#include "support/MemoryBlockOwner.h"

inline MemoryBlockOwner::Factory ValuesBlockFactory(DataType type) {
    // The type is captured by value because the owner calls the factory long after this function
    // has returned. Without data there is nothing to wrap, so the result is null.
    return [type](MemoryBlockOwner& owner, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        if (!data) return nullptr;
        return std::make_unique<Vorlet::ValuesBlock>(index, data, owner.Hash1(), owner.Hash2(), type);
    };
}

inline MemoryBlockOwner::Factory LinksBlockFactory() {
    return [](MemoryBlockOwner& owner, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        if (!data) return nullptr;
        return std::make_unique<Vorlet::LinksBlock>(index, data, owner.Hash1(), owner.Hash2());
    };
}

inline Vorlet::BlockManagerSpec OwnerSpec(MemoryBlockOwner& owner) {
    Vorlet::BlockManagerSpec spec;
    // The spec keeps a plain pointer, so the owner must outlive the manager made from it.
    spec.owner = &owner;
    return spec;
}

struct ValuesObject {
    explicit ValuesObject(DataType type, uint8_t hash1 = 16, uint8_t hash2 = 16)
        : owner(ValuesBlockFactory(type), hash1, hash2),
          manager(std::make_unique<Vorlet::ValuesBlockManager>(OwnerSpec(owner), type)) {}
    // Has to stay ahead of the manager: members are built in this order and destroyed in reverse,
    // and the manager points at the owner.
    MemoryBlockOwner owner;
    std::unique_ptr<Vorlet::ValuesBlockManager> manager;
};

struct LinksObject {
    explicit LinksObject(uint8_t hash1 = 16, uint8_t hash2 = 16)
        : owner(LinksBlockFactory(), hash1, hash2),
          manager(std::make_unique<Vorlet::LinksBlockManager>(OwnerSpec(owner))) {}
    // Same order rule as in ValuesObject.
    MemoryBlockOwner owner;
    std::unique_ptr<Vorlet::LinksBlockManager> manager;
};

inline Value Text(const std::string& s) { return Value::FromText(s, DataType::STRING); }
inline Value Int(int64_t n) { return Value::FromInt64(n, DataType::INTEGER); }
