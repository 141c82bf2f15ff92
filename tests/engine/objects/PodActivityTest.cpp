// The activity log: markers of events and of timed activities.

#include <gtest/gtest.h>

#include <thread>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/values/Random.h"

namespace PodActivityTestFile {
namespace {

using namespace Vorlet;

namespace {

// Checks that a pod's activity log stores markers under a tag, and that timed scopes write to it
// only while monitorPerformance is on. The tests write through LogEvent, LogMarker and
// ActivityScope and read back with MarkersOf or GetMarkers. The tag ties the markers of one
// activity together.
class PodActivityTest : public OpenPodTest<PodStorageKinds::Memory> {
protected:
};

TEST_F(PodActivityTest, LogEventStoresATaggedMarker) {
    uint64_t before = static_cast<uint64_t>(NowMilliseconds());
    // Tag 0 makes the pod pick one from 1 to 1000; a given tag, such as 77 below, comes back
    // unchanged.
    uint16_t tag = pod->LogEvent(MarkerEvents::MountDismount, 0, "");
    EXPECT_GE(tag, 1);
    EXPECT_LE(tag, 1000);
    EXPECT_EQ(pod->LogEvent(MarkerEvents::Backup, 77, "kept"), 77);
    auto mounts = MarkersOf(*pod, MarkerEvents::MountDismount);
    ASSERT_EQ(mounts.size(), 1u);
    const MarkerRecord& m = *mounts.begin();
    EXPECT_EQ(m.eventCode, MarkerEvents::MountDismount);
    EXPECT_EQ(m.markerTag, tag);
    EXPECT_GE(m.time, before);
    EXPECT_EQ(ClassOfVorletId(m.id), VorletClasses::System);
    EXPECT_EQ(pod->Names().EventName(m.eventCode), "Mount/Dismount");
    // Filters: the tag, the event mask and the time window.
    EXPECT_EQ(MarkersOf(*pod, MarkerEvents::MountDismount | MarkerEvents::Backup | MarkerEvents::Create).size(), 3u);
    std::set<MarkerRecord> out;
    // The last two zeros leave the time window open, so tag 77 alone narrows the result to the
    // Backup marker.
    pod->GetMarkers(out, 0xFFFF, 77, 0, 0);
    EXPECT_EQ(out.size(), 1u);
    out.clear();
    pod->GetMarkers(out, 0xFFFF, 0, m.time + 3600000, 0);
    EXPECT_TRUE(out.empty());
}

TEST_F(PodActivityTest, ScopesLogOnlyWhileTheSwitchIsOn) {
    {
        ActivityScope scope(pod.get(), "Quiet");
        scope.Note("nothing");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The scope measures time even when it logs nothing and its tag is 0.
        EXPECT_GE(scope.ElapsedMs(), 5u);
        EXPECT_EQ(scope.Tag(), 0);
    }
    EXPECT_TRUE(MarkersOf(*pod, MarkerEvents::Record).empty());

    pod->monitorPerformance = true;
    uint16_t tag;
    {
        ActivityScope scope(pod.get(), "LoadColumns");
        tag = scope.Tag();
        EXPECT_NE(tag, 0);
        scope.Note("half way");
    }
    auto records = MarkersOf(*pod, MarkerEvents::Record);
    // One record is the note; the other two come from the scope's own start and end, so they are
    // read after its block.
    ASSERT_EQ(records.size(), 3u);
    for (const MarkerRecord& r : records) EXPECT_EQ(r.markerTag, tag);

    EXPECT_EQ(Pod::LogMarker(nullptr, "x", 5, MarkerEvents::Record), 0);
    pod->monitorPerformance = false;
    // With the switch off the tag is still handed back, but the count below stays at 3.
    EXPECT_EQ(Pod::LogMarker(pod.get(), "x", 5, MarkerEvents::Record), 5);
    EXPECT_EQ(MarkersOf(*pod, MarkerEvents::Record).size(), 3u);
}

}  // namespace

}  // namespace
}  // namespace PodActivityTestFile
