#pragma once
// What the shell shows of engine state that has no final interface yet, each behind one
// function.

#include <QString>
#include <cstdint>

class Pod;

// The engine's reason for a pod that would not open, as the third line of "Failed to
// load". Empty when the engine gave none.
QString PodOpenFailureReason(const Pod& pod);

// The process-wide count of row keys and column values stored only at a second attempt.
uint32_t ProcessDebugCounter();

// The number of tables the pod keeps open.
uint32_t OpenTableCount(Pod& pod);
