/*
 * Hands out runs of blocks to streams and takes them back, using bitmaps in which a set bit marks
 * a block available for that bitmap's purpose. Allocate tries the reserve behind a stream's last
 * run, then the free bitmap, the disposable one and finally the reserved one, and succeeds only
 * with one run of the full length. A stream's extent word names its single run or a slot in one of
 * three run lists; SaveExtents chooses between them and LoadExtents reads a slot back. Handed-out
 * runs are noted by stream until they are freed or settled. The recursive manager mutex is taken
 * before the mutex of a bitmap.
 */
#include "engine/objects/SpaceManager.h"

#include <algorithm>
#include <iterator>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/ExtentManager.h"

namespace Vorlet {

namespace {

// These limits pick the list for a new slot: up to 8 runs go to the small list, 9 to 64 to the
// medium one and more to the large one.
constexpr uint32_t kSmallListRuns = 8;
constexpr uint32_t kMediumListRuns = 64;
// The most runs a list slot holds (a large slot keeps a word for its end marker).
size_t MostListedRuns() { return ExtentListLayoutOf(ExtentKinds::LargeList).runsPerSlot - 1; }

// The bitmap's bits [first, first + n) are all inside it.
bool InBitmap(BitmapVorlet* bitmap, uint64_t first, uint64_t n) {
    // The length is compared with the room left instead of adding first and n, which could
    // overflow. With 100 bits and first 98, a length of 2 passes and 3 does not.
    return bitmap && bitmap->Bits() && first < bitmap->BitCount() && n <= bitmap->BitCount() - first;
}

}  // namespace

// The lists and the reserved and disposable bitmaps may be null; the methods test for them and do
// without.
SpaceManager::SpaceManager(uint64_t cap, BitmapVorlet* f, BitmapVorlet* r, BitmapVorlet* d, ExtentListVorlet* s,
                           ExtentListVorlet* m, ExtentListVorlet* l)
    : capacity(cap), freeBitmap(f), reservedBitmap(r), disposableBitmap(d), smallList(s), mediumList(m),
      largeList(l) {}

// A word that is itself a run has no list and gives null, which callers must handle.
ExtentListVorlet* SpaceManager::ListOfKind(uint32_t kind) const {
    switch (kind) {
    case ExtentKinds::SmallList: return smallList;
    case ExtentKinds::MediumList: return mediumList;
    case ExtentKinds::LargeList: return largeList;
    default: return nullptr;
    }
}

// n is set to 0 on success and left unchanged on failure. The request is met by one run or not at
// all, so the loop body runs at most once. Asking for 0 blocks succeeds even without a bitmap.
bool SpaceManager::AllocateFromBitmap(uint32_t& n, std::vector<Extent>& out, BitmapVorlet* bitmap,
                                      uint64_t startHint) {
    if (!bitmap || !bitmap->Bits() || n == 0) return n == 0;
    std::lock_guard<std::mutex> guard(bitmap->Mutex());
    BitmapBlockManager* bits = bitmap->Bits();
    while (n > 0 && bits->SetCount() >= n) {
        uint64_t first = bits->FindSetRun(n, startHint);
        // The hint only says where to start; a miss behind it is followed by a search from block
        // 0.
        if (first == kBitmapNotFound && startHint != 0) first = bits->FindSetRun(n, 0);
        // The bitmap can have bits beyond the capacity, so a run that crosses it is refused.
        if (first == kBitmapNotFound || first >= capacity || n > capacity - first) break;
        out.push_back(MakeExtent(first, n));
        bits->ClearRange(first, n);
        n = 0;
    }
    return n == 0;
}

// freeFloor[n] is a lower bound: no free run of n or more blocks starts below it. It is kept for
// lengths up to kFloorRuns; longer requests search from 0. The caller must have checked that the
// free bitmap and its bits exist.
bool SpaceManager::TakeFreeRun(uint32_t n, std::vector<Extent>& out) {
    std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
    BitmapBlockManager* bits = freeBitmap->Bits();
    if (bits->SetCount() < n) return false;
    bool tracked = n <= kFloorRuns;
    uint64_t floor = tracked ? freeFloor[n] : 0;
    // Next fit from the end of the last run handed out, then once more from the floor:
    // a first fit from block 0 walks ever further over used space as the pod fills.
    uint64_t from = std::max(floor, rover);
    uint64_t first = from < bits->BitCount() ? bits->FindSetRun(n, from) : kBitmapNotFound;
    if (first == kBitmapNotFound && from != floor && floor < bits->BitCount()) first = bits->FindSetRun(n, floor);
    if (first == kBitmapNotFound || first >= capacity || n > capacity - first) {
        // No run of n or longer anywhere: later searches for them fail at once.
        for (uint32_t m = n; tracked && m <= kFloorRuns; ++m) freeFloor[m] = bits->BitCount();
        return false;
    }
    if (first < from) {
        // A hit below the starting point came from the search that began at the floor, so nothing
        // this long lies before it. That also rules out longer runs, but not shorter ones, whose
        // floors stay.
        for (uint32_t m = n; tracked && m <= kFloorRuns; ++m) freeFloor[m] = std::max(freeFloor[m], first);
    }
    bits->ClearRange(first, n);
    out.push_back(MakeExtent(first, n));
    rover = first + n;
    return true;
}

// Lowers the floors for the whole free run around the freed blocks, which may have joined free
// neighbours. If 20-23 are freed, 18 and 19 were free and 17 and 24 are used, the run is 18-23 and
// the floors for lengths 1 to 6 drop to at most 18. The freed bits must already be set and the
// bitmap's mutex held.
void SpaceManager::NoteFreed(uint64_t first, uint64_t n) {
    BitmapBlockManager* bits = freeBitmap->Bits();
    uint64_t before = first == 0 ? kBitmapNotFound : bits->FindPrevClear(first);
    uint64_t start = before == kBitmapNotFound ? 0 : before + 1;
    uint64_t after = bits->FindNextClear(first + n, 0);
    uint64_t end = after == kBitmapNotFound ? bits->BitCount() : after;
    uint64_t length = std::min<uint64_t>(end - start, kFloorRuns);
    for (uint64_t m = 1; m <= length; ++m) freeFloor[m] = std::min(freeFloor[m], start);
}

// Moves up to count blocks from the free to the reserved bitmap, starting exactly at first, and
// answers how many moved. A shorter run, or none, is a normal outcome.
uint32_t SpaceManager::Reserve(uint64_t first, uint32_t count) {
    if (!reservedBitmap || !freeBitmap || count == 0) return 0;
    BitmapBlockManager* f = freeBitmap->Bits();
    BitmapBlockManager* r = reservedBitmap->Bits();
    if (!f || !r || first >= f->BitCount() || first >= r->BitCount()) return 0;
    // Both bitmaps stay locked for the move, the free one first, so that no other holder of these
    // locks sees a block in both bitmaps or in neither.
    std::lock_guard<std::mutex> freeGuard(freeBitmap->Mutex());
    std::lock_guard<std::mutex> reservedGuard(reservedBitmap->Mutex());
    if (!f->IsBitSet(first) || r->IsBitSet(first)) return 0;
    uint64_t room = std::min<uint64_t>(count, std::min(f->BitCount(), r->BitCount()) - first);
    uint64_t nextUsed = f->FindNextClear(first, count);
    uint64_t l1 = nextUsed == kBitmapNotFound ? room : std::min(nextUsed - first, room);
    uint64_t nextReserved = r->FindNextSet(first, count);
    uint64_t l2 = nextReserved == kBitmapNotFound ? room : std::min(nextReserved - first, room);
    // The nearer obstacle decides. With first 100, count 16, block 110 used and block 106 already
    // reserved, the lengths are 10 and 6, so 6 blocks move.
    uint64_t m = std::min(l1, l2);
    if (m == 0) return 0;
    r->SetRange(first, m);
    f->ClearRange(first, m);
    return static_cast<uint32_t>(m);
}

// Takes exactly the n blocks that follow the last run, or nothing. Behind a run of 8 at block 200,
// a request for 4 needs 208 to 211. They must all be reserved or, with orFree, all free; a mixture
// is refused.
bool SpaceManager::TakeRunBehind(Extent last, uint32_t n, std::vector<Extent>& out, bool orFree) {
    uint64_t e = ExtentFirst(last) + ExtentCount(last);
    if (e + n > capacity) return false;
    if (reservedBitmap && InBitmap(reservedBitmap, e, n)) {
        std::lock_guard<std::mutex> bitmapGuard(reservedBitmap->Mutex());
        BitmapBlockManager* r = reservedBitmap->Bits();
        if (r->IsBitSet(e)) {
            uint64_t gap = r->FindNextClear(e, n);
            // The gap is compared with the end as well, since a clear bit beyond the wanted blocks
            // does no harm.
            if (gap == kBitmapNotFound || gap >= e + n) {
                r->ClearRange(e, n);
                out.push_back(MakeExtent(e, n));
                return true;
            }
        }
    }
    if (!orFree || !InBitmap(freeBitmap, e, n)) return false;
    std::lock_guard<std::mutex> bitmapGuard(freeBitmap->Mutex());
    BitmapBlockManager* f = freeBitmap->Bits();
    if (!f->IsBitSet(e)) return false;
    uint64_t used = f->FindNextClear(e, n);
    if (used != kBitmapNotFound && used < e + n) return false;
    // Clearing free bits keeps every floor true.
    f->ClearRange(e, n);
    out.push_back(MakeExtent(e, n));
    return true;
}

bool SpaceManager::IsListStream(const BlockStreams::ExtentManager* extents) const {
    // A stream numbered 0 cannot be matched with a stored list.
    if (extents->Id() == 0) return false;
    for (ExtentListVorlet* list : {smallList, mediumList, largeList}) {
        // Only stored lists: streams in memory are numbered apart from object IDs.
        BlockStreams::BlockStream* stream = list ? list->Stream() : nullptr;
        if (stream && stream->IsPersistent() && stream->Id() == extents->Id()) return true;
    }
    return false;
}

bool SpaceManager::Allocate(uint32_t n, std::vector<Extent>& out, Extent lastExtent, uint32_t growthReserve) {
    out.clear();
    // An extent word cannot hold a count above kExtentMaxCount, so larger requests must be split
    // by the caller, as MoveIntoFewerRuns does.
    if (n == 0 || n > kExtentMaxCount || !freeBitmap || !freeBitmap->Bits()) return false;
    std::lock_guard<std::recursive_mutex> guard(mutex);

    // Growth straight into the reserve behind the stream's last run.
    if (lastExtent != 0 && ExtentKind(lastExtent) == ExtentKinds::Unfragmented &&
        TakeRunBehind(lastExtent, n, out, false))
        return true;

    uint64_t freeCount = freeBitmap->SetCount();
    uint64_t reserve = reservedBitmap ? growthReserve : 0;
    // The growth reserve is a wish, the n blocks are not. With 25 free blocks, n 10 and a reserve
    // of 20, the request goes on with the reserve dropped; with 5 free blocks the other bitmaps
    // have to help.
    if (freeCount < uint64_t{n} + reserve) {
        // These sums only rule out hopeless requests early. Passing them promises nothing, because
        // one bitmap must still supply the whole run.
        bool enough = freeCount >= n || (disposableBitmap && freeCount + disposableBitmap->SetCount() >= n) ||
                      (reservedBitmap && freeCount + reservedBitmap->SetCount() >= n);
        if (!enough) return false;
        reserve = 0;
    }

    uint32_t want = n;
    if (TakeFreeRun(n, out)) {
        if (reserve != 0 && reservedBitmap) {
            Extent run = out.back();
            // The result is not needed: whatever could be reserved is picked up by TakeRunBehind
            // when the stream grows next.
            Reserve(ExtentFirst(run) + ExtentCount(run), static_cast<uint32_t>(reserve));
        }
        return true;
    }
    out.clear();
    // AllocateFromBitmap takes the count by reference, so it is set afresh before each attempt.
    want = n;
    if (disposableBitmap && AllocateFromBitmap(want, out, disposableBitmap, 0)) return true;
    out.clear();
    want = n;
    if (reservedBitmap) {
        // In a small reserved bitmap the search starts at its middle, so that the hint stays
        // inside it.
        uint64_t hint = std::min(kReservedSearchStart, reservedBitmap->BitCount() / 2);
        if (AllocateFromBitmap(want, out, reservedBitmap, hint)) return true;
    }
    out.clear();
    return false;
}

// A null or zero word has nothing to free and counts as success. Other words are either a run or
// the locator of a slot, whose runs must be read before the slot is released.
bool SpaceManager::FreeExtents(const uint64_t* extentWord) {
    if (!extentWord || *extentWord == 0) return true;
    Extent word = *extentWord;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    std::vector<Extent> runs;
    ExtentListVorlet* list = nullptr;
    if (ExtentKind(word) == ExtentKinds::Unfragmented) {
        runs.push_back(word);
    } else {
        list = ListOfKind(ExtentKind(word));
        if (!list || !list->GetExtents(word, runs, capacity)) return false;
    }
    return FreeRunsLocked(runs, list, word);
}

// For callers that already know the runs: the list word then only tells which slot to release, and
// 0 means there is none.
bool SpaceManager::FreeRuns(const std::vector<Extent>& runs, uint64_t listWord) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    ExtentListVorlet* list = nullptr;
    if (listWord != 0 && ExtentKind(listWord) != ExtentKinds::Unfragmented) {
        list = ListOfKind(ExtentKind(listWord));
        if (!list) return false;
    }
    return FreeRunsLocked(runs, list, listWord);
}

