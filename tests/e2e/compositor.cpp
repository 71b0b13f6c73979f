// What the tests ask of a Wayland compositor, KWin or mutter, on the session bus; exits 1 with a
// line on standard error when it cannot.
//   e2e_compositor grab X Y WIDTH HEIGHT: writes what it shows of that rectangle of its screen to
//     standard output as a binary PPM, native Wayland windows included.  KWin answers through its
//     screenshot interface, mutter through a screen cast of the rectangle over PipeWire.
//   e2e_compositor raise APP_ID X Y: raises the window of that app id, which shows at X Y, above
//     the focused one, as a user would: KWin keeps it above, as its window menu's "Keep Above"
//     does, by a script; mutter's own pointer clicks it there, through its remote desktop.
#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Area {
  int x, y, width, height;
};

// Pixels as 0x..RRGGBB, row by row.
using Pixels = std::vector<std::uint32_t>;

// Copies rows of 32-bit pixels whose red, green and blue lie in bits 16-23, 8-15 and 0-7 (KWin's
// 32-bit formats, PipeWire's BGRx and BGRA on this little-endian machine).
Pixels FromRows(const unsigned char* rows, std::size_t stride, const Area& area) {
  Pixels pixels(static_cast<std::size_t>(area.width * area.height));
  for (int y = 0; y < area.height; ++y)
    std::memcpy(&pixels[static_cast<std::size_t>(y * area.width)], rows + y * stride,
                static_cast<std::size_t>(area.width) * 4);
  return pixels;
}

class Bus {
 public:
  Bus() {
    if (sd_bus_open_user(&bus_) < 0) throw std::runtime_error("no session bus");
  }
  ~Bus() { sd_bus_flush_close_unref(bus_); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  bool Has(const char* name) { return sd_bus_get_name_creds(bus_, name, 0, nullptr) >= 0; }
  // Calls a method whose arguments `types` describes; throws with the error's text.
  template <typename... Arguments>
  sd_bus_message* Call(const char* service, const char* path, const char* interface,
                       const char* method, const char* types, Arguments... arguments) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus_, service, path, interface, method, &error, &reply, types,
                           arguments...) < 0) {
      const std::string why = std::string(method) + ": " + (error.message ? error.message : "?");
      sd_bus_error_free(&error);
      throw std::runtime_error(why);
    }
    return reply;
  }
  sd_bus* get() { return bus_; }

 private:
  sd_bus* bus_ = nullptr;
};

// The unsigned number of this name among a KWin screenshot's results.
std::uint32_t ResultNumber(sd_bus_message* results, const char* wanted) {
  std::uint32_t value = 0;
  bool found = false;
  sd_bus_message_enter_container(results, 'a', "{sv}");
  while (sd_bus_message_enter_container(results, 'e', "sv") > 0) {
    const char* key = nullptr;
    const char* type = nullptr;
    sd_bus_message_read(results, "s", &key);
    sd_bus_message_peek_type(results, nullptr, &type);
    if (std::strcmp(key, wanted) == 0 && std::strcmp(type, "u") == 0) {
      sd_bus_message_read(results, "v", "u", &value);
      found = true;
    } else {
      sd_bus_message_skip(results, "v");
    }
    sd_bus_message_exit_container(results);
  }
  sd_bus_message_rewind(results, true);
  if (!found) throw std::runtime_error(std::string("KWin's screenshot names no ") + wanted);
  return value;
}

