#include "bench/desktop_processes.h"

#include <X11/Xlib.h>
#include <linux/perf_event.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tamblor::bench {
namespace {

long PidFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : 0;
}

// The X server: as named, else the peer of a connection to the display.
long XServerPid() {
  if (const long pid = PidFromEnvironment("TAMBLOR_XSERVER_PID")) return pid;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  ucred peer{};
  socklen_t length = sizeof peer;
  const bool known =
      getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  XCloseDisplay(display);
  return known ? peer.pid : 0;
}

// The process that composites: the compositor where it is one of its own, else the window
// manager where the screen's compositing selection has an owner (xfwm4 with its compositor,
// kwin, mutter).
long CompositorPid() {
  if (const long pid = PidFromEnvironment("TAMBLOR_COMPOSITOR_PID")) return pid;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const bool compositing =
      XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
  XCloseDisplay(display);
  return compositing ? PidFromEnvironment("TAMBLOR_WM_PID") : 0;
}

std::filesystem::path Tasks(long pid) {
  return "/proc/" + std::to_string(pid) + "/task";
}

// The kernel's number of the trace point at each system call's entry.
std::optional<std::uint64_t> SystemCallEntry() {
  for (const char* tracing : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
    std::ifstream in(std::string(tracing) + "/events/raw_syscalls/sys_enter/id");
    std::uint64_t id = 0;
    if (in >> id) return id;
  }
  return std::nullopt;
}

// A counter of a thread's entries into the kernel at `entry`; -1 where it cannot be had.
int CountEntries(long thread, std::uint64_t entry) {
  perf_event_attr attributes{};
  attributes.type = PERF_TYPE_TRACEPOINT;
  attributes.size = sizeof attributes;
  attributes.config = entry;
  attributes.inherit = 1;
  return static_cast<int>(
      syscall(SYS_perf_event_open, &attributes, thread, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

}  // namespace

Desktop FindDesktop() {
  Desktop desktop{XServerPid(), CompositorPid(), PidFromEnvironment("TAMBLOR_WM_PID")};
  if (desktop.wm == desktop.compositor) desktop.wm = 0;
  return desktop;
}

std::string ProcessName(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "?" : name;
}

// The scheduler's own count is in nanoseconds, where /proc/PID/stat counts clock ticks of 10 ms.
std::optional<double> ProcessCpu(long pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code error;
  double seconds = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(Tasks(pid), error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (!(in >> ran)) continue;
    seconds += static_cast<double>(ran) * 1e-9;
    any = true;
  }
  if (!any) return std::nullopt;
  return seconds;
}

std::optional<long long> VoluntarySwitches(long pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code error;
  long long switches = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(Tasks(pid), error)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        switches += std::stoll(line.substr(line.find(':') + 1));
        any = true;
      }
  }
  if (!any) return std::nullopt;
  return switches;
}

SystemCalls::SystemCalls(long pid) {
  const std::optional<std::uint64_t> entry = SystemCallEntry();
  if (!entry || pid <= 0) return;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(Tasks(pid), error)) {
    const int counter = CountEntries(std::stol(task.path().filename()), *entry);
    if (counter < 0) {
      Close();
      return;
    }
    counters_.push_back(counter);
  }
}

SystemCalls::~SystemCalls() {
  Close();
}

// All the threads' or nothing.
std::optional<long long> SystemCalls::Count() const {
  if (counters_.empty()) return std::nullopt;
  long long calls = 0;
  for (const int counter : counters_) {
    std::uint64_t value = 0;
    if (read(counter, &value, sizeof value) != sizeof value) return std::nullopt;
    calls += static_cast<long long>(value);
  }
  return calls;
}

void SystemCalls::Close() {
  for (const int counter : counters_) close(counter);
  counters_.clear();
}

}  // namespace tamblor::bench
