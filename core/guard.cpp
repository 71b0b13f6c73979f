#include "core/guard.h"

namespace tamblor {

bool SamplingMayRun(PixelSurface& canvas, const Probes& probes) {
  // Every probe is read once per accepted colour; all twelve reads go out together.
  std::array<Point, 2 * Probes().size()> points;
  for (std::size_t i = 0; i < probes.size(); ++i) points[2 * i] = points[2 * i + 1] = probes[i].at;
  std::array<TColor, 2 * Probes().size()> seen;
  canvas.ReadPixels(points, seen);

  int score = 0;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (seen[2 * i] == probes[i].first) ++score;
    if (seen[2 * i + 1] == probes[i].second) ++score;
  }
  // Exactly six: a probe whose colour changes between its two reads may score twice.
  return score == 6;
}

bool ProbesPass(const Probes& probes, std::span<const TColor, Probes().size()> seen) {
  for (std::size_t i = 0; i < probes.size(); ++i)
    if (seen[i] != probes[i].first && seen[i] != probes[i].second) return false;
  return true;
}

}  // namespace tamblor
