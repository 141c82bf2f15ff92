#pragma once
// What the shell shows of engine state that has no final interface yet, each behind one
// function.

#include <QString>

class Pod;

// The engine's reason for a pod that would not open, as the third line of "Failed to
// load". Empty when the engine gave none.
QString PodOpenFailureReason(const Pod& pod);
