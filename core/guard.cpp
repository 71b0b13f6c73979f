#include "core/guard.h"

namespace tamblor {

const std::array<Probe, 6> kProbes{{
    {{1, 1}, clSilver, clTeal},      // inside the square, outside the disc
    {{199, 199}, clSilver, clTeal},  // below and right of the square, above the buttons
    {{1, 199}, clSilver, clTeal},    // below the square, left of and above the buttons
    {{199, 1}, clSilver, clTeal},    // right of the square, above the labels
    {{170, 1}, clSilver, clTeal},    // between the square and the labels
    {{100, 100}, clWhite, clBlue},   // inside the disc
}};

bool SamplingMayRun(PixelSurface& canvas) {
  // Every probe is read once per accepted colour; all twelve reads go out together.
  std::array<Point, 2 * kProbes.size()> points;
  for (std::size_t i = 0; i < kProbes.size(); ++i)
    points[2 * i] = points[2 * i + 1] = kProbes[i].at;
  std::array<TColor, 2 * kProbes.size()> seen;
  canvas.ReadPixels(points, seen);

  int score = 0;
  for (std::size_t i = 0; i < kProbes.size(); ++i) {
    if (seen[2 * i] == kProbes[i].first) ++score;
    if (seen[2 * i + 1] == kProbes[i].second) ++score;
  }
  // Exactly six: a probe whose colour changes between its two reads may score twice.
  return score == 6;
}

bool ProbesPass(std::span<const TColor, kProbes.size()> seen) {
  for (std::size_t i = 0; i < kProbes.size(); ++i)
    if (seen[i] != kProbes[i].first && seen[i] != kProbes[i].second) return false;
  return true;
}

}  // namespace tamblor