// The caller must hold the manager mutex. Runs go to the free bitmap whichever bitmap they came
// from. An empty vector without a list does nothing and succeeds, which SaveExtents uses when no
// blocks were moved.
bool SpaceManager::FreeRunsLocked(const std::vector<Extent>& runs, ExtentListVorlet* list, uint64_t listWord) {
    // Check every run before freeing any, so a damaged word frees nothing.
    for (Extent run : runs) {
        if (!IsStoredRun(run, capacity) || !InBitmap(freeBitmap, ExtentFirst(run), ExtentCount(run))) return false;
    }
    {
        std::lock_guard<std::mutex> bitmapGuard(freeBitmap->Mutex());
        for (Extent run : runs) {
            // The bits are set first, because NoteFreed measures the free run by reading them.
            freeBitmap->Bits()->SetRange(ExtentFirst(run), ExtentCount(run));
            NoteFreed(ExtentFirst(run), ExtentCount(run));
            ForgetHandout(ExtentFirst(run), ExtentCount(run));
        }
    }
    // The slot goes back with the runs it listed.
    if (list) list->FreeEntry(listWord);
    return true;
}

bool SpaceManager::CheckIntegrity(IntegrityReport* report) {
    IntegrityReport local;
    // A local report stands in for a null one, so the checks below can write to it without
    // testing.
    IntegrityReport* r = report ? report : &local;
    // The bitmaps are checked against the capacity through this field; the caller's value is put
    // back before the lists use the same report.
    uint64_t saved = r->expectedCount;
    r->expectedCount = capacity;
    bool ok = true;
    auto fail = [&](const char* text) {
        ok = false;
        r->AddMessage(text);
    };
    if (!freeBitmap) fail("Free Bitmap is NULL.");
    else if (!freeBitmap->CheckIntegrity(r)) fail("Free Bitmap has errors.");
    if (reservedBitmap && !reservedBitmap->CheckIntegrity(r)) fail("Reserved Bitmap has errors.");
    if (disposableBitmap && !disposableBitmap->CheckIntegrity(r)) fail("Disposable Bitmap has errors.");
    r->expectedCount = saved;
    if (smallList && !smallList->CheckContents(r, ExtentKinds::SmallList)) fail("Small Extent List has errors.");
    if (mediumList && !mediumList->CheckContents(r, ExtentKinds::MediumList)) fail("Medium Extent List has errors.");
    if (largeList && !largeList->CheckContents(r, ExtentKinds::LargeList)) fail("Large Extent List has errors.");
    return ok;
}

