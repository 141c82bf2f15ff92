#pragma once
// The answer of a copy of stored content into a file outside the store.

namespace BlockStreams {

enum class FileCopy {
    Declined,  // nothing done: the caller copies through memory
    Copied,    // every byte is in the target
    Failed,    // some byte is not; a failed write is in the target's LastFailure()
};

}  // namespace BlockStreams