// KWin writes the picture into a pipe while it answers, so a thread reads it meanwhile.
Pixels KWinScreenshot(Bus& bus, const Area& area) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<unsigned char> bytes;
  std::thread reader([&] {
    unsigned char chunk[1 << 16];
    ssize_t read_now;
    while ((read_now = read(ends[0], chunk, sizeof chunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + read_now);
  });
  // Once KWin holds its own copy of the pipe's end, the reader sees the end of the picture.
  const auto finish = [&] {
    close(ends[1]);
    reader.join();
    close(ends[0]);
  };
  sd_bus_message* reply = nullptr;
  try {
    reply = bus.Call(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        "iiuua{sv}h", area.x, area.y, static_cast<std::uint32_t>(area.width),
        static_cast<std::uint32_t>(area.height), 1, "native-resolution", "b", 1, ends[1]);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  const std::uint32_t width = ResultNumber(reply, "width"), height = ResultNumber(reply, "height");
  const std::uint32_t stride = ResultNumber(reply, "stride");
  sd_bus_message_unref(reply);
  if (static_cast<int>(width) != area.width || static_cast<int>(height) != area.height ||
      bytes.size() < std::size_t{stride} * height)
    throw std::runtime_error("KWin's screenshot is not of the size asked");
  return FromRows(bytes.data(), stride, area);
}

// One frame of a PipeWire stream: the first with content.
class FrameReceiver {
 public:
  FrameReceiver(std::uint32_t node, const Area& area) : node_(node), area_(area) {
    loop_ = pw_main_loop_new(nullptr);
    context_ = pw_context_new(pw_main_loop_get_loop(loop_), nullptr, 0);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) throw std::runtime_error("cannot reach PipeWire");
    stream_ = pw_stream_new(
        core_, "tamblor-screen-grab",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", nullptr));
    static const pw_stream_events events = [] {
      pw_stream_events table{};
      table.version = PW_VERSION_STREAM_EVENTS;
      table.state_changed = StateChanged;
      table.process = Process;
      return table;
    }();
    pw_stream_add_listener(stream_, &listener_, &events, this);
  }
  ~FrameReceiver() {
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    pw_context_destroy(context_);
    pw_main_loop_destroy(loop_);
  }
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  Pixels Receive() {
    std::uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(area_.width),
                                       static_cast<std::uint32_t>(area_.height));
    spa_fraction rate = SPA_FRACTION(0, 1), fastest = SPA_FRACTION(1000, 1);
    const spa_pod* formats[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &rate, &fastest)))};
    pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, formats,
                      1);
    pw_main_loop_run(loop_);
    if (!error_.empty()) throw std::runtime_error(error_);
    return std::move(pixels_);
  }

 private:
  // With no session manager to link the streams, the receiver links itself to the cast once
  // PipeWire knows its node.
  static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<FrameReceiver*>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      self->error_ = std::string("the screen cast's stream failed: ") + (error ? error : "ended");
      pw_main_loop_quit(self->loop_);
    } else if (state == PW_STREAM_STATE_PAUSED && !self->linked_) {
      self->linked_ = true;
      const std::string from = std::to_string(self->node_);
      const std::string to = std::to_string(pw_stream_get_node_id(self->stream_));
      pw_properties* link =
          pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, from.c_str(), PW_KEY_LINK_INPUT_NODE,
                            to.c_str(), PW_KEY_OBJECT_LINGER, "false", nullptr);
      pw_core_create_object(self->core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK,
                            &link->dict, 0);
      pw_properties_free(link);
    }
  }
  static void Process(void* data) {
    auto* self = static_cast<FrameReceiver*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
    if (!buffer) return;
    const spa_data& plane = buffer->buffer->datas[0];
    if (self->pixels_.empty() && plane.data && plane.chunk->size > 0) {
      self->pixels_ = FromRows(static_cast<const unsigned char*>(plane.data) + plane.chunk->offset,
                               static_cast<std::size_t>(plane.chunk->stride), self->area_);
      pw_main_loop_quit(self->loop_);
    }
    pw_stream_queue_buffer(self->stream_, buffer);
  }

  std::uint32_t node_;
  Area area_;
  pw_main_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};
  bool linked_ = false;
  Pixels pixels_;
  std::string error_;
};

int StreamAdded(sd_bus_message* signal, void* node, sd_bus_error*) {
  sd_bus_message_read(signal, "u", static_cast<std::uint32_t*>(node));
  return 0;
}

std::string ObjectPath(sd_bus_message* reply) {
  const char* path = nullptr;
  sd_bus_message_read(reply, "o", &path);
  std::string copy = path ? path : "";
  sd_bus_message_unref(reply);
  return copy;
}