// The allocator gets this object as the context that the callbacks cast back, so the manager must
// live as long as those callbacks can be called.
void SpaceManager::Install(BlockAllocator* allocator) {
    if (!allocator) return;
    allocator->Install(this, &SpaceManager::AllocateCallback, &SpaceManager::LoadExtentsCallback,
                       &SpaceManager::SaveExtentsCallback);
}

bool SpaceManager::AllocateCallback(uint32_t n, BlockStreams::ExtentManager* extents, void* context) {
    auto* self = static_cast<SpaceManager*>(context);
    if (!self || !extents) return false;
    // Held until the runs are noted, so that no block leaves the free bitmap unaccounted.
    std::lock_guard<std::recursive_mutex> guard(self->mutex);
    std::vector<Extent> runs;
    const Extent last = extents->LastRun();
    if (last != 0 && self->IsListStream(extents)) {
        // A run list's own stream never fragments: its runs could only be filed in a list,
        // possibly itself. It grows right behind its run or not at all.
        if (n == 0 || n > kExtentMaxCount || !self->TakeRunBehind(last, n, runs, true)) return false;
    } else if (!self->Allocate(n, runs, last, extents->GrowthReserve())) {
        return false;
    }
    // If a run is refused, the runs before it stay with the stream and stay noted, although the
    // answer is false.
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!extents->Append(runs[i])) {
            // Runs the stream did not take go back, so no block is lost.
            for (size_t k = i; k < runs.size(); ++k) self->FreeExtents(&runs[k]);
            return false;
        }
        self->NoteHandout(extents->Id(), runs[i]);
    }
    return true;
}

