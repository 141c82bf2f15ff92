#pragma once
// The process heap's own services.

namespace Platform {

// Gives the heap's free memory back to the system where the allocator keeps it for reuse
// (whole free pages; memory in use stays). For the end of a stage that freed hundreds of
// megabytes the process will not need again soon: the allocator would otherwise keep them
// resident. Costs a walk over the free pages; later allocations fault their pages afresh.
void ReleaseFreeHeapMemory();

}  // namespace Platform
