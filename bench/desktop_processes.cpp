#include "bench/desktop_processes.h"

#include <X11/Xlib.h>
#include <sys/socket.h>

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
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  double seconds = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (!(in >> ran)) continue;
    seconds += static_cast<double>(ran) * 1e-9;
    any = true;
  }
  if (!any) return std::nullopt;
  return seconds;
}

}  // namespace tamblor::bench