// Joins the run to the note before it when both belong to the same stream and touch: 8 blocks at
// 100 and then 4 at 108 become one note of 12 at 100. The caller must hold the manager mutex,
// which guards the notes.
void SpaceManager::NoteHandout(uint64_t stream, Extent run) {
    const uint64_t first = ExtentFirst(run), count = ExtentCount(run);
    if (count == 0) return;
    auto after = handouts.upper_bound(first);
    if (after != handouts.begin()) {
        Handout& before = std::prev(after)->second;
        if (before.stream == stream && before.first + before.count == first) {
            before.count += count;
            return;
        }
    }
    handouts[first] = Handout{first, count, stream};
}

// Cuts a freed range out of the notes. Freeing 105-109 from a note of 100-119 leaves 5 blocks at
// 100 and 10 at 110, both still under the old stream.
void SpaceManager::ForgetHandout(uint64_t first, uint64_t count) {
    if (handouts.empty() || count == 0) return;
    const uint64_t end = first + count;
    auto it = handouts.upper_bound(first);
    // The note that starts before the range may reach into it, so the walk begins one entry
    // earlier.
    if (it != handouts.begin()) --it;
    // The remainders are put back only after the walk, so that the loop does not meet its own
    // insertions.
    std::vector<Handout> kept;
    while (it != handouts.end() && it->first < end) {
        const Handout h = it->second;
        if (h.first + h.count <= first) {
            ++it;
            continue;
        }
        it = handouts.erase(it);
        if (h.first < first) kept.push_back(Handout{h.first, first - h.first, h.stream});
        if (h.first + h.count > end) kept.push_back(Handout{end, h.first + h.count - end, h.stream});
    }
    for (const Handout& h : kept) handouts[h.first] = h;
}

