#pragma once

// What a contender process does: it prepares itself, says "ready" (the program adds its window's
// width and height), and then answers each "run SECONDS" on its standard input with one line of
// what that block did:
//
//   WALL_SECONDS CPU_SECONDS EVENTS [GUARD_TICKS GUARD_HELD TRIALS HITS]
//
// where the events are its ticks or, for the program, its samples.  Earlier builds answer the
// same way, so that a harness can run their program beside this one's.

#include <string>
#include <vector>

namespace tamblor::bench {

// Runs the contender `kind` with its numeric arguments; returns the process's exit status.
int RunContender(const std::string& kind, const std::vector<int>& numbers);

}  // namespace tamblor::bench
