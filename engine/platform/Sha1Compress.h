#pragma once
// SHA-1's compression over 64-byte pieces whose 16 message words are stored low byte first
// (the object digest's construction, engine/values/ObjectDigest.h). The fast form uses the
// processor's SHA instructions where present; the portable form answers exactly as it does.

#include <cstddef>
#include <cstdint>

namespace Platform {

namespace Portable {

// Runs the compression over count pieces of 64 bytes at pieces (any alignment), updating
// state in place. count may be zero.
void Sha1CompressLE(uint32_t state[5], const void* pieces, size_t count);

}  // namespace Portable

// True when this processor has the SHA instructions (and the SSE4.1 they are used with). Asked
// of the processor once per process.
bool HasSha1Instructions();

// As Portable::Sha1CompressLE, on the SHA instructions when HasSha1Instructions().
void Sha1CompressLE(uint32_t state[5], const void* pieces, size_t count);

}  // namespace Platform