std::vector<SpaceManager::Handout> SpaceManager::Handouts() {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    std::vector<Handout> out;
    out.reserve(handouts.size());
    for (const auto& entry : handouts) out.push_back(entry.second);
    return out;
}

// Drops the notes whose stream is no longer live or whose blocks held reports as accounted for.
// liveStreams must answer in ascending order, as it is searched by halves. Both functions run with
// the manager mutex held; held may be empty, and then only dead streams settle.
void SpaceManager::SettleHandouts(const std::function<std::vector<uint64_t>()>& liveStreams,
                                  const std::function<bool(uint64_t, uint64_t)>& held) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (handouts.empty()) return;
    const std::vector<uint64_t> live = liveStreams();
    for (auto it = handouts.begin(); it != handouts.end();) {
        const Handout& h = it->second;
        const bool gone = !std::binary_search(live.begin(), live.end(), h.stream);
        const bool settled = gone || (held && held(h.first, h.count));
        it = settled ? handouts.erase(it) : std::next(it);
    }
}

bool SpaceManager::LoadExtentsCallback(BlockStreams::ExtentManager* extents, void* context) {
    auto* self = static_cast<SpaceManager*>(context);
    return self && extents && self->LoadExtents(extents);
}

bool SpaceManager::SaveExtentsCallback(BlockStreams::ExtentManager* extents, void* context) {
    auto* self = static_cast<SpaceManager*>(context);
    return self && extents && self->SaveExtents(extents);
}

// Only a word that locates a list slot can be loaded; one that names a run directly answers false.
// The stream's runs are replaced only after the slot was read in full.
bool SpaceManager::LoadExtents(BlockStreams::ExtentManager* extents) {
    if (!extents->HasWord()) return false;
    const Extent word = extents->Word();
    ExtentListVorlet* list = ListOfKind(ExtentKind(word));
    std::vector<Extent> runs;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!list || !list->GetExtents(word, runs, capacity)) return false;
    extents->ReplaceRuns(std::move(runs));
    return true;
}

