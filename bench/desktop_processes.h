#pragma once

// The processes of the desktop whose cost is counted beside each contender's own, and what is
// read of a process: its CPU time, its voluntary context switches (each a wait for a timer, an
// answer or an event) and its system calls.

#include <optional>
#include <string>
#include <vector>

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

// Voluntary context switches of a process, all its threads; nullopt when they cannot be read.
std::optional<long long> VoluntarySwitches(long pid);

// Counts the system calls that a process's threads (and those they start) make while it lives,
// by the kernel's own counter at each system call's entry: cheap enough that the process's pace
// stays as it is, but not free, so not counted while its CPU is.  Needs the right to trace the
// process; without it nothing is counted.
class SystemCalls {
 public:
  explicit SystemCalls(long pid);
  ~SystemCalls();
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;

  std::optional<long long> Count() const;

 private:
  void Close();

  std::vector<int> counters_;  // one a thread
};

}  // namespace tamblor::bench
