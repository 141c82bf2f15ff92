#pragma once
// What a stored object needs from the pod that holds it. The pod implements it; tests use
// a small in-memory one. Every method is safe to call from any thread.

#include <cstdint>
#include <memory>
#include <string>

struct VorletRecord;

namespace BlockStreams {
class StreamManager;
}

namespace Vorlet {

class Vorlet;

class PodServices {
public:
    virtual ~PodServices() = default;

    // The manager that makes the streams of the pod's medium; null for memory pods.
    virtual BlockStreams::StreamManager* PersistentManager() = 0;
    // The manager that makes the streams of the pod's stored objects: the medium's, or in a
    // pod without one the manager that holds their blocks in memory for the pod's lifetime.
    virtual BlockStreams::StreamManager* ObjectStreamManager() { return PersistentManager(); }
    // The pod's capacity in blocks; stored fields that point beyond it are corruption.
    virtual uint64_t CapacityBlocks() const = 0;
    // The next value of the pod's event counter (atomic, unique per pod).
    virtual uint64_t NextEventStamp() = 0;
    // A new loaded handle of the object with this ID; null when the pod holds no such object.
    virtual std::unique_ptr<Vorlet> GetVorlet(uint64_t /*id*/) { return nullptr; }
    // Stores a handle made in memory in this pod (ID, stamp, entry, stream moved onto the
    // pod's medium); false with nothing stored when the pod refuses it. The caller keeps
    // the handle either way.
    virtual bool AddVorlet(Vorlet* /*handle*/, bool /*rejectExisting*/, bool /*bindHandle*/,
                           bool /*attachStream*/) {
        return false;
    }
    // The first 32 bytes of the stored entry of that ID; false when the pod holds none.
    virtual bool GetVorletRecord(uint64_t /*id*/, VorletRecord* /*out*/) { return false; }
    // Called by a handle's destructor: the pod lets go of any reference it keeps to it.
    virtual void ForgetHandle(Vorlet* /*handle*/) {}
    // The full id of the pod's tag definition with that number, or 0 when none.
    virtual uint64_t GetTagDefinition(uint32_t /*tagNumber*/) { return 0; }
    // Why an entry's runs cannot carry its blocks, naming the run at fault (beyond the
    // pod, too short, in a run list that cannot be read); empty when none can be named.
    virtual std::string DescribeRuns(uint64_t /*extentWord*/, uint32_t /*blockCount*/) { return ""; }
};

}  // namespace Vorlet
