/*
 * Counts the live scopes per thread, so an inner scope's end leaves the outer one active.
 */
#include "engine/platform/StreamingWrites.h"

namespace Platform {
namespace {

thread_local int t_streamingDepth = 0;

}  // namespace

StreamingWrites::StreamingWrites() { ++t_streamingDepth; }
StreamingWrites::~StreamingWrites() { --t_streamingDepth; }
bool StreamingWrites::Active() { return t_streamingDepth > 0; }

}  // namespace Platform