Pixels MutterScreenCast(Bus& bus, const Area& area) {
  constexpr const char* kService = "org.gnome.Mutter.ScreenCast";
  constexpr const char* kSession = "org.gnome.Mutter.ScreenCast.Session";
  const std::string session = ObjectPath(
      bus.Call(kService, "/org/gnome/Mutter/ScreenCast", kService, "CreateSession", "a{sv}", 0));
  // Without the pointer: the picture is of the windows.
  const std::string stream =
      ObjectPath(bus.Call(kService, session.c_str(), kSession, "RecordArea", "iiiia{sv}", area.x,
                          area.y, area.width, area.height, 1, "cursor-mode", "u", 0));
  std::uint32_t node = 0;
  sd_bus_match_signal(bus.get(), nullptr, nullptr, stream.c_str(),
                      "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", StreamAdded,
                      &node);
  sd_bus_message_unref(bus.Call(kService, session.c_str(), kSession, "Start", ""));
  for (int wait = 0; node == 0; ++wait) {
    if (wait == 50) throw std::runtime_error("mutter's screen cast names no stream");
    while (sd_bus_process(bus.get(), nullptr) > 0) {
    }
    if (node == 0) sd_bus_wait(bus.get(), 100'000);
  }
  Pixels pixels = FrameReceiver(node, area).Receive();
  sd_bus_message_unref(bus.Call(kService, session.c_str(), kSession, "Stop", ""));
  return pixels;
}

// KWin keeps a new window below the focused one, and only its scripts reach its windows from
// outside.
void KeepAboveInKWin(Bus& bus, const std::string& appId) {
  char path[] = "/tmp/tamblor-keep-above.XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) throw std::runtime_error("mkstemp failed");
  const std::string script = "workspace.clientList().forEach(function (c) { if (c.caption == \"" +
                             appId + "\") c.keepAbove = true; });\n";
  const bool written =
      write(file, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(file);
  try {
    if (!written) throw std::runtime_error("cannot write KWin's script");
    sd_bus_message_unref(bus.Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                  "loadScript", "ss", path, "tamblor-keep-above"));
    sd_bus_message_unref(
        bus.Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", ""));
  } catch (...) {
    unlink(path);
    throw;
  }
  unlink(path);
}

// mutter keeps a new window below the focused one until it is clicked.  Its remote desktop moves
// the pointer by steps only, first as far up and left as the screen goes.
void ClickInMutter(Bus& bus, int x, int y) {
  constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
  constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
  constexpr int kLeftButton = 0x110;
  const std::string session = ObjectPath(
      bus.Call(kService, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession", ""));
  const auto call = [&](const char* method, const char* types, auto... arguments) {
    sd_bus_message_unref(
        bus.Call(kService, session.c_str(), kSession, method, types, arguments...));
  };
  call("Start", "");
  call("NotifyPointerMotionRelative", "dd", -1e4, -1e4);
  call("NotifyPointerMotionRelative", "dd", static_cast<double>(x), static_cast<double>(y));
  call("NotifyPointerButton", "ib", kLeftButton, 1);
  call("NotifyPointerButton", "ib", kLeftButton, 0);
  call("Stop", "");
}

void WritePpm(const Pixels& pixels, const Area& area) {
  std::vector<unsigned char> bytes;
  bytes.reserve(pixels.size() * 3);
  for (const std::uint32_t pixel : pixels)
    for (const int shift : {16, 8, 0}) bytes.push_back(static_cast<unsigned char>(pixel >> shift));
  std::printf("P6 %d %d 255\n", area.width, area.height);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int Usage() {
  std::fprintf(stderr,
               "usage: e2e_compositor grab X Y WIDTH HEIGHT\n"
               "       e2e_compositor raise APP_ID X Y\n");
  return 2;
}

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (!((verb == "grab" && argc == 6) || (verb == "raise" && argc == 5))) return Usage();
  try {
    Bus bus;
    const bool kwin = bus.Has("org.kde.KWin");
    if (!kwin && !bus.Has("org.gnome.Mutter.ScreenCast"))
      throw std::runtime_error("the session bus has neither KWin nor mutter");
    if (verb == "raise") {
      if (kwin)
        KeepAboveInKWin(bus, argv[2]);
      else
        ClickInMutter(bus, std::atoi(argv[3]), std::atoi(argv[4]));
      return 0;
    }
    const Area area{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    Pixels pixels;
    if (kwin) {
      pixels = KWinScreenshot(bus, area);
    } else {
      pw_init(nullptr, nullptr);
      pixels = MutterScreenCast(bus, area);
      pw_deinit();
    }
    WritePpm(pixels, area);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_compositor: %s\n", error.what());
    return 1;
  }
}
