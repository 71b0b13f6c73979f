#pragma once

#include <array>
#include <span>

#include "core/colour.h"
#include "core/surface.h"

namespace tamblor {

struct Probe {
  Point at;
  TColor first;
  TColor second;
};

// Fixed pixels of the client area that must show their own colours while sampling runs.
extern const std::array<Probe, 6> kProbes;

// True when every probe shows an accepted colour: each probe is read once per accepted colour
// and the number of matches must be exactly six.
bool SamplingMayRun(PixelSurface& canvas);

// Whether probes read once each at one moment, in table order, all show an accepted colour:
// with nothing changing between a probe's two reads, that is what a score of six means.
bool ProbesPass(std::span<const TColor, kProbes.size()> seen);

}  // namespace tamblor
