#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/circle.h"
#include "core/colour.h"
#include "core/generator.h"
#include "core/sampling.h"
#include "core/surface.h"

namespace tamblor::testing {

struct Write {
  Point at;
  TColor colour;
  friend bool operator==(const Write&, const Write&) = default;
};

// An in-memory client area: silver, with the window's disc (black outline, white fill) in the
// 163 x 163 square at the top left. Logs every read, every batch of reads and every write.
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
    if (logging) reads.push_back(at);
    return At(at);
  }
  void SetPixel(Point at, TColor colour) override {
    if (logging) writes.push_back({at, colour});
    Put(at, colour);
  }
  void ReadPixels(std::span<const Point> points, std::span<TColor> colours) override {
    if (logging) batches.push_back(points.size());
    PixelSurface::ReadPixels(points, colours);
  }

  bool logging = true;
  std::vector<Point> reads;  // including those made through ReadPixels
  std::vector<std::size_t> batches;
  std::vector<Write> writes;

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
