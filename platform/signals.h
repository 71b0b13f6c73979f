#pragma once

#include <functional>

namespace tamblor {

// SIGTERM and SIGINT end the event loops, SIGUSR1 runs `report` (for scripts that ask a running
// program what it shows); both reach the user-interface thread through a pipe its loop
// watches.  A later call replaces `report`.
void CatchSignals(std::function<void()> report);
// The signal (SIGTERM, SIGINT) that ended the loops, or 0.
int TerminatingSignal();

}  // namespace tamblor
