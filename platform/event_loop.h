#pragma once

#include <functional>

namespace tamblor {

// Handles events until `done` holds.  When a timer's handler makes it hold, the loop ends at
// once instead of waiting for the next input.  The main, modal and message loops all run here.
void RunEventLoopUntil(const std::function<bool()>& done);

// Asks every running loop to end once the current event is handled; an open menu, which runs
// a loop of its own, is closed.
void Terminate();
bool Terminated();
// Loops run again: each application object starts afresh.
void ResetTermination();

}  // namespace tamblor
