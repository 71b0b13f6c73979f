#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/circle.h"
#include "core/colour.h"
#include "core/generator.h"
#include "core/guard.h"
#include "core/sampling.h"
#include "core/surface.h"

namespace tamblor::testing {

struct Write {
  Point at;
  TColor colour;
  friend bool operator==(const Write&, const Write&) = default;
};

// The main window's probes, as the tests know them.
inline constexpr Probes kProbes{{
    {{1, 1}, clSilver, clTeal},
    {{199, 199}, clSilver, clTeal},
    {{1, 199}, clSilver, clTeal},
    {{199, 1}, clSilver, clTeal},
    {{170, 1}, clSilver, clTeal},
    {{100, 100}, clWhite, clBlue},
}};

// One access to a surface: a read of a point, or a write of a colour to it.
struct Access {
  bool read;
  Point at;
  TColor colour;  // of a write
  friend bool operator==(const Access&, const Access&) = default;
};

inline Access ReadOf(Point at) {
  return {true, at, 0};
}
inline Access WriteOf(Point at, TColor colour) {
  return {false, at, colour};
}

// An in-memory client area: silver, with the window's disc (black outline, white fill) in the
// 163 x 163 square at the top left. Logs every read and write in the order they are made, a
// batch of reads as its reads one by one.
class DiscSurface : public PixelSurface {
 public:
  static constexpr int kWidth = 358;
  static constexpr int kHeight = 239;

  DiscSurface() : pixels_(kWidth * kHeight, clSilver) {
    const std::vector<CircleRow> rows = CircleRows(163);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
      for (int x = rows[y].first; x <= rows[y].last; ++x) {
        const bool fill = x >= rows[y].fillFirst && x <= rows[y].fillLast;
        Put({x, y}, fill ? clWhite : clBlack);
      }
    }
  }

  // What the surface shows, without logging a read.
  TColor At(Point p) const { return Inside(p) ? pixels_[Index(p)] : clUnreadable; }
  void Put(Point p, TColor colour) {
    if (Inside(p)) pixels_[Index(p)] = colour;
  }
  void Fill(TColor colour) { pixels_.assign(pixels_.size(), colour); }

  TColor Pixel(Point at) override {
    if (logging) log.push_back(ReadOf(at));
    return At(at);
  }
  void SetPixel(Point at, TColor colour) override {
    if (logging) log.push_back(WriteOf(at, colour));
    Put(at, colour);
  }

  std::vector<Write> Writes() const {
    std::vector<Write> writes;
    for (const Access& access : log)
      if (!access.read) writes.push_back({access.at, access.colour});
    return writes;
  }

  bool logging = true;
  std::vector<Access> log;

 private:
  static bool Inside(Point p) { return p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight; }
  static std::size_t Index(Point p) { return static_cast<std::size_t>(p.y) * kWidth + p.x; }

  std::vector<TColor> pixels_;
};

// The point the next step of `random` samples: the row is drawn first, then the column.
inline Point NextSample(Generator random) {
  const int y = random.Draw(Seitenlaenge);
  const int x = random.Draw(Seitenlaenge);
  return {x, y};
}

// The first seed whose first sample satisfies `wanted`.
inline std::uint32_t SeedWhere(const std::function<bool(Point)>& wanted) {
  std::uint32_t seed = 0;
  while (!wanted(NextSample(Generator(seed)))) ++seed;
  return seed;
}

}  // namespace tamblor::testing
