// e2e_wayland_cover APP_ID [--fullscreen]: a native Wayland window all in orange, of that app
// id, until it is ended by a signal.  It asks to be activated, as a program started from a
// launcher does, so that a compositor that keeps new windows below the focused one raises it.
// Exits 1 with a line on standard error when the compositor lacks what it needs.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Read as XRGB8888, the format given to the buffer below: the top byte is ignored, the rest is red
// 0xFF, green 0x80, blue 0x00.
constexpr std::uint32_t kOrange = 0xFFFF8000;

// Shared by the callbacks, which get it through their data pointer; it lives in main, whose
// dispatch loop runs them. The protocol objects stay null until the registry announces them.
struct Cover {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  xdg_activation_v1* activation = nullptr;
  wl_surface* surface = nullptr;
  // Kept as long as the compositor leaves the size to the client.
  std::int32_t width = 200, height = 200;
  bool asked = false;
};

// Runs once per announced global, during the roundtrip in main. Interfaces not named here are
// passed over; the version bound fixes which requests and events may be used.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& cover = *static_cast<Cover*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    cover.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    cover.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    cover.shell =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
    cover.activation = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
// Present because libwayland aborts when an event arrives for a null listener entry.
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemoved};

// A client that leaves pings unanswered may be treated as hung.
void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) {
  xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShell{Ping};

// Only stores the size: the xdg_surface configure that follows closes the sequence and draws with
// it. A zero width or height leaves the choice to the client, so the former size stays.
void TopLevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
  auto& cover = *static_cast<Cover*>(data);
  if (width > 0 && height > 0) cover.width = width, cover.height = height;
}
// Requests to close are ignored, so the window stays up.
void TopLevelClose(void*, xdg_toplevel*) {}
// Bound at version 1, the shell sends neither bounds nor capabilities.
const xdg_toplevel_listener kTopLevel{TopLevelConfigure, TopLevelClose, nullptr, nullptr};

// The token's name arrives only after its commit, hence the activation from a callback. A token
// object serves one request and is then destroyed.
void TokenDone(void* data, xdg_activation_token_v1* token, const char* name) {
  auto& cover = *static_cast<Cover*>(data);
  xdg_activation_v1_activate(cover.activation, name, cover.surface);
  xdg_activation_token_v1_destroy(token);
}
const xdg_activation_token_v1_listener kToken{TokenDone};

// A buffer of the configured size in orange, shown, then once the activation asked for.
void SurfaceConfigure(void* data, xdg_surface* shell_surface, std::uint32_t serial) {
  auto& cover = *static_cast<Cover*>(data);
  // The acknowledgement has to precede the commit that answers this configure.
  xdg_surface_ack_configure(shell_surface, serial);
  // Four bytes a pixel: 200 x 200 gives a stride of 800 and a size of 160000.
  const std::int32_t stride = cover.width * 4, size = stride * cover.height;
  const int memory = memfd_create("tamblor-wayland-cover", MFD_CLOEXEC);
  // A new memfd is empty; without a size, writing through the mapping would raise SIGBUS.
  if (memory < 0 || ftruncate(memory, size) != 0) return;
  void* pixels =
      mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  if (pixels == MAP_FAILED) return;
  auto* row = static_cast<std::uint32_t*>(pixels);
  for (std::int32_t i = 0; i < cover.width * cover.height; ++i) row[i] = kOrange;
  munmap(pixels, static_cast<std::size_t>(size));
  wl_shm_pool* pool = wl_shm_create_pool(cover.shm, memory, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, cover.width, cover.height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // pool was created, so both can go now.
  wl_shm_pool_destroy(pool);
  close(memory);
  wl_surface_attach(cover.surface, buffer, 0, 0);
  wl_surface_damage(cover.surface, 0, 0, cover.width, cover.height);
  wl_surface_commit(cover.surface);
  // Configures recur, for instance on a change of size or focus; the flag keeps it to one
  // activation. Without the protocol the window simply shows unactivated.
  if (cover.activation && !cover.asked) {
    cover.asked = true;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(cover.activation);
    xdg_activation_token_v1_add_listener(token, &kToken, &cover);
    xdg_activation_token_v1_set_surface(token, cover.surface);
    xdg_activation_token_v1_commit(token);
  }
}
const xdg_surface_listener kSurface{SurfaceConfigure};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--fullscreen") || argc > 3) {
    std::fprintf(stderr, "usage: e2e_wayland_cover APP_ID [--fullscreen]\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "e2e_wayland_cover: no Wayland display\n");
    return 1;
  }
  Cover cover;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &cover);
  // Returns once the server has handled the registry request, so every global it offers has gone
  // through Global by then.
  wl_display_roundtrip(display);
  // Activation is left out of the check because the window can do without it.
  if (!cover.compositor || !cover.shm || !cover.shell) {
    std::fprintf(stderr, "e2e_wayland_cover: the compositor offers no xdg shell\n");
    return 1;
  }
  xdg_wm_base_add_listener(cover.shell, &kShell, nullptr);
  cover.surface = wl_compositor_create_surface(cover.compositor);
  xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(cover.shell, cover.surface);
  xdg_surface_add_listener(shell_surface, &kSurface, &cover);
  xdg_toplevel* top_level = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_add_listener(top_level, &kTopLevel, &cover);
  xdg_toplevel_set_app_id(top_level, argv[1]);
  xdg_toplevel_set_title(top_level, argv[1]);
  if (argc == 3) xdg_toplevel_set_fullscreen(top_level, nullptr);
  // A first commit without a buffer asks for the initial configure; attaching one before that is a
  // protocol error. The drawing therefore happens in SurfaceConfigure.
  wl_surface_commit(cover.surface);
  // Each call flushes pending requests, waits for events and runs the callbacks; -1 means the
  // connection failed.
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
