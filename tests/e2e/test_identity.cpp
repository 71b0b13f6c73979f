// How the desktop knows the program: the class its windows carry matches its desktop entry, and
// the About box belongs to the main window.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

// The value of a key of the desktop entry's main group.
std::string EntryValue(const std::string& key) {
  std::ifstream entry(TAMBLOR_DESKTOP_ENTRY);
  // The first matching line wins and group headers are not looked at, so the main group has to
  // come first in the file. The appended "=" keeps a longer key with the same beginning from
  // matching. A missing file or key gives an empty string.
  for (std::string line; std::getline(entry, line);)
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return "";
}

// What a window does not carry stays empty here: no strings, no pid, and 0 for transientFor.
struct Identity {
  std::string name, className, machine;
  std::optional<unsigned long> pid;
  ::Window transientFor = 0;
};

Identity IdentityOf(Display* display, ::Window window) {
  Identity identity;
  XClassHint hint{};
  // Xlib allocates both strings, so they are copied and then freed one by one.
  if (XGetClassHint(display, window, &hint)) {
    identity.name = hint.res_name;
    identity.className = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  XTextProperty machine{};
  if (XGetWMClientMachine(display, window, &machine) && machine.value) {
    // The length comes from nitems rather than from a terminating zero.
    identity.machine.assign(reinterpret_cast<char*>(machine.value), machine.nitems);
    XFree(machine.value);
  }
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The call also succeeds when the property is absent, hence the extra test of data. Xlib hands
  // out 32-bit items as an array of longs, so the pid is read as an unsigned long even where that
  // has 64 bits.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1) identity.pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  XGetTransientForHint(display, window, &identity.transientFor);
  return identity;
}

std::string HostName() {
  // The zeroed last byte is kept from gethostname, so even a cut-off name ends in a zero.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(Identity, BothWindowsCarryTheEntrysClassThePidAndTheMachine) {
  const std::string entryClass = EntryValue("StartupWMClass");
  ASSERT_EQ(entryClass, "Tamblor") << "the desktop entry names no StartupWMClass";
  Program program;
  const Identity main = IdentityOf(program.XDisplay(), program.TopLevel());
  EXPECT_EQ(main.name, "tamblor");
  EXPECT_EQ(main.className, entryClass);
  EXPECT_EQ(main.pid, static_cast<unsigned long>(program.Pid()));
  EXPECT_EQ(main.machine, HostName());
  EXPECT_EQ(main.transientFor, 0u) << "the main window belongs to no other";

  program.ChooseMenuItem("Hilfe", 0);
  ::Window about = 0;
  // The box opens asynchronously; 400 rounds of 10 ms allow it at least 4 s.
  for (int i = 0; i < 400 && !about; ++i) {
    about = ManagedWindowTitled(program.XDisplay(), "Info");
    if (!about) std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(about, 0u) << "the About box did not show";
  const Identity box = IdentityOf(program.XDisplay(), about);
  EXPECT_EQ(box.name, "tamblor");
  EXPECT_EQ(box.className, entryClass);
  EXPECT_EQ(box.pid, static_cast<unsigned long>(program.Pid()));
  EXPECT_EQ(box.machine, HostName());
  EXPECT_EQ(box.transientFor, program.TopLevel())
      << "the About box is not transient for the main window";
}

}  // namespace
}  // namespace tamblor::e2e
