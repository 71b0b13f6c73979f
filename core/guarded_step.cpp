#include "core/guarded_step.h"

#include <algorithm>
#include <array>
#include <span>

namespace tamblor {
namespace {

// The screen as the step sees it: one batch of reads, and the step's own paints on it.
class OneMoment final : public PixelSurface {
 public:
  OneMoment(PixelSurface& screen, const Probes& probes) : screen_(screen), probes_(probes) {}

  bool Held() const { return held_; }

  TColor Pixel(Point at) override {
    if (!read_) Read(at);
    if (held_) return clUnreadable;
    const auto known = std::find(points_.begin(), points_.end(), at);
    // The step reads only its one point; any other is read afresh.
    if (known == points_.end()) return screen_.Pixel(at);
    return colours_[static_cast<std::size_t>(known - points_.begin())];
  }

  void SetPixel(Point at, TColor colour) override {
    screen_.SetPixel(at, colour);
    // What is painted is what a later read of the point shows.
    const auto known = std::find(points_.begin(), points_.end(), at);
    if (known != points_.end())
      colours_[static_cast<std::size_t>(known - points_.begin())] = colour;
  }

 private:
  // The sample's point first, then each probe once: at one moment a probe's two reads would
  // show the same colour.
  void Read(Point at) {
    read_ = true;
    points_[0] = at;
    for (std::size_t i = 0; i < probes_.size(); ++i) points_[i + 1] = probes_[i].at;
    screen_.ReadPixels(points_, colours_);
    held_ = !ProbesPass(probes_, std::span(colours_).subspan<1>());
  }

  PixelSurface& screen_;
  const Probes& probes_;
  std::array<Point, 1 + Probes().size()> points_{};
  std::array<TColor, 1 + Probes().size()> colours_{};
  bool read_ = false;
  bool held_ = false;
};

}  // namespace

std::optional<Readout> GuardedStep(PixelSurface& canvas, const Probes& probes, Generator& random,
                                   bool marking, Counters& counters) {
  const Counters before = counters;
  OneMoment moment(canvas, probes);
  Readout readout = SamplingStep(moment, random, marking, counters);
  if (!moment.Held()) return readout;
  counters = before;
  return std::nullopt;
}

}  // namespace tamblor
