#pragma once
// How a tag list reaches its pod's tag manager when the list may outlive the pod: the
// manager cuts the link when it goes, after waiting for the calls already inside it. A call
// made later finds no manager and fails as an object of no pod does.
//
// Threads: any. Enter and Leave nest (a list's call may reach another list of the pod);
// Sever must not be called from inside an entered call.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TagManager;

class TagManagerLink {
public:
    explicit TagManagerLink(TagManager* manager) : manager_(manager) {}

    // The manager, held alive until the matching Leave; null once severed (no Leave then).
    TagManager* Enter() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!manager_) return nullptr;
        ++users_;
        return manager_;
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--users_ == 0) drained_.notify_all();
    }
    // No Enter succeeds afterwards; returns once every entered call has left.
    void Sever() {
        std::unique_lock<std::mutex> lock(mutex_);
        manager_ = nullptr;
        drained_.wait(lock, [this] { return users_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    TagManager* manager_;
    uint32_t users_ = 0;
};

// One borrowing of the manager for the length of a scope.
class TagManagerUse {
public:
    explicit TagManagerUse(TagManagerLink* link) : link_(link), manager_(link ? link->Enter() : nullptr) {}
    ~TagManagerUse() {
        if (manager_) link_->Leave();
    }
    TagManagerUse(const TagManagerUse&) = delete;
    TagManagerUse& operator=(const TagManagerUse&) = delete;

    explicit operator bool() const { return manager_ != nullptr; }
    TagManager* operator->() const { return manager_; }

private:
    TagManagerLink* link_;
    TagManager* manager_;
};
