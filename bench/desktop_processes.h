#pragma once

// The processes of the desktop whose cost is counted beside each contender's own, and what is
// read of a process: its CPU time.

#include <optional>
#include <string>

namespace tamblor::bench {

struct Desktop {
  long server = 0;
  long compositor = 0;
  long wm = 0;  // only where it does not composite itself
};

// The X server (the peer of the display connection unless $TAMBLOR_XSERVER_PID names it), the
// compositor ($TAMBLOR_COMPOSITOR_PID, or the window manager's, $TAMBLOR_WM_PID, where it
// composites itself) and the window manager where that is another process; 0 where not known.
Desktop FindDesktop();

std::string ProcessName(long pid);

// CPU seconds of a process, all its threads; nullopt when they cannot be read.
std::optional<double> ProcessCpu(long pid);

}  // namespace tamblor::bench
