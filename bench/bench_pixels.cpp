// What pixel reads cost: twelve points read as one batch against twelve single reads, with the
// window unobscured, with another window elsewhere on the screen, and partly obscured.  Needs a
// display of its own:
//
//   tools/with-display build/bench/bench_pixels

#include <FL/Fl.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/window_pixels.h"

using namespace tamblor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 358, kHeight = 239;

// Silver with a white patch, as the program's client area shows its background and disc.
class Swatch : public Fl_Window {
 public:
  Swatch() : Fl_Window(0, 20, kWidth, kHeight) { end(); }
  void draw() override {
    fl_color(192, 192, 192);
    fl_rectf(0, 0, w(), h());
    fl_color(255, 255, 255);
    fl_rectf(20, 20, 100, 80);
  }
};

bool PumpUntil(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Microseconds per call of `read`, over 200 calls.
double Time(const std::function<void()>& read) {
  constexpr int kRounds = 200;
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) read();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
}

void Report(WindowPixels& pixels, const char* state) {
  std::array<Point, 12> points;
  for (int i = 0; i < 12; ++i) points[i] = {10 + 13 * i, 10 + 11 * i};
  std::array<TColor, 12> colours;
  const double batch = Time([&] { pixels.ReadPixels(points, colours); });
  const double single = Time([&] {
    for (int i = 0; i < 12; ++i) colours[i] = pixels.Pixel(points[i]);
  });
  std::printf("%-32s 12-point batch %6.0f us, 12 single reads %6.0f us\n", state, batch, single);
}

bool Fails(const char* what) {
  std::fprintf(stderr, "bench_pixels: %s\n", what);
  return true;
}

}  // namespace

int main() {
  Fl_Window frame(kWidth, 20 + kHeight, "bench_pixels");
  Swatch swatch;
  frame.end();
  frame.show();
  WindowPixels pixels(swatch);
  if (!PumpUntil([&] {
        return pixels.Pixel({50, 50}) == clWhite;
      }) &&
      Fails("the window did not show"))
    return 1;
  Report(pixels, "unobscured");

  Fl_Menu_Window elsewhere(0, 0, 20, 20);
  elsewhere.set_override();
  elsewhere.end();
  elsewhere.show();
  if (!PumpUntil([&] { return elsewhere.shown() && elsewhere.visible(); }) &&
      Fails("the other window did not show"))
    return 1;
  Fl::check();
  Report(pixels, "window elsewhere on the screen");

  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(fl_display, fl_xid(&swatch), RootWindow(fl_display, fl_screen), 0, 0, &x,
                        &y, &child);
  Fl_Menu_Window popup(x + 180, y + 130, 40, 40);
  popup.set_override();
  popup.end();
  popup.show();
  if (!PumpUntil([&] {
        return pixels.Pixel({200, 150}) == clUnreadable;
      }) &&
      Fails("the popup did not cover the window"))
    return 1;
  Report(pixels, "partly obscured");
  return 0;
}
