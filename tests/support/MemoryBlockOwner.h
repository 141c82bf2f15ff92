/*
 * Keeps each block as a separate heap array in store_ and hands block objects a raw pointer into
 * it, so those pointers stay good while store_ grows. SeedBlock only lengthens store_; LoadBlocks
 * then runs the factory over stored blocks that have no object yet. AddBlocks does both steps in
 * one call. All three hold blockListMutex_, the same mutex BlockListMutex hands out, so a factory
 * must not lock it again.
 */
#pragma once
// A block owner over an in-memory block store, standing in for a managed stored object
// so block managers can be tested without a pod. Block 0 is the object header; content
// blocks are 1 to n-1. Stored blocks can be seeded before LoadBlocks to play a medium.

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/BlockOwner.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/VorletBlock.h"

class MemoryBlockOwner : public Vorlet::BlockOwner {
public:
    using Factory = std::function<std::unique_ptr<Vorlet::VorletBlock>(MemoryBlockOwner&, uint32_t index, uint8_t* data,
                                                                       bool last)>;

    // Block 0 is zeroed and gets a plain VorletBlock here, without the factory. store_ therefore
    // holds at least one block from the start, and the subtraction in ContentBlocks cannot wrap.
    explicit MemoryBlockOwner(Factory factory, uint8_t hash1 = 16, uint8_t hash2 = 16, bool isNew = true)
        : factory_(std::move(factory)), hash1_(hash1), hash2_(hash2), isNew_(isNew) {
        store_.push_back(std::make_unique<Block>());
        store_[0]->fill(0);
        header_ = std::make_unique<Vorlet::VorletBlock>(0, store_[0]->data());
    }

    // Appends a content block to the store as if it were on the medium; no block object yet.
    uint8_t* SeedBlock(const uint8_t* bytes = nullptr) {
        std::lock_guard<std::mutex> guard(blockListMutex_);
        store_.push_back(std::make_unique<Block>());
        if (bytes) std::memcpy(store_.back()->data(), bytes, kBlockSize);
        else store_.back()->fill(0);
        return store_.back()->data();
    }

    uint32_t LoadBlocks(int) override {
        std::lock_guard<std::mutex> guard(blockListMutex_);
        uint32_t made = 0;
        // Stored block i pairs with blocks_[i - 1], which holds as long as the factory returns an
        // object for each index. With 2 objects and 5 stored blocks this makes blocks 3 and 4, and
        // 4 is told it is the last.
        for (size_t i = blocks_.size() + 1; i < store_.size(); ++i) {
            std::unique_ptr<Vorlet::VorletBlock> b =
                factory_(*this, static_cast<uint32_t>(i), store_[i]->data(), i + 1 == store_.size());
            if (b) {
                blocks_.push_back(std::move(b));
                ++made;
            }
        }
        return made;
    }

    uint32_t AddBlocks(uint32_t count, uint32_t fill) override {
        ++addCalls;
        std::lock_guard<std::mutex> guard(blockListMutex_);
        // Block 0 does not count against growLimit. With a limit of 5 and 3 content blocks, a
        // request for 4 adds 2; at the limit it adds none.
        uint32_t room = growLimit > store_.size() - 1 ? static_cast<uint32_t>(growLimit - (store_.size() - 1)) : 0;
        uint32_t n = count < room ? count : room;
        for (uint32_t i = 0; i < n; ++i) {
            store_.push_back(std::make_unique<Block>());
            uint8_t* data = store_.back()->data();
            // Repeats the 4-byte fill word, which needs kBlockSize to be a multiple of 4.
            for (size_t o = 0; o < kBlockSize; o += 4) std::memcpy(data + o, &fill, 4);
            uint32_t index = static_cast<uint32_t>(store_.size() - 1);
            std::unique_ptr<Vorlet::VorletBlock> b = factory_(*this, index, data, i + 1 == n);
            if (b) blocks_.push_back(std::move(b));
        }
        // Counts stored blocks, even where the factory gave no object; LoadBlocks counts objects.
        return n;
    }

    // Takes no lock and leaves blocks_ alone; the caller owns the result.
    std::unique_ptr<Vorlet::VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override {
        return factory_(*this, index, data, last);
    }

    uint16_t OwnerType() const override { return type; }
    uint16_t OwnerSubtype() const override { return subtype; }
    uint8_t Hash1() const override { return hash1_; }
    uint8_t Hash2() const override { return hash2_; }
    bool IsNew() const override { return isNew_; }
    Vorlet::VorletBlock* HeaderBlock() override { return header_.get(); }
    std::mutex& BlockListMutex() override { return blockListMutex_; }
    std::vector<std::unique_ptr<Vorlet::VorletBlock>>& BlockList() override { return blocks_; }
    uint32_t& BlocksTakenOver() override { return taken_; }

    uint8_t* Header() { return store_[0]->data(); }
    uint8_t* Content(uint32_t index) { return store_[index]->data(); }
    size_t ContentBlocks() const { return store_.size() - 1; }

    uint16_t type = 1;
    uint16_t subtype = 2;
    size_t growLimit = 1u << 20;  // content blocks the store may grow to
    std::atomic<int> addCalls{0};

private:
    using Block = std::array<uint8_t, kBlockSize>;
    Factory factory_;
    uint8_t hash1_, hash2_;
    bool isNew_;
    // Declared before header_ and blocks_, so it is destroyed after them and no block object
    // outlives its bytes.
    std::vector<std::unique_ptr<Block>> store_;
    std::unique_ptr<Vorlet::VorletBlock> header_;
    std::vector<std::unique_ptr<Vorlet::VorletBlock>> blocks_;
    std::mutex blockListMutex_;
    uint32_t taken_ = 0;
};
