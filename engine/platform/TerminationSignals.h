#pragma once
// Turns the requests to end the program (SIGTERM, SIGINT) into bytes on a pipe, so that an
// event loop can close the program in order instead of being killed mid-write.

namespace Platform {

// Installs the handlers once; every later call answers the same descriptor. The read end of
// the pipe (one byte per request), or -1 when it could not be set up.
int TerminationRequestDescriptor();

// Reads away the pending bytes of the descriptor without blocking.
void DrainTerminationRequests(int descriptor);

}  // namespace Platform