// Copies the stream's blocks into newly allocated runs and switches the stream to them. The old
// runs are handed back in moved, still marked as used, so that the caller can free them or return
// to them. Any failure frees the new runs and leaves the stream as it was. The manager mutex must
// be held.
bool SpaceManager::MoveIntoFewerRuns(BlockStreams::ExtentManager* extents, std::vector<Extent>* moved) {
    uint64_t total = 0;
    for (Extent run : extents->Runs()) total += ExtentCount(run);
    std::vector<Extent> fresh;
    auto giveBack = [&] {
        FreeRunsLocked(fresh, nullptr, 0);
        return false;
    };
    for (uint64_t left = total; left != 0;) {
        // One run holds at most kExtentMaxCount blocks, so a stream of two and a half times that
        // size needs three.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kExtentMaxCount));
        std::vector<Extent> run;
        // Without a last run or a reserve, each piece is looked for on its own merits and keeps no
        // extra blocks.
        if (!Allocate(n, run, 0, 0)) return giveBack();
        fresh.insert(fresh.end(), run.begin(), run.end());
        left -= n;
    }
    if (fresh.size() > MostListedRuns()) return giveBack();
    BlockStreams::ExtentManager target(extents->Id(), static_cast<uint32_t>(total), 0, extents->device, nullptr);
    target.extents = fresh;
    // A short copy counts as failure, since the stream would otherwise point at blocks without its
    // data.
    if (extents->CopyRunsTo(&target, 0, static_cast<uint32_t>(total)) != total) return giveBack();
    for (Extent run : fresh) NoteHandout(extents->Id(), run);
    *moved = std::move(extents->extents);
    extents->extents = std::move(fresh);
    return true;
}

// Brings the stream's word in line with its runs, or answers false with the old word and runs
// kept. Moved blocks are freed at the very end in every successful branch, because until then the
// old word may still lead to them.
bool SpaceManager::SaveExtents(BlockStreams::ExtentManager* extents) {
    if (extents->Runs().empty() || !extents->HasWord() || IsListStream(extents)) return false;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // No slot lists more runs: the stream's blocks move into a few long runs first, and its
    // old runs are freed only once a word names the new ones.
    std::vector<Extent> moved;
    if (extents->Runs().size() > MostListedRuns() && !MoveIntoFewerRuns(extents, &moved)) return false;
    // A pod mounted without run lists has no slot to file runs in: the stream's blocks
    // move into one run, which the word names itself.
    if (moved.empty() && !smallList && !mediumList && !largeList && extents->Runs().size() > 1 &&
        !MoveIntoFewerRuns(extents, &moved))
        return false;
    // Returns the stream to its old runs, which were never freed, and frees the copies. It also
    // answers false when nothing was moved, so callers can return it directly.
    auto undoMove = [&] {
        if (moved.empty()) return false;
        std::vector<Extent> fresh = std::move(extents->extents);
        extents->extents = std::move(moved);
        FreeRunsLocked(fresh, nullptr, 0);
        return false;
    };
    const std::vector<Extent>& runs = extents->Runs();
    const Extent old = extents->Word();
    uint32_t oldKind = ExtentKind(old);
    // An old word that is itself a run has no slot, so there is nothing to release or rewrite.
    ExtentListVorlet* oldList = old != 0 ? ListOfKind(oldKind) : nullptr;
    if (runs.size() == 1) {
        // Moved into one run: the word names it.
        if (oldList) oldList->FreeEntry(old);
        extents->SetWord(runs[0]);
        FreeRunsLocked(moved, nullptr, 0);
        return true;
    }
    if (oldList) {
        // A slot that is large enough is rewritten in place and the word stays the same. A medium
        // slot is therefore kept when its stream shrinks to 3 runs, and a large one is never too
        // big.
        bool fits = (oldKind == ExtentKinds::SmallList && runs.size() <= kSmallListRuns) ||
                    (oldKind == ExtentKinds::MediumList && runs.size() <= kMediumListRuns) ||
                    oldKind == ExtentKinds::LargeList;
        if (fits && oldList->SetExtents(old, runs)) {
            FreeRunsLocked(moved, nullptr, 0);
            return true;
        }
    }
    // Five runs go to the small list, 40 to the medium and 200 to the large one. A missing list
    // gives locator 0 and so ends in undoMove, as when a stream too long for one run is saved
    // without lists.
    ExtentListVorlet* list = runs.size() <= kSmallListRuns    ? smallList
                             : runs.size() <= kMediumListRuns ? mediumList
                                                              : largeList;
    uint64_t locator = list ? list->AllocateEntry(runs) : 0;
    // Without a new slot the old one stays: it lists runs the stream still owns.
    if (locator == 0) return undoMove();
    // The old slot goes only now that the new one is filled, so a failed allocation cannot leave
    // the runs unlisted.
    if (oldList) oldList->FreeEntry(old);
    extents->SetWord(locator);
    FreeRunsLocked(moved, nullptr, 0);
    return true;
}

}  // namespace Vorlet
