#pragma once
// Hooks around the creation of a child process by copying this one.

namespace Platform {

// Registers functions the system calls around such a copy: prepare in the copying thread
// just before, parent in the parent just after, child in the child just after (where only
// the copying thread lives on: locks other threads held stay held, their work is gone).
// Any of them may be null. Handlers stay for the life of the process; prepare handlers run
// in the reverse order of registration, the others in order. False when the system refuses
// (out of memory); where processes are not copied this way, true and never called.
bool AtProcessFork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace Platform
